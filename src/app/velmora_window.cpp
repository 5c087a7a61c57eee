#include "app/velmora_window.h"

#include "app/file_commands.h"
#include "main_window/main_view.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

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
    // A tab this window's File menu shows is where the user goes on typing.
    connect(fileCommands_, &VelmoraFileCommands::tabShown, launchView_->mainView(), &MainView::focusEditor);

    // The default size counts the menu bar; on a smaller screen (1366 × 768 with a panel) the
    // window would open with its footer and status bar below the screen's edge. The content
    // keeps its own minimum whatever the menu bar takes.
    const QScreen *shownOn = screen();
    resize(shownOn ? openingSize(shownOn->availableGeometry()) : defaultSize);
}

QSize VelmoraWindow::openingSize(const QRect &available, const QMargins &frame)
{
    return defaultSize.boundedTo(available.size().shrunkBy(frame));
}

VelmoraWindow::~VelmoraWindow() = default;

} // namespace velmora
