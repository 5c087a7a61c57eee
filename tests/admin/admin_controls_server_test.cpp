// Terminating real sessions and reading real grants on the scratch server. A second client, a
// raw connection of its own on its own thread (the runner would queue it with everything
// else), runs SELECT SLEEP(60); stopping its query ends the sleep early and leaves the session,
// disconnecting it removes it from the list. The program's own sessions are refused, however
// their profiles spell the server's host, an unknown id brings the server's own words, and grants
// are read for names that need care.
#include "admin/accounts/account_grants.h"
#include "admin/accounts/grants_sheet.h"
#include "admin/administration_controller.h"
#include "admin/sessions/session_controls.h"
#include "admin/sessions/terminate_process.h"
#include "admin/sessions/termination_confirmation.h"
#include "admin/velmora_administration_view.h"
#include "support/fake_mysql_server.h"
#include "support/fixture_profile.h"
#include "support/qstring_printer.h"
#include "wire/mysql_wire_connection.h"
#include "wire/native_mysql_runner.h"
#include "wire/wire_error.h"

#include <QComboBox>
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

using namespace velmora;

namespace {

// Another client of the server, sleeping in a statement on its own thread.
class Sleeper {
public:
    Sleeper()
    {
        const test::TestServer &server = test::mariadb();
        connection_ = std::make_unique<MySQLWireConnection>(server.host, server.port);
        connection_->markHost(server.host);
        connection_->authenticate(server.user, server.password, "");
        id = QString::fromStdString(std::string(connection_->query("SELECT CONNECTION_ID()").rows[0][0]));
        thread_ = std::thread([this] {
            try {
                connection_->query("SELECT SLEEP(60)");
                outcome = "returned";
            } catch (const MySQLWireError &error) {
                outcome = error.message;
            }
            done = true;
        });
    }
    ~Sleeper() { thread_.join(); }

    QString id;
    std::atomic<bool> done = false;
    std::string outcome; // read only once `done` holds

private:
    std::unique_ptr<MySQLWireConnection> connection_;
    std::thread thread_;
};

class AdminControlsOnServer : public ::testing::Test {
protected:
    const ConnectionProfile profile = test::fixtureProfile("Fixture");

    void TearDown() override { NativeMySQLRunner::disconnect(profile.id); }

    // Reloads the process list until the sleeper is seen sleeping in its statement: a KILL QUERY
    // that came before the statement would stop nothing.
    static bool waitUntilSleeping(AdministrationController &c, const Sleeper &sleeper)
    {
        return QTest::qWaitFor(
            [&] {
                QCoro::waitFor(c.refresh());
                const QueryResult &r = c.result();
                for (const ResultRow row : r.rows)
                    if (row.size() > 7 && row[0] == sleeper.id.toStdString() && row[7] == "SELECT SLEEP(60)") return true;
                return false;
            },
            20000);
    }
};

TEST_F(AdminControlsOnServer, StopQueryEndsTheSleepAndKeepsTheSession)
{
    AdministrationController c(VelmoraAdminPage::clientConnections, profile);
    Sleeper sleeper;
    ASSERT_TRUE(waitUntilSleeping(c, sleeper));
    c.setSelectedProcessID(sleeper.id);
    QSignalSpy reloads(&c, &AdministrationController::resultChanged);
    QCoro::waitFor(terminateProcess(c, sleeper.id, VelmoraProcessAction::query));
    EXPECT_EQ(c.processActionError(), std::nullopt);
    EXPECT_EQ(c.processActionStatus(), QStringLiteral("Stop query for requested for session %1.").arg(sleeper.id));
    EXPECT_EQ(c.selectedProcessID(), std::nullopt);
    EXPECT_EQ(reloads.count(), 1);
    EXPECT_TRUE(c.processIDs().contains(sleeper.id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sleeper.done.load(); }, 20000)) << "the sleep was not stopped";
}

