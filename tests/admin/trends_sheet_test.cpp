// The trends sheet offscreen: what it shows for the samples it is handed, the chosen metric
// across new samples, and its presentation by the administration screen against the scripted
// server.
#include "admin/administration_controller.h"
#include "admin/dashboard/time_series_chart.h"
#include "admin/trend_samples.h"
#include "admin/trends/trend_comparison_table.h"
#include "admin/trends/velmora_diagnostic_trends_view.h"
#include "admin/velmora_administration_view.h"
#include "support/fake_mysql_server.h"
#include "support/qstring_printer.h"
#include "widgets/colour_scheme.h"
#include "widgets/content_unavailable_view.h"
#include "wire/native_mysql_runner.h"

#include <QCoro/QCoroTask>

#include <QApplication>
#include <QComboBox>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// Item texts in the order the picker lists them.
QStringList pickerItems(const VelmoraDiagnosticTrendsView &sheet)
{
    QStringList items;
    for (int i = 0; i < sheet.metricPicker()->count(); ++i) items << sheet.metricPicker()->itemText(i);
    return items;
}

// The four visible cells of one table entry, in column order.
QStringList tableRow(const TrendComparisonTable &table, int entry)
{
    using T = TrendComparisonTable;
    return {table.text(entry, T::metric), table.text(entry, T::current), table.text(entry, T::previous),
            table.text(entry, T::change)};
}

class TrendsSheet : public ::testing::Test {
protected:
    // Pins the locale because the expected texts use English digit grouping, such as "1,500".
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

} // namespace

TEST_F(TrendsSheet, OneSampleShowsThePickerAndChartButAsksForMore)
{
    // The sheet is built with a single sample and never resized.
    VelmoraDiagnosticTrendsView sheet(VelmoraAdminPage::connectionStatistics,
                                      {sample(0, {{"Threads_connected", "4"}, {"Connections", "20"}})});
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_EQ(sheet.titleText(), "Connection Statistics — Trends");
    EXPECT_TRUE(sheet.samplesText().startsWith("1 samples. Rates compare"));
    // Even without a resize, the sheet is at least its minimum size.
    EXPECT_GE(sheet.width(), VelmoraDiagnosticTrendsView::minimumSheetWidth);
    EXPECT_GE(sheet.height(), VelmoraDiagnosticTrendsView::minimumSheetHeight);

    ASSERT_TRUE(sheet.showsMetrics());
    // Picker items are sorted, so Connections comes before Threads_connected.
    EXPECT_EQ(pickerItems(sheet), (QStringList{"Connections", "Threads_connected"}));
    // The picker's first showing chooses the first name in code-point order.
    EXPECT_EQ(sheet.selectedMetric(), "Connections");
    EXPECT_EQ(sheet.metricPicker()->currentIndex(), 0);
    // One sample gives a single chart point at kSampleStart with the value 20.
    EXPECT_EQ(sheet.chart()->points(), (QList<QPointF>{{qreal(kSampleStart.toMSecsSinceEpoch()), 20}}));
    EXPECT_TRUE(sheet.chart()->drawsPointMarks());
    EXPECT_EQ(sheet.chart()->height(), VelmoraDiagnosticTrendsView::chartHeight);
    // Connections follows the teal rule for connection counts.
    EXPECT_EQ(sheet.chartTint(), systemTeal());

    // With one sample there is nothing to compare, so a placeholder with its title, description
    // and symbol replaces the table.
    EXPECT_FALSE(sheet.showsTable());
    EXPECT_EQ(sheet.moreSamplesNeeded()->title(), "More samples needed");
    EXPECT_EQ(sheet.moreSamplesNeeded()->description(), "Refresh this screen twice, or enable auto-refresh.");
    EXPECT_EQ(sheet.moreSamplesNeeded()->symbol(), "chart.xyaxis.line");
}

