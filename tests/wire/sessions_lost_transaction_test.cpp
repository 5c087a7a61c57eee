// A statement whose failure costs its session, seen from the scripted server: the error says the
// session was closed, and that its transaction was rolled back when the server's last status said
// one was open; the next statement for that session is then refused once, without reaching any
// server, and the one after it runs on a new session.

#include "support/fake_mysql_server.h"
#include "support/fake_wire_client.h"

#include "wire/persistent_mysql_sessions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::test {
namespace {

const std::string kPassword = "secret";
constexpr std::uint16_t kAutocommit = 0x0002;
constexpr std::uint16_t kInTransaction = 0x0003; // autocommit, and a transaction open

const std::string kClosed = ". The session was closed.";
const std::string kRolledBack = ". The session was closed and its open transaction was rolled back.";
const std::string kRefused = "The session was closed and its open transaction was rolled back, so this statement "
                             "was not run. The next statement starts a new session.";

const std::string kLosing = "SELECT v FROM t";
const std::string kFollowUp = "SELECT 1";

using Serve = std::function<void(FakeSession &)>;

// A statement the script answers: its SQL and the answer.
struct Answered {
    std::string sql;
    Serve answer;
};

Answered okWith(std::string sql, std::uint16_t status)
{
    return {std::move(sql), [status](FakeSession &s) { s.sendPacket(okPacket(0, 0, status)); }};
}

// A row the client cannot read: a cell longer than its packet.
void brokenRow(FakeSession &s)
{
    s.columns({"v"});
    s.sendPacket({0x05, 'a'});
}

void login(FakeSession &s)
{
    s.acceptLogin(kPassword, {.plugin = "mysql_native_password"});
}

void followUp(FakeSession &s)
{
    login(s);
    s.expectQuery(kFollowUp);
    s.resultSet({"1"}, {{"1"}});
}

class LostTransaction : public ::testing::Test {
protected:
    static ConnectionProfile profileFor(const FakeMySQLServer &server)
    {
        ConnectionProfile p;
        p.name = "fake";
        p.port = server.port();
        p.username = "app";
        return p;
    }

    std::string execute(const ConnectionProfile &p, const std::string &sql)
    {
        return wireErrorOf([&] { sessions.runBlocking([&] { return sessions.execute(p, "", kPassword, sql); }); });
    }

    bool has(const ConnectionProfile &p)
    {
        return sessions.runBlocking([&] { return sessions.hasSession(p.id); });
    }

    PersistentMySQLSessions sessions;
};

TEST_F(LostTransaction, EveryWayOfLosingASessionSaysSo)
{
    struct Case {
        const char *name;
        Serve lose;
        std::string failure;
    };
    const Case cases[] = {
        {"the row limit, with the rest of the answer unread",
         [](FakeSession &s) {
             std::vector<Row> rows;
             for (int i = 0; i <= 100000; ++i) rows.push_back({std::to_string(i)});
             s.resultSet({"v"}, rows);
         },
         "Result exceeds 100,000 row safety limit"},
        {"a row that cannot be read", brokenRow, "Malformed MySQL packet"},
        {"the server closing the connection after a row",
         [](FakeSession &s) {
             s.columns({"v"});
             s.row({"1"});
         },
         "MySQL connection closed"},
        {"the server closing the connection before it answers", [](FakeSession &) {}, "MySQL connection closed"},
    };
    for (const Case &c : cases) {
        for (const bool inTransaction : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (inTransaction ? ", in a transaction" : ", no transaction"));
            const Answered before = inTransaction ? okWith("START TRANSACTION", kInTransaction)
                                                  : okWith("SET @keep = 42", kAutocommit);
            FakeMySQLServer server(
                [&](FakeSession &s, std::size_t connection) {
                    if (connection == 1) return followUp(s);
                    login(s);
                    s.expectQuery(before.sql);
                    before.answer(s);
                    s.expectQuery(kLosing);
                    c.lose(s);
                },
                2);
            const ConnectionProfile p = profileFor(server);
            EXPECT_EQ(execute(p, before.sql), "");
            EXPECT_EQ(execute(p, kLosing), c.failure + (inTransaction ? kRolledBack : kClosed));
            EXPECT_FALSE(has(p));
            if (inTransaction) {
                // Refused here, without a connection: the next one the server sees asks kFollowUp.
                EXPECT_EQ(execute(p, "COMMIT"), kRefused);
                EXPECT_FALSE(has(p));
            }
            EXPECT_EQ(execute(p, kFollowUp), "");
            EXPECT_TRUE(has(p));
            sessions.runBlocking([&] { sessions.disconnect(p.id); });
            EXPECT_EQ(server.finish(), "");
        }
    }
}