TEST_F(AdminControlsOnServer, DisconnectThroughTheScreenRemovesTheSession)
{
    VelmoraAdministrationView view(VelmoraAdminPage::clientConnections, profile, [] {});
    AdministrationController &c = *view.controller();
    c.setAutoRefreshPeriod(std::chrono::hours(1));
    view.resize(1100, 650);
    view.show();
    Sleeper sleeper;
    ASSERT_TRUE(waitUntilSleeping(c, sleeper));
    auto *controls = view.findChild<SessionControls *>();
    auto *dialog = view.findChild<TerminationConfirmation *>();
    const int index = controls->picker()->findText(QStringLiteral("ID %1").arg(sleeper.id));
    ASSERT_GT(index, 0);
    controls->picker()->setCurrentIndex(index);
    emit controls->picker()->activated(index);
    controls->disconnectButton()->click();
    ASSERT_TRUE(dialog->isVisible());
    ASSERT_NE(dialog->confirmButton(), nullptr);
    EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("Disconnect session %1").arg(sleeper.id));
    dialog->confirmButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.processActionStatus().has_value() && !c.terminatingProcess(); }, 20000));
    EXPECT_EQ(view.findChild<QLabel *>(QStringLiteral("processActionStatusLabel"))->text(),
              QStringLiteral("Disconnect requested for session %1.").arg(sleeper.id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sleeper.done.load(); }, 20000));
    EXPECT_NE(sleeper.outcome, "returned");
    // The server may list a killed session for a moment while it closes it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (!c.processIDs().contains(sleeper.id)) return true;
            QCoro::waitFor(c.refresh());
            return false;
        },
        20000));
    EXPECT_EQ(controls->picker()->findText(QStringLiteral("ID %1").arg(sleeper.id)), -1);
}

// Every session the program holds on the server is refused: the editor's, the profile's second
// one (the schema editor's and the transfer dialog's) and one an export or an import opens of its
// own under a fresh identifier; each is still there afterwards.
TEST_F(AdminControlsOnServer, TheOwnSessionsAreRefusedAndAnUnknownIdGetsTheServersWords)
{
    ConnectionProfile exportCopy = profile;
    exportCopy.id = Uuid::random();
    const auto idOn = [](const ConnectionProfile &on) {
        QFuture<QueryResult> ask = NativeMySQLRunner::run(on, "", "", "SELECT CONNECTION_ID()");
        ask.waitForFinished();
        return QString::fromStdString(std::string(ask.result().rows[0][0]));
    };
    const QString own = idOn(profile);
    const QString aside = idOn(onAsideSession(profile));
    const QString exporting = idOn(exportCopy);
    AdministrationController c(VelmoraAdminPage::clientConnections, profile);
    QCoro::waitFor(c.refresh());
    for (const QString &id : {own, aside, exporting}) ASSERT_TRUE(c.processIDs().contains(id)) << id.toStdString();

    struct Case {
        const char *name;
        QString id;
        QString error;
    };
    const QString refused = QStringLiteral("Cannot terminate this application's own MySQL session.");
    const Case cases[] = {
        {"own session", own, refused},
        {"the profile's second session", aside, refused},
        {"an export's own session", exporting, refused},
        {"unknown id", QStringLiteral("987654321"), QStringLiteral("MySQL error: #HY000Unknown thread id: 987654321")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        c.setSelectedProcessID(k.id);
        QSignalSpy loads(&c, &AdministrationController::loadingChanged);
        QCoro::waitFor(terminateProcess(c, k.id, VelmoraProcessAction::connection));
        EXPECT_EQ(c.processActionError(), k.error);
        EXPECT_EQ(c.processActionStatus(), std::nullopt);
        EXPECT_EQ(c.selectedProcessID(), k.id);
        EXPECT_EQ(loads.count(), 0);
    }
    EXPECT_EQ(idOn(onAsideSession(profile)), aside);
    EXPECT_EQ(idOn(exportCopy), exporting);
    NativeMySQLRunner::disconnect(exportCopy.id);
}

// Which server a session is on is told by where it is connected, not by how its profile spells
// the host: profiles that reach the server as "localhost", "127.0.0.1" and "LOCALHOST" refuse
// each other's sessions, and one an export opened under another spelling. A session the program
// holds on another server under the number of an outside session here does not shield that one.
TEST_F(AdminControlsOnServer, EverySpellingOfTheHostIsOneServerAndAnotherServerIsNot)
{
    const auto idOn = [](const ConnectionProfile &on) {
        QFuture<QueryResult> ask = NativeMySQLRunner::run(on, "", "", "SELECT CONNECTION_ID()");
        ask.waitForFinished();
        return QString::fromStdString(std::string(ask.result().rows[0][0]));
    };
    std::vector<ConnectionProfile> spelled;
    for (const char *host : {"localhost", "127.0.0.1", "LOCALHOST"}) {
        ConnectionProfile p = profile;
        p.id = Uuid::random();
        p.name = host;
        p.host = host;
        spelled.push_back(p);
    }
    std::vector<QString> held; // per profile: its editor's session, then its second one
    for (const ConnectionProfile &p : spelled) {
        held.push_back(idOn(p));
        held.push_back(idOn(onAsideSession(p)));
    }
    ConnectionProfile exporting = spelled[2];
    exporting.id = Uuid::random();
    const QString exportSession = idOn(exporting);

    const QString refused = QStringLiteral("Cannot terminate this application's own MySQL session.");
    for (std::size_t page = 0; page < spelled.size(); ++page) {
        AdministrationController c(VelmoraAdminPage::clientConnections, spelled[page]);
        std::vector<QString> others{exportSession};
        for (std::size_t holder = 0; holder < spelled.size(); ++holder)
            if (holder != page) others.insert(others.end(), {held[2 * holder], held[2 * holder + 1]});
        for (const QString &id : others) {
            SCOPED_TRACE(spelled[page].host + " page, session " + id.toStdString());
            QCoro::waitFor(terminateProcess(c, id, VelmoraProcessAction::connection));
            EXPECT_EQ(c.processActionError(), refused);
            EXPECT_EQ(c.processActionStatus(), std::nullopt);
        }
    }
    for (std::size_t i = 0; i < spelled.size(); ++i) {
        EXPECT_EQ(idOn(spelled[i]), held[2 * i]) << "still open";
        EXPECT_EQ(idOn(onAsideSession(spelled[i])), held[2 * i + 1]) << "still open";
    }
    EXPECT_EQ(idOn(exporting), exportSession) << "still open";

    // Another server, reached under the same spelling as the page's profile, whose session the
    // program holds carries the outside session's number.
    AdministrationController c(VelmoraAdminPage::clientConnections, profile);
    Sleeper sleeper;
    ASSERT_TRUE(waitUntilSleeping(c, sleeper));
    test::GreetingOptions sameNumber;
    sameNumber.connectionId = sleeper.id.toUInt();
    test::FakeMySQLServer other([&](test::FakeSession &s) {
        s.acceptLogin("", sameNumber);
        s.expectQuery("SELECT CONNECTION_ID()");
        s.resultSet({"CONNECTION_ID()"}, {{sleeper.id.toStdString()}});
    });
    ConnectionProfile onOther = profile;
    onOther.id = Uuid::random();
    onOther.port = other.port();
    ASSERT_EQ(idOn(onOther), sleeper.id);
    QCoro::waitFor(terminateProcess(c, sleeper.id, VelmoraProcessAction::query));
    EXPECT_EQ(c.processActionError(), std::nullopt);
    EXPECT_EQ(c.processActionStatus(), QStringLiteral("Stop query for requested for session %1.").arg(sleeper.id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sleeper.done.load(); }, 20000)) << "the sleep was not stopped";

    for (const ConnectionProfile &p : spelled) NativeMySQLRunner::disconnect(p.id);
    NativeMySQLRunner::disconnect(exporting.id);
    NativeMySQLRunner::disconnect(onOther.id);
    EXPECT_EQ(other.finish(), "");
}

