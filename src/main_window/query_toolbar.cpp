#include "main_window/query_toolbar.h"

#include "main_window/colour_scheme.h"
#include "main_window/vl.h"

namespace velmora {

QueryToolbar::QueryToolbar(MainView &view, DatabaseModel &model, QWidget *parent)
    : QWidget(parent), view_(view), model_(model)
{
    setObjectName(QStringLiteral("queryToolbar"));
    setFixedHeight(30);
    fillWithFixedColour(this, VL::header());
}

} // namespace velmora
