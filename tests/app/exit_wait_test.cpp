// The wait before the exit: bounded however long the background work it waits for runs, and
// unbounded for the script files the user saved.
#include "app/exit_wait.h"
#include "model/script_saves.h"
#include "support/scratch_files.h"

#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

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

// A script save still waiting for its turn when the window has gone is the user's text, which is
// nowhere else: the exit waits for it whatever the bound.
TEST(ExitWaitTest, AScriptSaveHoldsTheExitUntilItIsWritten)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("unsaved.sql"));
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    ScriptSaves::post([opened] { opened.wait(); });
    ScriptSaves saves;
    saves.queue(Uuid::random(), {}, QStringLiteral("SELECT 'kept';"), script);
    // Opened only after the bound has long passed.
    std::thread opener([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        gate.set_value();
    });
    finishBeforeExit(std::chrono::milliseconds(1));
    EXPECT_EQ(test::fileBytes(script), "SELECT 'kept';");
    opener.join();
}

} // namespace
