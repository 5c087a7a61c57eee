// The administration screen against the real server, through its widgets: one screen taken
// through Server Status (counter cards), Client Connections and Variables (the filtered grid)
// and Server Error Log (a table MariaDB does not have), as the main window keeps one screen
// while the user moves between pages; the live dashboard's rates and the trends sheet following
// new samples.
#include "admin/administration_controller.h"
#include "admin/dashboard/counter_grid.h"
#include "admin/dashboard/dashboard_panel.h"
#include "admin/dashboard/time_series_chart.h"
#include "admin/dashboard/velmora_inline_performance_dashboard.h"
#include "admin/trends/trend_comparison_table.h"
#include "admin/trends/velmora_diagnostic_trends_view.h"
#include "admin/velmora_administration_view.h"
#include "support/fixture_profile.h"
#include "support/qstring_printer.h"
#include "widgets/colour_scheme.h"
#include "widgets/content_unavailable_view.h"
#include "widgets/result_grid.h"
#include "wire/native_mysql_runner.h"

#include <QCoro/QCoroTask>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

using Area = VelmoraAdministrationView::MainArea;

template <typename T>
T *child(const QWidget *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found) ADD_FAILURE() << "no " << name;
    return found;
}

class AdminScreenOnServer : public ::testing::Test {
protected:
    const ConnectionProfile profile = test::fixtureProfile("Fixture");
    std::unique_ptr<VelmoraAdministrationView> view;

    void TearDown() override
    {
        view.reset();
        NativeMySQLRunner::disconnect(profile.id);
    }

    // Shows `page` and waits until its own statement has answered: the held result of the
    // previous page stays on screen until then.
    void open(VelmoraAdminPage page, Area expected)
    {
        AdministrationController &c = *view->controller();
        bool answered = false;
        const auto mark = [&] { answered = true; };
        const QMetaObject::Connection onResult = QObject::connect(&c, &AdministrationController::resultChanged, mark);
        const QMetaObject::Connection onError =
            QObject::connect(&c, &AdministrationController::errorMessageChanged, [&] {
                if (c.errorMessage()) answered = true;
            });
        view->setPage(page);
        const bool done = QTest::qWaitFor([&] { return answered && !c.loading(); }, 20000);
        QObject::disconnect(onResult);
        QObject::disconnect(onError);
        ASSERT_TRUE(done) << page.rawValue().toStdString();
        EXPECT_EQ(view->mainArea(), expected) << page.rawValue().toStdString();
        EXPECT_EQ(child<QLabel>(view.get(), "pageTitle")->text(), page.rawValue());
    }

    QString footerRows() const { return child<QLabel>(view.get(), "rowCountLabel")->text(); }

    // Types into the filter field as a user does, replacing what it held; "" empties it.
    void typeFilter(const QString &text)
    {
        auto *filter = child<QLineEdit>(view.get(), "filterField");
        filter->selectAll();
        if (text.isEmpty())
            QTest::keyClick(filter, Qt::Key_Backspace);
        else
            QTest::keyClicks(filter, text);
    }
};

TEST_F(AdminScreenOnServer, FourPagesOnOneScreen)
{
    view = std::make_unique<VelmoraAdministrationView>(VelmoraAdminPage::serverStatus, profile, [] {});
    view->controller()->setAutoRefreshPeriod(std::chrono::hours(1)); // only the loads this test asks for
    view->resize(1100, 700);
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->mainArea() == Area::counters; }, 20000));
    EXPECT_EQ(child<QLabel>(view.get(), "connectionLabel")->text(), "Fixture");
    EXPECT_FALSE(child<QLineEdit>(view.get(), "filterField")->isVisibleTo(view.get()));
    auto *cards = view->findChild<CounterGrid *>();
    ASSERT_NE(cards, nullptr);
    // The eight status variables the page asks for, one card each, the names spaced.
    EXPECT_EQ(cards->cellCount(), 8);
    QStringList captions;
    for (int i = 0; i < cards->cellCount(); ++i) captions << cards->caption(i);
    EXPECT_TRUE(captions.contains("Threads connected")) << captions.join(", ").toStdString();
    EXPECT_EQ(footerRows(), "8 rows");
    EXPECT_TRUE(child<QLabel>(view.get(), "updatedLabel")->text().startsWith("Updated "));

    // The process list in the grid; the filter narrows the grid, not the footer's count.
    open(VelmoraAdminPage::clientConnections, Area::grid);
    auto *grid = child<NativeResultGrid>(view.get(), "resultGrid");
    const int sessions = grid->model()->rowCount();
    ASSERT_GE(sessions, 1);
    EXPECT_EQ(footerRows(), QStringLiteral("%1 rows").arg(sessions));
    EXPECT_FALSE(view->controller()->processIDs().isEmpty());
    typeFilter(QStringLiteral("show full PROCESSLIST"));
    EXPECT_GE(grid->model()->rowCount(), 1);
    typeFilter(QStringLiteral("no session holds this text"));
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_EQ(footerRows(), QStringLiteral("%1 rows").arg(sessions));
    typeFilter(QString());

    // Several hundred variables in the grid.
    open(VelmoraAdminPage::variables, Area::grid);
    EXPECT_GT(grid->model()->rowCount(), 300);
    const int variables = grid->model()->rowCount();
    typeFilter(QStringLiteral("INNODB_BUFFER_POOL_SIZE"));
    EXPECT_GE(grid->model()->rowCount(), 1);
    EXPECT_LT(grid->model()->rowCount(), 10);
    EXPECT_EQ(footerRows(), QStringLiteral("%1 rows").arg(variables));
    typeFilter(QString());

    // MariaDB keeps no error log table: the page says so with the server's words and Retry.
    open(VelmoraAdminPage::serverLogs, Area::failure);
    auto *failure = child<ContentUnavailableView>(view.get(), "failurePlaceholder");
    EXPECT_EQ(failure->title(), "Unable to Load Server Error Log");
    EXPECT_TRUE(failure->description().startsWith("MySQL error: #42S02")) << failure->description().toStdString();
    ASSERT_NE(failure->actionButton(), nullptr);
    EXPECT_EQ(failure->actionButton()->text(), "Retry");
}

