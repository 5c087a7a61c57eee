#pragma once

#include "model/file_chooser.h"
#include "model/profile_edit.h"
#include "model/saved_sql_query.h"
#include "model/script_saves.h"
#include "model/sql_history_entry.h"
#include "model/velmora_query_tab.h"
#include "model/write_result.h"
#include "wire/connection_profile.h"
#include "wire/query_result.h"

#ifndef Q_MOC_RUN // moc cannot parse the coroutine headers
#include <QCoro/QCoroTask>
#endif
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

template <typename T>
struct StoredListFormat;
template <typename T>
struct StoredListChange;
class StoredListReadings;

// The one workspace model: profiles, history, saved queries, tabs, the editor text and its result,
// the schema lists, and the status of the last operation. It lives on the GUI thread; every
// published field has a change signal that is emitted on every assignment. Operations never throw:
// outcomes show as status texts, results and lists.
//
// Failures the user must hear of and that have no view of their own end in the status line with a
// prefix and the system's reason: "Settings not saved: <reason>" when a stored list (profiles,
// history, saved queries) does not reach the disk, "Password not saved: <reason>" when the keyring
// does not take (or remove) a profile's password, "Save failed: <reason>" for a script file. They
// are shown as failures (`statusIsFailure`), like a failed run's "Error".
//
// The stored lists are shared with every other instance of the program on the same settings
// file: a change shows here at once and is applied, on the settings thread, to what the file
// holds when it gets there (stored_list.h), and a list another instance changed is read again
// when the file changes. A stored list that could not be read is kept in a copy before the first
// change replaces it, and the status says once which list it was and where the copy is.
class DatabaseModel : public QObject {
    Q_OBJECT

public:
    static constexpr const char *historyKey = "Velmora.queryHistory.v1";
    static constexpr const char *savedQueriesKey = "Velmora.savedQueries.v1";
    static constexpr const char *storageKey = "Velmora.connectionProfiles.native.v1";
    static constexpr std::size_t maxHistoryEntries = 200;

    // Loads history, saved queries and profiles from the settings store (a default profile when
    // none is stored), selects the first profile and the first tab. Opens no session.
    explicit DatabaseModel(QObject *parent = nullptr);
    ~DatabaseModel() override;

    const std::vector<ConnectionProfile> &profiles() const { return profiles_; }
    const std::vector<SQLHistoryEntry> &queryHistory() const { return queryHistory_; }
    const std::vector<SavedSQLQuery> &savedQueries() const { return savedQueries_; }
    const std::optional<Uuid> &selectedID() const { return selectedID_; }
    void setSelectedID(const std::optional<Uuid> &id);
    const std::vector<VelmoraQueryTab> &queryTabs() const { return queryTabs_; }
    const std::optional<Uuid> &activeQueryID() const { return activeQueryID_; }
    const QString &sql() const { return sql_; }
    void setSql(const QString &sql);
    const QueryResult &result() const { return result_; }
    const QStringList &databases() const { return databases_; }
    const QHash<QString, QStringList> &schemaTables() const { return schemaTables_; }
    const QHash<QString, QStringList> &schemaViews() const { return schemaViews_; }
    const QHash<QString, QStringList> &schemaColumns() const { return schemaColumns_; }
    const QString &selectedDatabase() const { return selectedDatabase_; }
    void setSelectedDatabase(const QString &database);
    // The database the editor's statements run in: the one chosen in the window, else the
    // selected profile's default; empty when neither names one. Follows `selectedDatabase`,
    // `selectedID` and `profiles`.
    QString editorDatabase() const;
    const QString &queryDurationText() const { return queryDurationText_; }
    bool isRunning() const { return isRunning_; }
    const QString &status() const { return status_; }
    // Views report their own outcomes here (the CSV export). Any assignment clears `lastRunFailed`
    // and `statusIsFailure`: the text "Error" set from outside is an ordinary text, not a failure.
    void setStatus(const QString &status);
    // A view's own failure (a CSV export that could not be written): `status` becomes the text,
    // shown as a failure.
    void reportFailure(const QString &status);
    // True exactly while `status` is the "Error" of a failed statement run or database listing:
    // set with that status, cleared by the next status of any kind (a run starting, a schema load,
    // a saved file, a view's own report). Views test this, never the status text, which may be
    // translated. Changes together with `status`; both are assigned before either signal goes out.
    bool lastRunFailed() const { return lastRunFailed_; }
    // True while `status` reports a failure: a failed run's "Error", and every failure the model
    // or a view reports in words ("Settings not saved: …", "Password not saved: …", "Save
    // failed: …", "Unable to load tables: …", a stored list kept in a copy, a script changed on
    // disk, a failed CSV export). What the status bar's dot and the action output's mark show.
    // Changes together with `status` and `lastRunFailed`, all assigned before any signal.
    bool statusIsFailure() const { return statusIsFailure_; }

