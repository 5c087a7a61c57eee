#include "main_window/action_output.h"

namespace velmora {

ActionOutput::ActionOutput(MainView &view, DatabaseModel &model, QWidget *parent)
    : QWidget(parent), view_(view), model_(model)
{
    setObjectName(QStringLiteral("actionOutput"));
}

} // namespace velmora
