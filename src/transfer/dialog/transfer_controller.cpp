/*
 * Holds the transfer dialog's state as properties, each with a setter that emits its own change
 * signal. It lists the selected profile's databases and the chosen database's tables. Each listing
 * takes a fresh generation number and drops its result if a newer listing or a close has replaced
 * it. It runs operations through startOperation and runOperation, which share an OperationTask for
 * cancellation, and every operation must call endOperation when it ends. Its own lifetime runs
 * close, then release, then deletion, which waits until no operation frame is still running. An
 * ending that happens after the dialog closed is reported through the model.
 */
#include "transfer/dialog/transfer_controller.h"

#include "model/database_model.h"
#include "model/failure_text.h"
#include "model/statement_run.h"
#include "model/utf8_qstring.h"
#include "transfer/backup/backup_check.h"
#include "transfer/backup/restore_validation.h"
#include "transfer/export/sql_export.h"
#include "transfer/import/sql_import.h"
#include "transfer/velmora_transfer_error.h"
#include "wire/sql_quoting.h"

#include <QPointer>

#include <utility>

namespace velmora {
namespace {

QSet<QString> setOf(const QStringList &names)
{
    // Built from the list's iterator range, so duplicate names collapse into one entry.
    return QSet<QString>(names.begin(), names.end());
}

} // namespace

TransferController::TransferController(DatabaseModel &model, QObject *parent)
    : QObject(parent), model_(model), status_(tr("Ready"))
{
    // Both signals lead to the same check, which reloads only when the profile's identifier has
    // really changed.
    connect(&model_, &DatabaseModel::selectedIDChanged, this, &TransferController::profileMayHaveChanged);
    connect(&model_, &DatabaseModel::profilesChanged, this, &TransferController::profileMayHaveChanged);
}

TransferController::~TransferController() = default;

std::optional<ConnectionProfile> TransferController::selectedProfile() const
{
    return model_.selected();
}

std::optional<Uuid> TransferController::selectedProfileID() const
{
    const std::optional<ConnectionProfile> profile = selectedProfile();
    return profile ? std::optional<Uuid>(profile->id) : std::nullopt;
}

// --- lifecycle -----------------------------------------------------------------------------------

void TransferController::start()
{
    // Runs once; a closed controller never starts again.
    if (started_ || closed_) return;
    if (database_.isEmpty()) {
        // The main window's own choice, else its first listed name; the listing that follows
        // replaces a name its server does not have.
        if (!model_.selectedDatabase().isEmpty())
            setDatabase(model_.selectedDatabase());
        else if (!model_.databases().isEmpty())
            setDatabase(model_.databases().first());
    }
    started_ = true;
    // Recorded so that later profile signals are compared against the profile the listing was made
    // for.
    profileKey_ = selectedProfileID();
    loadTransferDatabases();
    // The setDatabase calls above ran while started_ was still false, so they listed no tables;
    // this call lists them.
    runDatabaseReaction();
}

void TransferController::close()
{
    // Cancelling comes before the closed_ check, so calling close again still asks a running
    // operation to stop.
    if (operationTask_) operationTask_->cancel();
    if (closed_) return;
    closed_ = true;
    // endOperation reads this flag later and reports the ending through the model.
    closedWhileRunning_ = operationTask_ != nullptr;
    // Bumping both generations makes any listing still in flight throw away its result.
    supersedeDatabaseListing();
    supersedeTableListing();
}

void TransferController::closeAfterStopQuestion()
{
    // An operation that ended before the closing never sees it: its ending is told here.
    const bool endedAlready = !closed_ && operationTask_ == nullptr;
    close();
    if (endedAlready) tellEndingAfterClosing();
}

void TransferController::release()
{
    close();
    released_ = true;
    // An operation's clean-up (its session, its temporary file) must still run after the dialog
    // has gone, so the state it writes stays alive until then.
    if (runningOperations_ == 0) delete this;
}

void TransferController::profileMayHaveChanged()
{
    // Emitted on every model signal, even when the identifier stays the same.
    emit selectedProfileChanged();
    if (!started_ || closed_) return;
    // Keyed on the identifier alone: a renamed profile is still the same server.
    const std::optional<Uuid> key = selectedProfileID();
    // Optional comparison: two empty identifiers count as equal, so going from no profile to no
    // profile does nothing.
    if (key == profileKey_) return;
    profileKey_ = key;
    loadTransferDatabases();
}

void TransferController::runDatabaseReaction()
{
    supersedeTableListing();
    // Clears the previous database's tables and views before listing, so stale names are never
    // shown or selected.
    setTableLists({}, {});
    if (database_.isEmpty()) return;
    loadTables();
}

void TransferController::supersedeDatabaseListing()
{
    // A running listing compares its saved number with this counter after its await and drops its
    // result on a mismatch.
    ++databaseListing_;
    if (loadingDatabases_) setLoadingDatabases(false);
}

void TransferController::supersedeTableListing()
{
    ++tableListing_;
    if (loadingTables_) setLoadingTables(false);
}

// --- operation protocol --------------------------------------------------------------------------

void TransferController::startOperation(Operation operation)
{
    // Takes the kind that startAs set and resets it. startOperation called outside a startAs call,
    // or after the starter has returned, gets unnamed.
    setOperationKind(std::exchange(starting_, OperationKind::unnamed));
    // What the operation works on is fixed now: the picker may show another database meanwhile.
    setOperationDatabase(database_);
    // The previous operation's ending must not colour the messages about this one.
    ending_.reset();
    emit endingChanged();
    setLastStatementRun(std::nullopt);
    setOperationTask(std::make_shared<OperationTask>());
    runOperation(std::move(operation));
}

void TransferController::startAs(OperationKind kind, void (*starter)(TransferController &))
{
    // Set only for the length of the starter's call; startOperation consumes it.
    starting_ = kind;
    starter(*this);
    starting_ = OperationKind::unnamed;
}

QCoro::Task<> TransferController::runOperation(Operation operation)
{
    // The callable lives in this frame until the body has ended, so a body written as a lambda
    // coroutine keeps its captures.
    const std::shared_ptr<OperationTask> task = operationTask_;
    // release reads this count to decide between deleting at once and deferring.
    ++runningOperations_;
    try {
        // The call is inside the try, so a throw from creating the body is caught as well as a
        // throw from running it.
        QCoro::Task<> body = operation(task->token());
        co_await body;
    } catch (...) {
        // Operations report their own failures; one that escapes must still give the dialog back.
        endOperation();
    }
    --runningOperations_;
    // deleteLater defers the deletion to the event loop, after this frame has returned.
    if (released_ && runningOperations_ == 0) deleteLater();
}

void TransferController::endOperation()
{
    // Every operation must call this at its end; it clears the working state and the task that
    // cancel and close act on.
    setWorking(false);
    setOperationTask(nullptr);
    // The dialog that would show the operation's last words is gone: the main window tells them.
    if (std::exchange(closedWhileRunning_, false)) tellEndingAfterClosing();
}

void TransferController::serverDatabasesChanged()
{
    // The model reloads its own database list; the dialog's list is not reloaded here.
    model_.loadDatabases();
}

QString TransferController::stoppingLeaves() const
{
    // Text for the stop question, chosen by what a stopped operation of each kind leaves behind.
    switch (operationKind_) {
    case OperationKind::importSQL: return tr("The database will be left partly restored.");
    case OperationKind::exportSQL: return tr("No new backup will be written.");
    case OperationKind::backupVerification: return tr("The backup will be left unverified.");
    case OperationKind::restoreValidation: return tr("The restored database will be left unchecked.");
    case OperationKind::unnamed: break;
    }
    return tr("What it has done so far stays done.");
}

void TransferController::tellEndingAfterClosing()
{
    // Only a failed ending is reported as a failure; a missing or any other ending goes out as
    // plain status.
    if (ending_ == Ending::failed)
        model_.reportFailure(endedAfterClosing());
    else
        model_.setStatus(endedAfterClosing());
}

QString TransferController::endedAfterClosing() const
{
    // The database saved when the operation started, not database_, which the picker may have
    // changed since.
    const QString &database = operationDatabase_;
    QString subject;
    switch (operationKind_) {
    case OperationKind::importSQL: subject = tr("Import into %1").arg(database); break;
    case OperationKind::exportSQL: subject = tr("Export of %1").arg(database); break;
    case OperationKind::backupVerification: subject = tr("Backup verification"); break;
    case OperationKind::restoreValidation: subject = tr("Validation of %1").arg(database); break;
    case OperationKind::unnamed: subject = tr("The transfer dialog's operation"); break;
    }
    if (!ending_) return tr("%1 ended after its dialog closed.").arg(subject);
    // Any ending that is not a stop quotes status_, the operation's last status line.
    if (*ending_ != Ending::stopped) {
        // Its own last line says how it ended, and why when it failed.
        if (*ending_ == Ending::failed && operationKind_ == OperationKind::importSQL && lastStatementRun_)
            return tr("%1 ended after its dialog closed, leaving the database partly restored: %2")
                .arg(subject, status_);
        return tr("%1 ended after its dialog closed: %2").arg(subject, status_);
    }
    switch (operationKind_) {
    case OperationKind::importSQL:
        // lastStatementRun_ is reset when each operation starts, so an empty value means this
        // import ran no statement.
        if (!lastStatementRun_)
            return tr("%1 stopped when its dialog closed, before its first statement ran.").arg(subject);
        return tr("%1 stopped when its dialog closed, after statement %2 (line %3); the database is left partly "
                  "restored.")
            .arg(subject, QString::number(lastStatementRun_->number), QString::number(lastStatementRun_->line));
    case OperationKind::exportSQL:
        return tr("%1 stopped when its dialog closed; no new backup was written.").arg(subject);
    case OperationKind::backupVerification:
        return tr("%1 stopped when its dialog closed; the backup was not verified.").arg(subject);
    case OperationKind::restoreValidation:
        return tr("%1 stopped when its dialog closed; the restored database was not fully checked.").arg(subject);
    case OperationKind::unnamed: break;
    }
    return tr("%1 stopped when its dialog closed.").arg(subject);
}

void TransferController::cancel()
{
    // The status text changes even when no operation is running.
    if (operationTask_) operationTask_->cancel();
    setStatus(tr("Cancelling after current statement…"));
}

void TransferController::chooseExportDestination()
{
    startAs(OperationKind::exportSQL, beginExport);
}

void TransferController::chooseImportSource()
{
    // Not wrapped in startAs, so an operation started straight from here would be unnamed; the
    // import is tagged in confirmImport.
    chooseImportFile(*this);
}

void TransferController::chooseBackupToVerify()
{
    startAs(OperationKind::backupVerification, beginBackupVerification);
}

void TransferController::chooseBackupToValidate()
{
    startAs(OperationKind::restoreValidation, beginRestoreValidation);
}

void TransferController::confirmImport()
{
    // The confirmation is hidden before the import starts.
    setShowingImportConfirmation(false);
    startAs(OperationKind::importSQL, startConfirmedImport);
}

void TransferController::setFileChooser(std::unique_ptr<FileChooser> chooser)
{
    fileChooser_ = std::move(chooser);
}

void TransferController::cancelImportConfirmation()
{
    setPendingImportURL(std::nullopt);
    setShowingImportConfirmation(false);
}

// --- executor and loaders ------------------------------------------------------------------------

std::string TransferController::databaseFor(const std::string &sql) const
{
    // Only this exact text lists databases without one; any other spelling runs in the dialog's.
    return sql == "SHOW DATABASES" ? std::string() : database_.toStdString();
}

QCoro::Task<QueryResult> TransferController::execute(std::string sql)
{
    // Only the exact text "SHOW DATABASES" runs without a database; every other statement runs in
    // the dialog's chosen database.
    std::string database = databaseFor(sql);
    return executeIn(std::move(database), std::move(sql));
}

QCoro::Task<QueryResult> TransferController::executeIn(std::string database, std::string sql)
{
    const std::optional<ConnectionProfile> profile = selectedProfile();
    // This is a coroutine, so the throw is stored in the task and reaches the caller when it
    // awaits.
    if (!profile) throw VelmoraTransferError(tr("No MySQL connection selected").toStdString());
    QCoro::Task<StatementOutcome> statement =
        runStatement(*profile, std::move(database), std::move(sql), ProfileSession::aside);
    StatementOutcome outcome = co_await statement;
    co_return std::move(outcome).take();
}

QCoro::Task<QueryResult> TransferController::executeOnExportSession(std::string sql)
{
    // Uses the profile and password that setExportSession and setExportPassword stored; with no
    // session set, this throws when awaited.
    if (!exportSession_) throw VelmoraTransferError(tr("No MySQL connection selected").toStdString());
    std::string database = databaseFor(sql);
    QCoro::Task<StatementOutcome> statement =
        runStatementWithPassword(*exportSession_, std::move(database), exportPassword_, std::move(sql));
    StatementOutcome outcome = co_await statement;
    co_return std::move(outcome).take();
}

QCoro::Task<> TransferController::loadTransferDatabases()
{
    // The number taken here is compared with the counter after the await.
    const std::uint64_t listing = ++databaseListing_;
    if (!selectedProfile()) {
        if (loadingDatabases_) setLoadingDatabases(false); // a listing in flight no longer counts
        setAvailableDatabases({});
        // Clearing the database also clears the table lists through setDatabase's reaction.
        setDatabase(QString());
        setStatus(tr("Select a MySQL connection first"));
        co_return;
    }
    // The controller may be deleted during the await; the guard is checked before any member is
    // touched.
    QPointer<TransferController> self(this);
    setLoadingDatabases(true);
    std::optional<QueryResult> listed;
    QString failure;
    try {
        QCoro::Task<QueryResult> statement = execute("SHOW DATABASES");
        listed = co_await statement;
    } catch (...) {
        // Any failure becomes text for the status line instead of escaping the listing.
        failure = failureText(std::current_exception());
    }
    // The superseding call has already cleared the loading flag, so an early return leaves it
    // alone.
    if (!self || listing != databaseListing_) co_return;

    if (listed) {
        QStringList names;
        // Rows without columns are skipped; the first column is the name.
        for (const ResultRow row : listed->rows)
            if (!row.empty()) names << utf8QString(row[0]);
        setAvailableDatabases(names);
        // Keeps the current choice if the server lists it. Otherwise it takes the model's selected
        // database if listed, else the first name, else nothing. For example, with names {a, b},
        // current "c" and the model's choice "b", the result is "b".
        if (!names.contains(database_)) {
            const QString &chosen = model_.selectedDatabase();
            setDatabase(names.contains(chosen) ? chosen : names.isEmpty() ? QString() : names.first());
        }
        // setDatabase above may already have started a table listing.
        setStatus(names.isEmpty() ? tr("No accessible databases") : tr("Ready"));
    } else {
        setAvailableDatabases({});
        setDatabase(QString());
        setStatus(tr("Cannot load databases: %1").arg(failure));
    }
    setLoadingDatabases(false);
}

QCoro::Task<> TransferController::loadTables()
{
    const std::uint64_t listing = ++tableListing_;
    if (database_.isEmpty()) {
        if (loadingTables_) setLoadingTables(false); // a listing in flight no longer counts
        setTableLists({}, {});
        co_return;
    }
    QPointer<TransferController> self(this);
    setLoadingTables(true);
    std::optional<QueryResult> listed;
    QString failure;
    try {
        QCoro::Task<QueryResult> statement = execute("SHOW FULL TABLES FROM "
                                                     + quoteIdentifier(database_.toStdString()));
        listed = co_await statement;
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self || listing != tableListing_) co_return;

    if (listed) {
        QStringList tables;
        QStringList views;
        for (const ResultRow row : listed->rows) {
            // SHOW FULL TABLES gives the name and then the type; shorter rows are skipped.
            if (row.size() < 2) continue;
            // The information schema's own tables come as SYSTEM VIEW and are neither.
            const QString type = utf8QString(row[1]).toUpper();
            if (type == QLatin1String("BASE TABLE"))
                tables << utf8QString(row[0]);
            else if (type == QLatin1String("VIEW"))
                views << utf8QString(row[0]);
        }
        setTableLists(tables, views);
    } else {
        // A failed listing replaces the status line and empties both lists.
        setStatus(tr("Cannot list tables: %1").arg(failure));
        setTableLists({}, {});
    }
    setLoadingTables(false);
}

void TransferController::setTableLists(const QStringList &tables, const QStringList &views)
{
    setAvailableTables(tables);
    // Every fresh listing starts with all tables and views selected.
    setSelectedTables(setOf(tables));
    setAvailableViews(views);
    setSelectedViews(setOf(views));
}

// --- derived -------------------------------------------------------------------------------------

bool TransferController::canRefreshDatabases() const
{
    return selectedProfile().has_value() && !loadingDatabases_;
}

bool TransferController::canStartPrimary() const
{
    // Modes other than export need only a profile and a database.
    if (!selectedProfile() || database_.isEmpty()) return false;
    if (selectedMode_ != exportMode) return true;
    if (!exportStructure_ && !exportData_) return false;
    // Views go out only with the structure. With data on, structure off, no tables and some views
    // selected, the result is false.
    const bool viewsGoOut = exportStructure_ && includeViews_ && !selectedViews_.isEmpty();
    return !selectedTables_.isEmpty() || viewsGoOut;
}

bool TransferController::canVerifyRestoredDatabase() const
{
    return selectedProfile().has_value() && !database_.isEmpty();
}

bool TransferController::showsCurrentTable() const
{
    // An expected count of 0 hides the current-table display, even while an export is running.
    return isWorking_ && selectedMode_ == exportMode && currentTableExpected_ > 0;
}

// --- fields --------------------------------------------------------------------------------------

void TransferController::setSelectedMode(int mode)
{
    // Like every setter below, this one emits its signal even when the value is unchanged.
    selectedMode_ = mode;
    emit selectedModeChanged();
}

void TransferController::setDatabase(const QString &database)
{
    // The signal is always emitted, but the table reaction runs only on a real change, and only
    // after start and before close.
    const bool changed = database != database_;
    database_ = database;
    emit databaseChanged();
    if (changed && started_ && !closed_) runDatabaseReaction();
}

void TransferController::setWorking(bool working)
{
    isWorking_ = working;
    emit isWorkingChanged();
}

void TransferController::setProgress(double progress)
{
    progress_ = progress;
    emit progressChanged();
}

void TransferController::setTransferredRows(std::int64_t rows)
{
    transferredRows_ = rows;
    emit transferredRowsChanged();
}

void TransferController::setCurrentTableRows(std::int64_t rows)
{
    currentTableRows_ = rows;
    emit currentTableRowsChanged();
}

void TransferController::setCurrentTableExpected(std::int64_t rows)
{
    currentTableExpected_ = rows;
    emit currentTableExpectedChanged();
}

void TransferController::setStatus(const QString &status)
{
    status_ = status;
    emit statusChanged();
}

void TransferController::setOperationTask(std::shared_ptr<OperationTask> task)
{
    operationTask_ = std::move(task);
    emit operationTaskChanged();
}

void TransferController::setOperationKind(OperationKind kind)
{
    operationKind_ = kind;
    emit operationKindChanged();
}

void TransferController::setOperationDatabase(const QString &database)
{
    operationDatabase_ = database;
    emit operationDatabaseChanged();
}

void TransferController::setEnding(Ending ending)
{
    ending_ = ending;
    emit endingChanged();
}

void TransferController::setLastStatementRun(const std::optional<StatementPlace> &place)
{
    lastStatementRun_ = place;
    emit lastStatementRunChanged();
}

void TransferController::setShowingImportConfirmation(bool showing)
{
    showingImportConfirmation_ = showing;
    emit showingImportConfirmationChanged();
}

void TransferController::setPendingImportURL(const std::optional<QString> &path)
{
    pendingImportURL_ = path;
    emit pendingImportURLChanged();
}

void TransferController::setAvailableTables(const QStringList &tables)
{
    availableTables_ = tables;
    emit availableTablesChanged();
}

void TransferController::setSelectedTables(const QSet<QString> &tables)
{
    selectedTables_ = tables;
    emit selectedTablesChanged();
}

void TransferController::setTableSelected(const QString &table, bool selected)
{
    // Inserting a name already present or removing one that is absent changes nothing, but the
    // signal still goes out.
    if (selected)
        selectedTables_.insert(table);
    else
        selectedTables_.remove(table);
    emit selectedTablesChanged();
}

void TransferController::setExportStructure(bool on)
{
    exportStructure_ = on;
    emit exportStructureChanged();
}

void TransferController::setExportData(bool on)
{
    exportData_ = on;
    emit exportDataChanged();
}

void TransferController::setIncludeDrop(bool on)
{
    includeDrop_ = on;
    emit includeDropChanged();
}

void TransferController::setIncludeViews(bool on)
{
    includeViews_ = on;
    emit includeViewsChanged();
}

void TransferController::setIncludeTriggers(bool on)
{
    includeTriggers_ = on;
    emit includeTriggersChanged();
}

void TransferController::setIncludeRoutines(bool on)
{
    includeRoutines_ = on;
    emit includeRoutinesChanged();
}

void TransferController::setAvailableViews(const QStringList &views)
{
    availableViews_ = views;
    emit availableViewsChanged();
}

void TransferController::setSelectedViews(const QSet<QString> &views)
{
    selectedViews_ = views;
    emit selectedViewsChanged();
}

void TransferController::setViewSelected(const QString &view, bool selected)
{
    if (selected)
        selectedViews_.insert(view);
    else
        selectedViews_.remove(view);
    emit selectedViewsChanged();
}

void TransferController::setLoadingTables(bool loading)
{
    loadingTables_ = loading;
    emit loadingTablesChanged();
}

void TransferController::setAvailableDatabases(const QStringList &databases)
{
    availableDatabases_ = databases;
    emit availableDatabasesChanged();
}

void TransferController::setLoadingDatabases(bool loading)
{
    loadingDatabases_ = loading;
    emit loadingDatabasesChanged();
}

void TransferController::setLastVerificationReport(const QString &report)
{
    lastVerificationReport_ = report;
    emit lastVerificationReportChanged();
}

void TransferController::setExportSession(const std::optional<ConnectionProfile> &profile)
{
    // executeOnExportSession runs on this profile; an empty value makes it throw.
    exportSession_ = profile;
    emit exportSessionChanged();
}

void TransferController::setExportPassword(const std::string &password)
{
    // Stored for executeOnExportSession, which passes it along with every statement it runs.
    exportPassword_ = password;
    emit exportPasswordChanged();
}

} // namespace velmora
