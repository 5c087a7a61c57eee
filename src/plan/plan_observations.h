#pragma once

#include "wire/query_result.h"

#include <QStringList>

#include <string>
#include <vector>

namespace velmora {

// Heuristic reading of a tabular EXPLAIN: the columns `table`, `type`, `key`, `possible_keys`,
// `rows` and `Extra`, found by name in any letter case. Both lists are empty for a JSON plan
// (`useJSON`) and for a plan without columns. No thresholds, no index recommendations.

// Every notable trait of every step, in plan order: full table or index scan, no index chosen,
// temporary table, filesort, the optimizer's row estimate. Each line starts with "Table <name>"
// or "A query step" when the table cell is empty.
QStringList planInsights(const QueryResult &plan, bool useJSON);

// At most one line per step about index use; lines start with "Table <name>" or "Query step".
QStringList indexDiagnostics(const QueryResult &plan, bool useJSON);

// The cell of the first column whose lower-cased name equals `lowerCaseName`, or the empty text
// when there is no such column or the row is too short.
std::string planField(const std::vector<std::string> &lowerCaseColumns, const std::vector<std::string> &row,
                      const std::string &lowerCaseName);

} // namespace velmora
