#include "main_window/query_tab_bar.h"

#include "main_window/colour_scheme.h"
#include "main_window/vl.h"

namespace velmora {

QueryTabBar::QueryTabBar(MainView &view, DatabaseModel &model, QWidget *parent)
    : QWidget(parent), view_(view), model_(model)
{
    setObjectName(QStringLiteral("queryTabBar"));
    setFixedHeight(30);
    fillWithFixedColour(this, VL::header());
}

} // namespace velmora
