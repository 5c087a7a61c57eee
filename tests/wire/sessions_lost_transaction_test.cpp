// A statement whose failure costs its session, seen from the scripted server: the error says the
// session was closed, and that its transaction was rolled back when the server's last status said
// one was open (and that autocommit, turned off there, is on again); the user's next statement for
// that session is then refused once, without reaching any server, and the one after it runs on a
// new session. A session replaced for a changed profile or password is lost the same way, and the
// statements the program runs by itself meanwhile leave the refusal to the user's.

#include "support/fake_mysql_server.h"
#include "support/fake_wire_client.h"

#include "wire/persistent_mysql_sessions.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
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
const std::string kAutocommitOff = ". The session was closed with autocommit off; a new session starts with "
                                   "autocommit on.";
const std::string kAutocommitRefused = "The session was closed with autocommit off, so this statement was not run. "
                                       "The next statement starts a new session, with autocommit on.";
const std::string kRolledBackAutocommitOff = ". The session was closed and its open transaction was rolled back; a new "
                                             "session starts with autocommit on.";
const std::string kRefusedAutocommitOff = "The session was closed and its open transaction was rolled back, so this "
                                          "statement was not run. The next statement starts a new session, with "
                                          "autocommit on.";

// What a session's loss takes with it.
enum class Lost { nothing, transaction, autocommit, both };

