/*
 * Exports the chosen tables, views, triggers and routines of one database into an SQL dump file as
 * a single operation of the dialog. beginExport asks for a destination and starts exportSQL, which
 * reads the controller's options and selection and builds an SqlExportRun with a session of its
 * own. It then hands the run to writeDump. writeDump checks engines when data is exported, sets
 * the session's settings, opens a consistent read-only snapshot, writes the header, each table
 * through exportTable and then the schema objects, commits and puts the file in place. The
 * checksum and manifest sidecars are written only after a dump that succeeded. Every way out ends
 * by discarding the dump file if one was opened, disconnecting the export's session and ending the
 * operation.
 */
#include "transfer/sql_export.h"

#include "model/failure_text.h"
#include "model/password_store.h"
#include "model/utf8_qstring.h"
#include "transfer/background_work.h"
#include "transfer/dump_file.h"
#include "transfer/operation_task.h"
#include "transfer/sql_dump_text.h"
#include "transfer/sql_export_run.h"
#include "transfer/table_row_select.h"
#include "transfer/transfer_controller.h"
#include "transfer/velmora_backup_integrity.h"
#include "transfer/velmora_backup_manifest.h"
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

// Every statement of the run goes to the run's own profile, database and password. The coroutine
// suspends on the future instead of waiting on the calling thread.
QCoro::Task<QueryResult> SqlExportRun::statement(std::string sql) const
{
    QFuture<QueryResult> ran = NativeMySQLRunner::run(profile, database, password, sql);
    co_return co_await ran;
}

// Called between steps, so a requested stop ends the run before the next table or before the
// commit. It surfaces as the OperationCancelled that exportSQL reports.
void SqlExportRun::checkCancellation() const
{
    OperationTask::checkCancellation(stop);
}

