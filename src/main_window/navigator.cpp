#include "main_window/navigator.h"

#include "main_window/colour_scheme.h"
#include "main_window/vl.h"

namespace velmora {

Navigator::Navigator(MainView &view, DatabaseModel &model, QWidget *parent) : QWidget(parent), view_(view), model_(model)
{
    setObjectName(QStringLiteral("navigator"));
    fillWithFixedColour(this, VL::sidebar());
}

} // namespace velmora
