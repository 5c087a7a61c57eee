// The session table against the real server: when sessions open, stay, are replaced and dropped.
#include "support/fake_wire_client.h"
#include "support/test_server.h"
#include "wire/persistent_mysql_sessions.h"
#include "wire/sql_quoting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace velmora;
using velmora::test::wireErrorOf;

namespace {

class Sessions : public ::testing::Test {
protected:
    ConnectionProfile profile(const std::string &database = "") const
    {
        ConnectionProfile p;
        p.name = "fixture";
        p.host = test::mariadb().host;
        p.port = test::mariadb().port;
        p.username = test::mariadb().user;
        p.database = database;
        return p;
    }

    // As the editor runs the user's statements.
    QueryResult run(const ConnectionProfile &p, const std::string &sql, const std::string &database = "",
                    const std::string &password = test::mariadb().password)
    {
        return sessions.runBlocking(
            [&] { return sessions.execute(p, database, password, sql, StatementOrigin::user); });
    }

    std::string scalar(const ConnectionProfile &p, const std::string &sql, const std::string &database = "")
    {
        return std::string(run(p, sql, database).rows[0][0]);
    }

    bool has(const ConnectionProfile &p)
    {
        return sessions.runBlocking([&] { return sessions.hasSession(p.id); });
    }

    std::int64_t stream(const ConnectionProfile &p, const std::string &sql, const std::string &password,
                        const MySQLWireConnection::RowCallback &onRow)
    {
        return sessions.runBlocking([&] { return sessions.stream(p, "", password, sql, onRow); });
    }

