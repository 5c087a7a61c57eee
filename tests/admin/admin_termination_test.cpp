// Session termination and the grant listing against the scripted server, without a window:
// the own-session guard (however a profile spells the server's host), what is sent and in which
// order, the texts left behind, and that both statements of a termination run on one session with
// one reading of the password.
#include "admin/accounts/account_grants.h"
#include "admin/administration_controller.h"
#include "admin/sessions/terminate_process.h"
#include "model/password_store.h"
#include "support/closed_port.h"
#include "support/fake_mysql_server.h"
#include "support/qstring_printer.h"
#include "support/script_gate.h"
#include "support/throwaway_keyring.h"
#include "wire/native_mysql_runner.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

const std::string processStatement = VelmoraAdminPage(VelmoraAdminPage::clientConnections).statement().toStdString();
const std::vector<Column> processColumns = {"Id", "User", "Host", "db", "Command", "Time", "State", "Info"};

Row processRow(const std::string &id, const char *info = nullptr)
{
    return {id, "app", "127.0.0.1:50000", std::nullopt, "Query", "3", "User sleep",
            info ? std::optional<std::string>(info) : std::nullopt};
}

void answerConnectionID(FakeSession &s, const std::string &id)
{
    s.expectQuery("SELECT CONNECTION_ID()");
    s.resultSet({{"CONNECTION_ID()", kTypeLongLong}}, {{id}});
}

// The SQL texts of every COM_QUERY the client sent on the first connection.
std::vector<std::string> queriesSent(FakeMySQLServer &server)
{
    std::vector<std::string> sql;
    for (const Packet &p : server.receivedPackets())
        if (p.seq == 0 && !p.payload.empty() && p.payload[0] == 0x03)
            sql.emplace_back(p.payload.begin() + 1, p.payload.end());
    return sql;
}

using Gate = ScriptGate;

class TerminationTest : public ::testing::Test {
protected:
    std::vector<Uuid> profiles;

    ConnectionProfile profileFor(std::int64_t port)
    {
        ConnectionProfile p;
        p.name = "Fake 8.0";
        p.port = port;
        profiles.push_back(p.id);
        return p;
    }
    void disconnectAll()
    {
        for (const Uuid &id : profiles) NativeMySQLRunner::disconnect(id);
    }
    void TearDown() override { disconnectAll(); }

    // The page's list with the given sessions, loaded through a refresh.
    static void load(AdministrationController &c)
    {
        QCoro::waitFor(c.refresh());
        ASSERT_EQ(c.errorMessage(), std::nullopt);
    }
};

TEST_F(TerminationTest, TheProgramsOwnSessionIsRefusedAfterAskingOnlyForItsId)
{
    FakeMySQLServer server([](FakeSession &s) {
        s.acceptLogin();
        s.expectQuery(processStatement);
        s.resultSet(processColumns, {processRow("7"), processRow("8")});
        answerConnectionID(s, "8");
        // Nothing else may arrive: a KILL or a reload would be unread input and fail the script.
    });
    AdministrationController c(VelmoraAdminPage::clientConnections, profileFor(server.port()));
    load(c);
    c.setSelectedProcessID(QStringLiteral("8"));
    c.setProcessActionStatus(QStringLiteral("an earlier status"));
    QSignalSpy results(&c, &AdministrationController::resultChanged);
    QCoro::waitFor(terminateProcess(c, QStringLiteral("8"), VelmoraProcessAction::connection));
    EXPECT_EQ(c.processActionError(), QStringLiteral("Cannot terminate this application's own MySQL session."));
    EXPECT_EQ(c.processActionStatus(), std::nullopt);
    EXPECT_EQ(c.selectedProcessID(), QStringLiteral("8"));
    EXPECT_FALSE(c.terminatingProcess());
    EXPECT_EQ(results.count(), 0);
    disconnectAll();
    EXPECT_EQ(server.finish(), "");
    EXPECT_EQ(queriesSent(server), (std::vector<std::string>{processStatement, "SELECT CONNECTION_ID()"}));
}

