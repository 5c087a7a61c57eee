// The wait before the exit: bounded however long the background work it waits for runs.
#include "app/exit_wait.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace velmora;

namespace {

TEST(ExitWaitTest, BackgroundWorkHoldsTheExitNoLongerThanTheBound)
{
    // A worker the test holds stands for a read stalled on an unreachable mount: nothing asks it
    // to stop, and it does not end before the bound.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    QThreadPool::globalInstance()->start([opened] { opened.wait(); });
    EXPECT_FALSE(finishBeforeExit(std::chrono::milliseconds(50)));

    gate.set_value();
    EXPECT_TRUE(finishBeforeExit(std::chrono::seconds(30)));
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
}

} // namespace
