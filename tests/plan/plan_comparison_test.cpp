/*
 * Checks the plan-comparison functions against sample EXPLAIN results. It covers which saved
 * snapshots match a statement, database and connection, how a chosen baseline is resolved, how the
 * rows column is summed, and which verdict and per-step difference lines a comparison yields. It
 * also covers how the diagnostic report assembles its parts and what text the copy action
 * produces. Snapshots and plans come from the shared sample builders. Each test is table-driven: a
 * local Case struct lists inputs and expected output, and SCOPED_TRACE labels any failure with the
 * case name.
 */
#include "plan/plan_comparison.h"

#include "plan/plan_observations.h"
#include "plan_samples.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

// The leading space lets this be appended straight after a verdict's full stop, as every tabular
// verdict below does.
const char *const suffix = " Estimates are not measured query timings.";
const char *const statement = "SELECT * FROM t";
// Snapshots built without explicit statement, database and connection arguments match this
// subject, as the first matching case shows; the other snapshots differ from it in one of the
// three fields.
const PlanSubject subject{statement, "shop", "Local MySQL"};

// QString::fromStdString reads the bytes as UTF-8, so the multi-byte escapes in the expected
// strings become the same characters the functions produce.
QString utf8(const std::string &text)
{
    return QString::fromStdString(text);
}

// Builds a snapshot in the "Table" format with MariaDB column names by default; cases that need a
// plan lacking some fields pass their own columns.
VelmoraPlanSnapshot tabular(Table rows, Cells columns = mariadbColumns)
{
    return snapshot("Table", std::move(columns), std::move(rows));
}

// The two sample steps share table and Extra but differ in type, possible_keys, key and rows;
// fullScan estimates 1000 rows and keyLookup estimates 3. The arguments run table, type,
// possible_keys, key, rows, Extra.
const Cells fullScan = mariadbStep("t", "ALL", "NULL", "NULL", "1000", "Using where");
const Cells keyLookup = mariadbStep("t", "ref", "idx_a", "idx_a", "3", "Using where");

// Reducing snapshots to their ids keeps the comparison short while still checking the order of the
// result.
std::vector<Uuid> idsOf(const std::vector<VelmoraPlanSnapshot> &snapshots)
{
    std::vector<Uuid> ids;
    for (const VelmoraPlanSnapshot &s : snapshots) ids.push_back(s.id);
    return ids;
}

} // namespace

// Matching needs the exact statement text: the lower-case and semicolon-terminated variants appear
// in no expected list. An empty database or connection only matches an empty one.
TEST(PlanComparison, OnlySnapshotsOfTheSameStatementDatabaseAndConnectionMatch)
{
    // The newest matching snapshot is JSON and the older one tabular, so the format plays no part
    // in matching.
    const VelmoraPlanSnapshot newer = snapshot("JSON", {"EXPLAIN"}, {{"{}"}});
    const VelmoraPlanSnapshot older = tabular({fullScan});
    const VelmoraPlanSnapshot otherConnection = snapshot("Table", mariadbColumns, {}, statement, "shop", "Staging");
    const VelmoraPlanSnapshot otherDatabase = snapshot("Table", mariadbColumns, {}, statement, "shop_test");
    const VelmoraPlanSnapshot noDatabase = snapshot("Table", mariadbColumns, {}, statement, "");
    const VelmoraPlanSnapshot otherCase = snapshot("Table", mariadbColumns, {}, "select * from t");
    const VelmoraPlanSnapshot otherStatement = snapshot("Table", mariadbColumns, {}, "SELECT * FROM t;");
    const VelmoraPlanSnapshot noProfile = snapshot("Table", mariadbColumns, {}, statement, "", "");
    // The non-matching snapshots sit between newer and older. The first case expects {newer,
    // older}, so they are dropped and the two matches keep this relative order.
    const std::vector<VelmoraPlanSnapshot> all{newer,     otherConnection, otherDatabase,  noDatabase,
                                               otherCase, older,           otherStatement, noProfile};

    struct Case {
        const char *name;
        PlanSubject subject;
        std::vector<Uuid> matching;
    };
    const Case cases[] = {
        {"this statement, database and connection, newest first", subject, {newer.id, older.id}},
        {"another connection", {statement, "shop", "Staging"}, {otherConnection.id}},
        {"no database", {statement, "", "Local MySQL"}, {noDatabase.id}},
        {"no profile and no database", {statement, "", ""}, {noProfile.id}},
        {"a statement nobody explained", {"SELECT 1", "shop", "Local MySQL"}, {}},
    };
    // Each case runs against the same full list, so every expectation also shows which of the
    // eight snapshots are left out.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idsOf(matchingSnapshots(all, c.subject)), c.matching);
    }
}

