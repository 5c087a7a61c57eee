#pragma once

#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace velmora::bench {

// The largest gap between two ticks of a 10 ms timer on the thread that runs the event loop, from
// start() on: how long the window could not have redrawn or taken a click. Each start() begins a
// new measurement.
class StallMeter {
public:
    using Clock = std::chrono::steady_clock;

    StallMeter()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        longest_ = {};
        last_ = Clock::now();
        timer_.start();
    }
    // Counts the time since the last tick too, so a stall at the very end is not lost.
    double longestMs()
    {
        tick();
        timer_.stop();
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
    Clock::time_point last_;
    Clock::duration longest_{};
};

} // namespace velmora::bench
