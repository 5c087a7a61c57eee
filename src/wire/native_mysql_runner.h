#pragma once

// The asynchronous face of the session table for the GUI thread: each call queues one block on
// the session thread and hands back a QFuture that a coroutine can co_await (QCoro) or continue
// with .then(context, …). Errors arrive with their own type: a MySQLWireError keeps its message
// and a row callback's own exception passes through unchanged.

#include "wire/connection_profile.h"
#include "wire/query_result.h"
#include "wire/statement_origin.h"

#include <QFuture>
#include <QPromise>

#include <chrono>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace velmora {

// Raised inside a stream when its caller asked it to stop; the stream then ends like any other
// failed stream, and its session is dropped.
struct StreamCancelled : std::exception {
    const char *what() const noexcept override { return "Cancelled"; }
};

// Gives `promise` what `work` returns, or the exception it throws with its own type, as the
// runner completes its futures; the save thread and the thread pool complete theirs the same
// way. QtConcurrent would wrap a foreign exception in QUnhandledException, and the awaiting code
// could no longer catch the protocol core's error, or a stream's own, as thrown. Finishing the
// promise is left to the caller.
template <typename T, typename Work>
void fulfilPromise(QPromise<T> &promise, Work &work)
{
    try {
        if constexpr (std::is_void_v<T>)
            work();
        else
            promise.addResult(work());
    } catch (...) {
        promise.setException(std::current_exception());
    }
}

namespace NativeMySQLRunner {

// How a sequence given to runEach() went: how many of its statements ran to their end, and the
// failure of the statement after them, if one failed.
struct SequenceOutcome {
    std::size_t completed = 0;
    std::exception_ptr failure;
};

// Runs one SQL text on the profile's session (opening it when needed) and yields its result. No
// password: the keyring could not be read, and an open session keeps the one it has. Only the
// editor's run of the user's own statement gives StatementOrigin::user (see
// PersistentMySQLSessions::execute).
QFuture<QueryResult> run(const ConnectionProfile &profile, const std::string &database,
                         const std::optional<std::string> &password, const std::string &sql,
                         StatementOrigin origin = StatementOrigin::program);

// Streams a one-column result row by row on the profile's open session and yields the row
// count. `onRow` runs on the session thread while the session queue is held: it must not run
// statements itself. A stop requested through `stop` ends the stream at the next row.
QFuture<std::int64_t> stream(const ConnectionProfile &profile, const std::string &database,
                             const std::string &password, const std::string &sql,
                             std::function<void(std::string_view)> onRow, std::stop_token stop = {});

// Runs SQL texts on the profile's session one after another, each once the one before it has
// ended, and drops their results. Every statement is queued on the session thread at once, so a
// script of many short statements does not wait for the caller between them, while other
// profiles' statements still take their turns in between. It stops at the first failure, and
// before the next statement once `stop` is requested (a statement under way runs to its end).
// `onStart(i)` runs on the session thread as statement i begins.
QFuture<SequenceOutcome> runEach(const ConnectionProfile &profile, const std::string &database,
                                 const std::string &password, std::vector<std::string> sqls, std::stop_token stop = {},
                                 std::function<void(std::size_t)> onStart = {});

// The server's numbers of the program's open sessions on the server the profile's session is
// connected to, however each profile spells its host: the profile's two sessions, an export's or
// an import's own, and any other profile's there; yielded once the statements queued before have
// run.
QFuture<std::vector<std::uint32_t>> connectionIds(const ConnectionProfile &profile);

// Ends the profile's sessions (its second one included); returns once they are gone (after any
// statement in progress).
void disconnect(const Uuid &profileID);

// Gives the sessions of profile `from` to profile `to` (PersistentMySQLSessions::handOver). Returns
// at once; it happens before any statement queued after it.
void handOver(const Uuid &from, const Uuid &to);

// Ends every session, waiting at most `bound` for the statements in progress; for the exit.
bool endAllSessions(std::chrono::milliseconds bound);

} // namespace NativeMySQLRunner
} // namespace velmora
