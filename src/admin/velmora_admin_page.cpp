/*
 * Each page case is mapped to its fixed text through two tables indexed by the Case value: one
 * holds the statement sent to the server, the other holds the English title and the symbol name.
 * The English title is both the page's raw value and the source text for translation. It is marked
 * with QT_TRANSLATE_NOOP so the extraction tool finds it while the table keeps the English bytes.
 * Only title() translates, at call time under the "VelmoraAdminPage" context. Both tables must
 * keep the Case declaration order, because every accessor reads them by value_ alone.
 */
#include "admin/velmora_admin_page.h"

#include <QCoreApplication>

namespace velmora {
namespace {

// One row of the page table; `title` is at once the identity, the raw value and the translation
// source, and `icon` is the symbol name.
struct PageText {
    const char *title;
    const char *icon;
};

// Indexed by VelmoraAdminPage::Case. Sent byte for byte: no trailing semicolon, since the
// client announces no multi-statement support.
constexpr const char *kStatements[VelmoraAdminPage::caseCount] = {
    "SHOW GLOBAL STATUS WHERE Variable_name IN (\n"
    "    'Uptime',\n"
    "    'Threads_connected',\n"
    "    'Threads_running',\n"
    "    'Questions',\n"
    "    'Queries',\n"
    "    'Connections',\n"
    "    'Bytes_received',\n"
    "    'Bytes_sent'\n"
    ")",
    "SHOW FULL PROCESSLIST",
    "SELECT User, Host, plugin, account_locked\nFROM mysql.user\nORDER BY User, Host",
    "SHOW GLOBAL VARIABLES",
    "SHOW GLOBAL STATUS WHERE Variable_name IN (\n"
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
    ")",
    "SELECT *\nFROM sys.statement_analysis\nLIMIT 100",
    "SELECT NAME, ENABLED, TIMED\nFROM performance_schema.setup_instruments\nLIMIT 250",
    "SELECT LOGGED, PRIO, ERROR_CODE, SUBSYSTEM, DATA FROM performance_schema.error_log ORDER BY LOGGED DESC "
    "LIMIT 500",
    "SELECT DIGEST_TEXT, COUNT_STAR, SUM_TIMER_WAIT, AVG_TIMER_WAIT,\n"
    "       MAX_TIMER_WAIT, SUM_ROWS_EXAMINED, SUM_ROWS_SENT,\n"
    "       SUM_NO_INDEX_USED, FIRST_SEEN, LAST_SEEN\n"
    "FROM performance_schema.events_statements_summary_by_digest\n"
    "WHERE DIGEST_TEXT IS NOT NULL\n"
    "ORDER BY SUM_TIMER_WAIT DESC LIMIT 100",
    "SELECT OBJECT_SCHEMA, OBJECT_NAME, COUNT_READ, COUNT_WRITE,\n"
    "       SUM_TIMER_READ, SUM_TIMER_WRITE\n"
    "FROM performance_schema.table_io_waits_summary_by_table\n"
    "WHERE OBJECT_SCHEMA IS NOT NULL\n"
    "ORDER BY SUM_TIMER_WAIT DESC LIMIT 100",
    "SHOW GLOBAL STATUS WHERE Variable_name IN (\n"
    "    'Innodb_buffer_pool_read_requests', 'Innodb_buffer_pool_reads',\n"
    "    'Innodb_buffer_pool_pages_total', 'Innodb_buffer_pool_pages_free',\n"
    "    'Innodb_buffer_pool_pages_dirty', 'Innodb_data_reads',\n"
    "    'Innodb_data_writes', 'Innodb_log_waits',\n"
    "    'Innodb_row_lock_waits', 'Innodb_row_lock_time',\n"
    "    'Innodb_rows_read', 'Innodb_rows_inserted',\n"
    "    'Innodb_rows_updated', 'Innodb_rows_deleted'\n"
    ")",
    "SELECT REQUESTING_ENGINE_TRANSACTION_ID, BLOCKING_ENGINE_TRANSACTION_ID,\n"
    "       REQUESTING_ENGINE_LOCK_ID, BLOCKING_ENGINE_LOCK_ID\n"
    "FROM performance_schema.data_lock_waits\n"
    "LIMIT 100",
    "SHOW GLOBAL STATUS WHERE Variable_name IN (\n"
    "    'Uptime', 'Connections', 'Max_used_connections',\n"
    "    'Threads_connected', 'Threads_running', 'Threads_cached',\n"
    "    'Threads_created', 'Aborted_clients', 'Aborted_connects',\n"
    "    'Connection_errors_max_connections', 'Slow_queries',\n"
    "    'Questions', 'Queries', 'Created_tmp_disk_tables',\n"
    "    'Select_full_join', 'Sort_merge_passes'\n"
    ")",
};

// Indexed by VelmoraAdminPage::Case.
constexpr PageText kPages[VelmoraAdminPage::caseCount] = {
    {QT_TRANSLATE_NOOP("VelmoraAdminPage", "Server Status"), "server.rack"},
    {QT_TRANSLATE_NOOP("VelmoraAdminPage", "Client Connections"), "person.2"},
    {QT_TRANSLATE_NOOP("VelmoraAdminPage", "Users and Privileges"), "person.crop.circle.badge.checkmark"},
    {QT_TRANSLATE_NOOP("VelmoraAdminPage", "Status and System Variables"), "slider.horizontal.3"},
    {QT_TRANSLATE_NOOP("VelmoraAdminPage", "Dashboard"), "chart.xyaxis.line"},
    {QT_TRANSLATE_NOOP("VelmoraAdminPage", "Performance Reports"), "chart.bar.xaxis"},
    {QT_TRANSLATE_NOOP("VelmoraAdminPage", "Performance Schema Setup"), "gauge.with.dots.needle.67percent"},
    {QT_TRANSLATE_NOOP("VelmoraAdminPage", "Server Error Log"), "text.alignleft"},
    {QT_TRANSLATE_NOOP("VelmoraAdminPage", "Slow Query Analysis"), "tortoise"},
    {QT_TRANSLATE_NOOP("VelmoraAdminPage", "Table I/O Hotspots"), "externaldrive"},
    {QT_TRANSLATE_NOOP("VelmoraAdminPage", "InnoDB Metrics"), "internaldrive"},
    {QT_TRANSLATE_NOOP("VelmoraAdminPage", "InnoDB Lock Waits"), "lock.shield"},
    {QT_TRANSLATE_NOOP("VelmoraAdminPage", "Connection Statistics"), "network"},
};

} // namespace

// Built once, on the first call, as a function-local static; position i holds case i, so iterating
// it visits the pages in declaration order.
const std::array<VelmoraAdminPage, VelmoraAdminPage::caseCount> &VelmoraAdminPage::allCases()
{
    static const std::array<VelmoraAdminPage, caseCount> pages = {
        serverStatus, clientConnections, users,       variables,   dashboard,   performanceReports,
        performanceSchema, serverLogs,   slowQueries, tableIO,     innodbMetrics, innodbLocks,
        connectionStatistics,
    };
    return pages;
}

std::optional<VelmoraAdminPage> VelmoraAdminPage::fromRawValue(const QString &rawValue)
{
    // A linear scan over all thirteen cases that compares the English raw value exactly and
    // case-sensitively: "Dashboard" yields dashboard, while "dashboard" or a translated title
    // yields nullopt.
    for (VelmoraAdminPage page : allCases())
        if (page.rawValue() == rawValue) return page;
    return std::nullopt;
}

QString VelmoraAdminPage::rawValue() const
{
    // The untranslated English title, so it stays stable whatever language is loaded; the titles
    // in the table are plain ASCII, so Latin-1 conversion leaves them unchanged.
    return QString::fromLatin1(kPages[value_].title);
}

QString VelmoraAdminPage::title() const
{
    // Looks up the same source text in the same context that QT_TRANSLATE_NOOP marked; with no
    // matching translation loaded, Qt returns the English title itself.
    return QCoreApplication::translate("VelmoraAdminPage", kPages[value_].title);
}

QString VelmoraAdminPage::icon() const
{
    return QString::fromLatin1(kPages[value_].icon);
}

QString VelmoraAdminPage::statement() const
{
    // Converted unchanged, so the embedded newlines and indentation are part of the text the
    // server receives.
    return QString::fromLatin1(kStatements[value_]);
}

bool VelmoraAdminPage::supportsTrends() const
{
    // Only the five cases listed return true; every other case, including any case added to the
    // enum later, falls to default and reports false.
    switch (value_) {
    case serverStatus:
    case dashboard:
    case slowQueries:
    case innodbMetrics:
    case connectionStatistics:
        return true;
    default:
        return false;
    }
}

std::optional<QString> VelmoraAdminPage::diagnosticGuidance() const
{
    // Stays null only on the default path, which returns before the translation step, so translate
    // never receives a null source text.
    const char *text = nullptr;
    switch (value_) {
    case slowQueries:
        // QT_TRANSLATE_NOOP only marks the literal for extraction and evaluates to it unchanged;
        // the translation itself happens once, after the switch.
        text = QT_TRANSLATE_NOOP("VelmoraAdminPage",
                                 "Aggregated statement digests since Performance Schema statistics were last reset. "
                                 "Times are in picoseconds; this is not the server slow-query log. SQL text may be "
                                 "truncated.");
        break;
    case tableIO:
        text = QT_TRANSLATE_NOOP("VelmoraAdminPage",
                                 "Cumulative Performance Schema table I/O counters since last reset. Times are in "
                                 "picoseconds; refresh to observe changes.");
        break;
    case innodbMetrics:
        text = QT_TRANSLATE_NOOP("VelmoraAdminPage", "Cumulative InnoDB status counters; calculate rates from "
                                                     "measurements at two different times.");
        break;
    case innodbLocks:
        text = QT_TRANSLATE_NOOP("VelmoraAdminPage", "Current InnoDB lock-wait relationships only. An empty result "
                                                     "means no waits were visible at the time of the query.");
        break;
    case connectionStatistics:
        text = QT_TRANSLATE_NOOP("VelmoraAdminPage", "Server-wide counters since startup. Connections is cumulative, "
                                                     "whereas Threads_connected is the current count.");
        break;
    default:
        // Pages without guidance get nullopt rather than an empty string, so the caller can hide
        // the guidance line altogether instead of showing an empty one.
        return std::nullopt;
    }
    // The context string must match the one in every QT_TRANSLATE_NOOP above, or the marked
    // translations would never be found.
    return QCoreApplication::translate("VelmoraAdminPage", text);
}

} // namespace velmora
