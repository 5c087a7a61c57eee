#include "app/exit_wait.h"

#include "model/script_saves.h"
#include "wire/native_mysql_runner.h"

#include <QThreadPool>

#include <algorithm>
#include <cstdint>

namespace velmora {

bool finishBeforeExit(std::chrono::milliseconds bound)
{
    ScriptSaves::waitUntilIdle();
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // A statement still waiting on a silent server keeps its session from ending; the exit goes
    // on without it, as nothing below depends on it.
    NativeMySQLRunner::endAllSessions(bound);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline
                                                                            - std::chrono::steady_clock::now());
    return QThreadPool::globalInstance()->waitForDone(int(std::max<std::int64_t>(left.count(), 0)));
}

} // namespace velmora
