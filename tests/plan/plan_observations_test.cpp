/*
 * Checks planInsights and indexDiagnostics on sample tabular EXPLAIN results, along with the
 * column lookup helpers they read fields through. Expected lines join a subject to one of the
 * fixed sentence tails below. The subject is "Table" plus the table cell, or, for an empty table
 * cell, "A query step" in insights and "Query step" in diagnostics. One table-driven test covers
 * the per-step rules, letter case, short rows and format cases. The other covers lookup by
 * lower-case column name.
 */
#include "plan/plan_observations.h"

#include "plan_samples.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

// Every tail starts with ": " so subject plus tail reads as one sentence exactly as the functions
// emit it.
const char *const fullTableScan =
    ": full table scan (type=ALL). Check selectivity, predicates and available indexes before considering a new index.";
const char *const fullIndexScan =
    ": full index scan (type=index). This is not necessarily a problem for small tables or covering indexes.";
const char *const noIndexSelected = ": no index selected for this step. An index is not always beneficial.";
const char *const temporaryTable = ": temporary table may be used for grouping, sorting or other operations.";
const char *const filesort = ": additional sort operation indicated (Using filesort).";
const char *const noCandidate =
    ": full scan with no candidate index listed. Inspect WHERE/JOIN predicates before considering an index.";
const char *const notSelected = ": optimizer did not select an index. This may be optimal for small tables.";

// Joins the two parts with nothing between them; the tail supplies the colon.
QString line(const char *subject, const char *text)
{
    return QString::fromUtf8(subject) + QString::fromUtf8(text);
}

// The rows text is inserted verbatim, which the digit-for-digit case relies on.
QString estimate(const char *subject, const char *rows)
{
    return QString::fromUtf8(subject) + QStringLiteral(": optimizer estimates ") + QString::fromUtf8(rows)
           + QStringLiteral(" rows examined for this step.");
}

// The candidate list is inserted verbatim inside brackets, commas and % sequences included.
QString despiteCandidates(const char *subject, const char *candidates)
{
    return QString::fromUtf8(subject) + QStringLiteral(": full scan despite candidate indexes [")
           + QString::fromUtf8(candidates) + QStringLiteral("]. Review predicate selectivity and statistics.");
}

// Takes the columns by value, so the shared sample lists stay unchanged; every column with the old
// name is renamed.
Cells renamed(Cells columns, const std::string &from, const std::string &to)
{
    for (std::string &name : columns)
        if (name == from) name = to;
    return columns;
}

} // namespace

