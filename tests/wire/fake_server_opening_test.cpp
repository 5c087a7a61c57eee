// Opening a session against servers that stop answering: the connect, the greeting and the
// login (its USE included) share one bound, each failure names the wait that ran out, and the
// session thread is free again for every other profile; statements after the login have no bound.

#include "support/fake_mysql_server.h"
#include "support/fake_wire_client.h"

#include "wire/persistent_mysql_sessions.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test {
namespace {

using namespace std::chrono_literals;

// Short, so the tests do not wait out the program's ten seconds; long enough for a fake login on
// a busy machine.
constexpr auto kBound = 500ms;
const std::string kConnecting = "No answer from the MySQL server within 500 milliseconds while connecting";
const std::string kGreeting =
    "No answer from the MySQL server within 500 milliseconds while waiting for its greeting";
const std::string kLoggingIn = "No answer from the MySQL server within 500 milliseconds while logging in";

const std::string kPassword = "secret";
const std::string kFollowUp = "SELECT 1";
// A block still running after this long never ends by itself; the test process is stopped.
constexpr auto kHang = 30s;

ConnectionProfile profileFor(std::int64_t port, const std::string &database = "")
{
    ConnectionProfile p;
    p.host = "127.0.0.1";
    p.port = port;
    p.username = "app";
    p.database = database;
    return p;
}

// The other side of a statement that must go through: a clean login, the statement, its row.
void answerFollowUp(FakeSession &s, const std::string &database = "")
{
    s.acceptLogin(kPassword, {.plugin = "mysql_native_password"});
    if (!database.empty()) {
        s.expectQuery("USE `" + database + "`");
        s.ok();
    }
    s.expectQuery(kFollowUp);
    s.resultSet({"1"}, {{"1"}});
}

class Opening : public ::testing::Test {
protected:
    // Queues a statement on the session thread at once; the future holds its error ("" for success).
    std::future<std::string> post(const ConnectionProfile &profile, const std::string &sql)
    {
        auto task = std::make_shared<std::packaged_task<std::string()>>([this, profile, sql] {
            return wireErrorOf([&] { sessions.execute(profile, profile.database, kPassword, sql); });
        });
        std::future<std::string> done = task->get_future();
        sessions.post([task] { (*task)(); });
        return done;
    }

    static std::string outcome(std::future<std::string> &done)
    {
        if (done.wait_for(kHang) != std::future_status::ready) {
            std::fprintf(stderr, "opening test: a statement never ended\n");
            std::abort();
        }
        return done.get();
    }

    std::string run(const ConnectionProfile &profile, const std::string &sql)
    {
        std::future<std::string> done = post(profile, sql);
        return outcome(done);
    }

    bool hasSession(const ConnectionProfile &profile)
    {
        return sessions.runBlocking([&] { return sessions.hasSession(profile.id); });
    }

