#pragma once

#include "app/launch_view.h"

#include <QMainWindow>
#include <QMargins>
#include <QRect>
#include <QSize>

class QAction;
class QMenu;

namespace velmora {

class DatabaseModel;
class VelmoraFileCommands;

// A main window: "Velmora", 1200 × 800 when it opens on a screen with room for it, else as large
// as the screen's free area allows, never smaller than its content's 800 × 520, with the launch
// view (main view under the splash) as its content. Its menu bar has the application menu, built
// from the application's shared actions, and the File menu.
class VelmoraWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize defaultSize{1200, 800};
    static constexpr QSize minimumContentSize{800, 520};
    // Room a window manager's frame takes around a window whose frame is not known yet: a title
    // bar above it and thin borders.
    static constexpr QMargins assumedFrame{2, 40, 2, 2};

    // The size a window opens at in a screen's free area (QScreen::availableGeometry) with its
    // frame: the default size, cut down to what fits.
    static QSize openingSize(const QRect &available, const QMargins &frame = assumedFrame);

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