// The page's server holds a session of another profile that spells its host "localhost": that
// one is refused. Another server holds one under the number asked for: that one is no reason to
// refuse, and the KILL goes to the page's server. (The scripted server serves one connection at
// a time: the second waits until the first, which stays open, has been quiet for a while.)
TEST_F(TerminationTest, TheServerIsWhereTheSessionIsConnectedNotHowItsHostIsSpelled)
{
    GreetingOptions otherProfiles;
    otherProfiles.connectionId = 43;
    FakeMySQLServer pageServer(
        [&](FakeSession &s, std::size_t connection) {
            if (connection == 0) {
                s.acceptLogin("", otherProfiles);
                s.expectQuery("SELECT 1");
                s.resultSet({"1"}, {{"1"}});
                return;
            }
            s.acceptLogin();
            answerConnectionID(s, "3");
            s.expectQuery("KILL QUERY 42");
            s.ok();
            s.expectQuery(processStatement);
            s.resultSet(processColumns, {processRow("3"), processRow("42")});
            answerConnectionID(s, "3");
            // Nothing else: 43 is refused without a KILL.
        },
        2);
    GreetingOptions sameNumber;
    sameNumber.connectionId = 42;
    FakeMySQLServer otherServer([&](FakeSession &s) {
        s.acceptLogin("", sameNumber);
        s.expectQuery("SELECT 1");
        s.resultSet({"1"}, {{"1"}});
    });
    const auto hold = [](const ConnectionProfile &p) {
        QFuture<QueryResult> run = NativeMySQLRunner::run(p, "", "", "SELECT 1");
        run.waitForFinished();
        run.result();
    };
    ConnectionProfile spelledOtherwise = profileFor(pageServer.port());
    spelledOtherwise.host = "localhost";
    hold(spelledOtherwise);
    hold(profileFor(otherServer.port()));

    AdministrationController c(VelmoraAdminPage::clientConnections, profileFor(pageServer.port()));
    QCoro::waitFor(terminateProcess(c, QStringLiteral("42"), VelmoraProcessAction::query));
    EXPECT_EQ(c.processActionError(), std::nullopt);
    EXPECT_EQ(c.processActionStatus(), QStringLiteral("Stop query for requested for session 42."));
    QCoro::waitFor(terminateProcess(c, QStringLiteral("43"), VelmoraProcessAction::query));
    EXPECT_EQ(c.processActionError(), QStringLiteral("Cannot terminate this application's own MySQL session."));
    EXPECT_EQ(c.processActionStatus(), std::nullopt);
    disconnectAll();
    EXPECT_EQ(pageServer.finish(), "");
    EXPECT_EQ(otherServer.finish(), "");
}

TEST_F(TerminationTest, WithoutAProfileOrWithAnIdThatIsNotASessionNumberNothingHappens)
{
    struct Case {
        const char *name;
        bool profile;
        QString id;
    };
    const Case cases[] = {
        {"no profile", false, QStringLiteral("42")},
        {"zero", true, QStringLiteral("0")},
        {"empty", true, QString()},
        {"negative", true, QStringLiteral("-42")},
        {"not a number", true, QStringLiteral("forty-two")},
        {"blank before", true, QStringLiteral(" 42")},
        {"beyond 64 bits", true, QStringLiteral("18446744073709551616")},
    };
    // Nothing listens: a statement sent by mistake would end in an error text.
    const ConnectionProfile nowhere = profileFor(closedPort());
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        AdministrationController c(VelmoraAdminPage::clientConnections,
                                   k.profile ? std::optional<ConnectionProfile>(nowhere) : std::nullopt);
        c.setProcessActionError(QStringLiteral("an earlier error"));
        QSignalSpy terminating(&c, &AdministrationController::terminatingProcessChanged);
        QCoro::waitFor(terminateProcess(c, k.id, VelmoraProcessAction::query));
        EXPECT_EQ(terminating.count(), 0);
        EXPECT_EQ(c.processActionError(), QStringLiteral("an earlier error"));
        EXPECT_EQ(c.processActionStatus(), std::nullopt);
    }
}

