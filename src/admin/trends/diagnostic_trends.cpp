/*
 * Derives every figure of the trends sheet from a list of samples. metricMap turns one sample into
 * name-to-value pairs according to the page, and the comparison, name and chart functions rebuild
 * those maps from the samples on each call. comparisons pairs the two newest maps into per-second
 * rates. metricNames and activeMetric pick the metric to chart, and chartPoints follows that
 * metric through every sample. The remaining functions choose a colour and format titles and
 * numbers for a locale.
 */
#include "admin/trends/diagnostic_trends.h"

#include "model/strict_number.h"
#include "model/utf8_qstring.h"
#include "widgets/colour_scheme.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace velmora::DiagnosticTrends {
namespace {

// This is the precision valueText formats to before it strips the trailing zeros.
constexpr int kValueFractionDigits = 3;

// The position of the first column named exactly `name`.
std::optional<std::size_t> columnIndex(const std::vector<std::string> &columns, std::string_view name)
{
    const auto found = std::find(columns.begin(), columns.end(), name);
    if (found == columns.end()) return std::nullopt;
    return std::size_t(std::distance(columns.begin(), found));
}

void insert(MetricMap &map, const std::string &name, std::string_view cell)
{
    // A cell that does not parse stores nothing, so an earlier row's value for the same name stays
    // in place.
    const std::optional<double> value = StrictNumber::finiteDecimal(cell);
    if (value) map.insert_or_assign(name, *value);
}

} // namespace

MetricMap metricMap(VelmoraAdminPage page, const DiagnosticSample &sample)
{
    MetricMap map;
    if (page == VelmoraAdminPage::slowQueries) {
        const std::optional<std::size_t> digest = columnIndex(sample.columns, "DIGEST_TEXT");
        const std::optional<std::size_t> count = columnIndex(sample.columns, "COUNT_STAR");
        if (!digest || !count) return map;
        for (const auto &row : sample.rows)
            if (row.size() > std::max(*digest, *count)) insert(map, row[*digest], row[*count]);
        return map;
    }
    for (const auto &row : sample.rows)
        if (row.size() >= 2) insert(map, row[0], row[1]);
    return map;
}

std::vector<Comparison> comparisons(VelmoraAdminPage page, const std::vector<DiagnosticSample> &samples)
{
    std::vector<Comparison> entries;
    if (samples.empty()) return entries;
    const DiagnosticSample &newest = samples.back();
    const MetricMap current = metricMap(page, newest);
    MetricMap previous;
    // Elapsed stays 0 when there is only one sample, and that blocks every rate below.
    double elapsed = 0;
    if (samples.size() >= 2) {
        const DiagnosticSample &before = samples[samples.size() - 2];
        previous = metricMap(page, before);
        // This is the number of seconds between the two timestamps; a clock that went backwards
        // gives a negative elapsed time and so no rate.
        elapsed = double(before.at.msecsTo(newest.at)) / 1000.0;
    }
    entries.reserve(current.size());
    for (const auto &[name, c] : current) {
        // Current and previous start out equal, so a metric that is new in the newest sample shows
        // its value twice and no change.
        Comparison entry{name, c, c, std::nullopt};
        const auto found = previous.find(name);
        if (found != previous.end()) {
            const double p = found->second;
            entry.previous = p;
            // The test p <= c lets a flat counter give a rate of 0, while a drop gives no rate.
            // Example: 100 then 130 over 5 seconds gives (130 − 100) / 5 = 6 per second.
            if (elapsed > 0 && p <= c) {
                const double rate = (c - p) / elapsed;
                // Two huge finite values can still differ by more than a double holds.
                if (std::isfinite(rate)) entry.changePerSecond = rate;
            }
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<std::string> metricNames(VelmoraAdminPage page, const std::vector<DiagnosticSample> &samples)
{
    std::vector<std::string> names;
    if (samples.empty()) return names;
    const MetricMap newest = metricMap(page, samples.back());
    names.reserve(newest.size());
    for (const auto &entry : newest) names.push_back(entry.first);
    return names;
}

std::string activeMetric(std::string_view selected, const std::vector<std::string> &names)
{
    if (std::find(names.begin(), names.end(), selected) != names.end()) return std::string(selected);
    // With no names the result is an empty string, whatever the selection.
    return names.empty() ? std::string() : names.front();
}

std::vector<ChartPoint> chartPoints(VelmoraAdminPage page, const std::vector<DiagnosticSample> &samples,
                                    std::string_view metric)
{
    std::vector<ChartPoint> points;
    // The id is the sample's position in the full list, so samples without the metric leave gaps
    // in the ids.
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const MetricMap map = metricMap(page, samples[i]);
        const auto found = map.find(metric);
        if (found == map.end() || !std::isfinite(found->second)) continue;
        points.push_back({int(i), samples[i].at, found->second});
    }
    return points;
}

QColor chartTint(std::string_view metric)
{
    // The name is lower-cased first, so "Innodb_row_lock_waits" matches "lock_wait". The first
    // group that matches wins, so a name that mentions both "error" and "connection" is red.
    const QString name = utf8QString(metric).toLower();
    const auto mentions = [&name](std::initializer_list<const char *> keywords) {
        return std::any_of(keywords.begin(), keywords.end(),
                           [&name](const char *keyword) { return name.contains(QLatin1String(keyword)); });
    };
    if (mentions({"abort", "error", "lock_wait"})) return systemRed();
    if (mentions({"slow", "temporary"})) return systemOrange();
    if (mentions({"thread", "connection"})) return systemTeal();
    return systemBlue();
}

QString titleText(VelmoraAdminPage page)
{
    return QStringLiteral("%1 — Trends").arg(page.title());
}

QString samplesText(std::size_t count)
{
    return QStringLiteral("%1 samples. Rates compare the two latest successful refreshes; cumulative counters can "
                          "reset when MySQL restarts or statistics are cleared.")
        .arg(qulonglong(count));
}

QString valueText(double value, const QLocale &locale)
{
    QString text = locale.toString(value, 'f', kValueFractionDigits);
    const QString point = locale.decimalPoint();
    // Without the locale's decimal point there are no fraction zeros to strip, and the loop below
    // must not eat the zeros of a whole number.
    if (!text.contains(point)) return text;
    while (text.endsWith(locale.zeroDigit())) text.chop(locale.zeroDigit().size());
    if (text.endsWith(point)) text.chop(point.size());
    // Rounding can leave a bare "-0".
    if (text == locale.negativeSign() + locale.zeroDigit()) return locale.zeroDigit();
    return text;
}

QString changeText(const std::optional<double> &change, const QLocale &locale)
{
    if (!change) return QStringLiteral("—");
    // Unlike valueText, this keeps both digits even when they are zero, so a flat counter reads
    // "0.00".
    return locale.toString(*change, 'f', 2);
}

bool changeRises(const std::optional<double> &change)
{
    return change && *change > 0;
}

} // namespace velmora::DiagnosticTrends
