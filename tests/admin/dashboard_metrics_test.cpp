/*
 * Checks the helpers that turn stored status samples into dashboard figures. counter reads one
 * named variable from a sample's name and value rows. points turns a series of samples into gauge
 * readings, or per-second rates between neighbouring samples, leaving gaps where no finite value
 * exists. panelValueText and sampleCountText format the newest reading and the sample count. Each
 * expected reading carries its sample's index as id and that sample's time.
 */
#include "admin/dashboard/dashboard_metrics.h"
#include "support/qstring_printer.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <limits>

using namespace velmora;
using DashboardMetrics::Reading;

namespace {

// A fixed UTC start, so sample times depend on neither the clock nor the time zone.
const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());

// Every sample gets the same two column names; only its time offset and rows vary.
DiagnosticSample sample(qint64 secondsAfterStart, std::vector<std::vector<std::string>> rows)
{
    DiagnosticSample s;
    s.at = kStart.addSecs(secondsAfterStart);
    s.columns = {"Variable_name", "Value"};
    s.rows = std::move(rows);
    return s;
}

} // namespace

TEST(DashboardCounter, FindsTheFirstNamedRowAndReadsOnlyFiniteNumbers)
{
    struct Case {
        const char *name;
        std::vector<std::vector<std::string>> rows;
        std::optional<double> expected;
    };
    const double huge = std::numeric_limits<double>::max();
    // The name is matched ignoring case but as a whole. Rows with fewer than two cells are
    // skipped, and the first matching row decides alone. The value must parse in full to a finite
    // double: separators, blanks, inf, nan, overflow and empty text give nothing.
    const Case cases[] = {
        {"plain", {{"Uptime", "9"}, {"Queries", "1500"}}, 1500},
        {"name differs in case only", {{"QUERIES", "42"}}, 42},
        {"decimal and exponent", {{"Queries", "-2.5e3"}}, -2500},
        {"largest double", {{"Queries", "1.7976931348623157e308"}}, huge},
        {"missing", {{"Uptime", "9"}}, std::nullopt},
        {"a prefix is not the name", {{"Queries_total", "9"}}, std::nullopt},
        {"one-cell row skipped", {{"Queries"}, {"Queries", "7"}}, 7},
        {"first row decides even when not a number", {{"Queries", "NULL"}, {"Queries", "7"}}, std::nullopt},
        {"grouping separators", {{"Queries", "1,500"}}, std::nullopt},
        {"surrounding blanks", {{"Queries", " 15"}}, std::nullopt},
        {"inf", {{"Queries", "inf"}}, std::nullopt},
        {"nan", {{"Queries", "nan"}}, std::nullopt},
        {"overflowing", {{"Queries", "1e400"}}, std::nullopt},
        {"empty", {{"Queries", ""}}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DashboardMetrics::counter(sample(0, c.rows), "Queries"), c.expected);
    }
}

TEST(DashboardPoints, GaugesAndRatesLeaveGapsWhereNoFiniteValueExists)
{
    struct Step {
        qint64 at;
        const char *queries; // nullptr: the sample lacks the variable
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
        bool rate;
        std::vector<std::pair<int, double>> expected; // (id, value); time is that sample's
    };
    // Rates need the variable in a sample and in the one just before it, with a later time and a
    // counter that did not fall. For example, 1000 to 1500 over 5 s gives 100 at id 1. After a
    // fall from 1000 to 10, 10 to 60 gives 10 at id 2. In the gap case, only 30 to 80 qualifies.
    const Case cases[] = {
        {"no samples", {}, true, {}},
        {"one sample gives a gauge point", {{0, "12"}}, false, {{0, 12}}},
        {"one sample gives no rate", {{0, "12"}}, true, {}},
        {"rate over five seconds", {{0, "1000"}, {5, "1500"}}, true, {{1, 100}}},
        {"counter went down", {{0, "1000"}, {5, "10"}, {10, "60"}}, true, {{2, 10}}},
        {"equal times", {{0, "1000"}, {0, "1500"}, {5, "2000"}}, true, {{2, 100}}},
        {"clock went back", {{10, "1000"}, {5, "1500"}}, true, {}},
        {"unchanged counter is a zero rate", {{0, "5"}, {5, "5"}}, true, {{1, 0}}},
        {"sample without the variable", {{0, "10"}, {5, nullptr}, {10, "30"}, {15, "80"}}, true, {{3, 10}}},
        {"gauge skips the missing sample", {{0, "10"}, {5, nullptr}, {10, "30"}}, false, {{0, 10}, {2, 30}}},
        {"non-finite cells", {{0, "1"}, {5, "inf"}, {10, "nan"}, {15, "1e999"}, {20, "21"}}, false, {{0, 1}, {4, 21}}},
        {"difference beyond a double", {{0, "-1.7e308"}, {1, "1.7e308"}}, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DiagnosticSample> samples;
        for (const Step &step : c.steps)
            samples.push_back(step.queries ? sample(step.at, {{"Queries", step.queries}}) : sample(step.at, {}));
        std::vector<Reading> expected;
        // The expected reading takes its time from the sample with that index.
        for (const auto &[id, value] : c.expected) expected.push_back({id, samples[std::size_t(id)].at, value});
        EXPECT_EQ(DashboardMetrics::points(samples, "Queries", c.rate), expected);
    }
}

TEST(DashboardPoints, SamplesOfOtherPagesCountForTheVariablesTheyHold)
{
    // A connection page's sample has Queries but no byte counters.
    const std::vector<DiagnosticSample> samples = {
        sample(0, {{"Queries", "100"}, {"Threads_connected", "4"}}),
        sample(5, {{"Queries", "200"}, {"Bytes_received", "5000"}}),
    };
    // Queries is present in both samples, giving one rate, while Bytes_received appears in only
    // one sample and so gives none.
    EXPECT_EQ(DashboardMetrics::points(samples, "Queries", true).size(), 1u);
    EXPECT_TRUE(DashboardMetrics::points(samples, "Bytes_received", true).empty());
}

TEST(DashboardText, ValuesUseTheLocaleWithOneFractionDigit)
{
    struct Case {
        const char *name;
        std::vector<Reading> readings;
        bool rate;
        QLocale locale;
        QString expected;
    };
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    // With no readings the text reads "Collecting samples…". Otherwise the last reading is shown
    // with one fraction digit, the locale's grouping and decimal marks, and " /sec" appended for
    // rates.
    const Case cases[] = {
        {"no readings", {}, true, english, QStringLiteral("Collecting samples…")},
        {"gauge", {{0, kStart, 3}}, false, english, QStringLiteral("3.0")},
        {"rate", {{1, kStart, 100}}, true, english, QStringLiteral("100.0 /sec")},
        {"grouping and rounding", {{1, kStart, 1234.56}}, true, english, QStringLiteral("1,234.6 /sec")},
        {"newest reading shown", {{0, kStart, 1}, {3, kStart, 12}}, false, english, QStringLiteral("12.0")},
        {"other separators", {{1, kStart, 1234.56}}, true, german, QStringLiteral("1.234,6 /sec")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DashboardMetrics::panelValueText(c.readings, c.rate, c.locale), c.expected);
    }
    // Even a count of zero yields the full sentence, including the refresh period.
    EXPECT_EQ(DashboardMetrics::sampleCountText(0), QStringLiteral("0 samples · refreshes every 5 seconds"));
}
