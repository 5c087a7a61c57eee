/*
 * Turns the stored status samples into the dashboard's chart points and captions. panels names the
 * variable each panel reads and whether it is shown as a rate, counter looks a variable up in one
 * sample, and points walks all the samples to build a panel's readings. The text helpers then
 * format the newest reading and the sample count, and every call recomputes from the samples it is
 * given.
 */
#include "admin/dashboard/dashboard_metrics.h"

#include "model/strict_number.h"
#include "model/utf8_qstring.h"

#include <cmath>

namespace velmora::DashboardMetrics {
namespace {

} // namespace

const std::vector<Panel> &panels()
{
    // The metric names are string literals, so the string_view members stay valid for the whole
    // run of the program.
    static const std::vector<Panel> all = {
        {QStringLiteral("Queries per second"), "Queries", true},
        {QStringLiteral("Active connections"), "Threads_connected", false},
        {QStringLiteral("Running threads"), "Threads_running", false},
        {QStringLiteral("Slow queries per second"), "Slow_queries", true},
        {QStringLiteral("Bytes received per second"), "Bytes_received", true},
        {QStringLiteral("Bytes sent per second"), "Bytes_sent", true},
    };
    return all;
}

std::optional<double> counter(const DiagnosticSample &sample, std::string_view name)
{
    const QString wanted = utf8QString(name);
    for (const auto &row : sample.rows) {
        if (row.size() < 2) continue;
        if (utf8QString(row[0]).compare(wanted, Qt::CaseInsensitive) != 0) continue;
        return StrictNumber::finiteDecimal(row[1]);
    }
    return std::nullopt;
}

std::vector<Reading> points(const std::vector<DiagnosticSample> &samples, std::string_view metric, bool rate)
{
    std::vector<Reading> readings;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::optional<double> value = counter(samples[i], metric);
        if (!value) continue;
        // The id keeps the sample's own index, so samples that give no reading leave gaps in the
        // ids.
        const int id = int(i);
        if (!rate) {
            readings.push_back({id, samples[i].at, *value});
            continue;
        }
        if (i == 0) continue;
        // A rate pairs each sample only with the one right before it; when that earlier sample
        // lacks the counter, no point is made rather than pairing across the gap.
        const std::optional<double> previous = counter(samples[i - 1], metric);
        if (!previous) continue;
        const double seconds = double(samples[i - 1].at.msecsTo(samples[i].at)) / 1000.0;
        if (!(seconds > 0) || *previous > *value) continue;
        // For example, counters of 1000 and 1500 read 5 seconds apart give 100 per second.
        const double perSecond = (*value - *previous) / seconds;
        // Two huge finite counters can still differ by more than a double holds.
        if (!std::isfinite(perSecond)) continue;
        readings.push_back({id, samples[i].at, perSecond});
    }
    return readings;
}

QString valueText(double value, bool rate, const QLocale &locale)
{
    // Fixed notation with one decimal, so 1234.56 reads 1,234.6 in a US English locale.
    QString text = locale.toString(value, 'f', 1);
    if (rate) text += QStringLiteral(" /sec");
    return text;
}

QString panelValueText(const std::vector<Reading> &readings, bool rate, const QLocale &locale)
{
    if (readings.empty()) return QStringLiteral("Collecting samples…");
    return valueText(readings.back().value, rate, locale);
}

QString sampleCountText(std::size_t count)
{
    return QStringLiteral("%1 samples · refreshes every 5 seconds").arg(qulonglong(count));
}

} // namespace velmora::DashboardMetrics
