/*
 * Checks the inline performance dashboard in two ways: offscreen with hand-made status samples,
 * and inside the administration view against a scripted fake server. The helpers build samples at
 * whole seconds after one fixed UTC moment, with the two columns of a status result. Another
 * helper collects every panel's value text in panel order. The fixture sets the default locale to
 * US English before each test, so grouped numbers such as "2,468,335.6" compare exactly, and puts
 * the system locale back afterwards. The dashboard is fed either directly through setSamples or
 * through the controller's refresh and clearSamples, and the test then reads the sample count, the
 * panel values and the chart points.
 */
#include "admin/administration_controller.h"
#include "admin/dashboard/dashboard_panel.h"
#include "admin/dashboard/velmora_inline_performance_dashboard.h"
#include "admin/velmora_administration_view.h"
#include "support/fake_mysql_server.h"
#include "support/qstring_printer.h"
#include "widgets/colour_scheme.h"
#include "wire/native_mysql_runner.h"

#include <QCoro/QCoroTask>

#include <QLabel>
#include <QTest>

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// A fixed UTC moment keeps sample times and chart x values (milliseconds since the epoch)
// independent of the machine's time zone; every sample time is an offset from it.
const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());

// Moves the rows in and stamps the sample secondsAfterStart seconds after kStart, with the column
// names of a status result.
DiagnosticSample status(qint64 secondsAfterStart, std::vector<std::vector<std::string>> rows)
{
    DiagnosticSample s;
    s.at = kStart.addSecs(secondsAfterStart);
    s.columns = {"Variable_name", "Value"};
    s.rows = std::move(rows);
    return s;
}

// What the Dashboard page returns.
std::vector<std::vector<std::string>> dashboardRows(const char *queries, const char *connected, const char *bytesIn)
{
    // Queries, Threads_connected and Bytes_received vary from call to call; the other three stay
    // fixed, so their rates between two samples come out as 0.0 and Threads_running always reads
    // 2.0.
    return {{"Queries", queries},           {"Threads_connected", connected}, {"Threads_running", "2"},
            {"Slow_queries", "0"},          {"Bytes_received", bytesIn},      {"Bytes_sent", "1000"}};
}

// Gathers the six value texts in panel order, so one comparison checks every panel at once.
QStringList values(const VelmoraInlinePerformanceDashboard &dashboard)
{
    QStringList texts;
    for (const DashboardPanel *panel : dashboard.panels()) texts << panel->valueText();
    return texts;
}

class DashboardView : public ::testing::Test {
protected:
    // Pins the locale because the expected texts use English digit grouping and the decimal point.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // Restores the system locale so that later tests in the same process do not inherit the pinned
    // one.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

} // namespace

TEST_F(DashboardView, ShowsSixPanelsInOrderWithTheirTints)
{
    VelmoraInlinePerformanceDashboard dashboard;
    dashboard.resize(900, 800);
    dashboard.show();
    // Waits for exposure so the panels are laid out before the column and geometry checks below.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dashboard));

    struct Expected {
        QString title;
        QColor tint;
    };
    // The order of this array must match panels()[i]; the loop compares element by element.
    const Expected expected[] = {
        {QStringLiteral("Queries per second"), systemBlue()},
        {QStringLiteral("Active connections"), systemTeal()},
        {QStringLiteral("Running threads"), systemOrange()},
        {QStringLiteral("Slow queries per second"), systemRed()},
        {QStringLiteral("Bytes received per second"), systemPurple()},
        {QStringLiteral("Bytes sent per second"), systemGreen()},
    };
    // Checks the count first so that indexing panels() in the loop stays in range.
    ASSERT_EQ(dashboard.panels().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].title.toStdString());
        const DashboardPanel *panel = dashboard.panels()[i];
        EXPECT_EQ(panel->title(), expected[i].title);
        EXPECT_EQ(panel->tint(), expected[i].tint);
        EXPECT_TRUE(panel->collecting());
        // With no samples, every panel shows the placeholder text and has an empty chart.
        EXPECT_EQ(panel->valueText(), QStringLiteral("Collecting samples…"));
        EXPECT_TRUE(panel->chartPoints().isEmpty());
        EXPECT_TRUE(panel->isVisible());
    }
    EXPECT_EQ(dashboard.sampleCountText(), QStringLiteral("0 samples · refreshes every 5 seconds"));
    auto *title = dashboard.findChild<QLabel *>(QStringLiteral("dashboardTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Live server performance"));
    auto *note = dashboard.findChild<QLabel *>(QStringLiteral("dashboardNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QStringLiteral("Rates are calculated from consecutive MySQL status snapshots. Counters "
                                           "reset after server restarts; graphs show up to 60 in-session samples."));
    // 900 points fit three panels of at least 270 across.
    EXPECT_EQ(dashboard.currentColumnCount(), 3);
    // With three columns, panels 0 and 2 share the first row's top edge and panel 3 begins the
    // second row.
    EXPECT_EQ(dashboard.panels()[0]->geometry().top(), dashboard.panels()[2]->geometry().top());
    EXPECT_LT(dashboard.panels()[2]->geometry().top(), dashboard.panels()[3]->geometry().top());
}

