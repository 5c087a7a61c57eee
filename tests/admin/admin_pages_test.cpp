// The administration pages' fixed facts, byte for byte: each statement as the server receives
// it, which pages keep trend samples and which carry guidance; the two session actions; and
// what a trend sample copies from a result.
#include "admin/sessions/velmora_process_action.h"
#include "admin/trends/diagnostic_sample.h"
#include "admin/velmora_admin_page.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <optional>

using namespace velmora;

namespace {

// Each row sits at the same position as the page in allCases(). The test therefore fixes both the
// exact text of every statement and the order in which pages are listed. A new page needs a row
// here at its matching position, or the size assertion fails before any statement is compared.
TEST(AdminPageStatements, EveryStatementByteForByte)
{
    // The expected statement is kept as a plain C string so that it can be compared as UTF-8 bytes
    // against what the page produces.
    struct Case {
        VelmoraAdminPage page;
        const char *statement;
    };
    // Written out as the lines the server receives: each "\n" is one line feed.
    const Case cases[] = {
        {VelmoraAdminPage::serverStatus, "SHOW GLOBAL STATUS WHERE Variable_name IN (\n"
                                         "    'Uptime',\n"
                                         "    'Threads_connected',\n"
                                         "    'Threads_running',\n"
                                         "    'Questions',\n"
                                         "    'Queries',\n"
                                         "    'Connections',\n"
                                         "    'Bytes_received',\n"
                                         "    'Bytes_sent'\n"
                                         ")"},
        {VelmoraAdminPage::clientConnections, "SHOW FULL PROCESSLIST"},
        {VelmoraAdminPage::users, "SELECT User, Host, plugin, account_locked\n"
                                  "FROM mysql.user\n"
                                  "ORDER BY User, Host"},
        {VelmoraAdminPage::variables, "SHOW GLOBAL VARIABLES"},
        {VelmoraAdminPage::dashboard, "SHOW GLOBAL STATUS WHERE Variable_name IN (\n"
                                      "    'Uptime',\n"
                                      "    'Connections',\n"
                                      "    'Threads_connected',\n"
                                      "    'Threads_running',\n"
                                      "    'Questions',\n"
                                      "    'Queries',\n"
                                      "    'Bytes_received',\n"
                                      "    'Bytes_sent',\n"
                                      "    'Innodb_buffer_pool_reads',\n"
                                      "    'Innodb_buffer_pool_read_requests',\n"
                                      "    'Slow_queries'\n"
                                      ")"},
        {VelmoraAdminPage::performanceReports, "SELECT *\n"
                                               "FROM sys.statement_analysis\n"
                                               "LIMIT 100"},
        {VelmoraAdminPage::performanceSchema, "SELECT NAME, ENABLED, TIMED\n"
                                              "FROM performance_schema.setup_instruments\n"
                                              "LIMIT 250"},
        {VelmoraAdminPage::serverLogs, "SELECT LOGGED, PRIO, ERROR_CODE, SUBSYSTEM, DATA FROM "
                                       "performance_schema.error_log ORDER BY LOGGED DESC LIMIT 500"},
        {VelmoraAdminPage::slowQueries, "SELECT DIGEST_TEXT, COUNT_STAR, SUM_TIMER_WAIT, AVG_TIMER_WAIT,\n"
                                        "       MAX_TIMER_WAIT, SUM_ROWS_EXAMINED, SUM_ROWS_SENT,\n"
                                        "       SUM_NO_INDEX_USED, FIRST_SEEN, LAST_SEEN\n"
                                        "FROM performance_schema.events_statements_summary_by_digest\n"
                                        "WHERE DIGEST_TEXT IS NOT NULL\n"
                                        "ORDER BY SUM_TIMER_WAIT DESC LIMIT 100"},
        {VelmoraAdminPage::tableIO, "SELECT OBJECT_SCHEMA, OBJECT_NAME, COUNT_READ, COUNT_WRITE,\n"
                                    "       SUM_TIMER_READ, SUM_TIMER_WRITE\n"
                                    "FROM performance_schema.table_io_waits_summary_by_table\n"
                                    "WHERE OBJECT_SCHEMA IS NOT NULL\n"
                                    "ORDER BY SUM_TIMER_WAIT DESC LIMIT 100"},
        {VelmoraAdminPage::innodbMetrics, "SHOW GLOBAL STATUS WHERE Variable_name IN (\n"
                                          "    'Innodb_buffer_pool_read_requests', 'Innodb_buffer_pool_reads',\n"
                                          "    'Innodb_buffer_pool_pages_total', 'Innodb_buffer_pool_pages_free',\n"
                                          "    'Innodb_buffer_pool_pages_dirty', 'Innodb_data_reads',\n"
                                          "    'Innodb_data_writes', 'Innodb_log_waits',\n"
                                          "    'Innodb_row_lock_waits', 'Innodb_row_lock_time',\n"
                                          "    'Innodb_rows_read', 'Innodb_rows_inserted',\n"
                                          "    'Innodb_rows_updated', 'Innodb_rows_deleted'\n"
                                          ")"},
        {VelmoraAdminPage::innodbLocks, "SELECT REQUESTING_ENGINE_TRANSACTION_ID, BLOCKING_ENGINE_TRANSACTION_ID,\n"
                                        "       REQUESTING_ENGINE_LOCK_ID, BLOCKING_ENGINE_LOCK_ID\n"
                                        "FROM performance_schema.data_lock_waits\n"
                                        "LIMIT 100"},
        {VelmoraAdminPage::connectionStatistics, "SHOW GLOBAL STATUS WHERE Variable_name IN (\n"
                                                 "    'Uptime', 'Connections', 'Max_used_connections',\n"
                                                 "    'Threads_connected', 'Threads_running', 'Threads_cached',\n"
                                                 "    'Threads_created', 'Aborted_clients', 'Aborted_connects',\n"
                                                 "    'Connection_errors_max_connections', 'Slow_queries',\n"
                                                 "    'Questions', 'Queries', 'Created_tmp_disk_tables',\n"
                                                 "    'Select_full_join', 'Sort_merge_passes'\n"
                                                 ")"},
    };
    // The enumeration is compared position by position with the table. A reordered allCases()
    // fails at the page check even when every statement is right.
    const auto &all = VelmoraAdminPage::allCases();
    // This is an ASSERT, not an EXPECT, because the loop indexes cases by positions in all; if
    // allCases() were longer, a count mismatch would read past the end of cases.
    ASSERT_EQ(all.size(), std::size(cases));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Case &c = cases[i];
        // The trace carries the page's raw value, which is its displayed title (for example
        // "Dashboard"), so a failure names the page rather than only an index.
        SCOPED_TRACE(c.page.rawValue().toStdString());
        EXPECT_EQ(all[i], c.page);
        // Comparing the UTF-8 bytes makes every indentation space and line feed significant. For
        // example, the dashboard statement is thirteen lines (the SHOW line, eleven quoted names
        // and the closing parenthesis) joined by twelve line feeds.
        EXPECT_EQ(c.page.statement().toUtf8().toStdString(), std::string(c.statement));
        // One statement each: the client announces no multi-statement support.
        EXPECT_FALSE(c.page.statement().endsWith(QLatin1Char(';')));
        // A trailing line feed is rejected too, so every statement ends on its last clause: a
        // closing parenthesis, a LIMIT, an ORDER BY or the bare SHOW command.
        EXPECT_FALSE(c.page.statement().endsWith(QLatin1Char('\n')));
    }
}