    PersistentMySQLSessions sessions{kBound};
};

struct StallCase {
    const char *name;
    std::string database;
    std::function<void(FakeSession &)> serve;
    std::string error;
};

TEST_F(Opening, AServerThatStopsAnsweringFailsTheOpeningAndFreesTheSessionThread)
{
    const StallCase cases[] = {
        {"silent once the connection is accepted", "", [](FakeSession &s) { s.stall(); }, kGreeting},
        {"greeting cut short, then silence", "",
         [](FakeSession &s) {
             const Bytes frame = framePacket(0, greetingPacket({.plugin = "mysql_native_password"}));
             s.sendRaw(Bytes(frame.begin(), frame.begin() + 20));
             s.stall();
         },
         kGreeting},
        {"greeting dripped too slowly: the bound is for the whole wait, not each read", "",
         [](FakeSession &s) {
             // 78 bytes, one per 25 ms: every read gets a byte well within the bound.
             if (s.sendSlowly(framePacket(0, greetingPacket({.plugin = "mysql_native_password"})), 25ms))
                 s.stall();
         },
         kGreeting},
        {"silent after the handshake response", "",
         [](FakeSession &s) {
             s.greeting({.plugin = "mysql_native_password"});
             s.expectHandshakeResponse();
             s.stall();
         },
         kLoggingIn},
        {"silent after the public-key request", "",
         [](FakeSession &s) {
             s.greeting({.plugin = "caching_sha2_password"});
             s.expectHandshakeResponse();
             s.authMoreData({0x04});
             s.expectReply({0x02});
             s.stall();
         },
         kLoggingIn},
        {"silent after the USE of the profile's database", "shop",
         [](FakeSession &s) {
             s.acceptLogin(kPassword, {.plugin = "mysql_native_password"});
             s.expectQuery("USE `shop`");
             s.stall();
         },
         kLoggingIn},
    };
    for (const StallCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Connection 0 stalls; connection 1 serves the same profile's next statement.
        FakeMySQLServer stalling(
            [&](FakeSession &s, std::size_t connection) {
                if (connection == 0)
                    c.serve(s);
                else
                    answerFollowUp(s, c.database);
            },
            2);
        FakeMySQLServer other([](FakeSession &s) { answerFollowUp(s); });
        const ConnectionProfile stalled = profileFor(stalling.port(), c.database);
        const ConnectionProfile waiting = profileFor(other.port());

        // Both are queued before the first runs: the second waits only for the bound.
        std::future<std::string> first = post(stalled, kFollowUp);
        std::future<std::string> second = post(waiting, kFollowUp);
        EXPECT_EQ(outcome(first), c.error);
        EXPECT_EQ(outcome(second), "");
        EXPECT_FALSE(hasSession(stalled));
        EXPECT_TRUE(hasSession(waiting));

        // Nothing of the failed opening is kept: the next statement connects and logs in afresh.
        EXPECT_EQ(run(stalled, kFollowUp), "");
        EXPECT_TRUE(hasSession(stalled));

        sessions.runBlocking([&] {
            sessions.disconnect(stalled.id);
            sessions.disconnect(waiting.id);
        });
        EXPECT_EQ(stalling.finish(), "");
        EXPECT_EQ(other.finish(), "");
    }
}

TEST_F(Opening, StatementsAfterTheLoginHaveNoBound)
{
    FakeMySQLServer server([](FakeSession &s) {
        s.acceptLogin(kPassword, {.plugin = "mysql_native_password"});
        s.expectQuery("SELECT SLEEP(1)");
        std::this_thread::sleep_for(3 * kBound);
        s.resultSet({"SLEEP(1)"}, {{"0"}});
        s.expectQuery("SELECT SLEEP(2)");
        s.columns({"SLEEP(2)"});
        // Rows that come slowly are fine too, once the session is open.
        if (s.sendSlowly(framePacket(s.nextSeq(), rowPacket({"0"})), 150ms)) {
            s.sendPacket(static_cast<std::uint8_t>(s.nextSeq() + 1), eofPacket());
        }
    });
    const ConnectionProfile profile = profileFor(server.port());
    EXPECT_EQ(run(profile, "SELECT SLEEP(1)"), "");
    EXPECT_EQ(run(profile, "SELECT SLEEP(2)"), "");
    EXPECT_TRUE(hasSession(profile));
    sessions.runBlocking([&] { sessions.disconnect(profile.id); });
    EXPECT_EQ(server.finish(), "");
}

// A listener whose accept queue is full: the kernel drops further connection requests, so a
// connect waits for an answer that never comes.
class FullBacklog {
public:
    FullBacklog()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener_, 0) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        // Connections nobody accepts, until one is left waiting: then the queue is full.
        for (int i = 0; i < 8 && !full_; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (fd < 0) return;
            fillers_.push_back(fd);
            if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) continue;
            pollfd connecting{fd, POLLOUT, 0};
            full_ = ::poll(&connecting, 1, 200) == 0;
        }
    }
    ~FullBacklog()
    {
        for (int fd : fillers_) ::close(fd);
        if (listener_ >= 0) ::close(listener_);
    }
    FullBacklog(const FullBacklog &) = delete;
    FullBacklog &operator=(const FullBacklog &) = delete;

    bool full() const { return full_; }
    std::int64_t port() const { return port_; }

private:
    int listener_ = -1;
    std::int64_t port_ = 0;
    bool full_ = false;
    std::vector<int> fillers_;
};

TEST_F(Opening, AConnectNobodyAnswersGivesUp)
{
    const FullBacklog listener;
    if (!listener.full()) GTEST_SKIP() << "this kernel kept accepting connections; no connect could be left waiting";
    const ConnectionProfile profile = profileFor(listener.port());
    EXPECT_EQ(run(profile, kFollowUp), kConnecting);
    EXPECT_FALSE(hasSession(profile));
}

} // namespace
} // namespace velmora::test
