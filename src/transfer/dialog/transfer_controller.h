#pragma once

#include "model/file_chooser.h"
#include "transfer/operation_task.h"
#include "transfer/transfer_progress.h"
#include "wire/connection_profile.h"
#include "wire/query_result.h"
#include "wire/uuid.h"

#ifndef Q_MOC_RUN // moc cannot parse the coroutine headers
#include <QCoro/QCoroTask>
#endif
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace velmora {

class DatabaseModel;

// The transfer dialog's state and operations, without a window: the mode, the database and its
// table and view lists with the user's choices, the export options, the progress of the current
// or last operation, its status line and its task. Every field has a change signal emitted on
// every assignment. Nothing of it is stored: each showing of the dialog gets a new controller.
//
// It reads the model's selected profile, selected database and database list and writes nothing
// to the model itself.
//
// Two reactions keep the lists in step: a change of the selected profile's identifier lists the
// databases again, and a change of `database` empties the table and view lists and lists them
// again. Each listing supersedes the one of its kind before it: a listing still waiting for the
// server when a newer one starts has its outcome dropped, so the lists always describe the last
// request.
//
// At most one long operation (export, import, backup verification, restore validation) runs at a
// time, through startOperation(). Its starter copies the dialog's choices into a request when it
// starts; the body reads only that and reports through TransferProgress, which the controller
// implements with its fields, so the dialog can change while it works. An operation may outlive
// the dialog: closing asks it to stop, while the controller stays alive until the operation's own
// clean-up has run (see release()). An operation running when the dialog closed tells the model's
// status how it really ended once it has, since the dialog that would have shown its last words is
// gone: the stop may have come after its last checkpoint.
class TransferController : public QObject, public TransferProgress {
    Q_OBJECT

public:
#ifndef Q_MOC_RUN
    // An operation's body: a coroutine that checks the token at its own checkpoints, sets
    // `isWorking` when its work begins and calls endOperation() on every way out after that.
    using Operation = std::function<QCoro::Task<>(std::stop_token)>;
#endif

    enum Mode { exportMode = 0, importMode = 1 };
    // Which of the four operations runs; `unnamed` for one started other than by its starter.
    enum class OperationKind { unnamed, exportSQL, importSQL, backupVerification, restoreValidation };

    explicit TransferController(DatabaseModel &model, QObject *parent = nullptr);
    ~TransferController() override;

    DatabaseModel &model() const
    {
        return model_;
    }
    // The model's selected profile, read afresh on every call.
    std::optional<ConnectionProfile> selectedProfile() const;

    // --- lifecycle -------------------------------------------------------------------------------
    // The dialog has been shown: `database` takes its opening default (the model's selected
    // database, else the first name of the model's list, else none), then both reactions run once.
    // Until then no reaction runs. A second call does nothing.
    void start();
    bool started() const
    {
        return started_;
    }
    // The dialog is closing: the running operation is asked to stop, and no reaction runs again;
    // listings still in flight end without effect. Once an operation running at the first call
    // has ended, the model's status says how it ended (see endedAfterClosing()).
    void close();
    // The dialog closes on the answer to the question asked before stopping the operation, or
    // because that operation ended while the question was up: as close(), and the model's status
    // says how the operation ended, at once when it already has, else once it has.
    void closeAfterStopQuestion();
    bool closed() const
    {
        return closed_;
    }
    // The dialog is gone: the controller deletes itself at once when no operation runs (so the
    // caller must not touch it after this call), otherwise once the running operation has ended.
    // Implies close(). Listings still in flight end without effect either way.
    void release();

    // --- operation protocol ----------------------------------------------------------------------
#ifndef Q_MOC_RUN
    // Stores a new task in `operationTask` (whatever was there before is neither looked at nor
    // cancelled), notes `database` as the operation's own and starts the operation with that
    // task's stop token. The operation runs on the GUI thread and suspends while the server or a
    // worker works.
    void startOperation(Operation operation);
#endif
    // The way out of every operation: `isWorking` false and `operationTask` none.
    void endOperation();
    // Lists the main window's databases again.
    void serverDatabasesChanged() override;
    // Cancel: asks the stored task, if any, to stop and reads "Cancelling after current
    // statement…". Leaves `isWorking` and `operationTask` to the operation.
    void cancel();
    // Whether an operation's coroutine is still under way, whatever `isWorking` says (an
    // operation that gave up before its work began never set it).
    bool operationRunning() const
    {
        return runningOperations_ > 0;
    }
    // What stopping the running operation leaves behind, one sentence for the question asked
    // before closing stops it ("The database will be left partly restored.").
    QString stoppingLeaves() const;
    // The model's status once an operation that was running when the dialog closed has ended: the
    // operation and its own database, then its outcome as it really was: its last status line
    // when it completed or failed, or what stopping left (for an import, the last statement it
    // ran).
    QString endedAfterClosing() const;

    // The starters of the four operations, pressed in the action row and the import confirmation.
    void chooseExportDestination();
    void chooseImportSource();
    void chooseBackupToVerify();
    void chooseBackupToValidate();
    // The import confirmation's two buttons; either takes the confirmation down.
    void confirmImport();
    void cancelImportConfirmation();

    // Where the starters ask for files; none until the dialog (or a test) sets one, and then the
    // starters ask nothing and start nothing.
    void setFileChooser(std::unique_ptr<FileChooser> chooser);
    FileChooser *fileChooser() const { return fileChooser_.get(); }

    // --- executor and loaders --------------------------------------------------------------------
#ifndef Q_MOC_RUN
    // Runs one SQL text, exactly as given, on the second session of the model's selected profile
    // (so that the database chosen here never moves the editor's), with the keyring's password
    // read for this statement, in `database` (no database for the exact text
    // "SHOW DATABASES"). Raises VelmoraTransferError "No MySQL connection selected" without a
    // selected profile, and the wire client's MySQLWireError unchanged. Never tests for
    // cancellation: once sent, a statement runs to its end.
    QCoro::Task<QueryResult> execute(std::string sql);
    // The same in the database given (none when empty), for an operation that works on the
    // database it started with whatever the picker shows since.
    QCoro::Task<QueryResult> executeIn(std::string database, std::string sql);
    // The same on the export's own session: `exportSession` with `exportPassword`, in `database`.
    // Needs no selected profile; raises VelmoraTransferError "No MySQL connection selected" when
    // no export session is set.
    QCoro::Task<QueryResult> executeOnExportSession(std::string sql);

    // Fills `availableDatabases` from the selected profile's server and keeps `database` one of
    // them; outcomes end in `status`. Never throws.
    QCoro::Task<> loadTransferDatabases();
    // Fills the table and view lists of `database`, everything selected; a failure ends in
    // `status`. Never throws.
    QCoro::Task<> loadTables();
#endif
    // The database a statement names: none for exactly "SHOW DATABASES", `database` otherwise.
    std::string databaseFor(const std::string &sql) const;

    // --- derived ---------------------------------------------------------------------------------
    bool canRefreshDatabases() const;
    // The primary button ("Export SQL…" or "Import SQL…"): a profile, a database, and in export
    // mode something to export.
    bool canStartPrimary() const;
    bool canVerifyRestoredDatabase() const;
    // Whether the progress panel shows the current table's bar and line.
    bool showsCurrentTable() const;

    // --- fields ----------------------------------------------------------------------------------
    int selectedMode() const
    {
        return selectedMode_;
    }
    void setSelectedMode(int mode);
    const QString &database() const
    {
        return database_;
    }
    // A new name starts the database reaction once the dialog has been shown.
    void setDatabase(const QString &database);
    bool isWorking() const
    {
        return isWorking_;
    }
    void setWorking(bool working);
    double progress() const
    {
        return progress_;
    }
    void setProgress(double progress) override;
    std::int64_t transferredRows() const
    {
        return transferredRows_;
    }
    void setTransferredRows(std::int64_t rows) override;
    std::int64_t currentTableRows() const
    {
        return currentTableRows_;
    }
    void setCurrentTableRows(std::int64_t rows) override;
    std::int64_t currentTableExpected() const
    {
        return currentTableExpected_;
    }
    void setCurrentTableExpected(std::int64_t rows) override;
    const QString &status() const
    {
        return status_;
    }
    void setStatus(const QString &status) override;
    const std::shared_ptr<OperationTask> &operationTask() const
    {
        return operationTask_;
    }
    void setOperationTask(std::shared_ptr<OperationTask> task);
    // Set as each operation starts.
    OperationKind operationKind() const
    {
        return operationKind_;
    }
    void setOperationKind(OperationKind kind);
    // The database the running (or last) operation works on: `database` when it started.
    const QString &operationDatabase() const
    {
        return operationDatabase_;
    }
    void setOperationDatabase(const QString &database);
    // How the running (or last) operation ended; none until it says, and cleared as each
    // operation starts.
    const std::optional<Ending> &ending() const
    {
        return ending_;
    }
    void setEnding(Ending ending) override;
    // The last statement the running (or last) import ran; none before its first, and cleared as
    // each operation starts.
    const std::optional<StatementPlace> &lastStatementRun() const
    {
        return lastStatementRun_;
    }
    void setLastStatementRun(const std::optional<StatementPlace> &place) override;
    bool showingImportConfirmation() const
    {
        return showingImportConfirmation_;
    }
    void setShowingImportConfirmation(bool showing);
    const std::optional<QString> &pendingImportURL() const
    {
        return pendingImportURL_;
    }
    void setPendingImportURL(const std::optional<QString> &path);
    const QStringList &availableTables() const
    {
        return availableTables_;
    }
    void setAvailableTables(const QStringList &tables);
    const QSet<QString> &selectedTables() const
    {
        return selectedTables_;
    }
    void setSelectedTables(const QSet<QString> &tables);
    void setTableSelected(const QString &table, bool selected);
    bool exportStructure() const
    {
        return exportStructure_;
    }
    void setExportStructure(bool on);
    bool exportData() const
    {
        return exportData_;
    }
    void setExportData(bool on);
    bool includeDrop() const
    {
        return includeDrop_;
    }
    void setIncludeDrop(bool on);
    bool includeViews() const
    {
        return includeViews_;
    }
    void setIncludeViews(bool on);
    bool includeTriggers() const
    {
        return includeTriggers_;
    }
    void setIncludeTriggers(bool on);
    bool includeRoutines() const
    {
        return includeRoutines_;
    }
    void setIncludeRoutines(bool on);
    const QStringList &availableViews() const
    {
        return availableViews_;
    }
    void setAvailableViews(const QStringList &views);
    const QSet<QString> &selectedViews() const
    {
        return selectedViews_;
    }
    void setSelectedViews(const QSet<QString> &views);
    void setViewSelected(const QString &view, bool selected);
    bool loadingTables() const
    {
        return loadingTables_;
    }
    void setLoadingTables(bool loading);
    const QStringList &availableDatabases() const
    {
        return availableDatabases_;
    }
    void setAvailableDatabases(const QStringList &databases);
    bool loadingDatabases() const
    {
        return loadingDatabases_;
    }
    void setLoadingDatabases(bool loading);
    const QString &lastVerificationReport() const
    {
        return lastVerificationReport_;
    }
    void setLastVerificationReport(const QString &report) override;
    const std::optional<ConnectionProfile> &exportSession() const
    {
        return exportSession_;
    }
    void setExportSession(const std::optional<ConnectionProfile> &profile);
    const std::string &exportPassword() const
    {
        return exportPassword_;
    }
    void setExportPassword(const std::string &password);

signals:
    void selectedModeChanged();
    void databaseChanged();
    void isWorkingChanged();
    void progressChanged();
    void transferredRowsChanged();
    void currentTableRowsChanged();
    void currentTableExpectedChanged();
    void statusChanged();
    void operationTaskChanged();
    void operationKindChanged();
    void operationDatabaseChanged();
    void endingChanged();
    void lastStatementRunChanged();
    void showingImportConfirmationChanged();
    void pendingImportURLChanged();
    void availableTablesChanged();
    void selectedTablesChanged();
    void exportStructureChanged();
    void exportDataChanged();
    void includeDropChanged();
    void includeViewsChanged();
    void includeTriggersChanged();
    void includeRoutinesChanged();
    void availableViewsChanged();
    void selectedViewsChanged();
    void loadingTablesChanged();
    void availableDatabasesChanged();
    void loadingDatabasesChanged();
    void lastVerificationReportChanged();
    void exportSessionChanged();
    void exportPasswordChanged();
    // The model's selected profile, or a field of it, may have changed.
    void selectedProfileChanged();

private:
    std::optional<Uuid> selectedProfileID() const;
    void profileMayHaveChanged();
    void runDatabaseReaction();
    // Drops the outcome of a listing still in flight; its flag goes down with it.
    void supersedeDatabaseListing();
    void supersedeTableListing();
    void setTableLists(const QStringList &tables, const QStringList &views);
#ifndef Q_MOC_RUN
    QCoro::Task<> runOperation(Operation operation);
#endif
    // Runs a starter, which may start its operation; one it starts is of `kind`.
    void startAs(OperationKind kind, void (*starter)(TransferController &));
    // Puts endedAfterClosing() in the model's status, as a failure when the operation failed.
    void tellEndingAfterClosing();

    DatabaseModel &model_;
    bool started_ = false;
    bool closed_ = false;
    bool released_ = false;
    int runningOperations_ = 0;
    // The kind the operation startOperation() starts next is of.
    OperationKind starting_ = OperationKind::unnamed;
    // The dialog closed while the current operation ran.
    bool closedWhileRunning_ = false;
    // The key of the profile reaction: the selected profile's identifier when it last ran.
    std::optional<Uuid> profileKey_;
    // Each listing takes the next number of its kind; only the latest may write its outcome.
    std::uint64_t databaseListing_ = 0;
    std::uint64_t tableListing_ = 0;

    int selectedMode_ = exportMode;
    QString database_;
    bool isWorking_ = false;
    double progress_ = 0;
    std::int64_t transferredRows_ = 0;
    std::int64_t currentTableRows_ = 0;
    std::int64_t currentTableExpected_ = 0;
    QString status_;
    std::shared_ptr<OperationTask> operationTask_;
    OperationKind operationKind_ = OperationKind::unnamed;
    QString operationDatabase_;
    std::optional<Ending> ending_;
    std::optional<StatementPlace> lastStatementRun_;
    bool showingImportConfirmation_ = false;
    std::optional<QString> pendingImportURL_;
    std::unique_ptr<FileChooser> fileChooser_;
    QStringList availableTables_;
    QSet<QString> selectedTables_;
    bool exportStructure_ = true;
    bool exportData_ = true;
    bool includeDrop_ = false;
    bool includeViews_ = true;
    bool includeTriggers_ = false;
    bool includeRoutines_ = false;
    QStringList availableViews_;
    QSet<QString> selectedViews_;
    bool loadingTables_ = false;
    QStringList availableDatabases_;
    bool loadingDatabases_ = false;
    QString lastVerificationReport_;
    std::optional<ConnectionProfile> exportSession_;
    std::string exportPassword_;
};

} // namespace velmora