TEST_F(AdminControlsOnServer, GrantsOfNamesWithBackslashesAndOfAccountsWithPasswords)
{
    test::admin("DROP USER IF EXISTS 'x\\\\'@'%', 'velmora_hashed'@'%'");
    test::admin("CREATE USER 'x\\\\'@'%'");
    test::admin("CREATE USER 'velmora_hashed'@'%' IDENTIFIED BY 'hashed-pw'");
    const std::string hash =
        std::string(test::admin("SELECT PASSWORD('hashed-pw')").rows[0][0]); // '*' and 40 hex digits

    VelmoraAdministrationView view(VelmoraAdminPage::users, profile, [] {});
    AdministrationController &c = *view.controller();
    auto *sheet = view.findChild<GrantsSheet *>();
    struct Case {
        const char *name;
        QString user;
        QString shown;
    };
    const Case cases[] = {
        {"trailing backslash", QStringLiteral("x\\"), QStringLiteral("GRANT USAGE ON *.* TO `x\\`@`%`")},
        {"password hash", QStringLiteral("velmora_hashed"),
         QStringLiteral("GRANT USAGE ON *.* TO `velmora_hashed`@`%` IDENTIFIED BY PASSWORD '<secret>'")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        c.setSelectedAccount(accountKey(k.user, QStringLiteral("%")));
        QCoro::waitFor(showGrants(c));
        EXPECT_EQ(c.grantsError(), std::nullopt);
        ASSERT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->grantsText(), k.shown);
        EXPECT_FALSE(sheet->grantsText().contains(QString::fromStdString(hash.substr(0, 41))));
        sheet->closeButton()->click();
        EXPECT_FALSE(c.showingGrants());
    }
    test::admin("DROP USER 'x\\\\'@'%', 'velmora_hashed'@'%'");
}

} // namespace