std::string toldOf(Lost lost)
{
    switch (lost) {
    case Lost::nothing: return kClosed;
    case Lost::transaction: return kRolledBack;
    case Lost::autocommit: return kAutocommitOff;
    case Lost::both: return kRolledBackAutocommitOff;
    }
    return {};
}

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

    // As the editor runs the user's statements, unless told otherwise.
    std::string execute(const ConnectionProfile &p, const std::string &sql,
                        StatementOrigin origin = StatementOrigin::user,
                        const std::optional<std::string> &password = kPassword)
    {
        return wireErrorOf(
            [&] { sessions.runBlocking([&] { return sessions.execute(p, "", password, sql, origin); }); });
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
        Lost lost;
        std::uint16_t loginStatus = kAutocommit; // what the OK that ends the login says
    };
    const Case cases[] = {
        {"a variable set, no transaction", {okWith("SET @keep = 42", kAutocommit)}, Lost::nothing},
        {"START TRANSACTION",
         {okWith("SET @keep = 42", kAutocommit), okWith("START TRANSACTION", kInTransaction)},
         Lost::transaction},
        {"rows whose end says a transaction is open",
         {{"SELECT v FROM t FOR UPDATE",
           [](FakeSession &s) {
               s.columns({"v"});
               s.row({"1"});
               s.sendPacket(eofPacket(0, kInTransaction));
           }}},
         Lost::transaction},
        {"autocommit off, then a change",
         {okWith("SET autocommit = 0", 0x0000), okWith("INSERT INTO t VALUES (1)", 0x0001)},
         Lost::both},
        {"autocommit off, then START TRANSACTION",
         {okWith("SET autocommit = 0", 0x0000), okWith("START TRANSACTION", 0x0001)},
         Lost::both},
        {"autocommit off, then a change committed", // COMMIT leaves autocommit off
         {okWith("SET autocommit = 0", 0x0000), okWith("INSERT INTO t VALUES (1)", 0x0001), okWith("COMMIT", 0x0000)},
         Lost::autocommit},
        {"a server whose sessions start with autocommit off, then a change",
         {okWith("INSERT INTO t VALUES (1)", 0x0001)},
         Lost::transaction,
         0x0000},
        {"autocommit off, nothing changed yet", {okWith("SET autocommit = 0", 0x0000)}, Lost::autocommit},
        {"autocommit off, then on again",
         {okWith("SET autocommit = 0", 0x0000), okWith("SET autocommit = 1", kAutocommit)},
         Lost::nothing},
        {"nothing run before: the login's status", {}, Lost::nothing},
        {"a server whose sessions start with autocommit off",
         {okWith("SET @keep = 42", 0x0000)},
         Lost::nothing,
         0x0000},
        {"a transaction committed",
         {okWith("START TRANSACTION", kInTransaction), okWith("COMMIT", kAutocommit)},
         Lost::nothing},
        {"a statement refused inside the transaction",
         {okWith("START TRANSACTION", kInTransaction),
          {"INSERT INTO nope VALUES (1)", [](FakeSession &s) { s.err(1146, "42S02", "Table 'nope' doesn't exist"); }}},
         Lost::transaction},
        {"an error in place of a row inside the transaction",
         {okWith("START TRANSACTION", kInTransaction),
          {"SELECT IF(v = 2, (SELECT 1 UNION SELECT 2), v) FROM t",
           [](FakeSession &s) {
               s.columns({"v"});
               s.row({"1"});
               s.err(1242, "21000", "Subquery returns more than 1 row");
           }}},
         Lost::transaction},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeMySQLServer server(
            [&](FakeSession &s, std::size_t connection) {
                if (connection == 1) return followUp(s);
                s.greeting({.status = c.loginStatus, .plugin = "mysql_native_password"});
                s.expectHandshakeResponse();
                s.sendPacket(okPacket(0, 0, c.loginStatus));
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
        EXPECT_EQ(execute(p, kLosing), "Malformed MySQL packet" + toldOf(c.lost));
        if (c.lost == Lost::transaction) {
            EXPECT_EQ(execute(p, "COMMIT"), kRefused);
        }
        if (c.lost == Lost::autocommit) {
            EXPECT_EQ(execute(p, "INSERT INTO t VALUES (1)"), kAutocommitRefused);
        }
        if (c.lost == Lost::both) {
            EXPECT_EQ(execute(p, "COMMIT"), kRefusedAutocommitOff);
        }
        EXPECT_EQ(execute(p, kFollowUp), "");
        sessions.runBlocking([&] { sessions.disconnect(p.id); });
        EXPECT_EQ(server.finish(), "");
    }
}

// A session the editor's window, the schema listings and the administration pages share: what the
// program runs by itself after a loss (a listing, a refresh, a guard's question) runs on a new
// session, even when it fails there in turn, and the user's next statement is still the one
// refused.
TEST_F(LostTransaction, StatementsTheProgramRunsLeaveTheRefusalToTheUsersNext)
{
    struct Case {
        const char *name;
        Answered before;
        std::string refused;
    };
    const Case cases[] = {
        {"a transaction", okWith("START TRANSACTION", kInTransaction), kRefused},
        {"autocommit off", okWith("SET autocommit = 0", 0x0000), kAutocommitRefused},
    };
    const std::string listing = "SHOW DATABASES";
    const std::string refresh = "SHOW GLOBAL STATUS";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Serve> connections = {
            [&](FakeSession &s) {
                login(s);
                s.expectQuery(c.before.sql);
                c.before.answer(s);
                s.expectQuery(kLosing);
                brokenRow(s);
            },
            [&](FakeSession &s) {
                login(s);
                s.expectQuery(listing);
                s.resultSet({"Database"}, {{"shop"}});
                s.expectQuery(refresh);
                brokenRow(s);
            },
            followUp,
        };
        FakeMySQLServer server([&](FakeSession &s, std::size_t connection) { connections.at(connection)(s); },
                               connections.size());
        const ConnectionProfile p = profileFor(server);
        EXPECT_EQ(execute(p, c.before.sql), "");
        EXPECT_NE(execute(p, kLosing), "");
        EXPECT_EQ(execute(p, listing, StatementOrigin::program), "");
        EXPECT_TRUE(has(p));
        // Lost in turn with nothing of the user's on it: that loss alone would refuse nothing.
        EXPECT_EQ(execute(p, refresh, StatementOrigin::program), "Malformed MySQL packet" + kClosed);
        EXPECT_EQ(execute(p, "COMMIT"), c.refused);
        EXPECT_EQ(execute(p, kFollowUp), "");
        sessions.runBlocking([&] { sessions.disconnect(p.id); });
        EXPECT_EQ(server.finish(), "");
    }
}

