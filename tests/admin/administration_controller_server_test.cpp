// Every administration page against the real server: what MariaDB answers to each fixed
// statement, the three MySQL 8 sources it lacks, and the process list offering the program's
// own session.
#include "admin/administration_controller.h"
#include "model/database_model.h"
#include "support/fixture_profile.h"
#include "support/qstring_printer.h"
#include "support/scratch_settings.h"
#include "wire/native_mysql_runner.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

class AdministrationOnServer : public ::testing::Test {
protected:
    ConnectionProfile profile = test::fixtureProfile("Fixture");

    void TearDown() override { NativeMySQLRunner::disconnect(profile.id); }
};

TEST_F(AdministrationOnServer, EveryPage)
{
    struct Case {
        VelmoraAdminPage page;
        const char *failure; // nullptr: the page loads; else a part of the server's message
    };
    const Case cases[] = {
        {VelmoraAdminPage::serverStatus, nullptr},
        {VelmoraAdminPage::clientConnections, nullptr},
        {VelmoraAdminPage::users, "#42S22Unknown column 'account_locked'"},
        {VelmoraAdminPage::variables, nullptr},
        {VelmoraAdminPage::dashboard, nullptr},
        {VelmoraAdminPage::performanceReports, nullptr},
        {VelmoraAdminPage::performanceSchema, nullptr},
        {VelmoraAdminPage::serverLogs, "#42S02Table 'performance_schema.error_log' doesn't exist"},
        {VelmoraAdminPage::slowQueries, nullptr},
        {VelmoraAdminPage::tableIO, nullptr},
        {VelmoraAdminPage::innodbMetrics, nullptr},
        {VelmoraAdminPage::innodbLocks, "#42S02Table 'performance_schema.data_lock_waits' doesn't exist"},
        {VelmoraAdminPage::connectionStatistics, nullptr},
    };
    ASSERT_EQ(std::size(cases), VelmoraAdminPage::caseCount);
    AdministrationController controller(VelmoraAdminPage::serverStatus, profile);
    std::size_t samples = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page.rawValue().toStdString());
        controller.setPage(c.page);
        const std::size_t rowsBefore = controller.result().rows.size();
        QCoro::waitFor(controller.refresh());
        EXPECT_FALSE(controller.loading());
        if (!c.failure) {
            EXPECT_EQ(controller.errorMessage(), std::nullopt);
            EXPECT_FALSE(controller.result().columns.empty());
            if (c.page.supportsTrends()) ++samples;
        } else {
            ASSERT_TRUE(controller.errorMessage().has_value());
            EXPECT_TRUE(controller.errorMessage()->startsWith(QStringLiteral("MySQL error: ")))
                << controller.errorMessage()->toStdString();
            EXPECT_TRUE(controller.errorMessage()->contains(QString::fromUtf8(c.failure)))
                << controller.errorMessage()->toStdString();
            // The previous page's rows stay in place.
            EXPECT_EQ(controller.result().rows.size(), rowsBefore);
        }
        EXPECT_EQ(controller.diagnosticSamples().size(), samples);
    }
    // The status pages name exactly the variables they ask for that MariaDB has.
    controller.setPage(VelmoraAdminPage::connectionStatistics);
    QCoro::waitFor(controller.refresh());
    EXPECT_EQ(controller.result().rows.size(), 16u);
    controller.setPage(VelmoraAdminPage::innodbMetrics);
    QCoro::waitFor(controller.refresh());
    EXPECT_EQ(controller.result().rows.size(), 10u); // no Innodb_rows_* on MariaDB
}

TEST_F(AdministrationOnServer, TheLoadOffersTheProgramsOwnSessionForTermination)
{
    AdministrationController controller(VelmoraAdminPage::clientConnections, profile);
    controller.setAutoRefresh(false);
    controller.start();
    ASSERT_TRUE(controller.loading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.loading(); }, 20000));
    ASSERT_EQ(controller.errorMessage(), std::nullopt);
    // The refresh ran on the profile's shared session; its id is in the list.
    QFuture<QueryResult> own = NativeMySQLRunner::run(profile, "", "", "SELECT CONNECTION_ID()");
    own.waitForFinished();
    const std::string id(own.result().rows[0][0]);
    EXPECT_TRUE(controller.processIDs().contains(QString::fromStdString(id))) << id;
    EXPECT_EQ(controller.result().columns.front(), "Id");
}

// A page's refresh shares the editor's session. Run after a statement there cost that session with
// a transaction open, it runs on a new session, and the user's COMMIT in the editor is still the
// statement refused rather than reported as run with the row gone.
TEST_F(AdministrationOnServer, ARefreshLeavesTheRefusalToTheEditorsNextStatement)
{
    test::ScratchSettings settings;
    const test::ScratchDatabase scratch("vm_admin_");
    const std::string table = test::id(QString::fromStdString(scratch.name)) + ".t";
    test::admin("CREATE TABLE " + table + " (v INT) ENGINE=InnoDB");
    DatabaseModel model;
    model.save(profile, std::nullopt);
    const auto run = [&](const std::string &sql) {
        model.runSQL(QString::fromStdString(sql));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model.isRunning(); }, 20000));
        return model.lastRunFailed() ? model.result().message : std::string();
    };
    EXPECT_EQ(run("START TRANSACTION"), "");
    EXPECT_EQ(run("INSERT INTO " + table + " VALUES (1)"), "");
    EXPECT_EQ(run("SELECT seq FROM mysql.seq_1_to_100001"),
              "Result exceeds 100,000 row safety limit. The session was closed and its open transaction was rolled "
              "back.");

    AdministrationController controller(VelmoraAdminPage::dashboard, profile);
    QCoro::waitFor(controller.refresh());
    EXPECT_EQ(controller.errorMessage(), std::nullopt);

    EXPECT_EQ(run("COMMIT"), "The session was closed and its open transaction was rolled back, so this statement was "
                             "not run. The next statement starts a new session.");
    EXPECT_EQ(test::admin("SELECT COUNT(*) FROM " + table).rows[0][0], "0");
    EXPECT_EQ(run("SELECT 1"), "");
}

} // namespace