TEST_F(LostTransaction, TheServersLastStatusTellsWhetherATransactionWasOpen)
{
    struct Case {
        const char *name;
        std::vector<Answered> before;
        bool rolledBack;
    };
    const Case cases[] = {
        {"a variable set, no transaction", {okWith("SET @keep = 42", kAutocommit)}, false},
        {"START TRANSACTION",
         {okWith("SET @keep = 42", kAutocommit), okWith("START TRANSACTION", kInTransaction)},
         true},
        {"rows whose end says a transaction is open",
         {{"SELECT v FROM t FOR UPDATE",
           [](FakeSession &s) {
               s.columns({"v"});
               s.row({"1"});
               s.sendPacket(eofPacket(0, kInTransaction));
           }}},
         true},
        {"autocommit off, then a change",
         {okWith("SET autocommit = 0", 0x0000), okWith("INSERT INTO t VALUES (1)", 0x0001)},
         true},
        {"a transaction committed",
         {okWith("START TRANSACTION", kInTransaction), okWith("COMMIT", kAutocommit)},
         false},
        {"a statement refused inside the transaction",
         {okWith("START TRANSACTION", kInTransaction),
          {"INSERT INTO nope VALUES (1)", [](FakeSession &s) { s.err(1146, "42S02", "Table 'nope' doesn't exist"); }}},
         true},
        {"an error in place of a row inside the transaction",
         {okWith("START TRANSACTION", kInTransaction),
          {"SELECT IF(v = 2, (SELECT 1 UNION SELECT 2), v) FROM t",
           [](FakeSession &s) {
               s.columns({"v"});
               s.row({"1"});
               s.err(1242, "21000", "Subquery returns more than 1 row");
           }}},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeMySQLServer server(
            [&](FakeSession &s, std::size_t connection) {
                if (connection == 1) return followUp(s);
                login(s);
                for (const Answered &statement : c.before) {
                    s.expectQuery(statement.sql);
                    statement.answer(s);
                }
                s.expectQuery(kLosing);
                brokenRow(s);
            },
            2);
        const ConnectionProfile p = profileFor(server);
        // Every statement before the loss ran on the one session, refused ones included.
        for (const Answered &statement : c.before) execute(p, statement.sql);
        EXPECT_EQ(execute(p, kLosing), "Malformed MySQL packet" + (c.rolledBack ? kRolledBack : kClosed));
        if (c.rolledBack) {
            EXPECT_EQ(execute(p, "COMMIT"), kRefused);
        }
        EXPECT_EQ(execute(p, kFollowUp), "");
        sessions.runBlocking([&] { sessions.disconnect(p.id); });
        EXPECT_EQ(server.finish(), "");
    }
}

// The refusal belongs to the session key that lost the transaction: the profile's second session
// runs on, a disconnect (an operation ending its own session) forgets it, and a stream, which
// runs on its operation's own session, leaves none.
TEST_F(LostTransaction, OnlyTheLosingSessionsNextStatementIsRefused)
{
    const auto losesInATransaction = [](FakeSession &s) {
        login(s);
        s.expectQuery("START TRANSACTION");
        s.sendPacket(okPacket(0, 0, kInTransaction));
        s.expectQuery(kLosing);
        brokenRow(s);
    };
    const std::vector<Serve> connections = {
        losesInATransaction, followUp, // the workspace session, then its next one
        losesInATransaction, followUp, // lost, then disconnected
        losesInATransaction, followUp, // lost in a stream
    };
    FakeMySQLServer server([&](FakeSession &s, std::size_t connection) { connections.at(connection)(s); },
                           connections.size());
    // The second session on a server of its own, so that it stays open meanwhile.
    FakeMySQLServer asideServer(followUp);
    const ConnectionProfile p = profileFor(server);
    ConnectionProfile aside = onAsideSession(p);
    aside.port = asideServer.port();
    const std::string lost = "Malformed MySQL packet" + kRolledBack;

    EXPECT_EQ(execute(p, "START TRANSACTION"), "");
    EXPECT_EQ(execute(p, kLosing), lost);
    EXPECT_EQ(execute(aside, kFollowUp), "");
    EXPECT_EQ(execute(p, "COMMIT"), kRefused);
    EXPECT_EQ(execute(p, kFollowUp), "");
    EXPECT_TRUE(has(aside));
    sessions.runBlocking([&] { sessions.disconnect(p.id); });
    EXPECT_FALSE(has(aside));
    EXPECT_EQ(asideServer.finish(), "");

    ConnectionProfile own = p;
    own.id = Uuid::random();
    EXPECT_EQ(execute(own, "START TRANSACTION"), "");
    EXPECT_EQ(execute(own, kLosing), lost);
    sessions.runBlocking([&] { sessions.disconnect(own.id); });
    EXPECT_EQ(execute(own, kFollowUp), "");
    sessions.runBlocking([&] { sessions.disconnect(own.id); });

    ConnectionProfile streamed = p;
    streamed.id = Uuid::random();
    EXPECT_EQ(execute(streamed, "START TRANSACTION"), "");
    EXPECT_EQ(wireErrorOf([&] {
                  sessions.runBlocking(
                      [&] { return sessions.stream(streamed, "", kPassword, kLosing, [](std::string_view) {}); });
              }),
              "Malformed MySQL packet");
    EXPECT_FALSE(has(streamed));
    EXPECT_EQ(execute(streamed, kFollowUp), "");
    sessions.runBlocking([&] { sessions.disconnect(streamed.id); });
    EXPECT_EQ(server.finish(), "");
}

} // namespace
} // namespace velmora::test
