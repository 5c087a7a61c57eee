#include "wire/native_mysql_runner.h"

#include "wire/persistent_mysql_sessions.h"

#include <QPromise>

#include <memory>

namespace velmora::NativeMySQLRunner {
namespace {

// Queues `work` on the session thread and completes the future with its value or its exception.
// QtConcurrent would turn a foreign exception into QUnhandledException; a promise keeps its type.
template <class T, class Work>
QFuture<T> onSessionThread(Work work)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    PersistentMySQLSessions::shared().post([promise, work = std::move(work)]() mutable {
        try {
            promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

} // namespace

QFuture<QueryResult> run(const ConnectionProfile &profile, const std::string &database, const std::string &password,
                         const std::string &sql)
{
    return onSessionThread<QueryResult>([profile, database, password, sql] {
        return PersistentMySQLSessions::shared().execute(profile, database, password, sql);
    });
}

QFuture<std::int64_t> stream(const ConnectionProfile &profile, const std::string &database,
                             const std::string &password, const std::string &sql,
                             std::function<void(std::string_view)> onRow, std::stop_token stop)
{
    return onSessionThread<std::int64_t>([profile, database, password, sql, onRow = std::move(onRow), stop] {
        return PersistentMySQLSessions::shared().stream(profile, database, password, sql,
                                                        [&onRow, &stop](std::string_view row) {
                                                            if (stop.stop_requested()) throw StreamCancelled();
                                                            onRow(row);
                                                        });
    });
}

void disconnect(const Uuid &profileID)
{
    PersistentMySQLSessions &sessions = PersistentMySQLSessions::shared();
    sessions.runBlocking([&] { sessions.disconnect(profileID); });
}

} // namespace velmora::NativeMySQLRunner