    // Databases named after the test, so parallel test processes never share one.
    std::string scratchDatabase(const std::string &suffix)
    {
        const std::string name =
            std::string("sess_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + suffix;
        const ConnectionProfile admin = profile();
        run(admin, "DROP DATABASE IF EXISTS " + quoteIdentifier(name));
        run(admin, "CREATE DATABASE " + quoteIdentifier(name));
        return name;
    }

    PersistentMySQLSessions sessions;
};

} // namespace

TEST_F(Sessions, ReusedUntilTheProfileOrPasswordChanges)
{
    ConnectionProfile p = profile();
    const std::string first = scalar(p, "SELECT CONNECTION_ID()");
    EXPECT_EQ(scalar(p, "SELECT CONNECTION_ID()"), first);

    ConnectionProfile twin = p;
    twin.id = Uuid::random(); // differs only in identity: a session of its own
    EXPECT_NE(scalar(twin, "SELECT CONNECTION_ID()"), first);

    p.name = "renamed";
    const std::string afterRename = scalar(p, "SELECT CONNECTION_ID()");
    EXPECT_NE(afterRename, first);

    // A wrong password replaces the session: the old one is closed before the login fails.
    EXPECT_NE(wireErrorOf([&] { run(p, "SELECT 1", "", "wrong"); }).find("Access denied"), std::string::npos);
    EXPECT_FALSE(has(p));
    EXPECT_NE(scalar(p, "SELECT CONNECTION_ID()"), afterRename);

    sessions.runBlocking([&] { sessions.disconnect(p.id); });
    EXPECT_FALSE(has(p));
    sessions.runBlocking([&] { sessions.disconnect(Uuid::random()); }); // nothing to end
    EXPECT_TRUE(has(twin));
}

TEST_F(Sessions, AProfilesSecondSessionIsItsOwnAndEndsWithIt)
{
    const ConnectionProfile p = profile();
    const ConnectionProfile aside = onAsideSession(p);
    EXPECT_EQ(onAsideSession(p).id, aside.id); // one per profile
    const std::string own = scalar(p, "SELECT CONNECTION_ID()");
    EXPECT_NE(scalar(aside, "SELECT CONNECTION_ID()"), own);
    EXPECT_EQ(scalar(p, "SELECT CONNECTION_ID()"), own);
    sessions.runBlocking([&] { sessions.disconnect(p.id); });
    EXPECT_FALSE(has(p));
    EXPECT_FALSE(has(aside));
}

TEST_F(Sessions, StatementsRunInTheDatabaseTheCallNames)
{
    const std::string a = scratchDatabase("_a");
    const std::string b = scratchDatabase("_b");
    const ConnectionProfile p = profile();
    EXPECT_EQ(scalar(p, "SELECT DATABASE()", a), a);
    const std::string id = scalar(p, "SELECT CONNECTION_ID()", a);
    EXPECT_EQ(scalar(p, "SELECT DATABASE()", b), b);            // same session, switched
    EXPECT_EQ(scalar(p, "SELECT CONNECTION_ID()", b), id);
    EXPECT_EQ(scalar(p, "SELECT DATABASE()"), b);               // no database named: unchanged
    run(p, "USE " + quoteIdentifier(a), b);                     // typed by the user
    EXPECT_EQ(scalar(p, "SELECT DATABASE()", b), a);            // holds until another is named
    EXPECT_EQ(scalar(p, "SELECT DATABASE()", a), a);
    EXPECT_EQ(scalar(p, "SELECT DATABASE()", b), b);

    EXPECT_EQ(wireErrorOf([&] { run(p, "SELECT 1", "sess_missing_db"); }),
              "MySQL error: #42000Unknown database 'sess_missing_db'");
    EXPECT_EQ(scalar(p, "SELECT CONNECTION_ID()", b), id); // a refused USE keeps the session
    run(p, "DROP DATABASE " + quoteIdentifier(a));
    run(p, "DROP DATABASE " + quoteIdentifier(b));
}

TEST_F(Sessions, ARefusedStatementKeepsTheSessionAndItsTransaction)
{
    const std::string db = scratchDatabase("");
    const ConnectionProfile p = profile(db);
    run(p, "CREATE TABLE t (v INT) ENGINE=InnoDB", db);
    const std::string id = scalar(p, "SELECT CONNECTION_ID()", db);
    run(p, "START TRANSACTION", db);
    run(p, "INSERT INTO t VALUES (1)", db);
    EXPECT_NE(wireErrorOf([&] { run(p, "INSERT INTO no_such_table VALUES (1)", db); }), "");
    EXPECT_EQ(scalar(p, "SELECT CONNECTION_ID()", db), id);
    run(p, "COMMIT", db);
    EXPECT_EQ(scalar(p, "SELECT COUNT(*) FROM t", db), "1");

    // Any other failure drops the session, and says so; the next statement logs in and selects
    // again.
    EXPECT_EQ(wireErrorOf([&] { run(p, "SELECT seq FROM mysql.seq_1_to_100001", db); }),
              "Result exceeds 100,000 row safety limit. The session was closed.");
    EXPECT_FALSE(has(p));
    EXPECT_EQ(scalar(p, "SELECT DATABASE()", db), db);
    EXPECT_NE(scalar(p, "SELECT CONNECTION_ID()", db), id);
    run(p, "DROP DATABASE " + quoteIdentifier(db));
}

// The editor's way into a lost transaction: a variable set, a transaction begun with a row
// inserted (or autocommit turned off, with or without a row inserted), then a statement that fails
// after rows have come, whose rows are too many, or that is too long to send. The server's error
// in place of a row keeps the session and the transaction, and so does a statement refused before
// any of it was sent; the row limit leaves the answer unread, so the session goes: the error says
// what went with it, and the statement after it (the COMMIT, or with autocommit off an INSERT that
// a new session would commit at once) is refused instead of running on a new session.
TEST_F(Sessions, ATransactionLostWithItsSessionIsToldAndNeverCommitted)
{
    const std::string db = "sess_tx_" + Uuid::random().toString().substr(0, 8);
    const ConnectionProfile observer = profile();
    run(observer, "CREATE DATABASE " + quoteIdentifier(db));
    run(observer, "CREATE TABLE " + quoteIdentifier(db) + ".tx (v INT) ENGINE=InnoDB");

    const std::string rowLimit = "SELECT seq FROM mysql.seq_1_to_100001";
    // What the session holds when the statement runs.
    enum class Opened {
        transaction,         // START TRANSACTION and a row
        autocommitOff,       // SET autocommit = 0 alone
        autocommitOffAndRow, // SET autocommit = 0 and a row, which opens a transaction
    };
    struct Case {
        const char *name;
        Opened opened;
        std::string sql;
        std::string error;
        bool kept;
    };
    const Case cases[] = {
        {"the server's error in place of row 50,000", Opened::transaction,
         "SELECT IF(seq=50000, (SELECT 1 UNION SELECT 2), seq) AS v FROM mysql.seq_1_to_100000",
         "MySQL error: #21000Subquery returns more than 1 row", true},
        {"a row of 17 MiB", Opened::transaction, "SELECT REPEAT('y', 17*1024*1024)", "", true},
        {"a statement of 17 MiB", Opened::transaction, "SELECT LENGTH('" + std::string(17 * 1024 * 1024, 'x') + "')",
         "Query exceeds initial client packet limit", true},
        {"the 100,001st row", Opened::transaction, rowLimit,
         "Result exceeds 100,000 row safety limit. The session was closed and its open transaction was rolled back.",
         false},
        {"the 100,001st row, autocommit off", Opened::autocommitOff, rowLimit,
         "Result exceeds 100,000 row safety limit. The session was closed with autocommit off; a new session starts "
         "with autocommit on.",
         false},
        {"the 100,001st row, autocommit off and a row inserted", Opened::autocommitOffAndRow, rowLimit,
         "Result exceeds 100,000 row safety limit. The session was closed and its open transaction was rolled back; "
         "a new session starts with autocommit on.",
         false},
    };
    int value = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ConnectionProfile p = profile(db);
        const std::string row = std::to_string(++value);
        const std::string insert = "INSERT INTO tx VALUES (" + row + ")";
        const std::string id = scalar(p, "SELECT CONNECTION_ID()", db);
        run(p, "SET @keep = 42", db);
        run(p, c.opened == Opened::transaction ? "START TRANSACTION" : "SET autocommit = 0", db);
        if (c.opened != Opened::autocommitOff) run(p, insert, db);
        EXPECT_EQ(wireErrorOf([&] { run(p, c.sql, db); }), c.error);
        EXPECT_EQ(has(p), c.kept);
        if (c.kept) {
            EXPECT_EQ(scalar(p, "SELECT CONNECTION_ID()", db), id);
            EXPECT_EQ(scalar(p, "SELECT @keep", db), "42");
            EXPECT_EQ(scalar(p, "SELECT @@in_transaction", db), "1");
            EXPECT_EQ(run(p, "COMMIT", db).message, "Statement executed successfully");
        } else {
            const std::string refused =
                c.opened == Opened::transaction
                    ? "The session was closed and its open transaction was rolled back, so this statement was not "
                      "run. The next statement starts a new session."
                : c.opened == Opened::autocommitOff
                    ? "The session was closed with autocommit off, so this statement was not run. The next "
                      "statement starts a new session, with autocommit on."
                    : "The session was closed and its open transaction was rolled back, so this statement was not "
                      "run. The next statement starts a new session, with autocommit on.";
            EXPECT_EQ(wireErrorOf([&] { run(p, c.opened == Opened::autocommitOff ? insert : "COMMIT", db); }), refused);
            EXPECT_FALSE(has(p));
            // Refused once: the next statement runs, on a new session.
            EXPECT_EQ(scalar(p, "SELECT @keep", db), "NULL");
            EXPECT_EQ(scalar(p, "SELECT @@in_transaction", db), "0");
            EXPECT_EQ(scalar(p, "SELECT @@autocommit", db), "1");
            EXPECT_NE(scalar(p, "SELECT CONNECTION_ID()", db), id);
        }
        EXPECT_EQ(scalar(observer, "SELECT COUNT(*) FROM " + quoteIdentifier(db) + ".tx WHERE v = " + row),
                  c.kept ? "1" : "0");
        sessions.runBlocking([&] { sessions.disconnect(p.id); });
    }
    run(observer, "DROP DATABASE " + quoteIdentifier(db));
}

