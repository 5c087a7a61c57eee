#pragma once

#include "wire/query_result.h"

#include <QStringList>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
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

// The column names lower-cased (Unicode), made once per reading of a plan: the form the
// lookups below take.
std::vector<std::string> lowerCaseColumnNames(const std::vector<std::string> &columns);

// The position of the first column whose lower-cased name equals `lowerCaseName`; a second
// column of the same name is never read.
std::optional<std::size_t> planColumn(const std::vector<std::string> &lowerCaseColumns, std::string_view lowerCaseName);

// The cell of the first column whose lower-cased name equals `lowerCaseName`, or the empty text
// when there is no such column or the row is too short. For a stored row and for a row of a
// live result.
std::string planField(const std::vector<std::string> &lowerCaseColumns, const std::vector<std::string> &row,
                      const std::string &lowerCaseName);
std::string planField(const std::vector<std::string> &lowerCaseColumns, const ResultRow &row,
                      const std::string &lowerCaseName);

} // namespace velmora
