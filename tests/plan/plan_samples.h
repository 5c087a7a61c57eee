/*
 * Builds EXPLAIN fixtures for the plan tests. It provides the column lists of both tabular
 * layouts, whole rows made from the few cells a test cares about, a QueryResult around columns and
 * rows, and a VelmoraPlanSnapshot with fixed defaults for everything except format, columns and
 * rows. PrintTo gives gtest a one-line form of a snapshot, with the statement cut to 80
 * characters.
 */
#pragma once

// Plans as the two servers print them: MariaDB's tabular EXPLAIN has ten columns, MySQL 8's
// twelve (with `partitions` and `filtered`).
#include "plan/velmora_plan_snapshot.h"
#include "wire/query_result.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

// Readable snapshots in failure messages.
inline void PrintTo(const VelmoraPlanSnapshot &s, std::ostream *out)
{
    *out << "{" << s.id.toString() << ", " << s.capturedAt << ", \"" << s.connectionName << "\", \"" << s.database
         << "\", \"" << s.statement.substr(0, 80) << "\", " << s.format << ", " << s.columnNames.size() << " columns, "
         << s.resultRows.size() << " rows, " << s.elapsedSeconds << " s}";
}

} // namespace velmora

namespace velmora::test {

using Cells = std::vector<std::string>;
using Table = std::vector<Cells>;

// Same order as the cells mariadbStep returns; a row lines up with its header only by position.
inline const Cells mariadbColumns{"id",  "select_type", "table", "type", "possible_keys",
                                  "key", "key_len",     "ref",   "rows", "Extra"};
// mysql8Step puts its extra cells at the same positions: partitions fourth and filtered eleventh.
inline const Cells mysql8Columns{"id",  "select_type", "table", "partitions", "type",     "possible_keys",
                                 "key", "key_len",     "ref",   "rows",       "filtered", "Extra"};

inline QueryResult plan(Cells columns, const Table &rows)
{
    // The rows are copied into a ResultRows and the third member is left value-initialised.
    return {std::move(columns), ResultRows(rows), {}};
}

// One step from the cells the readers look at; the others as a server fills them.
inline Cells mariadbStep(const char *table, const char *type, const char *possibleKeys, const char *key,
                         const char *rows, const char *extra)
{
    // key_len and ref are always "NULL", so ten cells come back in mariadbColumns order; nothing
    // checks the count.
    return {"1", "SIMPLE", table, type, possibleKeys, key, "NULL", "NULL", rows, extra};
}

inline Cells mysql8Step(const char *table, const char *type, const char *possibleKeys, const char *key,
                        const char *rows, const char *filtered, const char *extra)
{
    // partitions, key_len and ref are fixed to "NULL", giving twelve cells in mysql8Columns order.
    return {"1", "SIMPLE", table, "NULL", type, possibleKeys, key, "NULL", "NULL", rows, filtered, extra};
}

inline VelmoraPlanSnapshot snapshot(const char *format, Cells columns, Table rows,
                                    const char *statement = "SELECT * FROM t", const char *database = "shop",
                                    const char *connection = "Local MySQL")
{
    VelmoraPlanSnapshot s;
    s.connectionName = connection;
    s.database = database;
    s.statement = statement;
    s.format = format;
    s.columnNames = std::move(columns);
    s.resultRows = std::move(rows);
    // elapsedSeconds is fixed, and id and capturedAt keep the type's defaults, so only what the
    // caller passes tells two snapshots apart.
    s.elapsedSeconds = 0.012;
    return s;
}

} // namespace velmora::test
