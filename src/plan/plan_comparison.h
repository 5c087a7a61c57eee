#pragma once

#include "plan/velmora_plan_snapshot.h"
#include "wire/query_result.h"
#include "wire/uuid.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// What a plan is compared and reported against: the statement, database and connection it was
// explained for. `connectionName` is empty when no profile is selected.
struct PlanSubject {
    std::string statement; // normalised
    std::string database;  // effective database
    std::string connectionName;
};

// The snapshots taken for exactly this statement, database and connection, in stored order.
std::vector<VelmoraPlanSnapshot> matchingSnapshots(const std::vector<VelmoraPlanSnapshot> &snapshots,
                                                   const PlanSubject &subject);

// The matching snapshot chosen as baseline; none when nothing is chosen, or the chosen one
// belongs to another statement, database or connection, or is gone.
std::optional<VelmoraPlanSnapshot> planBaseline(const std::vector<VelmoraPlanSnapshot> &snapshots,
                                                const PlanSubject &subject, const std::optional<Uuid> &baselineID);

// The sum of the parsable cells of the first column named "rows" (any letter case); none when
// there is no such column, no cell parses as a 64-bit decimal integer, or the sum leaves 64 bits.
// For a stored plan and for a live result.
std::optional<std::int64_t> estimatedRows(const std::vector<std::string> &columns,
                                          const std::vector<std::vector<std::string>> &rows);
std::optional<std::int64_t> estimatedRows(const std::vector<std::string> &columns, const ResultRows &rows);

// A one-paragraph verdict of the plan against the baseline; none without a baseline or a plan.
std::optional<QString> comparisonText(const std::optional<VelmoraPlanSnapshot> &baseline, const QueryResult &plan,
                                      bool useJSON);

// One line per changed field of each step paired by position, plus added and removed steps;
// tabular plans against a tabular baseline only.
QStringList stepComparison(const std::optional<VelmoraPlanSnapshot> &baseline, const QueryResult &plan,
                           bool useJSON);

// The sixteen-part plain-text report for the clipboard.
QString diagnosticReport(const QString &normalizedStatement, const QStringList &insights,
                         const QStringList &diagnostics, const std::optional<QString> &comparison,
                         const QStringList &steps);

// The plan for the clipboard: the JSON document itself, or the table as tab-separated lines.
QString copyablePlan(const QueryResult &plan, bool useJSON);

} // namespace velmora