namespace {

// Follows the order of `available`, not of the set, and drops a selected name that is not
// available. Example: available {a, b, c} and selected {c, a} give a, c.
std::vector<std::string> chosen(const QStringList &available, const QSet<QString> &selected)
{
    std::vector<std::string> names;
    for (const QString &name : available)
        if (selected.contains(name)) names.push_back(name.toStdString());
    return names;
}

SqlExportRun::Options optionsOf(const TransferController &c)
{
    // Positional initialisation: the order must stay structure, data, drop, views, triggers,
    // routines, as the run reads them through `options`.
    return {c.exportStructure(), c.exportData(),      c.includeDrop(),
            c.includeViews(),    c.includeTriggers(), c.includeRoutines()};
}

// Only InnoDB reads every table inside the one snapshot; another engine would give a dump whose
// tables come from different moments.
QCoro::Task<> checkEngines(SqlExportRun &run)
{
    for (const std::string &table : run.tables) {
        QCoro::Task<QueryResult> query = run.statement(TableRowSelect::engineQuery(run.database, table));
        const QueryResult result = co_await query;
        // No row comes back for a missing table, or for one that is not a BASE TABLE, and that
        // case is reported as an unknown engine. The comparison ignores case, so "innodb" passes.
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
    TransferController &controller = run.controller;
    const std::string &table = run.tables[index];
    run.checkCancellation();
    controller.setStatus(QStringLiteral("Exporting %1 (%2/%3)")
                             .arg(utf8QString(table), QString::number(index + 1), QString::number(run.tables.size())));
    run.write(SqlDumpText::tableComment(run.database, table));
    if (run.options.structure) {
        QCoro::Task<QueryResult> query = run.statement("SHOW CREATE TABLE "
                                                       + quoteQualifiedName(run.database, table));
        const QueryResult result = co_await query;
        // The CREATE text is the second cell, so a row with fewer than two cells fails the export.
        // DROP is written only after this check, so a failed lookup leaves no lone DROP in the
        // file.
        if (result.rows.empty() || result.rows[0].size() < 2)
            throw VelmoraTransferError("Missing CREATE TABLE for " + table);
        if (run.options.drop) run.write(SqlDumpText::dropTable(table));
        run.write(SqlDumpText::statement(result.rows[0][1]));
    }
    if (run.options.data) {
        QCoro::Task<> data = exportTableData(run, index);
        co_await data;
    } else {
        // With data off, the manifest still lists the table, but with no row count.
        run.manifestTables.push_back(VelmoraBackupManifest::Table{table, std::nullopt});
    }
    // Clears the per-table counters so the next table starts from zero. Progress then becomes the
    // share of finished steps; for example, index 2 of a total of 5 gives 0.6.
    controller.setCurrentTableExpected(0);
    controller.setCurrentTableRows(0);
    controller.setProgress(double(index + 1) / run.total());
}

// Everything from the engine checks to the dump in place; any failure or cancellation escapes.
QCoro::Task<> writeDump(SqlExportRun &run)
{
    // The engine check matters only for rows, which must all come from the one snapshot; structure
    // alone needs no InnoDB.
    if (run.options.data) {
        QCoro::Task<> engines = checkEngines(run);
        co_await engines;
    }
    // The source is read under the settings the dump states for its restore: SHOW CREATE texts
    // that read the same under them, and TIMESTAMP values in the dump's time zone.
    QCoro::Task<QueryResult> settings = run.statement(
        "SET SESSION sql_mode = " + quoteStringLiteral(SqlDumpText::sqlMode)
        + ", time_zone = " + quoteStringLiteral(SqlDumpText::timeZone));
    co_await settings;
    // The isolation level applies to the next transaction, so it must be set before START
    // TRANSACTION. All three statements come before any table is read.
    QCoro::Task<QueryResult> isolation = run.statement("SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ");
    co_await isolation;
    QCoro::Task<QueryResult> snapshot = run.statement("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY");
    co_await snapshot;

    // The file is created only once the snapshot is open, so a failure before this point leaves
    // `run.file` null and nothing to discard.
    run.file = std::make_shared<DumpFile>(run.destination);
    run.write(SqlDumpText::header(run.database, std::time(nullptr)));
    for (std::size_t i = 0; i < run.tables.size(); ++i) {
        QCoro::Task<> table = exportTable(run, i);
        co_await table;
    }
    QCoro::Task<> objects = exportSchemaObjects(run);
    co_await objects;

    // The last point at which a stop can still keep the dump from being put in place.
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
    const QString &dump = run.destination;
    try {
        QFuture<void> checksum = VelmoraBackupIntegrity::createSidecarInBackground(dump);
        co_await checksum;
    } catch (...) {
        QFile::remove(VelmoraBackupIntegrity::sidecar(dump));
        QFile::remove(VelmoraBackupManifest::sidecarURL(dump));
        co_return failureText(std::current_exception());
    }
    try {
        VelmoraBackupManifest manifest(run.database, run.manifestTables, run.views, run.triggers, run.routines);
        // The manifest moves into the lambda and the path is copied, so the background work
        // depends on nothing in `run`.
        QFuture<void> written = inBackground<void>([manifest = std::move(manifest), dump] { manifest.write(dump); });
        co_await written;
    } catch (...) {
        QFile::remove(VelmoraBackupManifest::sidecarURL(dump));
        co_return failureText(std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<> exportSQL(TransferController &controller, QString destination, std::stop_token stop)
{
    const SqlExportRun::Options options = optionsOf(controller);
    // With neither structure nor data there is nothing to write, and the function returns without
    // setting a status.
    if (!options.structure && !options.data) co_return;
    std::vector<std::string> views;
    if (options.structure && options.views) views = chosen(controller.availableViews(), controller.selectedViews());
    // Also returns silently when no table or view is chosen and no trigger or routine section
    // would be written.
    if (controller.selectedTables().isEmpty() && views.empty()
        && !(options.structure && (options.triggers || options.routines)))
        co_return;
    const std::optional<ConnectionProfile> selected = controller.selectedProfile();
    if (!selected) {
        controller.setStatus(QStringLiteral("Export failed: No connection selected"));
        co_return;
    }

    ConnectionProfile profile = *selected;
    // A fresh id gives the export its own session, apart from the dialog's connection. The
    // password is still looked up under the original profile's id.
    profile.id = Uuid::random();
    SqlExportRun run{controller,
                     stop,
                     controller.database().toStdString(),
                     profile,
                     PasswordStore::read(selected->id),
                     options,
                     chosen(controller.availableTables(), controller.selectedTables()),
                     std::move(views),
                     std::move(destination),
                     nullptr,
                     {},
                     {},
                     {}};
    controller.setExportPassword(run.password);
    controller.setExportSession(run.profile);
    controller.setWorking(true);
    controller.setProgress(0);
    controller.setTransferredRows(0);
    controller.setLastVerificationReport(QString());
    controller.setCurrentTableRows(0);
    controller.setCurrentTableExpected(0);

    // The exception is kept and handled outside the catch block because co_await may not appear in
    // a handler, and the clean-up below has to await.
    std::exception_ptr failure;
    try {
        QCoro::Task<> dump = writeDump(run);
        co_await dump;
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        try {
            // Rethrowing lets cancellation get its own message and every other failure get its
            // text.
            std::rethrow_exception(failure);
        } catch (const OperationCancelled &) {
            controller.setStatus(QStringLiteral("Export cancelled; no final backup was written"));
        } catch (...) {
            controller.setStatus(QStringLiteral("Export failed: ") + failureText(failure));
        }
    } else {
        QCoro::Task<std::optional<QString>> sidecars = writeSidecars(run);
        const std::optional<QString> sidecarFailure = co_await sidecars;
        // Progress reaches 1 even when a sidecar fails, since the dump itself is already in place.
        controller.setProgress(1);
        if (sidecarFailure)
            controller.setStatus(QStringLiteral("SQL export complete, but checksum creation failed: ")
                                 + *sidecarFailure);
        else
            controller.setStatus(QStringLiteral("Export complete and SHA-256 verified: %1 tables, %2 views, %3 rows")
                                     .arg(run.tables.size())
                                     .arg(run.views.size())
                                     .arg(QLocale().toString(qlonglong(controller.transferredRows()))));
    }

    // The clean-up, on every way out from here. Ending the session ends an open snapshot (the
    // server rolls it back); it waits for the session thread, so not on the GUI thread.
    if (run.file) run.file->discard();
    // The fresh id is captured, so only the export's session is disconnected, and the wait stays
    // off the GUI thread.
    QFuture<void> disconnected = inBackground<void>([id = run.profile.id] { NativeMySQLRunner::disconnect(id); });
    co_await disconnected;
    // The session and password the export published are withdrawn before the operation ends.
    controller.setExportSession(std::nullopt);
    controller.setExportPassword(std::string());
    controller.endOperation();
}

} // namespace

void beginExport(TransferController &controller)
{
    FileChooser *chooser = controller.fileChooser();
    // Without a chooser, or when the choice is cancelled, no operation starts.
    if (chooser == nullptr) return;
    std::optional<QString> destination = chooser->chooseDestination(
        {TransferController::tr("Export MySQL Database"), controller.database() + QStringLiteral(".sql")});
    if (!destination) return;
    // `controller` is captured by reference, so it must outlive the operation. The destination is
    // copied into the lambda.
    controller.startOperation([&controller, destination = *destination](std::stop_token stop) {
        return exportSQL(controller, destination, std::move(stop));
    });
}

} // namespace velmora
