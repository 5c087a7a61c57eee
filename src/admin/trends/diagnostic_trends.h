#pragma once

#include "admin/trends/diagnostic_sample.h"
#include "admin/velmora_admin_page.h"

#include <QColor>
#include <QDateTime>
#include <QLocale>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// What the trends sheet shows, worked out afresh from the sample list at every drawing: the
// metrics of a sample, the comparison of the two newest samples and the chart of one metric.
namespace DiagnosticTrends {

// Metric name to value. Names are UTF-8, so the map's byte order is Unicode code-point order
// ("Zeta" before "alpha").
using MetricMap = std::map<std::string, double, std::less<>>;

// The metrics of one sample, read the way `page` reads its own results whichever page took the
// sample: on Slow Query Analysis each digest text with its execution count (from the columns
// named exactly "DIGEST_TEXT" and "COUNT_STAR"), elsewhere each row's first cell with its second.
// Cells that are not finite numbers are left out; of two rows with one name, the later counts.
MetricMap metricMap(VelmoraAdminPage page, const DiagnosticSample &sample);

// One row of the table: the newest sample's value, the value before it, and the increase per
// second between the two. Without an earlier value, `previous` repeats `current`.
struct Comparison {
    std::string metric;
    double current = 0;
    double previous = 0;
    std::optional<double> changePerSecond;

    friend bool operator==(const Comparison &, const Comparison &) = default;
};

// Every metric of the newest sample in code-point order, compared with the sample before it.
// A change is given only when the older sample has the metric, the clock advanced and the value
// did not go down (a restart or a reset of the counters gives none, never a negative rate).
std::vector<Comparison> comparisons(VelmoraAdminPage page, const std::vector<DiagnosticSample> &samples);

// The newest sample's metric names in code-point order; none without samples.
std::vector<std::string> metricNames(VelmoraAdminPage page, const std::vector<DiagnosticSample> &samples);

// The metric the chart shows: the selection while the names hold it, else the first name.
std::string activeMetric(std::string_view selected, const std::vector<std::string> &names);

// One point of the chart; `id` is the position in the sample list of the sample it comes from.
struct ChartPoint {
    int id = 0;
    QDateTime time;
    double value = 0;

    friend bool operator==(const ChartPoint &, const ChartPoint &) = default;
};

// The metric's value in every sample that has it, oldest first.
std::vector<ChartPoint> chartPoints(VelmoraAdminPage page, const std::vector<DiagnosticSample> &samples,
                                    std::string_view metric);

// The chart's colour by what the metric's name speaks of: failures red, slow or temporary work
// orange, threads and connections teal, anything else blue.
QColor chartTint(std::string_view metric);

// The sheet's title: "<page title> — Trends".
QString titleText(VelmoraAdminPage page);
// "<n> samples. Rates compare …" above the chart.
QString samplesText(std::size_t count);
// A current or previous value: the locale's grouping, at most three fraction digits, no
// trailing zeros ("1,500", "0.125").
QString valueText(double value, const QLocale &locale = QLocale());
// A change per second with exactly two fraction digits, or "—" when there is none.
QString changeText(const std::optional<double> &change, const QLocale &locale = QLocale());
// Whether the change is drawn in teal: only a rise; none and zero are secondary.
bool changeRises(const std::optional<double> &change);

} // namespace DiagnosticTrends

} // namespace velmora