    // The selected profile, if `selectedID` names one.
    std::optional<ConnectionProfile> selected() const;
    // Stores the profile (in place, or appended) and its password, selects it and persists the list.
    // The password reaches the keyring first, so nothing that follows the list or the selection
    // connects without it. The profile is kept whatever the keyring says; a password that could
    // not be stored (or an old one that could not be removed) is reported in `status`, and so,
    // later, is a list that could not be written. No password leaves the keyring's item as it is.
    void save(const ConnectionProfile &profile, const std::optional<std::string> &password);
    // The same for what the connection editor changed: a profile the list holds when the change
    // reaches the settings file gets the fields the user changed and keeps what another window
    // stored in the others; a new one, or one the list no longer holds, is stored whole.
    void save(const ProfileEdit &edit, const std::optional<std::string> &password);

    // Statement execution: the editor text (keywords upper-cased first when the preference is on),
    // a selection as given, or the database listing. Each returns at once; the outcome arrives in
    // the published fields.
    void runSQL();
    void runSQL(const QString &statement);
    void loadDatabases();

    // Schema browsing: fills the three schema maps for `database` (the key as given) and reports in
    // `status`; selects the database and runs a preview of the table's first rows in the editor.
    // Loading never changes the session's database: only the editor's selection and the user's
    // own statements do.
    void loadTables(const QString &database);
    void selectTable(const QString &database, const QString &table);

    void clearQueryHistory();
    void formatSQL();

    // Tabs.
    void saveActiveQuery();
    void newQueryTab();
    void activateQuery(const Uuid &id);
    void closeQuery(const Uuid &id);

    // Script files. The chooser stands for the open and save panels; without one, opening and
    // saving to a new file do nothing, as if the user had cancelled.
    //
    // A save returns once the file is chosen: the text as it is then is checked against the file
    // and written on the save thread (script_saves.h), and the outcome arrives in `status` and
    // the tab. The user may type on, save again, switch or close tabs meanwhile; a tab's saves
    // take their turns, and the exit waits for every save to end.
    void setFileChooser(std::unique_ptr<FileChooser> chooser);
    void openSQLScript();
    void saveSQLScript(bool asNewFile = false);
    // True while a save of a script file is under way whose outcome has not arrived.
    bool isSavingScript() const { return savingScripts_ > 0; }
    // A quit waits for the saves under way before any window goes, and is given up when one of
    // them did not write its text: the text is then in its tab only, or, its tab closed, nowhere.
    // From `watchUnwrittenSaves` on, the model keeps the failure of the last save that ended
    // without writing its text; once `isSavingScript` is false, `reportUnwrittenSave` shows it
    // again (another save's outcome may have taken the status since) and says whether there was
    // one.
    void watchUnwrittenSaves();
    bool reportUnwrittenSave();

    // Saved queries, newest first, stored after every change.
    void saveCurrentQuery(const QString &name);
    void openSavedQuery(const SavedSQLQuery &query);
    void deleteSavedQuery(const Uuid &id);

signals:
    void profilesChanged();
    void queryHistoryChanged();
    void savedQueriesChanged();
    void selectedIDChanged();
    void queryTabsChanged();
    void activeQueryIDChanged();
    void sqlChanged();
    void resultChanged();
    void databasesChanged();
    void schemaTablesChanged();
    void schemaViewsChanged();
    void schemaColumnsChanged();
    void selectedDatabaseChanged();
    void queryDurationTextChanged();
    void isRunningChanged();
    void isSavingScriptChanged();
    void statusChanged();
    void lastRunFailedChanged();
    void statusIsFailureChanged();

private:
    // Setters of the fields only the model's own operations assign.
    void setProfiles(std::vector<ConnectionProfile> profiles);
    void setQueryHistory(std::vector<SQLHistoryEntry> history);
    void setSavedQueries(std::vector<SavedSQLQuery> saved);
    void setQueryTabs(std::vector<VelmoraQueryTab> tabs);
    void setActiveQueryID(const std::optional<Uuid> &id);
    void setResult(QueryResult result);
    void setDatabases(QStringList databases);
    void setSchemaTables(QHash<QString, QStringList> tables);
    void setSchemaViews(QHash<QString, QStringList> views);
    void setSchemaColumns(QHash<QString, QStringList> columns);
    void setQueryDurationText(const QString &text);
    void setRunning(bool running);
    void reportFailedRun();
    void publishStatus(const QString &status, bool failedRun, bool failure);
    // Stores (or, when empty, removes) the profile's password; a keyring that does not take it
    // is reported in `status`.
    void storePassword(const std::string &password, const Uuid &id);
    // Sets "Settings not saved: <reason>" for a failed write; true when the write succeeded.
    bool reportSettingsWrite(const WriteResult &written);

