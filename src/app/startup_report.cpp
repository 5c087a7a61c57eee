#include "app/startup_report.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace velmora {
namespace {

class FirstFrameWatcher : public QObject {
public:
    FirstFrameWatcher(QWidget *window, const QElapsedTimer &sinceLaunch)
        : QObject(window), sinceLaunch_(sinceLaunch)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !reported_) {
            reported_ = true;
            // The filter runs before the paint: report once the event loop is back, when the
            // frame has been drawn and handed to the window system.
            QTimer::singleShot(0, this, [this, watched] {
                std::fprintf(stderr, "velmora: first frame after %lld ms\n",
                             static_cast<long long>(sinceLaunch_.elapsed()));
                std::fflush(stderr);
                watched->removeEventFilter(this);
                deleteLater();
            });
        }
        return false;
    }

private:
    QElapsedTimer sinceLaunch_;
    bool reported_ = false;
};

} // namespace

void reportFirstFrameIfAsked(QWidget *window, const QElapsedTimer &sinceLaunch)
{
    if (qEnvironmentVariable("VELMORA_REPORT_STARTUP") != QLatin1String("1")) return;
    new FirstFrameWatcher(window, sinceLaunch);
}

} // namespace velmora