TEST_F(DashboardView, ValuesAndChartsFollowNewSamples)
{
    VelmoraInlinePerformanceDashboard dashboard;
    dashboard.resize(600, 900);
    dashboard.show();

    // A single sample gives values only to the gauge panels (connections and running threads);
    // every per-second rate needs a pair of samples.
    std::vector<DiagnosticSample> samples = {status(0, dashboardRows("1000", "12", "4000"))};
    dashboard.setSamples(samples);
    EXPECT_EQ(dashboard.sampleCountText(), QStringLiteral("1 samples · refreshes every 5 seconds"));
    EXPECT_EQ(values(dashboard),
              QStringList({QStringLiteral("Collecting samples…"), QStringLiteral("12.0"), QStringLiteral("2.0"),
                           QStringLiteral("Collecting samples…"), QStringLiteral("Collecting samples…"),
                           QStringLiteral("Collecting samples…")}));
    // A chart point's x value is the sample time in milliseconds since the epoch, and its y value
    // is the reading.
    EXPECT_EQ(dashboard.panels()[1]->chartPoints(),
              QList<QPointF>({QPointF(qreal(kStart.toMSecsSinceEpoch()), 12)}));
    EXPECT_FALSE(dashboard.panels()[1]->collecting());

    // Traced over 5 s: Queries goes 1000→1500, which is 500/5 = 100.0 /sec. Bytes_received goes
    // 4000→12345678, which is 12341678/5 = 2468335.6 /sec. The unchanged counters give 0.0 /sec.
    samples.push_back(status(5, dashboardRows("1500", "7", "12345678")));
    dashboard.setSamples(samples);
    EXPECT_EQ(values(dashboard),
              QStringList({QStringLiteral("100.0 /sec"), QStringLiteral("7.0"), QStringLiteral("2.0"),
                           QStringLiteral("0.0 /sec"), QStringLiteral("2,468,335.6 /sec"),
                           QStringLiteral("0.0 /sec")}));
    // A rate is plotted at the later sample of its pair, so after two samples the Queries chart
    // holds a single point at kStart + 5 s.
    EXPECT_EQ(dashboard.panels()[0]->chartPoints(),
              QList<QPointF>({QPointF(qreal(kStart.addSecs(5).toMSecsSinceEpoch()), 100)}));

    // After a restart the counter is lower: the panel keeps the last rate that qualified.
    samples.push_back(status(10, dashboardRows("20", "1", "100")));
    // Queries drops from 1500 to 20, so this pair yields no rate. Meanwhile the connections gauge
    // adds a point for every sample, giving it 3.
    dashboard.setSamples(samples);
    EXPECT_EQ(dashboard.panels()[0]->valueText(), QStringLiteral("100.0 /sec"));
    EXPECT_EQ(dashboard.panels()[0]->chartPoints().size(), 1);
    EXPECT_EQ(dashboard.panels()[1]->chartPoints().size(), 3);

    // Clearing the samples takes every panel back to collecting.
    dashboard.setSamples({});
    // An empty list resets every panel; no value or point survives from the earlier samples.
    for (const DashboardPanel *panel : dashboard.panels()) {
        EXPECT_TRUE(panel->collecting());
        EXPECT_TRUE(panel->chartPoints().isEmpty());
    }
}

