// The runner's asynchronous face: results and errors reach a coroutine on the GUI thread intact.
#include "support/fixture_profile.h"
#include "support/test_server.h"
#include "wire/native_mysql_runner.h"
#include "wire/persistent_mysql_sessions.h"
#include "wire/wire_error.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QThread>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

struct RowStop {
    std::string atRow;
};

} // namespace

TEST(NativeMySQLRunner, ResultsAndErrorsArriveOnTheAwaitingThread)
{
    const ConnectionProfile profile = test::passwordProfile();
    const std::string password = test::mariadb().password;
    auto flow = [&]() -> QCoro::Task<> {
        // run returns a QFuture, so co_await suspends the coroutine until the statement finishes
        // on the runner's side.
        const QueryResult result = co_await NativeMySQLRunner::run(profile, "", password, "SELECT 40 + 2 AS answer");
        // The coroutine must resume on the application's main thread, not the thread that ran the
        // statement.
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        EXPECT_EQ(result.columns, std::vector<std::string>{"answer"});
        EXPECT_EQ(result.rows[0][0], "42");

        try {
            co_await NativeMySQLRunner::run(profile, "", password, "SELECT * FROM no_such_db.t");
            ADD_FAILURE() << "no error";
        } catch (const MySQLWireError &error) {
            EXPECT_EQ(error.message, "MySQL error: #42S02Table 'no_such_db.t' doesn't exist"); // unchanged
        }

        ConnectionProfile wrong = profile;
        // Sessions are looked up by profile id, as hasSession shows. A fresh id gives the wrong
        // password a profile of its own, apart from the session already open under profile.id.
        wrong.id = Uuid::random();
        try {
            co_await NativeMySQLRunner::run(wrong, "", "not-the-password", "SELECT 1");
            ADD_FAILURE() << "no error";
        } catch (const MySQLWireError &error) {
            EXPECT_EQ(error.message.rfind("MySQL error: #28000Access denied", 0), 0u) << error.message;
        }
    };
    // QCoro::waitFor runs an event loop until the task completes, and that loop is what resumes
    // the co_awaits.
    QCoro::waitFor(flow());
}

TEST(NativeMySQLRunner, StreamsKeepTheCallbacksErrorAndStopOnRequest)
{
    ConnectionProfile profile = test::passwordProfile();
    const std::string password = test::mariadb().password;
    auto flow = [&]() -> QCoro::Task<> {
        co_await NativeMySQLRunner::run(profile, "", password, "SELECT 1");
        std::int64_t seen = 0;
        // stream returns the row count, and the callback has seen exactly as many rows.
        const std::int64_t count = co_await NativeMySQLRunner::stream(
            profile, "", password, "SELECT seq FROM mysql.seq_1_to_5000", [&](std::string_view) { ++seen; });
        EXPECT_EQ(count, 5000);
        EXPECT_EQ(seen, 5000);

        try {
            co_await NativeMySQLRunner::stream(profile, "", password, "SELECT seq FROM mysql.seq_1_to_10",
                                               [](std::string_view row) {
                                                   if (row == "3") throw RowStop{std::string(row)};
                                               });
            ADD_FAILURE() << "no error";
        } catch (const RowStop &stop) {
            EXPECT_EQ(stop.atRow, "3"); // its own type, not wrapped
        }

        co_await NativeMySQLRunner::run(profile, "", password, "SELECT 1");
        std::stop_source stop;
        std::int64_t before = 0;
        try {
            co_await NativeMySQLRunner::stream(
                profile, "", password, "SELECT seq FROM mysql.seq_1_to_100000",
                [&](std::string_view) {
                    // Stop is requested from inside the tenth call. The stream ends with
                    // StreamCancelled, and before staying at 10 shows no row reached the callback
                    // after that.
                    if (++before == 10) stop.request_stop();
                },
                stop.get_token());
            ADD_FAILURE() << "no error";
        } catch (const StreamCancelled &) {
            EXPECT_EQ(before, 10);
        }
    };
    QCoro::waitFor(flow());
}

TEST(NativeMySQLRunner, StatementsRunInTheOrderTheyWereStarted)
{
    const ConnectionProfile profile = test::passwordProfile();
    const std::string password = test::mariadb().password;
    // Neither future is awaited in a coroutine. Both statements are queued at once and the slow
    // one is queued first.
    QFuture<QueryResult> slow = NativeMySQLRunner::run(profile, "", password, "SELECT SLEEP(0.2), 'first'");
    QFuture<QueryResult> quick = NativeMySQLRunner::run(profile, "", password, "SELECT 'second'");
    quick.waitForFinished();
    // Once the quick one is done, the slow one must already be finished too, which shows a single
    // serial queue.
    EXPECT_TRUE(slow.isFinished()); // the one serial queue ran the slow one first
    EXPECT_EQ(slow.result().rows[0][1], "first");
    EXPECT_EQ(quick.result().rows[0][0], "second");

    NativeMySQLRunner::disconnect(profile.id);
    // The session table is queried through runBlocking, like every other access to it in these
    // tests.
    EXPECT_FALSE(PersistentMySQLSessions::shared().runBlocking(
        [&] { return PersistentMySQLSessions::shared().hasSession(profile.id); }));
}