    void execute(const QString &statement, bool listingDatabases);
#ifndef Q_MOC_RUN
    QCoro::Task<> finishRun(ConnectionProfile profile, std::string database, std::optional<std::string> password,
                            QString statement, bool listingDatabases, std::chrono::steady_clock::time_point started);
    QCoro::Task<> finishLoadTables(ConnectionProfile profile, QString database, std::optional<std::string> password);
    QCoro::Task<> finishScriptSave(Uuid tab, ScriptSaves::Queued queued);
#endif
    void setSavingScripts(int count);
    void recordQuery(const QString &sql, const ConnectionProfile &profile, const std::string &database,
                     bool succeeded, const QString &detail);
    // Applies `apply` to the stored list on the settings thread (`shown`, the list as this model
    // now shows it, stands in when nothing readable is stored) and, once no change of the list is
    // pending any more, shows the list as stored. A write that fails is reported in `status` (the
    // history's never over a failed run's "Error"); the change stays in memory.
    template <typename T>
    void storeChange(const StoredListFormat<T> &format, int &pending, std::function<WriteResult(std::vector<T> &)> apply,
                     std::vector<T> shown, void (DatabaseModel::*adopt)(std::vector<T>), bool quietAfterFailedRun);
    template <typename T>
    std::function<void(StoredListChange<T>)> listChangeDone(const QString &key, int &pending,
                                                            void (DatabaseModel::*adopt)(std::vector<T>),
                                                            bool quietAfterFailedRun);
    void adoptProfiles(std::vector<ConnectionProfile> stored);
    // The shown profile that takes over the sessions of the dropped unsaved default: one that
    // connects as it did, named alike first, else the first profile.
    const ConnectionProfile &heirOf(const ConnectionProfile &dropped) const;
    void adoptHistory(std::vector<SQLHistoryEntry> stored);
    void adoptSavedQueries(std::vector<SavedSQLQuery> stored);
    void reportKeptCopy(const QString &key, const QString &copy);
    void watchSettingsFolder();
    void rereadStoredLists();
    VelmoraQueryTab *activeTab();
    VelmoraQueryTab *tabWithID(const Uuid &id);

    std::vector<ConnectionProfile> profiles_;
    std::vector<SQLHistoryEntry> queryHistory_;
    std::vector<SavedSQLQuery> savedQueries_;
    std::optional<Uuid> selectedID_;
    std::vector<VelmoraQueryTab> queryTabs_;
    std::optional<Uuid> activeQueryID_;
    QString sql_;
    QueryResult result_;
    QStringList databases_;
    QHash<QString, QStringList> schemaTables_;
    QHash<QString, QStringList> schemaViews_;
    QHash<QString, QStringList> schemaColumns_;
    QString selectedDatabase_;
    QString queryDurationText_;
    bool isRunning_ = false;
    QString status_;
    bool lastRunFailed_ = false;
    bool statusIsFailure_ = false;
    std::unique_ptr<FileChooser> fileChooser_;
    ScriptSaves scriptSaves_;
    int savingScripts_ = 0;
    std::optional<QString> unwrittenSave_;
    // The default profile made when none was stored, until it is stored with the first profile
    // saved or another window stores its profiles first.
    std::optional<Uuid> unsavedDefault_;
    int pendingProfiles_ = 0;
    int pendingHistory_ = 0;
    int pendingSavedQueries_ = 0;
    QFileSystemWatcher settingsFolder_;
    std::shared_ptr<StoredListReadings> readings_;
    bool rereadScheduled_ = false;
};

} // namespace velmora