TEST_F(TrendsSheet, TwoSamplesShowTheComparisonTable)
{
    // Gone exists only in the older sample and is dropped. Fresh and Threads_connected exist only
    // in the newer one, so their previous repeats current and their change is "—".
    VelmoraDiagnosticTrendsView sheet(VelmoraAdminPage::connectionStatistics,
                                      {sample(0, {{"Queries", "1000"}, {"Aborted_connects", "9"}, {"Gone", "1"}}),
                                       sample(5, {{"Queries", "1500"}, {"Aborted_connects", "9"}, {"Fresh", "2"},
                                                  {"Threads_connected", "1"}})});
    sheet.resize(900, 600);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    ASSERT_TRUE(sheet.showsTable());
    const TrendComparisonTable &table = *sheet.table();
    // Four names sorted by code point: Aborted_connects, Fresh, Queries, Threads_connected.
    ASSERT_EQ(table.entryCount(), 4);
    EXPECT_EQ(tableRow(table, 0), (QStringList{"Aborted_connects", "9", "9", "0.00"}));
    EXPECT_EQ(tableRow(table, 1), (QStringList{"Fresh", "2", "2", "—"}));
    // (1500 − 1000)/5 s = 100, written with two decimals and grouped digits.
    EXPECT_EQ(tableRow(table, 2), (QStringList{"Queries", "1,500", "1,000", "100.00"}));
    EXPECT_EQ(tableRow(table, 3), (QStringList{"Threads_connected", "1", "1", "—"}));
    // Only the rising change is teal; zero and missing changes use the palette's secondary text
    // colour.
    EXPECT_EQ(table.changeColour(2), systemTeal());
    for (int entry : {0, 1, 3}) EXPECT_EQ(table.changeColour(entry), secondaryText(table.palette())) << entry;

    // The first metric is red, and the chart has a point for each sample holding it.
    EXPECT_EQ(sheet.activeMetric(), "Aborted_connects");
    EXPECT_EQ(sheet.chartTint(), systemRed());
    EXPECT_EQ(sheet.chart()->tint(), systemRed());
    // Both samples hold Aborted_connects, so the chart has two points.
    EXPECT_EQ(sheet.chart()->points().size(), 2);
    EXPECT_EQ(table.heading(TrendComparisonTable::change), "Change/sec");
}

TEST_F(TrendsSheet, TheChosenMetricOutlivesSamplesThatLackIt)
{
    // Two metrics in both samples; the sorted names are "a" and "b_slow".
    VelmoraDiagnosticTrendsView sheet(VelmoraAdminPage::innodbMetrics,
                                      {sample(0, {{"a", "1"}, {"b_slow", "10"}}), sample(5, {{"a", "2"}, {"b_slow", "20"}})});
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    ASSERT_EQ(sheet.selectedMetric(), "a");

    // The user picks the second metric.
    sheet.metricPicker()->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, so the test emits it itself to mimic a user's pick.
    emit sheet.metricPicker()->activated(1);
    EXPECT_EQ(sheet.selectedMetric(), "b_slow");
    // The tint follows the name, and b_slow gives orange.
    EXPECT_EQ(sheet.chartTint(), systemOrange());
    EXPECT_EQ(sheet.chart()->points().size(), 2);

    // A newer sample without it: the chart moves to the first metric, the choice stays, and the
    // picker shows no item.
    sheet.setContent(VelmoraAdminPage::innodbMetrics,
                     {sample(0, {{"a", "1"}, {"b_slow", "10"}}), sample(5, {{"a", "2"}, {"b_slow", "20"}}),
                      sample(10, {{"a", "3"}})});
    // The stored choice stays b_slow while the chart falls back to "a", the first of the newest
    // names.
    EXPECT_EQ(sheet.selectedMetric(), "b_slow");
    EXPECT_EQ(sheet.activeMetric(), "a");
    EXPECT_EQ(sheet.chartTint(), systemBlue());
    // All three samples hold "a", giving three points.
    EXPECT_EQ(sheet.chart()->points().size(), 3);
    // The picker lists only the newest names, so the remembered choice has no item and the index
    // is −1.
    EXPECT_EQ(sheet.metricPicker()->currentIndex(), -1);
    EXPECT_EQ(pickerItems(sheet), (QStringList{"a"}));

    // When it comes back, so does the chart.
    sheet.setContent(VelmoraAdminPage::innodbMetrics,
                     {sample(10, {{"a", "3"}}), sample(15, {{"a", "4"}, {"b_slow", "30"}})});
    EXPECT_EQ(sheet.activeMetric(), "b_slow");
    // b_slow sorts after "a", so it is item 1.
    EXPECT_EQ(sheet.metricPicker()->currentIndex(), 1);
    EXPECT_EQ(sheet.chart()->points().size(), 1);
}