// planBaseline returns the snapshot whose id was chosen only if that id is still in the list and
// the snapshot matches the subject; otherwise it returns nullopt.
TEST(PlanComparison, TheBaselineIsTheChosenMatchingSnapshot)
{
    const VelmoraPlanSnapshot chosen = tabular({fullScan});
    const VelmoraPlanSnapshot other = tabular({keyLookup});
    // This snapshot has the same row as chosen and differs only in its connection, so the subject
    // check alone rejects it.
    const VelmoraPlanSnapshot elsewhere = snapshot("Table", mariadbColumns, {fullScan}, statement, "shop", "Staging");
    const std::vector<VelmoraPlanSnapshot> all{other, chosen, elsewhere};

    struct Case {
        const char *name;
        std::vector<VelmoraPlanSnapshot> snapshots;
        std::optional<Uuid> baselineID;
        std::optional<VelmoraPlanSnapshot> baseline;
    };
    // "deleted since" chooses an id that no longer appears in the list, which yields nullopt
    // rather than a failure.
    const Case cases[] = {
        {"chosen", all, chosen.id, chosen},
        {"nothing chosen", all, std::nullopt, std::nullopt},
        {"another connection's snapshot", all, elsewhere.id, std::nullopt},
        {"deleted since", {other, elsewhere}, chosen.id, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(planBaseline(c.snapshots, subject, c.baselineID), c.baseline);
    }
}

// estimatedRows reads the first column named rows in any letter case and sums the cells that parse
// as plain base-10 64-bit integers. It returns nullopt when no cell parses, when there is no such
// column, or when the final total falls outside 64 bits.
TEST(PlanComparison, EstimatedRowsSumTheCellsThatParse)
{
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char *name;
        Cells columns;
        Table rows;
        std::optional<std::int64_t> sum;
    };
    // In "signs", +5 - 3 - 0 gives 2: one leading sign is accepted and "-0" counts as zero. In the
    // skipped list, only "10" parses. Spaces, decimals, exponents, hex prefixes, lone or doubled
    // signs and the final multi-byte cell are all rejected, giving 10.
    const Case cases[] = {
        {"every step", {"table", "rows"}, {{"a", "10"}, {"b", "32"}}, 42},
        {"signs", {"rows"}, {{"+5"}, {"-3"}, {"-0"}}, 2},
        {"what does not parse is skipped",
         {"rows"},
         {{"10"},
          {"abc"},
          {"NULL"},
          {""},
          {" 5"},
          {"5 "},
          {"1.5"},
          {"1e3"},
          {"0x10"},
          {"+"},
          {"-"},
          {"+-1"},
          {"\xd9\xa3"}},
         10},
        {"a row without the cell is skipped", {"table", "rows"}, {{"a"}, {"b", "7"}, {}}, 7},
        {"a cell beyond 64 bits is skipped", {"rows"}, {{"9223372036854775808"}, {"-9223372036854775809"}, {"1"}}, 1},
        {"the 64-bit ends", {"rows"}, {{"9223372036854775807"}}, max},
        {"the lowest", {"rows"}, {{"-9223372036854775808"}}, min},
        {"the column in any letter case", {"ROWS"}, {{"4"}}, 4},
        {"the first of two columns", {"Rows", "rows"}, {{"1", "100"}}, 1},
        {"nothing parses", {"rows"}, {{"NULL"}, {""}}, std::nullopt},
        {"no rows", {"rows"}, {}, std::nullopt},
        {"no rows column", {"table", "filtered"}, {{"a", "100.00"}}, std::nullopt},
        // Deliberate: a total beyond 64 bits gives no sum, so no estimate sentence is shown.
        {"a sum beyond 64 bits", {"rows"}, {{"9223372036854775807"}, {"1"}}, std::nullopt},
        {"a sum below 64 bits", {"rows"}, {{"-9223372036854775808"}, {"-1"}}, std::nullopt},
        {"a total within 64 bits, whatever the order", {"rows"}, {{"9223372036854775807"}, {"1"}, {"-1"}}, max},
    };
    // The same cases run through both row containers, so the Table and ResultRows overloads must
    // agree.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(estimatedRows(c.columns, c.rows), c.sum);
        EXPECT_EQ(estimatedRows(c.columns, ResultRows(c.rows)), c.sum);
    }
}

