// How the session table ends its sessions, seen from the scripted server: a session still in
// step is ended with COM_QUIT (one byte 0x01, sequence id 0) before its socket closes, so the
// server counts a normal end; a session dropped after a failure that left the stream out of step
// is closed without it.

#include "support/fake_mysql_server.h"
#include "support/fake_wire_client.h"

#include "wire/persistent_mysql_sessions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::test {
namespace {

// The password the fake server accepts and the client sends in every case.
const std::string kPassword = "secret";
const Packet kQuit{0, {0x01}};

ConnectionProfile profileFor(std::int64_t port)
{
    ConnectionProfile p;
    p.name = "fake";
    p.host = "127.0.0.1";
    p.port = port;
    p.username = "app";
    return p;
}

void login(FakeSession &s)
{
    s.acceptLogin(kPassword, {.plugin = "mysql_native_password"});
}

// A statement that goes through.
void answerSelect(FakeSession &s)
{
    s.expectQuery("SELECT 1");
    s.resultSet({"1"}, {{"1"}});
}

// runBlocking runs the call on the session table and waits. The result is wireErrorOf's text,
// which is empty when the statement went through.
std::string execute(PersistentMySQLSessions &sessions, const ConnectionProfile &p, const std::string &sql)
{
    return wireErrorOf([&] { sessions.runBlocking([&] { return sessions.execute(p, "", kPassword, sql); }); });
}

bool hasSession(PersistentMySQLSessions &sessions, const ConnectionProfile &p)
{
    return sessions.runBlocking([&] { return sessions.hasSession(p.id); });
}

// serve scripts each connection the fake server accepts, and its second argument is that
// connection's index. endsWithQuit holds one expectation per connection, and its size is also how
// many connections the server accepts.
struct Case {
    const char *name;
    FakeMySQLServer::IndexedScript serve;
    // What the client does with the table; the table is destroyed afterwards.
    std::function<void(PersistentMySQLSessions &, ConnectionProfile &)> act;
    std::vector<bool> endsWithQuit; // for each connection the server accepts
};

TEST(SessionsClosing, SessionsInStepEndWithAQuitAndBrokenOnesDoNot)
{
    const Case cases[] = {
        {"disconnected",
         [](FakeSession &s, std::size_t) {
             login(s);
             answerSelect(s);
         },
         [](PersistentMySQLSessions &sessions, ConnectionProfile &p) {
             EXPECT_EQ(execute(sessions, p, "SELECT 1"), "");
             sessions.runBlocking([&] { sessions.disconnect(p.id); });
             EXPECT_FALSE(hasSession(sessions, p));
         },
         {true}},
        {"closed with the table",
         [](FakeSession &s, std::size_t) {
             login(s);
             answerSelect(s);
         },
         [](PersistentMySQLSessions &sessions, ConnectionProfile &p) {
             EXPECT_EQ(execute(sessions, p, "SELECT 1"), "");
         },
         {true}},
        {"replaced when the profile changes",
         [](FakeSession &s, std::size_t) {
             login(s);
             answerSelect(s);
         },
         [](PersistentMySQLSessions &sessions, ConnectionProfile &p) {
             EXPECT_EQ(execute(sessions, p, "SELECT 1"), "");
             p.name = "renamed";
             EXPECT_EQ(execute(sessions, p, "SELECT 1"), "");
             sessions.runBlocking([&] { sessions.disconnect(p.id); });
         },
         {true, true}},
        {"disconnected after a refused statement",
         [](FakeSession &s, std::size_t) {
             login(s);
             s.expectQuery("SELECT * FROM nope");
             s.err(1146, "42S02", "Table 'nope' doesn't exist");
         },
         [](PersistentMySQLSessions &sessions, ConnectionProfile &p) {
             EXPECT_EQ(execute(sessions, p, "SELECT * FROM nope"), "MySQL error: #42S02Table 'nope' doesn't exist");
             // A statement the server refused leaves the session in step, so it is kept and later
             // ends with a quit.
             EXPECT_TRUE(hasSession(sessions, p));
             sessions.runBlocking([&] { sessions.disconnect(p.id); });
         },
         {true}},
        {"disconnected after an error in place of a row",
         [](FakeSession &s, std::size_t) {
             login(s);
             s.expectQuery("SELECT v FROM t");
             s.columns({"v"});
             s.row({"1"});
             s.err(1242, "21000", "Subquery returns more than 1 row");
         },
         [](PersistentMySQLSessions &sessions, ConnectionProfile &p) {
             EXPECT_EQ(execute(sessions, p, "SELECT v FROM t"), "MySQL error: #21000Subquery returns more than 1 row");
             // An error sent in place of a row also ends the statement cleanly, so the session
             // stays.
             EXPECT_TRUE(hasSession(sessions, p));
             sessions.runBlocking([&] { sessions.disconnect(p.id); });
         },
         {true}},
        {"logged in, the database refused",
         [](FakeSession &s, std::size_t) {
             login(s);
             s.expectQuery("USE `nope`");
             s.err(1049, "42000", "Unknown database 'nope'");
         },
         [](PersistentMySQLSessions &sessions, ConnectionProfile &p) {
             EXPECT_EQ(wireErrorOf([&] {
                           sessions.runBlocking([&] { return sessions.execute(p, "nope", kPassword, "SELECT 1"); });
                       }),
                       "MySQL error: #42000Unknown database 'nope'");
             // The login itself succeeded and the stream is in step, so a quit is still sent even
             // though the session is not kept after the refused USE.
             EXPECT_FALSE(hasSession(sessions, p));
         },
         {true}},
        {"ended with every other at exit",
         [](FakeSession &s, std::size_t) {
             login(s);
             answerSelect(s);
         },
         [](PersistentMySQLSessions &sessions, ConnectionProfile &p) {
             EXPECT_EQ(execute(sessions, p, "SELECT 1"), "");
             EXPECT_TRUE(sessions.endAll(std::chrono::seconds(10)));
             EXPECT_FALSE(hasSession(sessions, p));
         },
         {true}},
        {"login refused",
         [](FakeSession &s, std::size_t) {
             s.greeting({.plugin = "mysql_native_password"});
             s.expectHandshakeResponse();
             // The login is refused, so there is no session and no quit.
             s.err(1045, "28000", "Access denied for user 'app'");
         },
         [](PersistentMySQLSessions &sessions, ConnectionProfile &p) {
             EXPECT_EQ(execute(sessions, p, "SELECT 1"), "MySQL error: #28000Access denied for user 'app'");
         },
         {false}},
        {"answer cut short",
         [](FakeSession &s, std::size_t) {
             login(s);
             s.expectQuery("SELECT 1");
             // The header announces a 5-byte payload with sequence id 1, but only one byte follows
             // before the socket closes.
             s.sendRaw({0x05, 0x00, 0x00, 0x01, 0x01});
             s.close();
         },
         [](PersistentMySQLSessions &sessions, ConnectionProfile &p) {
             EXPECT_EQ(execute(sessions, p, "SELECT 1"), "MySQL connection closed. The session was closed.");
             EXPECT_FALSE(hasSession(sessions, p));
         },
         {false}},
        {"malformed answer",
         [](FakeSession &s, std::size_t) {
             login(s);
             s.expectQuery("SELECT 1");
             // The payload starts with 0xFC, which announces a two-byte column count, but only one
             // byte follows.
             s.sendPacket({0xFC, 0x01});
         },
         [](PersistentMySQLSessions &sessions, ConnectionProfile &p) {
             EXPECT_NE(execute(sessions, p, "SELECT 1"), "");
             EXPECT_FALSE(hasSession(sessions, p));
         },
         {false}},
        {"stream stopped by its callback, rows left unread",
         [](FakeSession &s, std::size_t) {
             login(s);
             answerSelect(s);
             s.expectQuery("SELECT d FROM t");
             s.resultSet({"d"}, {{"a"}, {"b"}});
         },
         [](PersistentMySQLSessions &sessions, ConnectionProfile &p) {
             EXPECT_EQ(execute(sessions, p, "SELECT 1"), "");
             // The callback's own exception stops the stream with a row still unread. That leaves
             // the stream out of step, so the session is dropped without a quit.
             EXPECT_THROW(sessions.runBlocking([&] {
                 return sessions.stream(p, "", kPassword, "SELECT d FROM t",
                                        [](std::string_view) { throw std::runtime_error("disk full"); });
             }),
                          std::runtime_error);
             EXPECT_FALSE(hasSession(sessions, p));
         },
         {false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fake server is built per case and accepts as many connections as endsWithQuit lists.
        FakeMySQLServer server(c.serve, c.endsWithQuit.size());
        {
            PersistentMySQLSessions sessions;
            ConnectionProfile profile = profileFor(server.port());
            c.act(sessions, profile);
        }
        // finish returns an empty text when every script step was met.
        EXPECT_EQ(server.finish(), "");
        for (std::size_t i = 0; i < c.endsWithQuit.size(); ++i) {
            SCOPED_TRACE("connection " + std::to_string(i));
            const std::vector<Packet> sent = server.receivedPackets(i);
            ASSERT_FALSE(sent.empty());
            // The last packet is the quit exactly when one was expected.
            EXPECT_EQ(sent.back() == kQuit, c.endsWithQuit[i]);
            // Sent once at most, and never in the middle of the session.
            EXPECT_EQ(std::count(sent.begin(), sent.end(), kQuit), c.endsWithQuit[i] ? 1 : 0);
        }
    }
}

} // namespace
} // namespace velmora::test
