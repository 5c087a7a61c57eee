#include "main_window/results_panel.h"

namespace velmora {

ResultsPanel::ResultsPanel(MainView &view, DatabaseModel &model, QWidget *parent)
    : QWidget(parent), view_(view), model_(model)
{
    setObjectName(QStringLiteral("resultsPanel"));
}

} // namespace velmora