// comparisonText returns nullopt without a baseline or a plan. It returns a format notice when the
// baseline format differs from the selected one. JSON plans are judged by their text. Tabular
// plans get an unchanged or changed verdict, followed by the rows sentence when both sides yield a
// sum.
TEST(PlanComparison, TheVerdictComparesThePlanWithTheBaseline)
{
    VelmoraPlanSnapshot slower = tabular({fullScan, mariadbStep("o", "ref", "idx_t", "idx_t", "3", "")});
    // The elapsed time differs from the current run's, yet the verdict stays "unchanged", so run
    // timings do not enter the comparison.
    slower.elapsedSeconds = 9.5;
    // The second step's rows cell does not parse, so the baseline sum is 10 alone, as the case
    // expecting 10 to 5 shows.
    const VelmoraPlanSnapshot nonNumeric = tabular(
        {mariadbStep("t", "ALL", "NULL", "NULL", "10", ""), mariadbStep("o", "ALL", "NULL", "NULL", "many", "")});
    // The sum is max plus 1, beyond 64 bits, so this baseline has no sum and its case drops the
    // rows sentence.
    const VelmoraPlanSnapshot huge = tabular({mariadbStep("t", "ALL", "NULL", "NULL", "9223372036854775807", ""),
                                              mariadbStep("o", "ALL", "NULL", "NULL", "1", "")});
    // This baseline has no rows column at all, so only the verdict and the suffix remain.
    const VelmoraPlanSnapshot withoutRows = tabular({{"1", "SIMPLE", "t", "ALL"}},
                                                    {"id", "select_type", "table", "type"});
    // The document text is the same as sameJSON's single cell, which makes "the same JSON"
    // unchanged and otherJSON, differing only in select_id, changed.
    const VelmoraPlanSnapshot json = snapshot("JSON", {"EXPLAIN"}, {{"{\"query_block\": {\"select_id\": 1}}"}});

    const QueryResult sameAsSlower = plan(mariadbColumns,
                                          {fullScan, mariadbStep("o", "ref", "idx_t", "idx_t", "3", "")});
    const QueryResult fiveRows = plan(mariadbColumns, {mariadbStep("t", "ref", "idx_a", "idx_a", "5", "")});
    const QueryResult sameJSON = plan({"EXPLAIN"}, {{"{\"query_block\": {\"select_id\": 1}}"}});
    const QueryResult otherJSON = plan({"EXPLAIN"}, {{"{\"query_block\": {\"select_id\": 2}}"}});
    // The cells equal sameAsSlower's and both sums are 1003. The verdict is still "changed", so
    // the column names are compared in their letter case, while the rows lookup ignores case.
    const QueryResult lowerCaseColumns = plan(lowerCaseColumnNames(mariadbColumns),
                                              {fullScan, mariadbStep("o", "ref", "idx_t", "idx_t", "3", "")});

    struct Case {
        const char *name;
        std::optional<VelmoraPlanSnapshot> baseline;
        QueryResult plan;
        bool useJSON;
        std::optional<std::string> text;
    };
    // The slower baseline sums 1000 + 3 = 1003. The fiveRows plan sums 5. The rows sentence needs
    // a sum on both sides; either side missing leaves only the verdict and the suffix.
    const Case cases[] = {
        {"no baseline", std::nullopt, sameAsSlower, false, std::nullopt},
        {"no plan", slower, QueryResult(), false, std::nullopt},
        {"a JSON baseline for a tabular plan", json, sameAsSlower, false,
         "Baseline format differs from the current plan. Select a matching format."},
        {"a tabular baseline for a JSON plan", slower, sameJSON, true,
         "Baseline format differs from the current plan. Select a matching format."},
        {"the same JSON", json, sameJSON, true, "JSON plan unchanged from baseline."},
        {"other JSON", json, otherJSON, true, "JSON plan differs from baseline. Inspect the plan text for details."},
        {"the same table, however long each run took", slower, sameAsSlower, false,
         std::string("Plan unchanged from baseline. Estimated rows across steps: 1003 \xe2\x86\x92 1003.") + suffix},
        {"a changed table", slower, fiveRows, false,
         std::string("Plan changed since baseline. Estimated rows across steps: 1003 \xe2\x86\x92 5.") + suffix},
        {"a cell that does not parse is left out of the sum", nonNumeric, fiveRows, false,
         std::string("Plan changed since baseline. Estimated rows across steps: 10 \xe2\x86\x92 5.") + suffix},
        {"column names that differ only in letter case", slower, lowerCaseColumns, false,
         std::string("Plan changed since baseline. Estimated rows across steps: 1003 \xe2\x86\x92 1003.") + suffix},
        {"no rows column on one side", withoutRows, fiveRows, false,
         std::string("Plan changed since baseline.") + suffix},
        {"no parsable rows cell on the other side", slower,
         plan(mariadbColumns, {mariadbStep("t", "ALL", "NULL", "NULL", "NULL", "")}), false,
         std::string("Plan changed since baseline.") + suffix},
        {"a sum beyond 64 bits leaves the sentence out", huge, fiveRows, false,
         std::string("Plan changed since baseline.") + suffix},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A case expecting no text keeps expected empty, so nullopt results are checked as
        // nullopt, not as an empty string.
        std::optional<QString> expected;
        if (c.text) expected = utf8(*c.text);
        EXPECT_EQ(comparisonText(c.baseline, c.plan, c.useJSON), expected);
    }
}

