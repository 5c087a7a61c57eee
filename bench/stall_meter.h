#pragma once

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace velmora::bench {

// The largest gap between two ticks of a 10 ms timer on the thread that runs the event loop, from
// start() on: how long the window could not have redrawn or taken a click.
class StallMeter {
public:
    using Clock = std::chrono::steady_clock;

    void start()
    {
        last_ = Clock::now();
        longest_ = {};
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(10);
        if (!connected_) QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        connected_ = true;
        timer_.start();
    }
    // Counts the time since the last tick too, so a stall at the very end is not lost.
    double longestMs()
    {
        tick();
        return std::chrono::duration<double, std::milli>(longest_).count();
    }

private:
    void tick()
    {
        const Clock::time_point now = Clock::now();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }

    QTimer timer_;
    bool connected_ = false;
    Clock::time_point last_;
    Clock::duration longest_{};
};

} // namespace velmora::bench