TEST_F(DashboardView, SitsAboveTheServerCountersOnTheCounterPages)
{
    // Opens the server status page with no connection profile, so the dashboard is only built and
    // never fed.
    VelmoraAdministrationView view(VelmoraAdminPage::serverStatus, std::nullopt, nullptr);
    auto *dashboard = view.findChild<VelmoraInlinePerformanceDashboard *>();
    ASSERT_NE(dashboard, nullptr);
    auto *heading = view.findChild<QLabel *>(QStringLiteral("countersHeading"));
    ASSERT_NE(heading, nullptr);
    // A shared parent widget places the dashboard in the same container as the counters heading.
    EXPECT_EQ(dashboard->parentWidget(), heading->parentWidget());
    EXPECT_EQ(dashboard->sampleCountText(), QStringLiteral("0 samples · refreshes every 5 seconds"));
}

TEST_F(DashboardView, FollowsTheSamplesOfEachRefresh)
{
    // The fake server expects exactly the statement that the dashboard page sends, once for each
    // refresh.
    const std::string statement = VelmoraAdminPage(VelmoraAdminPage::dashboard).statement().toStdString();
    const std::vector<Column> columns = {"Variable_name", "Value"};
    // Scripted session: a login, then two queries answered with Queries 10→40 and
    // Threads_connected 3→5.
    FakeMySQLServer server([&](FakeSession &s) {
        s.acceptLogin();
        s.expectQuery(statement);
        s.resultSet(columns, {{"Queries", "10"}, {"Threads_connected", "3"}});
        s.expectQuery(statement);
        s.resultSet(columns, {{"Queries", "40"}, {"Threads_connected", "5"}});
    });
    ConnectionProfile profile;
    profile.name = "Fake";
    // Points the profile at the fake server's port; the other profile fields keep their defaults.
    profile.port = server.port();
    VelmoraAdministrationView view(VelmoraAdminPage::dashboard, profile, nullptr);
    auto *dashboard = view.findChild<VelmoraInlinePerformanceDashboard *>();
    ASSERT_NE(dashboard, nullptr);

    // refresh is a coroutine; waitFor blocks until it has finished, so the checks that follow see
    // its result.
    QCoro::waitFor(view.controller()->refresh());
    // No error message means the query matched the script and the result set was accepted.
    ASSERT_EQ(view.controller()->errorMessage(), std::nullopt);
    EXPECT_EQ(dashboard->sampleCountText(), QStringLiteral("1 samples · refreshes every 5 seconds"));
    EXPECT_EQ(dashboard->panels()[1]->valueText(), QStringLiteral("3.0"));
    // After one refresh the queries-per-second panel still lacks a pair and keeps collecting.
    EXPECT_TRUE(dashboard->panels()[0]->collecting());

    QCoro::waitFor(view.controller()->refresh());
    EXPECT_EQ(dashboard->sampleCountText(), QStringLiteral("2 samples · refreshes every 5 seconds"));
    EXPECT_EQ(dashboard->panels()[1]->valueText(), QStringLiteral("5.0"));
    // The two refreshes may share a millisecond; then the pair has no rate, as it should not.
    const auto &samples = view.controller()->diagnosticSamples();
    // The expected value comes from the real timestamps: when they are equal, the < comparison is
    // false and the panel is expected to keep collecting.
    EXPECT_EQ(dashboard->panels()[0]->collecting(), !(samples[0].at < samples[1].at));

    // Clearing the controller's samples takes the dashboard back to zero samples and collecting
    // panels.
    view.controller()->clearSamples();
    EXPECT_EQ(dashboard->sampleCountText(), QStringLiteral("0 samples · refreshes every 5 seconds"));
    EXPECT_TRUE(dashboard->panels()[1]->collecting());
    // Closes the runner's connection for this profile's id before the fake server goes out of
    // scope.
    NativeMySQLRunner::disconnect(profile.id);
}
