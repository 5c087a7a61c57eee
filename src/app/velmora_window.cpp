#include "app/velmora_window.h"

#include "app/file_commands.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace velmora {

VelmoraWindow::VelmoraWindow(DatabaseModel &model, const QList<QAction *> &applicationActions, SplashTiming timing,
                             QWidget *parent)
    : QMainWindow(parent), launchView_(new VelmoraLaunchView(model, this, timing))
{
    setWindowTitle(tr("Velmora"));
    launchView_->setMinimumSize(minimumContentSize);
    setCentralWidget(launchView_);

    applicationMenu_ = menuBar()->addMenu(tr("Velmora"));
    applicationMenu_->setObjectName(QStringLiteral("applicationMenu"));
    for (QAction *action : applicationActions) {
        if (action)
            applicationMenu_->addAction(action);
        else
            applicationMenu_->addSeparator();
    }

    fileMenu_ = menuBar()->addMenu(tr("File"));
    fileMenu_->setObjectName(QStringLiteral("fileMenu"));
    fileCommands_ = new VelmoraFileCommands(model, this);
    fileCommands_->addTo(fileMenu_);

    // The default size counts the menu bar, so the window fits a 1280 × 800 screen; the
    // content keeps its own minimum whatever the menu bar takes.
    resize(defaultSize);
}

VelmoraWindow::~VelmoraWindow() = default;

} // namespace velmora
