/*
 * Turns calls from the GUI thread into blocks posted on the shared session table's single thread,
 * and hands back a QFuture that each block completes. Single calls go through onSessionThread,
 * which uses fulfilPromise so that an exception reaches the future with its own type. runEach
 * posts one block per statement over one shared Sequence, and relies on the thread running blocks
 * one at a time in the order they were posted.
 */
#include "wire/native_mysql_runner.h"

#include "wire/persistent_mysql_sessions.h"

#include <QPromise>

#include <memory>

namespace velmora::NativeMySQLRunner {
namespace {

// Queues `work` on the session thread and completes the future with its value or its exception.
template <class T, class Work>
QFuture<T> onSessionThread(Work work)
{
    // Held by a shared_ptr because QPromise cannot be copied and std::function needs a copyable
    // lambda; the posted block keeps it alive after this function returns.
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    // Started before posting, so the future already counts as running even if the block finishes
    // first.
    promise->start();
    PersistentMySQLSessions::shared().post([promise, work = std::move(work)]() mutable {
        fulfilPromise(*promise, work);
        promise->finish();
    });
    return future;
}

} // namespace

QFuture<QueryResult> run(const ConnectionProfile &profile, const std::string &database,
                         const std::optional<std::string> &password, const std::string &sql, StatementOrigin origin)
{
    return onSessionThread<QueryResult>([profile, database, password, sql, origin] {
        return PersistentMySQLSessions::shared().execute(profile, database, password, sql, origin);
    });
}

QFuture<std::int64_t> stream(const ConnectionProfile &profile, const std::string &database,
                             const std::string &password, const std::string &sql,
                             std::function<void(std::string_view)> onRow, std::stop_token stop)
{
    return onSessionThread<std::int64_t>([profile, database, password, sql, onRow = std::move(onRow), stop] {
        return PersistentMySQLSessions::shared().stream(profile, database, password, sql,
                                                        [&onRow, &stop](std::string_view row) {
                                                            // Checked before each row is handed on; the
                                                            // StreamCancelled thrown here fails the stream,
                                                            // which drops the session, and reaches the future as
                                                            // its exception.
                                                            if (stop.stop_requested()) throw StreamCancelled();
                                                            onRow(row);
                                                        });
    });
}

QFuture<SequenceOutcome> runEach(const ConnectionProfile &profile, const std::string &database,
                                 const std::string &password, std::vector<std::string> sqls, std::stop_token stop,
                                 std::function<void(std::size_t)> onStart)
{
    // Touched by the session thread's blocks only, one after another.
    struct Sequence {
        ConnectionProfile profile;
        std::string database;
        std::string password;
        std::vector<std::string> sqls;
        std::stop_token stop;
        std::function<void(std::size_t)> onStart;
        QPromise<SequenceOutcome> promise;
        SequenceOutcome outcome;
        bool over = false;
    };
    // One state owned jointly by every posted block; whichever block comes last completes the
    // promise.
    auto sequence = std::make_shared<Sequence>(
        Sequence{profile, database, password, std::move(sqls), std::move(stop), std::move(onStart), {}, {}, false});
    QFuture<SequenceOutcome> future = sequence->promise.future();
    sequence->promise.start();
    const std::size_t count = sequence->sqls.size();
    // With no statements there is no last block to finish the promise, so it completes here with
    // completed 0 and no failure.
    if (count == 0) {
        sequence->promise.addResult(sequence->outcome);
        sequence->promise.finish();
        return future;
    }
    PersistentMySQLSessions &sessions = PersistentMySQLSessions::shared();
    for (std::size_t i = 0; i < count; ++i) {
        sessions.post([sequence, i, count, &sessions] {
            Sequence &s = *sequence;
            // Once over, later blocks skip their statement but still run, so the last one still
            // reports. With three statements where index 1 fails, the result is completed 1 with
            // that failure, and index 2 never runs.
            if (!s.over && s.stop.stop_requested()) s.over = true;
            if (!s.over) {
                if (s.onStart) s.onStart(i);
                try {
                    // Runs with the default program origin, so a loss kept for the key is not
                    // reported here.
                    sessions.execute(s.profile, s.database, s.password, s.sqls[i]);
                    ++s.outcome.completed;
                } catch (...) {
                    s.outcome.failure = std::current_exception();
                    s.over = true;
                }
            }
            std::string().swap(s.sqls[i]); // a long script's text goes as it runs
            if (i + 1 == count) {
                s.promise.addResult(s.outcome);
                s.promise.finish();
            }
        });
    }
    return future;
}

QFuture<std::vector<std::uint32_t>> connectionIds(const ConnectionProfile &profile)
{
    return onSessionThread<std::vector<std::uint32_t>>(
        [id = profile.id] { return PersistentMySQLSessions::shared().connectionIds(id); });
}

void disconnect(const Uuid &profileID)
{
    PersistentMySQLSessions &sessions = PersistentMySQLSessions::shared();
    // Waits until the block has run, which is why capturing by reference is enough; called on the
    // session thread, it runs the block at once.
    sessions.runBlocking([&] { sessions.disconnect(profileID); });
}

void handOver(const Uuid &from, const Uuid &to)
{
    PersistentMySQLSessions &sessions = PersistentMySQLSessions::shared();
    // The identifiers are copied because the block runs after this call returns.
    sessions.post([&sessions, from, to] { sessions.handOver(from, to); });
}

bool endAllSessions(std::chrono::milliseconds bound)
{
    return PersistentMySQLSessions::shared().endAll(bound);
}

} // namespace velmora::NativeMySQLRunner
