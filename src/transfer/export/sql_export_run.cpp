#include "transfer/export/sql_export_run.h"

#include "model/failure_text.h"
#include "model/statement_run.h"
#include "model/utf8_qstring.h"
#include "transfer/background_work.h"
#include "transfer/backup/velmora_backup_integrity.h"
#include "transfer/backup/velmora_backup_manifest.h"
#include "transfer/export/dump_file.h"
#include "transfer/export/sql_dump_text.h"
#include "transfer/export/table_row_select.h"
#include "transfer/operation_task.h"
#include "transfer/transfer_progress.h"
#include "transfer/velmora_transfer_error.h"
#include "wire/ascii_case.h"
#include "wire/native_mysql_runner.h"
#include "wire/sql_quoting.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QLocale>

#include <ctime>
#include <exception>

namespace velmora {

QCoro::Task<QueryResult> SqlExportRun::statement(std::string sql) const
{
    QCoro::Task<StatementOutcome> ran =
        runStatementWithPassword(request.profile, request.database, request.password, std::move(sql));
    StatementOutcome outcome = co_await ran;
    co_return std::move(outcome).take();
}

void SqlExportRun::checkCancellation() const
{
    OperationTask::checkCancellation(stop);
}

namespace {

// Only InnoDB reads every table inside the one snapshot; another engine would give a dump whose
// tables come from different moments.
QCoro::Task<> checkEngines(SqlExportRun &run)
{
    for (const std::string &table : run.request.tables) {
        QCoro::Task<QueryResult> query = run.statement(TableRowSelect::engineQuery(run.request.database, table));
        const QueryResult result = co_await query;
        const bool hasEngine = !result.rows.empty() && !result.rows[0].empty();
        const std::string engine = hasEngine ? std::string(result.rows[0][0]) : std::string();
        if (hasEngine && equalsIgnoringAsciiCase(engine, "InnoDB")) continue;
        throw VelmoraTransferError("Consistent data export requires InnoDB. Table " + table + " uses "
                                   + (hasEngine ? engine : std::string("an unknown engine"))
                                   + ". Export its structure only.");
    }
}

QCoro::Task<> exportTable(SqlExportRun &run, std::size_t index)
{
    const ExportRequest &request = run.request;
    const std::string &table = request.tables[index];
    run.checkCancellation();
    run.progress.setStatus(QStringLiteral("Exporting %1 (%2/%3)")
                               .arg(utf8QString(table), QString::number(index + 1),
                                    QString::number(request.tables.size())));
    run.write(SqlDumpText::tableComment(request.database, table));
    if (request.options.structure) {
        QCoro::Task<QueryResult> query = run.statement("SHOW CREATE TABLE "
                                                       + quoteQualifiedName(request.database, table));
        const QueryResult result = co_await query;
        if (result.rows.empty() || result.rows[0].size() < 2)
            throw VelmoraTransferError("Missing CREATE TABLE for " + table);
        if (request.options.drop) run.write(SqlDumpText::dropTable(table));
        run.write(SqlDumpText::statement(result.rows[0][1]));
    }
    if (request.options.data) {
        QCoro::Task<> data = exportTableData(run, index);
        co_await data;
    } else {
        run.manifestTables.push_back(VelmoraBackupManifest::Table{table, std::nullopt});
    }
    run.progress.setCurrentTableExpected(0);
    run.progress.setCurrentTableRows(0);
    run.progress.setProgress(double(index + 1) / run.total());
}

// Everything from the engine checks to the dump in place; any failure or cancellation escapes.
QCoro::Task<> writeDump(SqlExportRun &run)
{
    if (run.request.options.data) {
        QCoro::Task<> engines = checkEngines(run);
        co_await engines;
    }
    // The source is read under the settings the dump states for its restore: SHOW CREATE texts
    // that read the same under them, and TIMESTAMP values in the dump's time zone.
    QCoro::Task<QueryResult> settings = run.statement(
        "SET SESSION sql_mode = " + quoteStringLiteral(SqlDumpText::sqlMode)
        + ", time_zone = " + quoteStringLiteral(SqlDumpText::timeZone));
    co_await settings;
    QCoro::Task<QueryResult> isolation = run.statement("SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ");
    co_await isolation;
    QCoro::Task<QueryResult> snapshot = run.statement("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY");
    co_await snapshot;

    run.file = std::make_shared<DumpFile>(run.request.destination);
    run.write(SqlDumpText::header(run.request.database, std::time(nullptr)));
    for (std::size_t i = 0; i < run.request.tables.size(); ++i) {
        QCoro::Task<> table = exportTable(run, i);
        co_await table;
    }
    QCoro::Task<> objects = exportSchemaObjects(run);
    co_await objects;

    run.checkCancellation();
    QCoro::Task<QueryResult> commit = run.statement("COMMIT");
    co_await commit;
    // Durable before it takes the destination's place, and put there in one rename; the flush,
    // fsync and rename of a large dump wait for the disk, so they run off the GUI thread.
    QFuture<void> placed = inBackground<void>([file = run.file] { file->place(); });
    co_await placed;
}

// The checksum file, then the manifest. A failure of either leaves no older file of that kind
// beside the new dump, since it would describe a dump that is no longer there. Yields the
// failure's text.
QCoro::Task<std::optional<QString>> writeSidecars(SqlExportRun &run)
{
    const QString &dump = run.request.destination;
    try {
        QFuture<void> checksum = VelmoraBackupIntegrity::createSidecarInBackground(dump);
        co_await checksum;
    } catch (...) {
        QFile::remove(VelmoraBackupIntegrity::sidecar(dump));
        QFile::remove(VelmoraBackupManifest::sidecarURL(dump));
        co_return failureText(std::current_exception());
    }
    try {
        VelmoraBackupManifest manifest(run.request.database, run.manifestTables, run.request.views, run.triggers,
                                       run.routines);
        QFuture<void> written = inBackground<void>([manifest = std::move(manifest), dump] { manifest.write(dump); });
        co_await written;
    } catch (...) {
        QFile::remove(VelmoraBackupManifest::sidecarURL(dump));
        co_return failureText(std::current_exception());
    }
    co_return std::nullopt;
}

} // namespace

QCoro::Task<> exportDatabase(ExportRequest request, TransferProgress &progress, std::stop_token stop)
{
    SqlExportRun run{request, progress, std::move(stop), nullptr, {}, {}, {}, 0};
    progress.setProgress(0);
    progress.setTransferredRows(0);
    progress.setLastVerificationReport(QString());
    progress.setCurrentTableRows(0);
    progress.setCurrentTableExpected(0);

    std::exception_ptr failure;
    try {
        QCoro::Task<> dump = writeDump(run);
        co_await dump;
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const OperationCancelled &) {
            progress.setStatus(QStringLiteral("Export cancelled; no final backup was written"));
            progress.setEnding(TransferProgress::Ending::stopped);
        } catch (...) {
            progress.setStatus(QStringLiteral("Export failed: ") + failureText(failure));
            progress.setEnding(TransferProgress::Ending::failed);
        }
    } else {
        QCoro::Task<std::optional<QString>> sidecars = writeSidecars(run);
        const std::optional<QString> sidecarFailure = co_await sidecars;
        progress.setProgress(1);
        if (sidecarFailure)
            progress.setStatus(QStringLiteral("SQL export complete, but checksum creation failed: ")
                               + *sidecarFailure);
        else
            progress.setStatus(QStringLiteral("Export complete and SHA-256 verified: %1 tables, %2 views, %3 rows")
                                   .arg(request.tables.size())
                                   .arg(request.views.size())
                                   .arg(QLocale().toString(qlonglong(run.rows))));
        // Past the last checkpoint: the new dump is in place, whether or not its sidecars are.
        progress.setEnding(TransferProgress::Ending::completed);
    }

    // The clean-up, on every way out from here. Ending the session ends an open snapshot (the
    // server rolls it back); it waits for the session thread, so not on the GUI thread.
    if (run.file) run.file->discard();
    QFuture<void> disconnected = inBackground<void>([id = request.profile.id] { NativeMySQLRunner::disconnect(id); });
    co_await disconnected;
}

} // namespace velmora