// A session whose profile changed in any of its six fields, or whose password changed, is replaced:
// closed in step (COM_QUIT), and lost like any other, so what was open on it is told and the
// user's next statement is refused once, whoever runs the first statement on the new profile. A
// keyring that could not be read gives no password, which changes nothing.
TEST_F(LostTransaction, ASessionReplacedForAChangedProfileIsLostLikeAnyOther)
{
    using Change = std::function<void(ConnectionProfile &, std::optional<std::string> &)>;
    struct Case {
        const char *name;
        Change change;
        Answered before;
        Lost lost;
        bool replaced = true;
        bool programFirst = false; // a listing runs on the changed profile before the user's COMMIT
        bool elsewhere = false;    // the change is the port: the new session is another server's
    };
    const Answered transaction = okWith("START TRANSACTION", kInTransaction);
    const Answered autocommitOff = okWith("SET autocommit = 0", 0x0000);
    const Answered variable = okWith("SET @keep = 42", kAutocommit);
    const Change renamed = [](ConnectionProfile &p, auto &) { p.name = "renamed"; };
    const Change newPassword = [](ConnectionProfile &, auto &password) { password = "changed"; };
    const Case cases[] = {
        {"renamed", renamed, transaction, Lost::transaction},
        {"another host", [](ConnectionProfile &p, auto &) { p.host = "localhost"; }, transaction, Lost::transaction},
        {"another port", [](ConnectionProfile &, auto &) {}, transaction, Lost::transaction, true, false, true},
        {"another user", [](ConnectionProfile &p, auto &) { p.username = "other"; }, transaction, Lost::transaction},
        {"another default database", [](ConnectionProfile &p, auto &) { p.database = "shop"; }, transaction,
         Lost::transaction},
        {"another password", newPassword, transaction, Lost::transaction},
        {"renamed with autocommit off", renamed, autocommitOff, Lost::autocommit},
        {"renamed with nothing open", renamed, variable, Lost::nothing},
        {"renamed, the program first", renamed, transaction, Lost::transaction, true, true},
        {"another password, the program first", newPassword, autocommitOff, Lost::autocommit, true, true},
        {"a password the keyring could not give", [](ConnectionProfile &, auto &password) { password = std::nullopt; },
         transaction, Lost::transaction, false},
        {"renamed, the password unreadable",
         [](ConnectionProfile &p, auto &password) {
             p.name = "renamed";
             password = std::nullopt;
         },
         transaction, Lost::transaction, true, true},
    };
    const std::string listing = "SHOW DATABASES";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionProfile changed;
        std::optional<std::string> password = kPassword;
        // The new session: logged in with the password the change left (the old one when the
        // keyring gave none), then the program's listing, the COMMIT when it is not refused, and
        // the statement after it.
        const auto opened = [&](FakeSession &s) {
            const HandshakeResponse response = s.acceptLogin(password.value_or(kPassword),
                                                             {.plugin = "mysql_native_password"});
            require(response.user == changed.username, "logged in as " + response.user);
            if (c.programFirst) {
                s.expectQuery(listing);
                s.resultSet({"Database"}, {{"shop"}});
            }
            if (c.lost == Lost::nothing) {
                s.expectQuery("COMMIT");
                s.ok();
            }
            s.expectQuery(kFollowUp);
            s.resultSet({"1"}, {{"1"}});
        };
        std::optional<FakeMySQLServer> other;
        if (c.elsewhere) other.emplace(opened, 1);
        const bool secondHere = c.replaced && !c.elsewhere;
        FakeMySQLServer server(
            [&](FakeSession &s, std::size_t connection) {
                if (connection == 1) return opened(s);
                login(s);
                s.expectQuery(c.before.sql);
                c.before.answer(s);
                if (c.replaced) {
                    require(!s.nextQuery(), "the replaced session got another statement");
                    return;
                }
                s.expectQuery("COMMIT");
                s.sendPacket(okPacket(0, 0, kAutocommit));
                s.expectQuery(kFollowUp);
                s.resultSet({"1"}, {{"1"}});
            },
            secondHere ? 2 : 1);
        const ConnectionProfile p = profileFor(server);
        changed = p;
        if (other) changed.port = other->port();
        c.change(changed, password);

        EXPECT_EQ(execute(p, c.before.sql), "");
        if (c.programFirst) {
            EXPECT_EQ(execute(changed, listing, StatementOrigin::program, password), "");
        }
        const std::string refusal = c.lost == Lost::transaction  ? kRefused
                                    : c.lost == Lost::autocommit ? kAutocommitRefused
                                                                 : "";
        EXPECT_EQ(execute(changed, "COMMIT", StatementOrigin::user, password), c.replaced ? refusal : "");
        EXPECT_EQ(execute(changed, kFollowUp, StatementOrigin::user, password), "");
        sessions.runBlocking([&] { sessions.disconnect(p.id); });
        EXPECT_EQ(server.finish(), "");
        if (other) {
            EXPECT_EQ(other->finish(), "");
        }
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