TEST_F(Sessions, StreamsNeedAnOpenMatchingSession)
{
    const ConnectionProfile p = profile();
    const std::string password = test::mariadb().password;
    const auto none = [](std::string_view) {};
    EXPECT_EQ(wireErrorOf([&] { stream(p, "SELECT 1", password, none); }), "Export session is no longer connected");
    EXPECT_FALSE(has(p));

    run(p, "SELECT 1");
    EXPECT_EQ(wireErrorOf([&] { stream(p, "SELECT 1", "other", none); }), "Export session is no longer connected");
    EXPECT_TRUE(has(p)); // another password leaves the session alone

    std::int64_t seen = 0;
    EXPECT_EQ(stream(p, "SELECT seq FROM mysql.seq_1_to_1000", password, [&](std::string_view) { ++seen; }), 1000);
    EXPECT_EQ(seen, 1000);

    struct Stop {};
    EXPECT_THROW(stream(p, "SELECT seq FROM mysql.seq_1_to_1000", password, [](std::string_view) { throw Stop{}; }),
                 Stop);
    EXPECT_FALSE(has(p));
    EXPECT_EQ(wireErrorOf([&] { stream(p, "SELECT 1", password, none); }), "Export session is no longer connected");
}

// Sessions the program ends are normal ends to the server, not aborted clients. Other test
// processes share the server and its global Aborted_clients counter, so each session is looked up
// by its own id in the server's error log, where MariaDB notes every aborted client as "Aborted
// connection <id> to db: …" as it counts it. A connection closed without a word shows that the
// log records them.
TEST_F(Sessions, EndedSessionsAreNotAbortedClients)
{
    const ConnectionProfile observer = profile();
    const std::string logPath = scalar(observer, "SELECT @@log_error");

    std::vector<std::string> ended;
    std::vector<ConnectionProfile> profiles;
    for (int i = 0; i < 5; ++i) {
        ConnectionProfile p = profile();
        p.name = "burst " + std::to_string(i);
        ended.push_back(scalar(p, "SELECT CONNECTION_ID()"));
        profiles.push_back(p);
    }
    // Ended each of the ways the table ends a session in step: disconnected, replaced after a
    // refused statement, and closed with the table.
    for (int i = 0; i < 3; ++i) sessions.runBlocking([&] { sessions.disconnect(profiles[i].id); });
    EXPECT_NE(wireErrorOf([&] { run(profiles[3], "SELECT * FROM mysql.no_such_table"); }), "");
    profiles[3].name = "renamed";
    ended.push_back(scalar(profiles[3], "SELECT CONNECTION_ID()"));
    {
        PersistentMySQLSessions other;
        ended.push_back(other.runBlocking([&] {
            return std::string(
                other.execute(profile(), "", test::mariadb().password, "SELECT CONNECTION_ID()").rows[0][0]);
        }));
    }
    for (const ConnectionProfile &p : profiles) sessions.runBlocking([&] { sessions.disconnect(p.id); });

    std::string dropped;
    {
        MySQLWireConnection raw(test::mariadb().host, test::mariadb().port);
        raw.markHost(test::mariadb().host);
        raw.authenticate(test::mariadb().user, test::mariadb().password, "");
        dropped = std::string(raw.query("SELECT CONNECTION_ID()").rows[0][0]);
    }

    // The server writes the log line before the connection leaves its process list.
    std::string idList = dropped;
    for (const std::string &id : ended) idList += "," + id;
    const std::string stillThere = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID IN (" + idList + ")";
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (scalar(observer, stillThere) != "0" && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(scalar(observer, stillThere), "0");

    std::ifstream file(logPath);
    ASSERT_TRUE(file) << logPath;
    const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto aborted = [&](const std::string &id) {
        return log.find("Aborted connection " + id + " to db") != std::string::npos;
    };
    EXPECT_TRUE(aborted(dropped)) << "the log does not record aborted clients: " << logPath;
    for (const std::string &id : ended) EXPECT_FALSE(aborted(id)) << "session " << id;
}

// A window drops the default profile it never stored when another window stored profiles first,
// and gives its sessions to the stored profile that connects the same way. A transaction open on
// the dropped profile's session goes on under the heir when the heir connects alike; an heir that
// differs replaces the session and the COMMIT is refused; an heir with a session of its own keeps
// it, and the dropped session's loss is told to the heir's next statement instead.
TEST_F(Sessions, AHandedOverSessionKeepsItsTransactionOrToldItsLoss)
{
    const std::string db = scratchDatabase("");
    run(profile(), "CREATE TABLE " + quoteIdentifier(db) + ".t (v INT) ENGINE=InnoDB");
    const std::string refused = "The session was closed and its open transaction was rolled back, so this statement "
                                "was not run. The next statement starts a new session.";
    struct Case {
        const char *name;
        bool heirDiffers;       // named otherwise: connecting it replaces the session
        bool heirHasSession;    // the heir ran a statement of its own before the hand-over
        bool commits;           // the COMMIT of the heir commits the dropped profile's row
    };
    const Case cases[] = {
        {"an heir that connects alike", false, false, true},
        {"an heir named otherwise", true, false, false},
        {"an heir with a session of its own", false, true, false},
    };
    int value = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++value;
        const ConnectionProfile dropped = profile(db);
        ConnectionProfile heir = dropped;
        heir.id = Uuid::random();
        if (c.heirDiffers) heir.name = "stored elsewhere";
        const ConnectionProfile droppedAside = onAsideSession(dropped);
        const std::string asideId = scalar(droppedAside, "SELECT CONNECTION_ID()");
        if (c.heirHasSession) scalar(heir, "SELECT 1");
        const std::string id = scalar(dropped, "SELECT CONNECTION_ID()");
        run(dropped, "START TRANSACTION");
        run(dropped, "INSERT INTO " + quoteIdentifier(db) + ".t VALUES (" + std::to_string(value) + ")");

        sessions.runBlocking([&] { sessions.handOver(dropped.id, heir.id); });
        EXPECT_FALSE(has(dropped));
        EXPECT_FALSE(has(droppedAside));
        if (c.commits) {
            EXPECT_EQ(scalar(heir, "SELECT CONNECTION_ID()"), id);
            EXPECT_EQ(scalar(onAsideSession(heir), "SELECT CONNECTION_ID()"), asideId);
            run(heir, "COMMIT");
        } else {
            EXPECT_EQ(wireErrorOf([&] { run(heir, "COMMIT"); }), refused);
        }
        const std::string count =
            scalar(profile(), "SELECT COUNT(*) FROM " + quoteIdentifier(db) + ".t WHERE v = " + std::to_string(value));
        EXPECT_EQ(count, c.commits ? "1" : "0");
        sessions.runBlocking([&] { sessions.disconnect(heir.id); });
    }
    run(profile(), "DROP DATABASE " + quoteIdentifier(db));
}
