#pragma once

#include "app/launch_view.h"

#include <QMainWindow>

class QAction;
class QMenu;

namespace velmora {

class DatabaseModel;
class VelmoraFileCommands;

// A main window: "Velmora", 1200 × 800 when it opens, never smaller than its content's
// 800 × 520, with the launch view (main view under the splash) as its content. Its menu bar has
// the application menu, built from the application's shared actions, and the File menu.
class VelmoraWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize defaultSize{1200, 800};
    static constexpr QSize minimumContentSize{800, 520};

    // `applicationActions` go into the application menu in order (a null entry is a divider).
    VelmoraWindow(DatabaseModel &model, const QList<QAction *> &applicationActions, SplashTiming timing = {},
                  QWidget *parent = nullptr);
    ~VelmoraWindow() override;

    VelmoraLaunchView *launchView() const { return launchView_; }
    QMenu *applicationMenu() const { return applicationMenu_; }
    QMenu *fileMenu() const { return fileMenu_; }

private:
    VelmoraLaunchView *launchView_;
    QMenu *applicationMenu_;
    QMenu *fileMenu_;
    VelmoraFileCommands *fileCommands_;
};

} // namespace velmora