TEST_F(TerminationTest, ASuccessReportsClearsTheSelectionAndStaysBusyUntilTheListIsReloaded)
{
    struct Case {
        const char *name;
        VelmoraProcessAction action;
        const char *kill;
        const char *status;
    };
    const Case cases[] = {
        {"stop query", VelmoraProcessAction::query, "KILL QUERY 42", "Stop query for requested for session 42."},
        {"disconnect", VelmoraProcessAction::connection, "KILL CONNECTION 42", "Disconnect requested for session 42."},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Gate reload;
        FakeMySQLServer server([&](FakeSession &s) {
            s.acceptLogin();
            s.expectQuery(processStatement);
            s.resultSet(processColumns, {processRow("3"), processRow("42", "SELECT SLEEP(60)")});
            answerConnectionID(s, "3");
            s.expectQuery(k.kill);
            s.ok();
            s.expectQuery(processStatement);
            reload.waitOpen();
            s.resultSet(processColumns, {processRow("3"), processRow("42")});
        });
        AdministrationController c(VelmoraAdminPage::clientConnections, profileFor(server.port()));
        load(c);
        c.setSelectedProcessID(QStringLiteral("42"));
        c.setProcessActionError(QStringLiteral("an earlier error"));
        QCoro::Task<> running = terminateProcess(c, QStringLiteral("42"), k.action);
        EXPECT_TRUE(c.terminatingProcess());
        EXPECT_EQ(c.processActionError(), std::nullopt); // cleared as it starts
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.loading(); }, 10000));
        // Reported and deselected before the reload, still busy during it.
        EXPECT_EQ(c.processActionStatus(), QString::fromUtf8(k.status));
        EXPECT_EQ(c.selectedProcessID(), std::nullopt);
        EXPECT_TRUE(c.terminatingProcess());
        reload.open();
        QCoro::waitFor(std::move(running));
        EXPECT_FALSE(c.terminatingProcess());
        EXPECT_FALSE(c.loading());
        EXPECT_EQ(c.processActionError(), std::nullopt);
        EXPECT_EQ(c.result().rows.size(), 2u);
        disconnectAll();
        EXPECT_EQ(server.finish(), "");
    }
}

TEST_F(TerminationTest, ARefusedKillKeepsTheSelectionAndReloadsNothing)
{
    FakeMySQLServer server([](FakeSession &s) {
        s.acceptLogin();
        s.expectQuery(processStatement);
        s.resultSet(processColumns, {processRow("3"), processRow("99")});
        answerConnectionID(s, "3");
        s.expectQuery("KILL CONNECTION 99");
        s.err(1095, "HY000", "You are not owner of thread 99");
    });
    AdministrationController c(VelmoraAdminPage::clientConnections, profileFor(server.port()));
    load(c);
    c.setSelectedProcessID(QStringLiteral("99"));
    QSignalSpy loads(&c, &AdministrationController::loadingChanged);
    QCoro::waitFor(terminateProcess(c, QStringLiteral("99"), VelmoraProcessAction::connection));
    EXPECT_EQ(c.processActionError(), QStringLiteral("MySQL error: #HY000You are not owner of thread 99"));
    EXPECT_EQ(c.processActionStatus(), std::nullopt);
    EXPECT_EQ(c.selectedProcessID(), QStringLiteral("99"));
    EXPECT_FALSE(c.terminatingProcess());
    EXPECT_EQ(loads.count(), 0);
    disconnectAll();
    EXPECT_EQ(server.finish(), "");
}