TEST_F(TrendsSheet, DigestsWithoutTheirColumnsGiveNoMetricsButAHeadedTable)
{
    // Without a DIGEST_TEXT column these samples yield no metrics.
    const std::vector<std::string> columns = {"DIGEST", "COUNT_STAR"};
    VelmoraDiagnosticTrendsView sheet(VelmoraAdminPage::slowQueries,
                                      {sample(0, {{"abc", "1"}}, columns), sample(5, {{"abc", "2"}}, columns)});
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // With no metrics the picker row is hidden and no metric is chosen, yet two samples still show
    // an empty table.
    EXPECT_FALSE(sheet.showsMetrics());
    EXPECT_EQ(sheet.selectedMetric(), "");
    ASSERT_TRUE(sheet.showsTable());
    EXPECT_EQ(sheet.table()->entryCount(), 0);
    // An empty table still has height for its heading row.
    EXPECT_GT(sheet.table()->heightForWidth(800), 0) << "the heading row still shows";

    // The picker row shows only once a sample has metrics; it then chooses the first.
    const std::vector<std::string> digests = {"DIGEST_TEXT", "COUNT_STAR"};
    // Only the newest sample has the digest columns, so its names appear, and "INSERT ?" sorts
    // before "SELECT ?".
    sheet.setContent(VelmoraAdminPage::slowQueries,
                     {sample(0, {{"abc", "1"}}, columns), sample(5, {{"SELECT ?", "2"}, {"INSERT ?", "1"}}, digests)});
    EXPECT_TRUE(sheet.showsMetrics());
    EXPECT_EQ(sheet.selectedMetric(), "INSERT ?");
}

TEST_F(TrendsSheet, LongNamesWrapOntoTwoLinesAtMost)
{
    // A 600-character name, far wider than the metric column.
    const std::string longName(600, 'x');
    // The third metric's name contains a line break, and it exists only in the newer sample.
    VelmoraDiagnosticTrendsView sheet(VelmoraAdminPage::innodbMetrics,
                                      {sample(0, {{longName, "1"}, {"short", "1"}}),
                                       sample(5, {{longName, "2"}, {"short", "1"}, {"SELECT a,\nb FROM t", "3"}})});
    sheet.resize(900, 600);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    const TrendComparisonTable &table = *sheet.table();
    ASSERT_EQ(table.entryCount(), 3);
    // In code-point order: "SELECT a,\nb FROM t" (on one line), "short", then the long name, cut
    // short after two lines.
    EXPECT_EQ(table.text(0, TrendComparisonTable::metric), "SELECT a,\nb FROM t");
    // The name with the newline counts as one line, as does "short"; the long name is cut at two.
    EXPECT_EQ(table.nameLineCount(0), 1);
    EXPECT_EQ(table.nameLineCount(1), 1);
    EXPECT_EQ(table.nameLineCount(2), 2);
    // A two-line entry is exactly twice the height of a one-line entry.
    EXPECT_EQ(table.rowRect(2).height(), 2 * table.rowRect(1).height());
    // Entries do not overlap; there is a gap between a row's bottom and the next row's top.
    EXPECT_LT(table.rowRect(0).bottom(), table.rowRect(1).top());
    EXPECT_EQ(table.heightForWidth(table.width()),
              table.rowRect(2).bottom() + 1 + TrendComparisonTable::rowSpacing + 1) << "down to the last divider";
}

