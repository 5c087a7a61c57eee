#pragma once

#include "admin/trends/diagnostic_sample.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace velmora {

// What the live dashboard shows, worked out from the sample list alone: nothing here is kept
// between drawings, so a panel always agrees with the samples it was handed.
namespace DashboardMetrics {

// One chart point. `id` is the position in the sample list of the sample it belongs to (for a
// rate, the later sample of the pair), `time` that sample's moment.
struct Reading {
    int id = 0;
    QDateTime time;
    double value = 0;

    friend bool operator==(const Reading &, const Reading &) = default;
};

// One panel of the dashboard: its title, the status variable it reads and whether it shows
// that counter as a rate per second.
struct Panel {
    QString title;
    std::string_view metric;
    bool rate = false;
};

// The six panels, in the order the dashboard shows them.
const std::vector<Panel> &panels();

// The value of a status variable in a sample: the first row with at least two cells whose
// first cell names the variable, ignoring case. The names of the columns are not consulted, as
// a status result always has the name first and the value second. Only that first row counts:
// when its value is not a finite number there is no value, even if a later row would have one.
std::optional<double> counter(const DiagnosticSample &sample, std::string_view name);

// The variable's readings over the samples, oldest first: its value in each sample that has
// it, or with `rate` its increase per second over each consecutive pair. A pair whose clock
// did not advance, or whose counter went down (a server restart, a reset of the status
// counters), gives no point rather than a negative or infinite rate.
std::vector<Reading> points(const std::vector<DiagnosticSample> &samples, std::string_view metric, bool rate);

// The panel's figure: the value with the locale's grouping and one fraction digit, and " /sec"
// after a rate.
QString valueText(double value, bool rate, const QLocale &locale = QLocale());

// The panel's value line for its readings: the newest reading as `valueText`, or
// "Collecting samples…" when there is none yet.
QString panelValueText(const std::vector<Reading> &readings, bool rate, const QLocale &locale = QLocale());

// The header's count: "<n> samples · refreshes every 5 seconds".
QString sampleCountText(std::size_t count);

} // namespace DashboardMetrics

} // namespace velmora