// Per step, insights run in this order: a full table or index scan line by type in any letter
// case, then no index selected when key is empty or null in any case, then temporary and filesort
// found in Extra in any case, and finally the estimate when rows is neither empty nor null.
// Diagnostics give one line per step: for type ALL, the no-candidate or despite-candidates line
// depending on possible_keys; otherwise not-selected when the key is missing.
TEST(PlanObservations, ReadEveryStepOfATabularPlan)
{
    struct Case {
        const char *name;
        QueryResult plan;
        bool useJSON;
        QStringList insights;
        QStringList diagnostics;
    };
    // A NULL table cell is named literally, unlike null keys. A plan with columns but none known
    // still yields lines, since every field reads empty. With zero columns, zero rows or JSON
    // selected, both lists are empty.
    const Case cases[] = {
        {"MariaDB full scan without a candidate index",
         plan(mariadbColumns, {mariadbStep("orders", "ALL", "NULL", "NULL", "1000", "Using where")}),
         false,
         {line("Table orders", fullTableScan), line("Table orders", noIndexSelected), estimate("Table orders", "1000")},
         {line("Table orders", noCandidate)}},
        {"MySQL 8 full scan despite candidates, with a temporary table and a sort",
         plan(mysql8Columns, {mysql8Step("orders", "ALL", "idx_customer,idx_created", "NULL", "5000", "10.00",
                                         "Using where; Using temporary; Using filesort")}),
         false,
         {line("Table orders", fullTableScan), line("Table orders", noIndexSelected),
          line("Table orders", temporaryTable), line("Table orders", filesort), estimate("Table orders", "5000")},
         {despiteCandidates("Table orders", "idx_customer,idx_created")}},
        {"ref with a key gives only the estimate",
         plan(mysql8Columns, {mysql8Step("c", "ref", "idx_customer", "idx_customer", "2", "100.00", "")}),
         false,
         {estimate("Table c", "2")},
         {}},
        {"index scan in any letter case, with a key",
         plan(mariadbColumns, {mariadbStep("a", "index", "NULL", "PRIMARY", "10", "Using index"),
                               mariadbStep("b", "INDEX", "NULL", "PRIMARY", "NULL", ""),
                               mariadbStep("c", "Index", "NULL", "PRIMARY", "", "")}),
         false,
         {line("Table a", fullIndexScan), estimate("Table a", "10"), line("Table b", fullIndexScan),
          line("Table c", fullIndexScan)},
         {}},
        {"index scan without a key",
         plan(mariadbColumns, {mariadbStep("a", "index", "NULL", "NULL", "NULL", "")}),
         false,
         {line("Table a", fullIndexScan), line("Table a", noIndexSelected)},
         {line("Table a", notSelected)}},
        {"a key that reads null in any case, or is empty, counts as none",
         plan(mariadbColumns,
              {mariadbStep("a", "range", "idx", "null", "NULL", ""), mariadbStep("b", "range", "idx", "", "NULL", "")}),
         false,
         {line("Table a", noIndexSelected), line("Table b", noIndexSelected)},
         {line("Table a", notSelected), line("Table b", notSelected)}},
        {"candidates that read null in any case count as none",
         plan(mariadbColumns,
              {mariadbStep("a", "all", "null", "NULL", "NULL", ""), mariadbStep("b", "ALL", "", "NULL", "NULL", "")}),
         false,
         {line("Table a", fullTableScan), line("Table a", noIndexSelected), line("Table b", fullTableScan),
          line("Table b", noIndexSelected)},
         {line("Table a", noCandidate), line("Table b", noCandidate)}},
        {"steps stay together in plan order",
         plan(mysql8Columns, {mysql8Step("c", "ALL", "NULL", "NULL", "3", "100.00", "Using temporary; Using filesort"),
                              mysql8Step("o", "ref", "idx_customer", "idx_customer", "2", "100.00", ""),
                              mysql8Step("p", "eq_ref", "PRIMARY", "PRIMARY", "1", "100.00", "")}),
         false,
         {line("Table c", fullTableScan), line("Table c", noIndexSelected), line("Table c", temporaryTable),
          line("Table c", filesort), estimate("Table c", "3"), estimate("Table o", "2"), estimate("Table p", "1")},
         {line("Table c", noCandidate)}},
        {"Extra read in any letter case",
         plan(mariadbColumns, {mariadbStep("t", "ref", "k", "k", "", "USING TEMPORARY; using FileSort")}),
         false,
         {line("Table t", temporaryTable), line("Table t", filesort)},
         {}},
        {"the rows cell copied digit for digit",
         plan(mariadbColumns,
              {mariadbStep("t", "ref", "k", "k", "0012345678901234567890123", ""),
               mariadbStep("u", "ref", "k", "k", "-1", ""), mariadbStep("v", "ref", "k", "k", "null", "")}),
         false,
         {estimate("Table t", "0012345678901234567890123"), estimate("Table u", "-1")},
         {}},
        {"a NULL table cell is named, an empty one is a query step",
         plan(mariadbColumns, {mariadbStep("NULL", "ALL", "NULL", "NULL", "NULL", "No tables used"),
                               mariadbStep("", "ALL", "NULL", "NULL", "NULL", "")}),
         false,
         {line("Table NULL", fullTableScan), line("Table NULL", noIndexSelected), line("A query step", fullTableScan),
          line("A query step", noIndexSelected)},
         {line("Table NULL", noCandidate), line("Query step", noCandidate)}},
        {"columns named in upper case",
         plan({"ID", "SELECT_TYPE", "TABLE", "TYPE", "POSSIBLE_KEYS", "KEY", "KEY_LEN", "REF", "ROWS", "EXTRA"},
              {mariadbStep("t", "ALL", "NULL", "NULL", "7", "Using filesort")}),
         false,
         {line("Table t", fullTableScan), line("Table t", noIndexSelected), line("Table t", filesort),
          estimate("Table t", "7")},
         {line("Table t", noCandidate)}},
        {"Extra named extra",
         plan(renamed(mysql8Columns, "Extra", "extra"),
              {mysql8Step("t", "ref", "k", "k", "", "100.00", "Using temporary")}),
         false,
         {line("Table t", temporaryTable)},
         {}},
        {"only the first of two columns of one name is read",
         plan({"table", "type", "key", "key", "Extra", "Extra"}, {{"t", "ref", "k", "NULL", "", "Using filesort"}}),
         false,
         {},
         {}},
        {"short rows read their missing cells as empty",
         plan(mysql8Columns, {{"1", "SIMPLE", "t", "NULL", "ALL"}, {"2", "SIMPLE"}, {}}),
         false,
         {line("Table t", fullTableScan), line("Table t", noIndexSelected), line("A query step", noIndexSelected),
          line("A query step", noIndexSelected)},
         {line("Table t", noCandidate), line("Query step", notSelected), line("Query step", notSelected)}},
        {"names and cells holding place markers, shown as the server wrote them",
         plan(mariadbColumns, {mariadbStep("t%2x%1", "ALL", "k%3,k%1", "NULL", "%1", "")}),
         false,
         {line("Table t%2x%1", fullTableScan), line("Table t%2x%1", noIndexSelected), estimate("Table t%2x%1", "%1")},
         {despiteCandidates("Table t%2x%1", "k%3,k%1")}},
        {"no columns the readers know",
         plan({"EXPLAIN"}, {{"-> Table scan on t"}}),
         false,
         {line("A query step", noIndexSelected)},
         {line("Query step", notSelected)}},
        {"JSON selected while a tabular plan is still held",
         plan(mariadbColumns, {mariadbStep("t", "ALL", "NULL", "NULL", "1000", "Using filesort")}),
         true,
         {},
         {}},
        {"a JSON plan", plan({"EXPLAIN"}, {{"{\"query_block\": {\"select_id\": 1}}"}}), true, {}, {}},
        {"no plan", QueryResult(), false, {}, {}},
        {"no columns, though a row", plan({}, {{"t", "ALL"}}), false, {}, {}},
        {"columns but no rows", plan(mariadbColumns, {}), false, {}, {}},
    };
    // Both functions read the same case, so the insights and the diagnostics for one plan are
    // checked together.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(planInsights(c.plan, c.useJSON), c.insights);
        EXPECT_EQ(indexDiagnostics(c.plan, c.useJSON), c.diagnostics);
    }
}