namespace {

// A style whose scroll bars are drawn over the content, as some desktops' styles do.
class BarsOverContent : public QProxyStyle {
public:
    // Based on Fusion so that both cases differ only in how scroll bars are placed.
    BarsOverContent() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returned) const override
    {
        // A transient hint of 1 makes the scroll bar overlay the content instead of taking width
        // from the viewport.
        if (hint == SH_ScrollBar_Transient) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

} // namespace

// With more rows than fit, the last column is laid out inside the viewport and clear of the
// scroll bar, whether the style gives the bar room of its own or draws it over the content.
TEST_F(TrendsSheet, TheChangeColumnStaysClearOfTheScrollBar)
{
    struct Case {
        const char *name;
        bool barsOverContent;
    };
    // The same checks run under each placement of the scroll bar.
    const Case cases[] = {{"bars beside the content", false}, {"bars over the content", true}};
    SampleRows before;
    SampleRows after;
    // 80 rows are more than the tested sizes can show without scrolling. The names all have three
    // digits, so sorted order matches i.
    for (int i = 0; i < 80; ++i) {
        const std::string name = "Metric_" + std::to_string(100 + i);
        before.push_back({name, std::to_string(i)});
        after.push_back({name, std::to_string(2 * i)});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // QApplication takes ownership of the style passed in, and the sheet built below picks up
        // the new style.
        QApplication::setStyle(c.barsOverContent ? new BarsOverContent
                                                 : QStyleFactory::create(QStringLiteral("Fusion")));
        // Opened with one sample, as the screen opens it, then fed the second: the table fills
        // while the sheet is shown.
        VelmoraDiagnosticTrendsView sheet(VelmoraAdminPage::connectionStatistics, {sample(0, before)});
        auto *scroll = sheet.findChild<QScrollArea *>(QStringLiteral("trendsTableScroll"));
        auto *table = sheet.findChild<TrendComparisonTable *>();
        ASSERT_TRUE(scroll && table);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        sheet.setContent(VelmoraAdminPage::connectionStatistics, {sample(0, before), sample(5, after)});
        // Three sizes are checked: the sheet's own size after showing, a larger size and the
        // minimum size.
        for (const QSize size :
             {sheet.size(), QSize(1100, 700),
              QSize(VelmoraDiagnosticTrendsView::minimumSheetWidth, VelmoraDiagnosticTrendsView::minimumSheetHeight)}) {
            SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
            sheet.resize(size);
            // Lets the resize, relayout and scroll bar update run before measuring.
            QTest::qWait(50);
            ASSERT_TRUE(sheet.showsTable());
            const QScrollBar *bar = scroll->verticalScrollBar();
            // Without overflow there would be no scroll bar to stay clear of, and the checks would
            // prove nothing.
            ASSERT_LT(bar->minimum(), bar->maximum()) << "the rows need scrolling";
            EXPECT_LE(table->width(), scroll->viewport()->width());
            // The table's width stays within one pixel of the viewport's width.
            EXPECT_GE(table->width(), scroll->viewport()->width() - 1) << "the table fills the viewport";
            // Checks the first and last entries, at the top and bottom of the scrolled content.
            for (int entry : {0, table->entryCount() - 1}) {
                const QRect cell = table->cellRect(entry, TrendComparisonTable::change);
                // Maps the change cell's right edge into the scroll area's coordinates, where both
                // the viewport and the bar can be compared.
                const int right = table->mapTo(scroll, cell.topRight()).x();
                EXPECT_LE(right, scroll->viewport()->geometry().right());
                // The edge must lie left of the bar's left edge even when the bar overlays the
                // content.
                EXPECT_LT(right, bar->mapTo(scroll, QPoint(0, 0)).x()) << "beneath the scroll bar";
            }
        }
    }
    // Puts back plain Fusion so that later tests do not run with the overlaying bars.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

// The value axis reads numbers as the rest of the screen writes them: grouped digits in the
// user's locale, never exponent form.
TEST_F(TrendsSheet, TheChartsValueAxisUsesTheLocalesNumbers)
{
    // The values 0 and 20000 give an axis whose top label needs grouping.
    VelmoraDiagnosticTrendsView sheet(VelmoraAdminPage::connectionStatistics,
                                      {sample(0, {{"Connections", "0"}}), sample(5, {{"Connections", "20000"}})});
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // Processes pending events so the chart builds its axis labels before they are read.
    QCoreApplication::processEvents();
    QStringList labels;
    // Collects the text of every text item in the chart's scene.
    for (QGraphicsItem *item : sheet.chart()->scene()->items())
        if (auto *text = qgraphicsitem_cast<QGraphicsTextItem *>(item)) labels << text->toPlainText();
    SCOPED_TRACE(labels.join(u'|').toStdString());
    EXPECT_TRUE(labels.contains("20,000"));
    EXPECT_TRUE(labels.contains("0"));
    // No label may contain "e", which rules out exponent forms.
    for (const QString &label : labels) EXPECT_FALSE(label.contains(u'e')) << label.toStdString();
}

TEST_F(TrendsSheet, TheScreenPresentsItAndFeedsItNewSamples)
{
    const VelmoraAdminPage page = VelmoraAdminPage::connectionStatistics;
    const std::string statement = page.statement().toStdString();
    const std::vector<Column> columns = {"Variable_name", "Value"};
    // Scripted session: a login, then three refreshes with Connections at 10, 15 and 21 and
    // Threads_connected fixed at 2.
    FakeMySQLServer server([&](FakeSession &s) {
        s.acceptLogin();
        for (const char *connections : {"10", "15", "21"}) {
            s.expectQuery(statement);
            s.resultSet(columns, {{"Connections", connections}, {"Threads_connected", "2"}});
        }
    });
    ConnectionProfile profile;
    profile.name = "Fake";
    profile.port = server.port();
    VelmoraAdministrationView view(page, profile, nullptr);
    AdministrationController &c = *view.controller();
    // Looks the sheet up on each call, because it is created when it is presented and removed when
    // it is closed.
    const auto sheet = [&] { return view.findChild<VelmoraDiagnosticTrendsView *>(); };

    QCoro::waitFor(c.refresh());
    ASSERT_EQ(c.errorMessage(), std::nullopt);
    // After the first refresh, and before the button is clicked, no sheet exists.
    EXPECT_EQ(sheet(), nullptr);
    view.findChild<QPushButton *>(QStringLiteral("viewTrendsButton"))->click();
    EXPECT_TRUE(c.showingTrends());
    ASSERT_NE(sheet(), nullptr);
    EXPECT_TRUE(sheet()->isVisible());
    // The sheet blocks input to its parent window only, not to the whole application.
    EXPECT_EQ(sheet()->windowModality(), Qt::WindowModal);
    // Only one refresh has run, so the sheet shows the placeholder instead of the table.
    EXPECT_FALSE(sheet()->showsTable());

    // The screen keeps refreshing underneath: the open sheet shows each new sample at once.
    sheet()->setSelectedMetric("Threads_connected");
    QCoro::waitFor(c.refresh());
    EXPECT_TRUE(sheet()->samplesText().startsWith("2 samples."));
    EXPECT_TRUE(sheet()->showsTable());
    // Entry 0 is Connections, which sorts first; its previous value is the earlier refresh's 10.
    EXPECT_EQ(sheet()->table()->text(0, TrendComparisonTable::current), "15");
    EXPECT_EQ(sheet()->table()->text(0, TrendComparisonTable::previous), "10");
    QCoro::waitFor(c.refresh());
    // The third refresh compares 21 with 15, the two newest samples.
    EXPECT_EQ(sheet()->table()->text(0, TrendComparisonTable::current), "21");
    EXPECT_EQ(sheet()->selectedMetric(), "Threads_connected") << "the choice survives new samples";

    // "Close" ends the presentation; the next one starts with no metric chosen.
    sheet()->closeButton()->click();
    EXPECT_FALSE(c.showingTrends());
    // The sheet leaves the view's children only after events are processed, so the test waits up
    // to 2000 ms.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheet() == nullptr; }, 2000));
    // Setting the flag on the controller presents a fresh sheet without clicking the button.
    c.setShowingTrends(true);
    ASSERT_NE(sheet(), nullptr);
    // The new sheet has no stored choice, so it selects the first sorted name.
    EXPECT_EQ(sheet()->selectedMetric(), "Connections");

    // Escape closes it as well.
    QTest::keyClick(sheet(), Qt::Key_Escape);
    // Escape also clears showingTrends.
    EXPECT_FALSE(c.showingTrends());
    // Closes the runner's connection for this profile's id before the fake server goes out of
    // scope.
    NativeMySQLRunner::disconnect(profile.id);
}
