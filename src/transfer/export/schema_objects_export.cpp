// The sections after the tables: stored procedures and functions, views, triggers.
//
// Routines come before views, since a view may call a stored function; the views' stand-ins come
// before the real views, since a view may use another whatever their names (see viewStandIn()).
// Triggers come last, after the data they would otherwise fire on.
#include "model/utf8_qstring.h"
#include "transfer/export/sql_dump_text.h"
#include "transfer/export/sql_export_run.h"
#include "transfer/transfer_progress.h"
#include "transfer/velmora_transfer_error.h"
#include "wire/ascii_case.h"
#include "wire/sql_quoting.h"

#include <QString>

#include <map>
#include <vector>

namespace velmora {
namespace {

// The CREATE text of a SHOW CREATE reply: the cell at `position` of the first row. A routine or
// trigger the account may not see comes back as SQL NULL, which arrives as the word NULL: no
// CREATE text is ever that word, so it is missing, like an empty one.
std::optional<std::string> createText(const QueryResult &result, std::size_t position, bool emptyIsMissing)
{
    if (result.rows.empty() || result.rows[0].size() <= position) return std::nullopt;
    const std::string_view cell = result.rows[0][position];
    if (cell == "NULL" || (emptyIsMissing && cell.empty())) return std::nullopt;
    return std::string(cell);
}

// The columns of each view, in order, for its stand-in.
QCoro::Task<std::map<std::string, std::vector<std::string>>> viewColumns(SqlExportRun &run)
{
    const ExportRequest &request = run.request;
    std::map<std::string, std::vector<std::string>> columns;
    if (request.views.empty()) co_return columns;
    std::string names;
    for (const std::string &view : request.views) names += (names.empty() ? "" : ", ") + quoteStringLiteral(view);
    QCoro::Task<QueryResult> listStatement = run.statement(
        "SELECT TABLE_NAME, COLUMN_NAME\nFROM information_schema.COLUMNS\nWHERE TABLE_SCHEMA = "
        + quoteStringLiteral(request.database) + " AND TABLE_NAME IN (" + names
        + ")\nORDER BY TABLE_NAME, ORDINAL_POSITION");
    const QueryResult list = co_await listStatement;
    for (const ResultRow row : list.rows)
        if (row.size() >= 2) columns[std::string(row[0])].emplace_back(row[1]);
    co_return columns;
}

QCoro::Task<> exportViews(SqlExportRun &run)
{
    const ExportRequest &request = run.request;
    QCoro::Task<std::map<std::string, std::vector<std::string>>> columnsStatement = viewColumns(run);
    const std::map<std::string, std::vector<std::string>> columns = co_await columnsStatement;
    for (const std::string &view : request.views) {
        const auto found = columns.find(view);
        if (found != columns.end())
            run.write(SqlDumpText::viewStandIn(request.database, view, found->second, request.options.drop));
    }
    const double before = double(request.tables.size());
    for (std::size_t i = 0; i < request.views.size(); ++i) {
        run.checkCancellation();
        const std::string &view = request.views[i];
        run.progress.setStatus(QStringLiteral("Exporting view ") + utf8QString(view));
        QCoro::Task<QueryResult> resultStatement = run.statement("SHOW CREATE VIEW "
                                                                 + quoteQualifiedName(request.database, view));
        const QueryResult result = co_await resultStatement;
        const std::optional<std::string> create = createText(result, 1, false);
        if (!create) throw VelmoraTransferError("Missing CREATE VIEW for " + view);
        run.write(SqlDumpText::viewBlock(request.database, view, *create));
        run.progress.setProgress((before + double(i) + 1) / run.total());
    }
}

QCoro::Task<> exportRoutines(SqlExportRun &run)
{
    const ExportRequest &request = run.request;
    QCoro::Task<QueryResult> listStatement = run.statement(
        "SELECT ROUTINE_NAME, ROUTINE_TYPE, ROUTINE_COMMENT\nFROM information_schema.ROUTINES\nWHERE ROUTINE_SCHEMA = "
        + quoteStringLiteral(request.database) + "\nORDER BY ROUTINE_TYPE, ROUTINE_NAME");
    const QueryResult list = co_await listStatement;
    for (const ResultRow row : list.rows) {
        run.checkCancellation();
        if (row.size() < 3) continue;
        const std::string name(row[0]);
        const std::string kind = asciiUppered(std::string(row[1]));
        if (kind != "PROCEDURE" && kind != "FUNCTION") continue;
        run.progress.setStatus(
            QStringLiteral("Exporting %1 %2").arg(utf8QString(asciiLowered(kind)), utf8QString(name)));
        QCoro::Task<QueryResult> resultStatement = run.statement("SHOW CREATE " + kind + " "
                                                                 + quoteQualifiedName(request.database, name));
        const QueryResult result = co_await resultStatement;
        const std::optional<std::string> create = createText(result, 2, true);
        if (!create) throw VelmoraTransferError("Missing CREATE " + kind + " for " + name);
        run.write(SqlDumpText::routineBlock(request.database, kind, name, *create, std::string(result.rows[0][1]),
                                            row[2], request.options.drop));
        run.routines.push_back(VelmoraBackupManifest::Routine{name, kind});
    }
}

QCoro::Task<> exportTriggers(SqlExportRun &run)
{
    const ExportRequest &request = run.request;
    // A trigger created without FOLLOWS or PRECEDES fires after those of its table, event and
    // timing that exist, and SHOW CREATE TRIGGER writes neither clause: so the triggers of
    // each table go out in the order they fire, and a restore creates them in that order again.
    QCoro::Task<QueryResult> listStatement = run.statement(
        "SELECT TRIGGER_NAME\nFROM information_schema.TRIGGERS\nWHERE TRIGGER_SCHEMA = "
        + quoteStringLiteral(request.database)
        + "\nORDER BY EVENT_OBJECT_TABLE, EVENT_MANIPULATION, ACTION_TIMING, ACTION_ORDER, TRIGGER_NAME");
    const QueryResult list = co_await listStatement;
    for (const ResultRow row : list.rows) {
        run.checkCancellation();
        if (row.empty()) continue;
        const std::string name(row[0]);
        run.progress.setStatus(QStringLiteral("Exporting trigger ") + utf8QString(name));
        QCoro::Task<QueryResult> resultStatement = run.statement("SHOW CREATE TRIGGER "
                                                                 + quoteQualifiedName(request.database, name));
        const QueryResult result = co_await resultStatement;
        const std::optional<std::string> create = createText(result, 2, true);
        if (!create) throw VelmoraTransferError("Missing CREATE TRIGGER for " + name);
        run.write(SqlDumpText::triggerBlock(request.database, name, *create, std::string(result.rows[0][1]),
                                            request.options.drop));
        run.triggers.push_back(name);
    }
}

} // namespace

QCoro::Task<> exportSchemaObjects(SqlExportRun &run)
{
    const ExportRequest &request = run.request;
    if (request.options.structure && request.options.routines) {
        QCoro::Task<> routines = exportRoutines(run);
        co_await routines;
    }
    QCoro::Task<> views = exportViews(run);
    co_await views;
    if (request.options.structure && request.options.triggers) {
        QCoro::Task<> triggers = exportTriggers(run);
        co_await triggers;
    }
}

} // namespace velmora