// Two loads of the Dashboard a second apart: every panel has a reading, and the four rates are
// figures per second, not "Collecting samples…". The two loads themselves count as queries.
TEST_F(AdminScreenOnServer, DashboardSampledTwiceShowsRates)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    view = std::make_unique<VelmoraAdministrationView>(VelmoraAdminPage::dashboard, profile, [] {});
    view->controller()->setAutoRefreshPeriod(std::chrono::hours(1));
    view->resize(1100, 900);
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->controller()->diagnosticSamples().size() == 1; }, 20000));
    auto *dashboard = view->findChild<VelmoraInlinePerformanceDashboard *>();
    ASSERT_NE(dashboard, nullptr);
    const std::vector<DashboardPanel *> &panels = dashboard->panels();
    EXPECT_TRUE(panels[0]->collecting());
    EXPECT_FALSE(panels[1]->collecting()) << "connections need one sample";

    QTest::qWait(1100);
    QCoro::waitFor(view->controller()->refresh());
    ASSERT_EQ(view->controller()->errorMessage(), std::nullopt);
    EXPECT_EQ(dashboard->sampleCountText(), "2 samples · refreshes every 5 seconds");
    for (const DashboardPanel *panel : panels) {
        SCOPED_TRACE(panel->title().toStdString());
        EXPECT_FALSE(panel->collecting()) << panel->valueText().toStdString();
        EXPECT_EQ(panel->chartPoints().size(), 1 + !panel->title().endsWith("per second") * 1);
    }
    EXPECT_TRUE(panels[0]->valueText().endsWith(" /sec"));
    // At least this screen's own second statement ran between the two samples.
    EXPECT_GT(panels[0]->chartPoints().front().y(), 0);
    EXPECT_GT(panels[4]->chartPoints().front().y(), 0) << "bytes received";
    QLocale::setDefault(QLocale::system());
}

// The trends sheet of Connection Statistics, open while the screen refreshes underneath it:
// each new sample shows at once, and the table compares the two newest.
TEST_F(AdminScreenOnServer, TrendsSheetFollowsNewSamples)
{
    view = std::make_unique<VelmoraAdministrationView>(VelmoraAdminPage::connectionStatistics, profile, [] {});
    AdministrationController &c = *view->controller();
    c.setAutoRefreshPeriod(std::chrono::hours(1));
    view->resize(1100, 700);
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.diagnosticSamples().size() == 1 && !c.loading(); }, 20000));
    auto *trends = child<QPushButton>(view.get(), "viewTrendsButton");
    ASSERT_TRUE(trends->isVisibleTo(view.get())) << "offered once a sample exists";
    trends->click();
    auto *sheet = view->findChild<VelmoraDiagnosticTrendsView *>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->showsMetrics());
    EXPECT_FALSE(sheet->showsTable());
    EXPECT_FALSE(sheet->selectedMetric().empty());

    // A client of its own connects meanwhile, so "Connections" rises between the samples.
    {
        const ConnectionProfile other = test::fixtureProfile("Other");
        QFuture<QueryResult> run = NativeMySQLRunner::run(other, "", "", "SELECT 1");
        run.waitForFinished();
        NativeMySQLRunner::disconnect(other.id);
    }
    QTest::qWait(1100);
    QCoro::waitFor(c.refresh());
    ASSERT_EQ(c.errorMessage(), std::nullopt);
    EXPECT_TRUE(sheet->samplesText().startsWith("2 samples."));
    ASSERT_TRUE(sheet->showsTable());
    const TrendComparisonTable &table = *sheet->table();
    int connections = -1;
    for (int entry = 0; entry < table.entryCount(); ++entry)
        if (table.text(entry, TrendComparisonTable::metric) == "Connections") connections = entry;
    ASSERT_GE(connections, 0);
    const QString change = table.text(connections, TrendComparisonTable::change);
    EXPECT_NE(change, "—");
    EXPECT_EQ(table.changeColour(connections), systemTeal()) << change.toStdString();
    EXPECT_EQ(sheet->chart()->points().size(), 2);

    sheet->closeButton()->click();
    EXPECT_FALSE(c.showingTrends());
}

} // namespace
