#include "app/launch_view.h"

#include "app/splash_view.h"
#include "main_window/main_view.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {
namespace {

// The standard ease-out timing curve: quick at the start, settling gently at the end.
QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

VelmoraLaunchView::VelmoraLaunchView(DatabaseModel &model, QWidget *parent, SplashTiming timing)
    : QWidget(parent), timing_(timing), mainView_(new MainView(model, this)), splash_(new VelmoraSplashView(this)),
      timer_(new QTimer(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mainView_);

    // The splash stays out of the layout: it covers whatever size the window has and never
    // adds to the window's minimum.
    splash_->setGeometry(rect());
    splash_->raise();

    // Coarse timers may fire 5% early; the splash's time is meant to be the whole time.
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setSingleShot(true);
    timer_->setInterval(timing_.shown);
    connect(timer_, &QTimer::timeout, this, [this] { endSplash(true); });
}

VelmoraLaunchView::~VelmoraLaunchView() = default;

void VelmoraLaunchView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (showingSplash_ && !timer_->isActive()) timer_->start();
}

void VelmoraLaunchView::hideEvent(QHideEvent *event)
{
    // A window being minimised hides its content spontaneously; only a real close ends the
    // splash early.
    if (!event->spontaneous() && splash_) {
        timer_->stop();
        endSplash(false);
    }
    QWidget::hideEvent(event);
}

void VelmoraLaunchView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (splash_) splash_->setGeometry(rect());
}

void VelmoraLaunchView::endSplash(bool animated)
{
    showingSplash_ = false;
    if (!splash_) return;
    if (!animated || timing_.fade.count() <= 0 || !isVisible()) {
        if (fade_) fade_->stop();
        removeSplash();
        return;
    }
    if (fade_) return;
    splash_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *opacity = new QGraphicsOpacityEffect(splash_);
    opacity->setOpacity(1.0);
    splash_->setGraphicsEffect(opacity);
    fade_ = new QPropertyAnimation(opacity, "opacity", this);
    fade_->setDuration(int(timing_.fade.count()));
    fade_->setStartValue(1.0);
    fade_->setEndValue(0.0);
    fade_->setEasingCurve(easeOut());
    connect(fade_, &QPropertyAnimation::finished, this, &VelmoraLaunchView::removeSplash);
    fade_->start(QAbstractAnimation::DeleteWhenStopped);
}

void VelmoraLaunchView::removeSplash()
{
    if (!splash_) return;
    // Deleted later: this may run inside the animation's own finished signal.
    splash_->hide();
    splash_->deleteLater();
    splash_ = nullptr;
    emit splashRemoved();
}

} // namespace velmora