// lowerCaseColumnNames lowers every letter, including the non-ASCII first letter. planColumn
// returns the index of the first exact match, so "rows" gives 2, not the later lowered "Rows" at
// 4.
TEST(PlanObservations, FieldsAreFoundByLowerCaseName)
{
    const Cells columns = lowerCaseColumnNames({"Table", "EXTRA", "rows", "\xc3\x84nderung", "Rows"});
    EXPECT_EQ(columns, (Cells{"table", "extra", "rows", "\xc3\xa4nderung", "rows"}));
    EXPECT_EQ(planColumn(columns, "rows"), 2u);
    EXPECT_EQ(planColumn(columns, "key"), std::nullopt);

    struct Case {
        const char *name;
        Cells row;
        const char *field;
        const char *cell;
    };
    // planField returns the first matching column's cell untouched, spaces included. It returns an
    // empty string for an absent column or a row too short to hold it. The name must already be
    // lower case, since it is matched exactly against the lowered columns.
    const Case cases[] = {
        {"a cell", {"t", "Using index", "12"}, "extra", "Using index"},
        {"the first of two columns", {"t", "", "12", "", "99"}, "rows", "12"},
        {"a cell kept as it is", {" t ", "", ""}, "table", " t "},
        {"a non-ASCII name", {"t", "", "", "ja"}, "\xc3\xa4nderung", "ja"},
        {"no such column", {"t", "", "12"}, "key", ""},
        {"a short row", {"t"}, "rows", ""},
        {"a name not given in lower case", {"t"}, "Table", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(planField(columns, c.row, c.field), c.cell);
        // The ResultRows element must give the same cell as the plain Cells row.
        EXPECT_EQ(planField(columns, ResultRows({c.row})[0], c.field), c.cell);
    }
}