// Pins two per-page facts apart from the statements: whether samples are kept for trends, and the
// exact guidance text. A nullptr entry means the page must return std::nullopt.
TEST(AdminPageStatements, TrendPagesAndGuidance)
{
    struct Case {
        VelmoraAdminPage page;
        bool trends;
        const char *guidance; // nullptr: none
    };
    // Five pages keep trends and five carry guidance. slowQueries, innodbMetrics and
    // connectionStatistics have both. serverStatus and dashboard have trends only, and tableIO and
    // innodbLocks have guidance only.
    const Case cases[] = {
        {VelmoraAdminPage::serverStatus, true, nullptr},
        {VelmoraAdminPage::clientConnections, false, nullptr},
        {VelmoraAdminPage::users, false, nullptr},
        {VelmoraAdminPage::variables, false, nullptr},
        {VelmoraAdminPage::dashboard, true, nullptr},
        {VelmoraAdminPage::performanceReports, false, nullptr},
        {VelmoraAdminPage::performanceSchema, false, nullptr},
        {VelmoraAdminPage::serverLogs, false, nullptr},
        {VelmoraAdminPage::slowQueries, true,
         "Aggregated statement digests since Performance Schema statistics were last reset. Times are in "
         "picoseconds; this is not the server slow-query log. SQL text may be truncated."},
        {VelmoraAdminPage::tableIO, false,
         "Cumulative Performance Schema table I/O counters since last reset. Times are in picoseconds; refresh to "
         "observe changes."},
        {VelmoraAdminPage::innodbMetrics, true,
         "Cumulative InnoDB status counters; calculate rates from measurements at two different times."},
        {VelmoraAdminPage::innodbLocks, false,
         "Current InnoDB lock-wait relationships only. An empty result means no waits were visible at the time of "
         "the query."},
        {VelmoraAdminPage::connectionStatistics, true,
         "Server-wide counters since startup. Connections is cumulative, whereas Threads_connected is the current "
         "count."},
    };
    // The table's size is checked against caseCount, not allCases(). The loop walks this table, so
    // without this check a newly added page would never be visited.
    ASSERT_EQ(std::size(cases), VelmoraAdminPage::caseCount);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page.rawValue().toStdString());
        EXPECT_EQ(c.page.supportsTrends(), c.trends);
        // The test branches on nullptr so that absence is checked as std::nullopt; an empty
        // QString would not match a page that has no guidance.
        if (c.guidance)
            EXPECT_EQ(c.page.diagnosticGuidance(), QString::fromUtf8(c.guidance));
        else
            EXPECT_EQ(c.page.diagnosticGuidance(), std::nullopt);
    }
}