// A password edited between the guard and the KILL must not move the KILL to a new session:
// the guard's answer is only true of the session it was asked on.
TEST_F(TerminationTest, BothStatementsRunOnTheSessionTheGuardAskedWithOnePasswordReading)
{
    VELMORA_REQUIRE_THROWAWAY_KEYRING();
    Gate guardAnswered;
    std::atomic<bool> guardAsked = false;
    FakeMySQLServer server(
        [&](FakeSession &s, std::size_t connection) {
            if (connection == 0) {
                s.acceptLogin("first-pw");
                s.expectQuery("SELECT CONNECTION_ID()");
                guardAsked = true;
                guardAnswered.waitOpen();
                s.resultSet({{"CONNECTION_ID()", kTypeLongLong}}, {{"3"}});
                s.expectQuery("KILL QUERY 42");
                s.ok();
                // The reload comes on a new session: whatever the runner says as it leaves this one.
                s.allowUnreadInput();
            } else {
                // The reload reads the password afresh, as every refresh does.
                s.acceptLogin("second-pw");
                s.expectQuery(processStatement);
                s.resultSet(processColumns, {processRow("3")});
            }
        },
        2);
    const ConnectionProfile profile = profileFor(server.port());
    ASSERT_TRUE(PasswordStore::save("first-pw", profile.id).succeeded());
    AdministrationController c(VelmoraAdminPage::clientConnections, profile);
    QCoro::Task<> running = terminateProcess(c, QStringLiteral("42"), VelmoraProcessAction::query);
    ASSERT_TRUE(QTest::qWaitFor([&] { return guardAsked.load(); }, 10000));
    ASSERT_TRUE(PasswordStore::save("second-pw", profile.id).succeeded());
    guardAnswered.open();
    QCoro::waitFor(std::move(running));
    EXPECT_EQ(c.processActionError(), std::nullopt);
    EXPECT_EQ(c.processActionStatus(), QStringLiteral("Stop query for requested for session 42."));
    EXPECT_EQ(c.result().rows.size(), 1u);
    PasswordStore::save("", profile.id);
    disconnectAll();
    EXPECT_EQ(server.finish(), "");
}

TEST_F(TerminationTest, GrantsOfTheSelectedAccountOrTheServersRefusal)
{
    FakeMySQLServer server([](FakeSession &s) {
        s.acceptLogin();
        s.expectQuery("SHOW GRANTS FOR 'O''Brien'@'%'");
        s.resultSet({"Grants for O'Brien@%"}, {{"GRANT USAGE ON *.* TO `O'Brien`@`%`"},
                                               {"GRANT SELECT ON `shop`.* TO `O'Brien`@`%`"}});
        s.expectQuery("SHOW GRANTS FOR ''@'%'");
        s.err(1141, "42000", "There is no such grant defined for user '' on host '%'");
    });
    AdministrationController c(VelmoraAdminPage::users, profileFor(server.port()));
    // Without an account, or with a key that does not split, nothing runs and no sheet opens.
    for (const std::optional<QString> &key : {std::optional<QString>(), std::optional<QString>("no separator")}) {
        c.setSelectedAccount(key);
        QCoro::waitFor(showGrants(c));
        EXPECT_FALSE(c.showingGrants());
    }

    c.setSelectedAccount(accountKey(QStringLiteral("O'Brien"), QStringLiteral("%")));
    c.setGrantsError(QStringLiteral("an earlier error"));
    QCoro::Task<> running = showGrants(c);
    // The sheet opens at once, empty, while the statement runs.
    EXPECT_TRUE(c.showingGrants());
    EXPECT_TRUE(c.grants().isEmpty());
    EXPECT_EQ(c.grantsError(), std::nullopt);
    QCoro::waitFor(std::move(running));
    EXPECT_EQ(c.grants(), (QStringList{"GRANT USAGE ON *.* TO `O'Brien`@`%`", "GRANT SELECT ON `shop`.* TO `O'Brien`@`%`"}));

    c.setShowingGrants(false);
    c.setSelectedAccount(accountKey(QString(), QStringLiteral("%")));
    QCoro::waitFor(showGrants(c));
    EXPECT_TRUE(c.showingGrants());
    EXPECT_TRUE(c.grants().isEmpty());
    EXPECT_EQ(c.grantsError(), QStringLiteral("MySQL error: #42000There is no such grant defined for user '' on host '%'"));
    disconnectAll();
    EXPECT_EQ(server.finish(), "");
}

} // namespace
