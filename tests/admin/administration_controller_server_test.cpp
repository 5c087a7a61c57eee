// Every administration page against the real server: what MariaDB answers to each fixed
// statement, the three MySQL 8 sources it lacks, and the process list offering the program's
// own session.
#include "admin/administration_controller.h"
#include "support/fixture_profile.h"
#include "support/qstring_printer.h"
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

} // namespace
