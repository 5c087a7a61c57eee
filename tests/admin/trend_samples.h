#pragma once

// Trend samples for the tests of the trends sheet: made at whole seconds after one fixed
// moment, with a status result's columns unless others are given.

#include "admin/trends/diagnostic_sample.h"

#include <QDateTime>
#include <QTimeZone>

#include <string>
#include <vector>

namespace velmora::test {

inline const QDateTime kSampleStart = QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());

using SampleRows = std::vector<std::vector<std::string>>;

inline DiagnosticSample sample(qint64 secondsAfterStart, SampleRows rows,
                               std::vector<std::string> columns = {"Variable_name", "Value"})
{
    DiagnosticSample s;
    s.at = kSampleStart.addSecs(secondsAfterStart);
    s.columns = std::move(columns);
    s.rows = std::move(rows);
    return s;
}

} // namespace velmora::test