// stepComparison pairs steps by position and lists one line per changed field, under a 1-based
// step number with the baseline and current table names. It returns nothing without a baseline or
// plan, with JSON selected, with a JSON baseline, or when no field differs.
TEST(PlanComparison, StepsArePairedByPositionAndComparedFieldByField)
{
    const VelmoraPlanSnapshot twoSteps = tabular({fullScan, mariadbStep("o", "ref", "idx_t", "idx_t", "3", "")});
    struct Case {
        const char *name;
        std::optional<VelmoraPlanSnapshot> baseline;
        QueryResult plan;
        bool useJSON;
        std::vector<std::string> lines;
    };
    // Fields are listed in the order type, key, possible_keys, rows, Extra. Unchanged fields give
    // no line. Value comparisons respect letter case, while column names are matched in any case.
    // A field missing on one side reads as a placeholder, and an empty cell reads as empty. Table
    // is only shown in the step header, never compared. The % sequences stay exactly as the server
    // wrote them. Surplus current steps are reported as added and surplus baseline steps as
    // removed, after the changes of earlier steps.
    const Case cases[] = {
        {"no baseline", std::nullopt, plan(mariadbColumns, {keyLookup}), false, {}},
        {"JSON selected", twoSteps, plan(mariadbColumns, {keyLookup}), true, {}},
        {"a JSON baseline", snapshot("JSON", {"EXPLAIN"}, {{"{}"}}), plan(mariadbColumns, {keyLookup}), false, {}},
        {"no plan", twoSteps, QueryResult(), false, {}},
        {"no differences",
         twoSteps,
         plan(mariadbColumns, {fullScan, mariadbStep("o", "ref", "idx_t", "idx_t", "3", "")}),
         false,
         {}},
        {"type and key changed, under one header in field order",
         tabular({fullScan}),
         plan(mariadbColumns, {mariadbStep("t", "ref", "NULL", "idx_a", "1000", "Using where")}),
         false,
         {"Step 1 (t \xe2\x86\x92 t): type changed from ALL to ref.",
          "Step 1 (t \xe2\x86\x92 t): key changed from NULL to idx_a."}},
        {"every field changed",
         tabular({fullScan}),
         plan(mariadbColumns, {mariadbStep("u", "ref", "idx_a", "idx_a", "3", "Using index")}),
         false,
         {"Step 1 (t \xe2\x86\x92 u): type changed from ALL to ref.",
          "Step 1 (t \xe2\x86\x92 u): key changed from NULL to idx_a.",
          "Step 1 (t \xe2\x86\x92 u): possible_keys changed from NULL to idx_a.",
          "Step 1 (t \xe2\x86\x92 u): rows changed from 1000 to 3.",
          "Step 1 (t \xe2\x86\x92 u): Extra changed from Using where to Using index."}},
        {"letter case counts in values",
         tabular({fullScan}),
         plan(mariadbColumns, {mariadbStep("t", "all", "NULL", "NULL", "1000", "Using where")}),
         false,
         {"Step 1 (t \xe2\x86\x92 t): type changed from ALL to all."}},
        {"a MySQL 8 plan against a MariaDB baseline: filtered is missing on one side",
         tabular({fullScan}),
         plan(mysql8Columns, {mysql8Step("t", "ALL", "NULL", "NULL", "1000", "10.00", "Using where")}),
         false,
         {"Step 1 (t \xe2\x86\x92 t): filtered changed from \xe2\x80\x94 to 10.00."}},
        {"column names read in any letter case",
         tabular({fullScan}),
         plan({"ID", "SELECT_TYPE", "TABLE", "TYPE", "POSSIBLE_KEYS", "KEY", "KEY_LEN", "REF", "ROWS", "EXTRA"},
              {fullScan}),
         false,
         {}},
        {"a short row on either side reads its missing cells as a dash",
         tabular({{"1", "SIMPLE", "t", "ALL"}}),
         plan(mariadbColumns, {mariadbStep("t", "ALL", "NULL", "", "1000", "")}),
         false,
         {"Step 1 (t \xe2\x86\x92 t): key changed from \xe2\x80\x94 to .",
          "Step 1 (t \xe2\x86\x92 t): possible_keys changed from \xe2\x80\x94 to NULL.",
          "Step 1 (t \xe2\x86\x92 t): rows changed from \xe2\x80\x94 to 1000.",
          "Step 1 (t \xe2\x86\x92 t): Extra changed from \xe2\x80\x94 to ."}},
        {"no table column on one side",
         tabular({{"ALL"}}, {"type"}),
         plan({"table", "type"}, {{"t", "ALL"}}),
         false,
         {}},
        {"names and cells holding place markers, shown as the server wrote them",
         tabular({mariadbStep("a%2", "ALL", "NULL", "NULL", "%1", "Using where")}),
         plan(mariadbColumns, {mariadbStep("b%1", "ALL", "NULL", "NULL", "%3", "Using where")}),
         false,
         {"Step 1 (a%2 \xe2\x86\x92 b%1): rows changed from %1 to %3."}},
        {"a step added",
         tabular({fullScan}),
         plan(mariadbColumns, {fullScan, mariadbStep("o", "ref", "idx_t", "idx_t", "3", "")}),
         false,
         {"Step 2: new optimizer step added."}},
        {"steps removed, after a change",
         tabular({fullScan, mariadbStep("o", "ref", "idx_t", "idx_t", "3", ""),
                  mariadbStep("p", "eq_ref", "PRIMARY", "PRIMARY", "1", "")}),
         plan(mariadbColumns, {keyLookup}),
         false,
         {"Step 1 (t \xe2\x86\x92 t): type changed from ALL to ref.",
          "Step 1 (t \xe2\x86\x92 t): key changed from NULL to idx_a.",
          "Step 1 (t \xe2\x86\x92 t): possible_keys changed from NULL to idx_a.",
          "Step 1 (t \xe2\x86\x92 t): rows changed from 1000 to 3.", "Step 2: previous optimizer step removed.",
          "Step 3: previous optimizer step removed."}},
        {"tables swapped: paired by position, not by name",
         twoSteps,
         plan(mariadbColumns, {mariadbStep("o", "ref", "idx_t", "idx_t", "3", ""), fullScan}),
         false,
         {"Step 1 (t \xe2\x86\x92 o): type changed from ALL to ref.",
          "Step 1 (t \xe2\x86\x92 o): key changed from NULL to idx_t.",
          "Step 1 (t \xe2\x86\x92 o): possible_keys changed from NULL to idx_t.",
          "Step 1 (t \xe2\x86\x92 o): rows changed from 1000 to 3.",
          "Step 1 (t \xe2\x86\x92 o): Extra changed from Using where to .",
          "Step 2 (o \xe2\x86\x92 t): type changed from ref to ALL.",
          "Step 2 (o \xe2\x86\x92 t): key changed from idx_t to NULL.",
          "Step 2 (o \xe2\x86\x92 t): possible_keys changed from idx_t to NULL.",
          "Step 2 (o \xe2\x86\x92 t): rows changed from 3 to 1000.",
          "Step 2 (o \xe2\x86\x92 t): Extra changed from  to Using where."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList expected;
        // Each expected line is converted separately so the list compares element by element with
        // the function's QStringList.
        for (const std::string &line : c.lines) expected << utf8(line);
        EXPECT_EQ(stepComparison(c.baseline, c.plan, c.useJSON), expected);
    }
}

// With every part empty, each section prints its own fallback text. The sections keep a fixed
// order, with a blank line between them and a closing sentence.
TEST(PlanComparison, TheReportWithNothingToSay)
{
    EXPECT_EQ(diagnosticReport(QStringLiteral("SELECT * FROM t"), {}, {}, std::nullopt, {}),
              QStringLiteral("SQL:\n"
                             "SELECT * FROM t\n"
                             "\n"
                             "Plan observations:\n"
                             "None\n"
                             "\n"
                             "Index analysis:\n"
                             "None (or JSON format selected)\n"
                             "\n"
                             "Baseline comparison:\n"
                             "No baseline selected\n"
                             "\n"
                             "Changed plan steps:\n"
                             "None\n"
                             "\n"
                             "These are optimizer estimates, not measured query performance."));
}

// Each item of a part takes its own line, and line breaks inside the SQL are kept as written. The
// current step keeps possible_keys at NULL, so its four step lines skip that field. It has a key,
// so the observations hold only the estimate and the index analysis falls back to its default. The
// sum goes from 1000 to 3.
TEST(PlanComparison, TheReportGathersEveryPart)
{
    const VelmoraPlanSnapshot baseline = tabular({fullScan});
    const QueryResult current = plan(mariadbColumns, {mariadbStep("t", "ref", "NULL", "idx_a", "3", "")});
    const QString report = diagnosticReport(QStringLiteral("SELECT *\nFROM t"), planInsights(current, false),
                                            indexDiagnostics(current, false), comparisonText(baseline, current, false),
                                            stepComparison(baseline, current, false));
    EXPECT_EQ(report, QStringLiteral("SQL:\n"
                                     "SELECT *\nFROM t\n"
                                     "\n"
                                     "Plan observations:\n"
                                     "Table t: optimizer estimates 3 rows examined for this step.\n"
                                     "\n"
                                     "Index analysis:\n"
                                     "None (or JSON format selected)\n"
                                     "\n"
                                     "Baseline comparison:\n"
                                     "Plan changed since baseline. Estimated rows across steps: 1000 \u2192 3. "
                                     "Estimates are not measured query timings.\n"
                                     "\n"
                                     "Changed plan steps:\n"
                                     "Step 1 (t \u2192 t): type changed from ALL to ref.\n"
                                     "Step 1 (t \u2192 t): key changed from NULL to idx_a.\n"
                                     "Step 1 (t \u2192 t): rows changed from 1000 to 3.\n"
                                     "Step 1 (t \u2192 t): Extra changed from Using where to .\n"
                                     "\n"
                                     "These are optimizer estimates, not measured query performance."));

    // Several lines of one part, and a baseline of the other format.
    const VelmoraPlanSnapshot json = snapshot("JSON", {"EXPLAIN"}, {{"{}"}});
    // Against a JSON baseline, the verdict becomes the format notice and stepComparison returns
    // nothing, so that section shows "None" while the observations still list three lines for the
    // full scan.
    const QueryResult scan = plan(mariadbColumns, {fullScan});
    EXPECT_EQ(diagnosticReport(QStringLiteral("SELECT * FROM t"), planInsights(scan, false),
                               indexDiagnostics(scan, false), comparisonText(json, scan, false),
                               stepComparison(json, scan, false)),
              QStringLiteral("SQL:\n"
                             "SELECT * FROM t\n"
                             "\n"
                             "Plan observations:\n"
                             "Table t: full table scan (type=ALL). Check selectivity, predicates and available "
                             "indexes before considering a new index.\n"
                             "Table t: no index selected for this step. An index is not always beneficial.\n"
                             "Table t: optimizer estimates 1000 rows examined for this step.\n"
                             "\n"
                             "Index analysis:\n"
                             "Table t: full scan with no candidate index listed. Inspect WHERE/JOIN predicates "
                             "before considering an index.\n"
                             "\n"
                             "Baseline comparison:\n"
                             "Baseline format differs from the current plan. Select a matching format.\n"
                             "\n"
                             "Changed plan steps:\n"
                             "None\n"
                             "\n"
                             "These are optimizer estimates, not measured query performance."));
}

// copyablePlan returns the first cell of the first row for a JSON plan, or an empty string when
// there is none. A tabular plan becomes a header line and one line per row, with cells joined by
// tabs and lines by line feeds and no trailing line feed. Cells are copied unescaped, and a short
// row contributes only the cells it has.
TEST(PlanComparison, TheCopiedPlanIsTheDocumentOrTabSeparatedLines)
{
    const char *const document = "{\n  \"query_block\": {\n    \"select_id\": 1\n  }\n}";
    // A single row with no cells, so the JSON case built from it has a row but no first cell to
    // copy.
    ResultRows noCells;
    noCells.push_back({});
    struct Case {
        const char *name;
        QueryResult plan;
        bool useJSON;
        const char *text;
    };
    const Case cases[] = {
        {"the JSON document", plan({"EXPLAIN"}, {{document}}), true, document},
        {"only the first cell of the first row", plan({"EXPLAIN", "x"}, {{"{}", "y"}, {"[]"}}), true, "{}"},
        {"a JSON plan without rows", plan({"EXPLAIN"}, {}), true, ""},
        {"a JSON plan whose row has no cell", {{"EXPLAIN"}, noCells, {}}, true, ""},
        {"no JSON plan", QueryResult(), true, ""},
        {"a table", plan({"id", "table", "Extra"}, {{"1", "t", "Using where"}, {"2", "o", ""}}), false,
         "id\ttable\tExtra\n1\tt\tUsing where\n2\to\t"},
        {"tabs and line feeds in cells copied unchanged", plan({"a\tb", "c"}, {{"x\ty", "line\nbreak"}}), false,
         "a\tb\tc\nx\ty\tline\nbreak"},
        {"a short row gives its own cells", plan({"id", "table", "Extra"}, {{"1"}, {}}), false,
         "id\ttable\tExtra\n1\n"},
        {"columns without rows", plan({"id", "table"}, {}), false, "id\ttable"},
        {"non-ASCII text", plan({"t"}, {{"caf\xc3\xa9"}}), false, "t\ncaf\xc3\xa9"},
        {"an empty plan", QueryResult(), false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Expected texts are decoded as UTF-8 so the non-ASCII case compares characters rather
        // than bytes.
        EXPECT_EQ(copyablePlan(c.plan, c.useJSON), QString::fromUtf8(c.text));
    }
}
