#pragma once

#include "app/splash_view.h"

#include <QPointer>
#include <QWidget>

#include <chrono>

class QPropertyAnimation;
class QTimer;

namespace velmora {

class DatabaseModel;
class MainView;

// How long the splash stays and how long it takes to fade.
struct SplashTiming {
    std::chrono::milliseconds shown{3000};
    std::chrono::milliseconds fade{400};
};

// The root of a main window: the main view from the first frame, with the splash laid over it
// until `timing.shown` after the view first comes on screen, then faded out over `timing.fade`
// and removed. The main view starts its own work at once, beneath the splash.
//
// While it is up the splash takes the clicks aimed at the hidden controls below it; keyboard
// focus and the menus' shortcuts stay with the window. Once the fade begins, clicks go through.
// Closing the window before the time is up ends the splash at once, without a fade.
class VelmoraLaunchView : public QWidget {
    Q_OBJECT

public:
    explicit VelmoraLaunchView(DatabaseModel &model, QWidget *parent = nullptr, SplashTiming timing = {});
    ~VelmoraLaunchView() override;

    MainView *mainView() const { return mainView_; }
    // True from creation until the splash starts to fade; never true again.
    bool showingSplash() const { return showingSplash_; }
    // The splash while it is on screen (fading included), null once it is removed.
    VelmoraSplashView *splash() const { return splash_; }

signals:
    void splashRemoved();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void endSplash(bool animated);
    void removeSplash();

    SplashTiming timing_;
    MainView *mainView_;
    QPointer<VelmoraSplashView> splash_;
    QTimer *timer_;
    QPointer<QPropertyAnimation> fade_;
    bool showingSplash_ = true;
};

} // namespace velmora