// fromRawValue accepts only the exact displayed title. Any change of case, surrounding whitespace
// or line feed, an enumerator name, an unrelated word, the empty string or a trailing combining
// accent all give std::nullopt.
TEST(AdminPageStatements, OnlyAnExactTitleNamesAPage)
{
    struct Case {
        const char *name;
        QString text;
        std::optional<VelmoraAdminPage> page;
    };
    const Case cases[] = {
        {"exact title", QStringLiteral("Dashboard"), VelmoraAdminPage::dashboard},
        {"title with a slash", QStringLiteral("Table I/O Hotspots"), VelmoraAdminPage::tableIO},
        {"lower case", QStringLiteral("dashboard"), std::nullopt},
        {"upper case", QStringLiteral("DASHBOARD"), std::nullopt},
        {"leading space", QStringLiteral(" Dashboard"), std::nullopt},
        {"trailing space", QStringLiteral("Dashboard "), std::nullopt},
        {"trailing line feed", QStringLiteral("Dashboard\n"), std::nullopt},
        {"case name, not title", QStringLiteral("serverStatus"), std::nullopt},
        {"symbol name", QStringLiteral("server.rack"), std::nullopt},
        {"empty", QString(), std::nullopt},
        {"decomposed accent is not a title either", QStringLiteral("Dashboard\u0301"), std::nullopt},
    };
    for (const Case &c : cases) {
        // The trace uses the case's name because several texts are empty or differ from each other
        // only by whitespace, which would be unreadable in a failure message.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VelmoraAdminPage::fromRawValue(c.text), c.page);
    }
}

// Each session action's raw value is its button wording, and parsing accepts exactly that wording.
// Other casings, stray spaces, the enumerator names "query" and "connection", and the empty string
// all give std::nullopt.
TEST(ProcessAction, RawValuesAreExact)
{
    EXPECT_EQ(rawValue(VelmoraProcessAction::query), QStringLiteral("Stop query for"));
    EXPECT_EQ(rawValue(VelmoraProcessAction::connection), QStringLiteral("Disconnect"));
    struct Case {
        const char *text;
        std::optional<VelmoraProcessAction> action;
    };
    const Case cases[] = {
        {"Stop query for", VelmoraProcessAction::query},
        {"Disconnect", VelmoraProcessAction::connection},
        {"disconnect", std::nullopt},
        {"Stop Query For", std::nullopt},
        {"Stop query for ", std::nullopt},
        {" Disconnect", std::nullopt},
        {"query", std::nullopt},
        {"connection", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Each text goes through QString::fromUtf8, so the "" case reaches the parser as an empty
        // QString.
        EXPECT_EQ(processActionFromRawValue(QString::fromUtf8(c.text)), c.action);
    }
}

// The same time and result are passed to make twice. The two samples must agree on time, columns
// and rows but carry different, non-null ids, so the id cannot be derived from the inputs.
TEST(DiagnosticSampleRecord, CopiesTheResultAndTakesAFreshId)
{
    QueryResult result;
    result.columns = {"Variable_name", "Value"};
    // "NULL" is an ordinary cell string here, and the expected rows below show it kept as that
    // four-letter text.
    result.rows = {{"Uptime", "10"}, {"Questions", "NULL"}};
    const QDateTime at = QDateTime::currentDateTime();
    const DiagnosticSample a = DiagnosticSample::make(at, result);
    const DiagnosticSample b = DiagnosticSample::make(at, result);
    EXPECT_NE(a.id, b.id);
    EXPECT_FALSE(a.id.isNull());
    EXPECT_EQ(a.at, at);
    EXPECT_EQ(a.at, b.at);
    EXPECT_EQ(a.columns, b.columns);
    EXPECT_EQ(a.columns, result.columns);
    // The rows are compared with a literal rather than with result.rows, which fixes the copied
    // values cell by cell, including the "NULL" text.
    EXPECT_EQ(a.rows, (std::vector<std::vector<std::string>>{{"Uptime", "10"}, {"Questions", "NULL"}}));
    EXPECT_EQ(a.rows, b.rows);

    // Columns and no rows still make a sample.
    QueryResult empty;
    empty.columns = {"Variable_name", "Value"};
    const DiagnosticSample none = DiagnosticSample::make(at, empty);
    // Both column names survive even though no row was copied.
    EXPECT_EQ(none.columns.size(), 2u);
    EXPECT_TRUE(none.rows.empty());
}

} // namespace
