#pragma once

#include "app/launch_view.h"
#include "app/settings_view.h"
#include "model/database_model.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;

namespace velmora {

class VelmoraWindow;

// The application: it owns the one workspace model for the life of the process, opens main
// windows around it, and opens the settings window on demand. The application menu's two
// commands are shared by every window: "Settings…" (Ctrl+,) and "Quit" (Ctrl+Q).
//
// The last main window to close, by Quit or by itself, first waits for the script saves under
// way, and stays open when one of them did not write its text, the failure shown.
class VelmoraApp : public QObject {
    Q_OBJECT

public:
    explicit VelmoraApp(SplashTiming splashTiming = {}, QObject *parent = nullptr);
    ~VelmoraApp() override;

    DatabaseModel &model() { return model_; }

    // Opens and shows a main window with its own launch view and splash, on the same model.
    VelmoraWindow *openMainWindow();
    QList<VelmoraWindow *> mainWindows() const;

    // Opens the settings window, centred over the main window in front, or brings the open one to
    // the front: there is only ever one.
    VelmoraSettingsView *showSettings();
    VelmoraSettingsView *settingsWindow() const { return settings_; }

    QAction *settingsAction() const { return settingsAction_; }
    QAction *quitAction() const { return quitAction_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void quit();
    void mainWindowClosed(VelmoraWindow *window);
    // The active main window, else the one opened last; null when none is open.
    VelmoraWindow *frontMainWindow() const;
    static void placeOver(QWidget *dialog, VelmoraWindow *window);

    // Declared first so that it is made before the windows and outlives every one of them.
    DatabaseModel model_;
    SplashTiming splashTiming_;
    QAction *settingsAction_;
    QAction *quitAction_;
    // Open main windows; each removes itself as it is destroyed.
    QList<VelmoraWindow *> windows_;
    QPointer<VelmoraSettingsView> settings_;
    // The last main window was asked to close while script saves were under way.
    bool quitWaitsForSaves_ = false;
};

} // namespace velmora
