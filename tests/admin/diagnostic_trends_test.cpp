// The trends sheet's figures: metric maps, comparisons, chart points and tints, and the texts of
// its values; no server.
#include "admin/trend_samples.h"
#include "admin/trends/diagnostic_trends.h"
#include "support/qstring_printer.h"
#include "widgets/colour_scheme.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::DiagnosticTrends;
using namespace velmora::test;

namespace {

// The expectations below take names from DIGEST_TEXT and counts from COUNT_STAR; the SCHEMA_NAME
// and SUM_TIMER_WAIT cells never appear in a result.
const std::vector<std::string> kDigestColumns = {"SCHEMA_NAME", "DIGEST_TEXT", "COUNT_STAR", "SUM_TIMER_WAIT"};

} // namespace

TEST(DiagnosticTrends, MetricMapReadsEachPageItsOwnWay)
{
    struct Case {
        const char *name;
        VelmoraAdminPage page;
        DiagnosticSample sample;
        MetricMap expected;
    };
    // Status pages map the first cell to the second wherever the columns sit. A value is dropped
    // if it is not a finite plain number: NULL, empty, ON, a leading space, grouped digits, inf,
    // nan, or 1e400, which overflows. Rows with fewer than two cells are dropped too, while extra
    // cells are ignored. For duplicate names the later numeric value wins, as with 14 over 12 for
    // "SELECT ?".
    const Case cases[] = {
        {"status rows: first cell to second, whatever the columns",
         VelmoraAdminPage::connectionStatistics,
         sample(0, {{"Threads_connected", "3"}, {"Connections", "1.5e3"}, {"Aborted_connects", "-2"}}, {"a", "b"}),
         {{"Aborted_connects", -2}, {"Connections", 1500}, {"Threads_connected", 3}}},
        {"cells that are not numbers and short rows are left out",
         VelmoraAdminPage::innodbMetrics,
         sample(0, {{"a", "NULL"}, {"b", ""}, {"c", "ON"}, {"d"}, {}, {"e", " 1"}, {"f", "1,000"}, {"g", "inf"},
                    {"h", "nan"}, {"i", "1e400"}, {"j", "7", "extra"}}),
         {{"j", 7}}},
        {"the later of two rows with one name counts",
         VelmoraAdminPage::connectionStatistics, sample(0, {{"x", "1"}, {"x", "NULL"}, {"x", "2"}}), {{"x", 2}}},
        {"digest texts with their counts",
         VelmoraAdminPage::slowQueries,
         sample(0, {{"shop", "SELECT ?", "12", "900"}, {"shop", "UPDATE t SET a = ?", "3", "5"},
                    {"shop", "SELECT ?", "14", "1"}, {"shop", "DELETE", "NULL", "1"}, {"shop", "short"}},
                kDigestColumns),
         {{"SELECT ?", 14}, {"UPDATE t SET a = ?", 3}}},
        {"the digest columns are matched exactly, case and all",
         VelmoraAdminPage::slowQueries, sample(0, {{"x", "SELECT ?", "3"}}, {"s", "digest_text", "COUNT_STAR"}), {}},
        {"no COUNT_STAR column gives no metrics",
         VelmoraAdminPage::slowQueries, sample(0, {{"SELECT ?", "3"}}, {"DIGEST_TEXT", "COUNT"}), {}},
        {"a status sample read as digests gives none",
         VelmoraAdminPage::slowQueries, sample(0, {{"Queries", "10"}}), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The trace carries each case's name, so a failure points to the rule that broke.
        EXPECT_EQ(metricMap(c.page, c.sample), c.expected);
    }
}

TEST(DiagnosticTrends, ComparesTheNewestSampleWithTheOneBefore)
{
    const VelmoraAdminPage page = VelmoraAdminPage::connectionStatistics;
    struct Case {
        const char *name;
        std::vector<DiagnosticSample> samples;
        std::vector<Comparison> expected;
    };
    // current is the newest value and previous comes from the sample before it; with one sample
    // previous repeats current. Change is (current − previous) divided by the seconds between
    // them: (1500 − 1000)/5 = 100.0 and (300 − 100)/10 = 20.0. Change is nullopt when the counter
    // falls, when the times are equal, or when the older sample lacks the name. Names found only
    // in the older sample are dropped.
    const Case cases[] = {
        {"no samples", {}, {}},
        {"one sample: previous repeats current, no change",
         {sample(0, {{"Queries", "10"}})}, {{"Queries", 10, 10, std::nullopt}}},
        {"a rise over five seconds",
         {sample(0, {{"Queries", "1000"}}), sample(5, {{"Queries", "1500"}})}, {{"Queries", 1500, 1000, 100.0}}},
        {"unchanged is zero", {sample(0, {{"Queries", "7"}}), sample(5, {{"Queries", "7"}})},
         {{"Queries", 7, 7, 0.0}}},
        {"a counter that went down has no change",
         {sample(0, {{"Queries", "900"}}), sample(5, {{"Queries", "10"}})}, {{"Queries", 10, 900, std::nullopt}}},
        {"two samples at one moment have no change",
         {sample(5, {{"Queries", "1"}}), sample(5, {{"Queries", "9"}})}, {{"Queries", 9, 1, std::nullopt}}},
        {"a metric new in the newest sample, one only in the older",
         {sample(0, {{"Old_only", "1"}, {"Queries", "1"}}), sample(2, {{"New_one", "4"}, {"Queries", "3"}})},
         {{"New_one", 4, 4, std::nullopt}, {"Queries", 3, 1, 1.0}}},
        {"only the two newest samples count",
         {sample(0, {{"Queries", "0"}}), sample(10, {{"Queries", "100"}}), sample(20, {{"Queries", "300"}})},
         {{"Queries", 300, 100, 20.0}}},
        {"names in code-point order: upper case first, then lower case, then beyond ASCII",
         {sample(0, {{"\xC3\xA9t\xC3\xA9", "1"}, {"alpha", "1"}, {"Zeta", "1"}, {"Beta", "1"}})},
         {{"Beta", 1, 1, std::nullopt}, {"Zeta", 1, 1, std::nullopt}, {"alpha", 1, 1, std::nullopt},
          {"\xC3\xA9t\xC3\xA9", 1, 1, std::nullopt}}},
        {"after a change of page the other page's sample compares the names both have",
         {sample(0, {{"Queries", "50"}, {"Threads_connected", "2"}}),
          sample(4, {{"Connections", "9"}, {"Threads_connected", "6"}})},
         {{"Connections", 9, 9, std::nullopt}, {"Threads_connected", 6, 2, 1.0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(comparisons(page, c.samples), c.expected);
    }
}

TEST(DiagnosticTrends, NamesActiveMetricAndChartPoints)
{
    const VelmoraAdminPage page = VelmoraAdminPage::innodbMetrics;
    // The middle sample's only cell is NULL, so that sample contributes no metrics.
    const std::vector<DiagnosticSample> samples = {
        sample(0, {{"b", "1"}, {"a", "5"}}),
        sample(5, {{"c", "NULL"}}),
        sample(10, {{"a", "7"}, {"c", "3"}}),
    };
    EXPECT_TRUE(metricNames(page, {}).empty());
    // Names come from the newest sample only and are sorted, so "b", which exists only in the
    // oldest, is absent.
    EXPECT_EQ(metricNames(page, samples), (std::vector<std::string>{"a", "c"}));

    const std::vector<std::string> names = {"a", "c"};
    // The choice is kept if the newest names include it, otherwise the first name is used; with no
    // names at all the result is empty.
    EXPECT_EQ(activeMetric("c", names), "c");
    EXPECT_EQ(activeMetric("b", names), "a") << "a choice the newest sample lacks falls back to the first name";
    EXPECT_EQ(activeMetric("", names), "a");
    EXPECT_EQ(activeMetric("a", {}), "");

    // A point for every sample that holds the metric, identified by the sample's position.
    EXPECT_EQ(chartPoints(page, samples, "a"),
              (std::vector<ChartPoint>{{0, kSampleStart, 5}, {2, kSampleStart.addSecs(10), 7}}));
    // Metric "c" gets a point only at index 2, because its value at index 1 is NULL and is
    // skipped; an empty name matches no sample.
    EXPECT_EQ(chartPoints(page, samples, "c"), (std::vector<ChartPoint>{{2, kSampleStart.addSecs(10), 3}}));
    EXPECT_TRUE(chartPoints(page, samples, "").empty());
}

TEST(DiagnosticTrends, TintsFollowTheMetricName)
{
    struct Case {
        const char *metric;
        QColor tint;
    };
    // By these cases, abort, error and lock-wait counters are red, slow and TEMPORARY names are
    // orange, and thread and connection counts are teal. Everything else falls back to blue,
    // including Innodb_row_lock_time, Created_tmp_disk_tables and the empty name.
    const Case cases[] = {
        {"Aborted_connects", systemRed()},
        {"Connection_errors_max_connections", systemRed()},
        {"Innodb_row_lock_waits", systemRed()},
        {"Slow_queries", systemOrange()},
        {"Created_tmp_disk_tables", systemBlue()},
        {"SELECT * FROM TEMPORARY_x", systemOrange()},
        {"Threads_connected", systemTeal()},
        {"Connections", systemTeal()},
        {"Queries", systemBlue()},
        {"Innodb_row_lock_time", systemBlue()},
        {"", systemBlue()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.metric);
        EXPECT_EQ(chartTint(c.metric), c.tint);
    }
}

TEST(DiagnosticTrends, Texts)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(titleText(VelmoraAdminPage::innodbMetrics), "InnoDB Metrics — Trends");
    // The count is written as given, so 1 would read "1 samples".
    EXPECT_EQ(samplesText(2), "2 samples. Rates compare the two latest successful refreshes; cumulative counters "
                              "can reset when MySQL restarts or statistics are cleared.");

    struct Case {
        double value;
        QString english;
        QString german;
    };
    // Values keep up to three decimals, drop trailing zeros and group digits per locale. For
    // example 1.00049 rounds to "1", and −0.0001 rounds to "0" with no minus sign.
    const Case values[] = {
        {1500, "1,500", "1.500"},   {0, "0", "0"},          {0.125, "0.125", "0,125"}, {2.5, "2.5", "2,5"},
        {1234567.891, "1,234,567.891", "1.234.567,891"},    {-0.0001, "0", "0"},       {-42, "-42", "-42"},
        {1.00049, "1", "1"},
    };
    for (const Case &c : values) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(valueText(c.value, english), c.english);
        EXPECT_EQ(valueText(c.value, german), c.german);
    }
    // A change always shows two decimals, and a missing change shows an em dash.
    EXPECT_EQ(changeText(100.0, english), "100.00");
    EXPECT_EQ(changeText(1234.5, english), "1,234.50");
    EXPECT_EQ(changeText(0.0, german), "0,00");
    EXPECT_EQ(changeText(std::nullopt, english), "—");
    // Only a strictly positive change counts as a rise; zero and a missing change do not.
    EXPECT_TRUE(changeRises(0.01));
    EXPECT_FALSE(changeRises(0.0));
    EXPECT_FALSE(changeRises(std::nullopt));
}
