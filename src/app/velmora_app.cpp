#include "app/velmora_app.h"

#include "app/settings_view.h"
#include "app/splash_view.h"
#include "app/velmora_window.h"
#include "widgets/file_panel_chooser.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace velmora {

VelmoraApp::VelmoraApp(SplashTiming splashTiming, QObject *parent)
    : QObject(parent), splashTiming_(splashTiming), settingsAction_(new QAction(tr("Settings…"), this)),
      quitAction_(new QAction(tr("Quit"), this))
{
    model_.setFileChooser(makeFilePanelChooser(nullptr));
    QApplication::setWindowIcon(QIcon(VelmoraSplashView::defaultBrandImagePath()));

    settingsAction_->setObjectName(QStringLiteral("settings"));
    settingsAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settingsAction_->setMenuRole(QAction::PreferencesRole);
    connect(settingsAction_, &QAction::triggered, this, &VelmoraApp::showSettings);

    quitAction_->setObjectName(QStringLiteral("quit"));
    quitAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quitAction_->setMenuRole(QAction::QuitRole);
    connect(quitAction_, &QAction::triggered, this, &VelmoraApp::quit);
    connect(&model_, &DatabaseModel::isSavingScriptChanged, this, [this] {
        if (!quitWaitsForSaves_ || model_.isSavingScript()) return;
        quitWaitsForSaves_ = false;
        // The failure is shown and the text kept in its tab; it holds no later quit.
        if (model_.reportUnwrittenSave()) return;
        quit();
    });
}

void VelmoraApp::quit()
{
    // Closing every window first lets each one go the way a click on its close button would.
    QApplication::closeAllWindows();
    QCoreApplication::quit();
}

bool VelmoraApp::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Close) return QObject::eventFilter(watched, event);
    // Another main window still open shows the model, and with it how the saves end.
    const bool last = std::none_of(windows_.begin(), windows_.end(), [watched](const VelmoraWindow *window) {
        return window != watched && window->isVisible();
    });
    if (!last || (!quitWaitsForSaves_ && !model_.isSavingScript())) return false;
    // A script save that fails once the last window has gone loses the user's text without a
    // word: the window stays until the saves under way have ended, and for good when one of them
    // did not write its text.
    if (!quitWaitsForSaves_) {
        quitWaitsForSaves_ = true;
        model_.watchUnwrittenSaves();
    }
    event->ignore();
    return true;
}

VelmoraApp::~VelmoraApp()
{
    // The windows refer to the model, which goes when this object does.
    delete settings_.data();
    while (!windows_.isEmpty()) delete windows_.takeLast();
}

VelmoraWindow *VelmoraApp::openMainWindow()
{
    auto *window = new VelmoraWindow(model_, {settingsAction_, nullptr, quitAction_}, splashTiming_);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->installEventFilter(this);
    // Only the pointer's value is used once destruction has begun: the object is no longer a
    // VelmoraWindow by then.
    connect(window, &QObject::destroyed, this, [this, window] { mainWindowClosed(window); });
    windows_.append(window);
    window->show();
    return window;
}

QList<VelmoraWindow *> VelmoraApp::mainWindows() const
{
    return windows_;
}

VelmoraSettingsView *VelmoraApp::showSettings()
{
    if (!settings_) {
        // Made afresh for each opening, so it shows what the settings hold now and starts on its
        // first page.
        settings_ = new VelmoraSettingsView;
        settings_->setAttribute(Qt::WA_DeleteOnClose);
        // The application's commands work from the settings window too.
        settings_->addAction(settingsAction_);
        settings_->addAction(quitAction_);
        if (VelmoraWindow *window = frontMainWindow()) placeOver(settings_, window);
    }
    settings_->show();
    settings_->raise();
    settings_->activateWindow();
    return settings_;
}

VelmoraWindow *VelmoraApp::frontMainWindow() const
{
    if (QWidget *active = QApplication::activeWindow())
        for (VelmoraWindow *window : windows_)
            if (window == active) return window;
    return windows_.isEmpty() ? nullptr : windows_.back();
}

void VelmoraApp::placeOver(QWidget *dialog, VelmoraWindow *window)
{
    // The settings window stays a window of the application (it outlives any one main window),
    // but it opens centred over the main window it was asked from and stays above it, rather
    // than wherever the window system puts a new window.
    dialog->winId();
    if (QWindow *handle = dialog->windowHandle()) handle->setTransientParent(window->windowHandle());
    QRect frame(QPoint(0, 0), dialog->frameSize());
    frame.moveCenter(window->frameGeometry().center());
    if (const QScreen *screen = window->screen()) {
        const QRect room = screen->availableGeometry();
        frame.moveLeft(std::clamp(frame.left(), room.left(), std::max(room.left(), room.right() - frame.width() + 1)));
        frame.moveTop(std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() - frame.height() + 1)));
    }
    dialog->move(frame.topLeft());
}

void VelmoraApp::mainWindowClosed(VelmoraWindow *window)
{
    windows_.removeOne(window);
    // The settings window belongs to the application, not to a document: with the last main
    // window gone it goes too, and the application ends.
    if (windows_.isEmpty() && settings_) settings_->close();
}

} // namespace velmora
