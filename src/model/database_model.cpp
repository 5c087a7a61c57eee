#include "model/database_model.h"

#include "model/failure_text.h"
#include "model/history_list_codec.h"
#include "model/password_store.h"
#include "model/preferences.h"
#include "model/profile_list_codec.h"
#include "model/saved_query_list_codec.h"
#include "model/schema_listing.h"
#include "model/secret_redaction.h"
#include "model/settings_queue.h"
#include "model/settings_store.h"
#include "model/sql_formatter.h"
#include "model/stored_list.h"
#include "model/statement_text.h"
#include "model/statement_run.h"
#include "model/utf8_qstring.h"
#include "wire/native_mysql_runner.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

namespace velmora {
namespace {

const QString kStartupSQL = QStringLiteral("SELECT VERSION() AS server_version;");

QString durationText(std::chrono::steady_clock::duration elapsed)
{
    // Always a full stop and three decimals, whatever the user's locale.
    char text[64];
    std::snprintf(text, sizeof text, "%.3f s", std::chrono::duration<double>(elapsed).count());
    return QString::fromLatin1(text);
}

// The stored history as it is shown: at most 200 entries, and no password that an earlier
// version kept in a server message. (The statement is already redacted, so only a quote that
// holds the clause naming the password is found.)
std::optional<std::vector<SQLHistoryEntry>> readHistory(const QByteArray &bytes)
{
    std::optional<std::vector<SQLHistoryEntry>> history = decodeHistoryList(bytes);
    if (!history) return history;
    if (history->size() > DatabaseModel::maxHistoryEntries) history->resize(DatabaseModel::maxHistoryEntries);
    for (SQLHistoryEntry &entry : *history) {
        entry.sql = redactSecrets(entry.sql);
        entry.detail = redactSecretsInMessage(entry.detail, entry.sql);
    }
    return history;
}

const StoredListFormat<ConnectionProfile> &profileFormat()
{
    static const StoredListFormat<ConnectionProfile> format{QString::fromLatin1(DatabaseModel::storageKey),
                                                            quietlyUnencodable(encodeProfileList), decodeProfileList};
    return format;
}

const StoredListFormat<SQLHistoryEntry> &historyFormat()
{
    static const StoredListFormat<SQLHistoryEntry> format{QString::fromLatin1(DatabaseModel::historyKey),
                                                          quietlyUnencodable(encodeHistoryList), readHistory};
    return format;
}

const StoredListFormat<SavedSQLQuery> &savedQueryFormat()
{
    static const StoredListFormat<SavedSQLQuery> format{QString::fromLatin1(DatabaseModel::savedQueriesKey),
                                                        quietlyUnencodable(encodeSavedQueryList), decodeSavedQueryList};
    return format;
}

} // namespace

DatabaseModel::DatabaseModel(QObject *parent)
    : QObject(parent), sql_(kStartupSQL), status_(tr("Not connected")), readings_(std::make_shared<StoredListReadings>())
{
    VelmoraQueryTab first;
    first.title = QStringLiteral("Query 1");
    first.sql = kStartupSQL;
    queryTabs_.push_back(std::move(first));

    // Each stored list is read on its own; one that does not decode is ignored here, and kept in
    // a copy before a change is written over it.
    if (const auto data = SettingsStore::readData(historyKey)) {
        if (auto history = readHistory(*data)) queryHistory_ = std::move(*history);
    }
    if (const auto data = SettingsStore::readData(savedQueriesKey)) {
        if (auto saved = decodeSavedQueryList(*data)) savedQueries_ = std::move(*saved);
    }
    if (const auto data = SettingsStore::readData(storageKey)) {
        if (auto profiles = decodeProfileList(*data)) profiles_ = std::move(*profiles);
    }
    if (profiles_.empty()) {
        profiles_.push_back(ConnectionProfile());
        unsavedDefault_ = profiles_.front().id;
    }
    selectedID_ = profiles_.front().id;
    activeQueryID_ = queryTabs_.front().id;

    // Another instance's changes: any change in the folder (every write replaces the file) reads
    // the lists again, once for a burst of changes.
    connect(&settingsFolder_, &QFileSystemWatcher::directoryChanged, this, [this] {
        watchSettingsFolder(); // the settings folder may just have been made
        if (rereadScheduled_) return;
        rereadScheduled_ = true;
        QTimer::singleShot(50, this, [this] {
            rereadScheduled_ = false;
            rereadStoredLists();
        });
    });
    watchSettingsFolder();
}

DatabaseModel::~DatabaseModel()
{
    // What this model saved reaches the disk before anything that comes after it reads the file.
    if (pendingProfiles_ + pendingHistory_ + pendingSavedQueries_ > 0) SettingsQueue::waitUntilIdle();
}

// --- published fields --------------------------------------------------------------------------

void DatabaseModel::setSelectedID(const std::optional<Uuid> &id)
{
    selectedID_ = id;
    emit selectedIDChanged();
}

void DatabaseModel::setSql(const QString &sql)
{
    sql_ = sql;
    emit sqlChanged();
}

void DatabaseModel::setSelectedDatabase(const QString &database)
{
    selectedDatabase_ = database;
    emit selectedDatabaseChanged();
}

QString DatabaseModel::editorDatabase() const
{
    if (!selectedDatabase_.isEmpty()) return selectedDatabase_;
    const std::optional<ConnectionProfile> profile = selected();
    return profile ? QString::fromStdString(profile->database) : QString();
}

void DatabaseModel::setStatus(const QString &status)
{
    publishStatus(status, false, false);
}

void DatabaseModel::reportFailure(const QString &status)
{
    publishStatus(status, false, true);
}

void DatabaseModel::reportFailedRun()
{
    publishStatus(tr("Error"), true, true);
}

void DatabaseModel::publishStatus(const QString &status, bool failedRun, bool failure)
{
    // The fields change before any signal goes out, so a view that reads one when another
    // changes never sees a flag that belongs to the previous text.
    status_ = status;
    lastRunFailed_ = failedRun;
    statusIsFailure_ = failure;
    emit lastRunFailedChanged();
    emit statusIsFailureChanged();
    emit statusChanged();
}

bool DatabaseModel::reportSettingsWrite(const WriteResult &written)
{
    if (!written) reportFailure(settingsNotSavedText(written));
    return bool(written);
}

void DatabaseModel::setProfiles(std::vector<ConnectionProfile> profiles)
{
    profiles_ = std::move(profiles);
    emit profilesChanged();
}

void DatabaseModel::setQueryHistory(std::vector<SQLHistoryEntry> history)
{
    queryHistory_ = std::move(history);
    emit queryHistoryChanged();
}

void DatabaseModel::setSavedQueries(std::vector<SavedSQLQuery> saved)
{
    savedQueries_ = std::move(saved);
    emit savedQueriesChanged();
}

void DatabaseModel::setQueryTabs(std::vector<VelmoraQueryTab> tabs)
{
    queryTabs_ = std::move(tabs);
    emit queryTabsChanged();
}

void DatabaseModel::setActiveQueryID(const std::optional<Uuid> &id)
{
    activeQueryID_ = id;
    emit activeQueryIDChanged();
}

void DatabaseModel::setResult(QueryResult result)
{
    result_ = std::move(result);
    emit resultChanged();
}

void DatabaseModel::setDatabases(QStringList databases)
{
    databases_ = std::move(databases);
    emit databasesChanged();
}

void DatabaseModel::setSchemaTables(QHash<QString, QStringList> tables)
{
    schemaTables_ = std::move(tables);
    emit schemaTablesChanged();
}

void DatabaseModel::setSchemaViews(QHash<QString, QStringList> views)
{
    schemaViews_ = std::move(views);
    emit schemaViewsChanged();
}

void DatabaseModel::setSchemaColumns(QHash<QString, QStringList> columns)
{
    schemaColumns_ = std::move(columns);
    emit schemaColumnsChanged();
}

void DatabaseModel::setQueryDurationText(const QString &text)
{
    queryDurationText_ = text;
    emit queryDurationTextChanged();
}

void DatabaseModel::setRunning(bool running)
{
    isRunning_ = running;
    emit isRunningChanged();
}

// --- profiles ----------------------------------------------------------------------------------

std::optional<ConnectionProfile> DatabaseModel::selected() const
{
    if (!selectedID_) return std::nullopt;
    const auto found = std::find_if(profiles_.begin(), profiles_.end(),
                                    [this](const ConnectionProfile &p) { return p.id == *selectedID_; });
    if (found == profiles_.end()) return std::nullopt;
    return *found;
}

void DatabaseModel::save(const ConnectionProfile &profile, const std::optional<std::string> &password)
{
    save(ProfileEdit{std::nullopt, profile}, password);
}

void DatabaseModel::save(const ProfileEdit &edit, const std::optional<std::string> &password)
{
    const Uuid id = edit.edited.id;
    // The password is in the keyring before anything can connect with the saved profile: the
    // listeners of the list and of the selection (the administration page on screen) connect at
    // once, and would log in without it.
    if (password) storePassword(*password, id);

    // The default profile shown while none is stored is stored with the first one saved.
    std::optional<ConnectionProfile> unsavedDefault;
    if (unsavedDefault_) {
        const auto shown = std::find_if(profiles_.begin(), profiles_.end(),
                                        [this](const ConnectionProfile &p) { return p.id == *unsavedDefault_; });
        if (shown != profiles_.end()) unsavedDefault = *shown;
    }
    const auto putInPlace = [edit, unsavedDefault](std::vector<ConnectionProfile> &profiles) {
        if (profiles.empty() && unsavedDefault && unsavedDefault->id != edit.edited.id)
            profiles.push_back(*unsavedDefault);
        const auto found = std::find_if(profiles.begin(), profiles.end(),
                                        [&](const ConnectionProfile &p) { return p.id == edit.edited.id; });
        if (found != profiles.end()) {
            *found = edit.appliedTo(*found);
        } else {
            profiles.push_back(edit.edited);
        }
        return WriteResult::success();
    };
    std::vector<ConnectionProfile> profiles = profiles_;
    putInPlace(profiles);
    setProfiles(profiles);
    setSelectedID(id);
    // A list that does not reach the disk is reported when the settings thread is done with it,
    // over whatever the keyring said: it is the larger loss.
    storeChange<ConnectionProfile>(profileFormat(), pendingProfiles_, putInPlace, std::move(profiles),
                                   &DatabaseModel::adoptProfiles, false);
}

void DatabaseModel::storePassword(const std::string &password, const Uuid &id)
{
    const PasswordStore::SaveResult stored = PasswordStore::save(password, id);
    // The profile is kept either way; a password that only lives in memory, or an old one left
    // behind in a keyring that refused to remove it, would otherwise go unnoticed. With no
    // keyring at all an empty password has nothing to store and nothing to remove.
    const bool nothingToStore = password.empty() && stored.outcome == PasswordStore::SaveOutcome::keyringUnavailable;
    if (!stored.succeeded() && !nothingToStore)
        reportFailure(tr("Password not saved: %1").arg(QString::fromStdString(stored.reason)));
}

template <typename T>
void DatabaseModel::storeChange(const StoredListFormat<T> &format, int &pending,
                                std::function<WriteResult(std::vector<T> &)> apply, std::vector<T> shown,
                                void (DatabaseModel::*adopt)(std::vector<T>), bool quietAfterFailedRun)
{
    ++pending;
    changeStoredList<T>(SettingsStore::filePath(), format, std::move(apply), std::move(shown), this,
                        listChangeDone<T>(format.key, pending, adopt, quietAfterFailedRun), readings_);
}

template <typename T>
std::function<void(StoredListChange<T>)> DatabaseModel::listChangeDone(const QString &key, int &pending,
                                                                       void (DatabaseModel::*adopt)(std::vector<T>),
                                                                       bool quietAfterFailedRun)
{
    return [this, key, &pending, adopt, quietAfterFailedRun](StoredListChange<T> change) {
        --pending;
        if (!change.keptCopy.isEmpty()) reportKeptCopy(key, change.keptCopy);
        if (!change.written) {
            if (!(quietAfterFailedRun && lastRunFailed_)) reportSettingsWrite(change.written);
            return;
        }
        watchSettingsFolder();
        if (pending == 0 && change.stored) (this->*adopt)(std::move(*change.stored));
    };
}

void DatabaseModel::adoptProfiles(std::vector<ConnectionProfile> stored)
{
    if (stored.empty()) return; // nothing stored yet: the default profile stays
    // Once profiles are stored, the default profile made at start is either among them or was
    // never this window's to keep: another window stored its own default (or its profiles) first,
    // and shown beside them it would be a second "Local MySQL".
    const std::optional<Uuid> unsavedDefault = std::exchange(unsavedDefault_, std::nullopt);
    std::optional<ConnectionProfile> dropped;
    if (unsavedDefault && std::none_of(stored.begin(), stored.end(), [&](const ConnectionProfile &p) {
            return p.id == *unsavedDefault;
        })) {
        const auto shown = std::find_if(profiles_.begin(), profiles_.end(),
                                        [&](const ConnectionProfile &p) { return p.id == *unsavedDefault; });
        if (shown != profiles_.end()) dropped = *shown;
    }
    if (stored == profiles_) return;
    setProfiles(std::move(stored));
    if (dropped) {
        // The dropped default may have a session the user is working on, a transaction open on
        // it: the stored profile that connects the same way (most likely the other window's
        // "Local MySQL") takes it over, so that the next statement goes on in that transaction,
        // or is refused and told that it was lost, and never runs as if nothing had been open.
        const ConnectionProfile &heir = heirOf(*dropped);
        NativeMySQLRunner::handOver(dropped->id, heir.id);
        if (selectedID_ == dropped->id) {
            setSelectedID(heir.id);
            return;
        }
    }
    if (!selected()) setSelectedID(profiles_.front().id);
}

const ConnectionProfile &DatabaseModel::heirOf(const ConnectionProfile &dropped) const
{
    const auto connectsAlike = [&](const ConnectionProfile &p) {
        return p.host == dropped.host && p.port == dropped.port && p.username == dropped.username
               && p.database == dropped.database;
    };
    const auto alike = [&](const ConnectionProfile &p) { return connectsAlike(p) && p.name == dropped.name; };
    if (const auto same = std::find_if(profiles_.begin(), profiles_.end(), alike); same != profiles_.end())
        return *same;
    if (const auto near = std::find_if(profiles_.begin(), profiles_.end(), connectsAlike); near != profiles_.end())
        return *near;
    return profiles_.front();
}

void DatabaseModel::adoptHistory(std::vector<SQLHistoryEntry> stored)
{
    if (stored != queryHistory_) setQueryHistory(std::move(stored));
}

void DatabaseModel::adoptSavedQueries(std::vector<SavedSQLQuery> stored)
{
    if (stored != savedQueries_) setSavedQueries(std::move(stored));
}

void DatabaseModel::reportKeptCopy(const QString &key, const QString &copy)
{
    QString list;
    if (key == QLatin1String(storageKey))
        list = tr("The connection profiles");
    else if (key == QLatin1String(historyKey))
        list = tr("The query history");
    else
        list = tr("The saved queries");
    reportFailure(tr("%1 could not be read; what was stored is kept in %2").arg(list, copy));
}

void DatabaseModel::watchSettingsFolder()
{
    const QString folder = QFileInfo(SettingsStore::filePath()).absolutePath();
    const QStringList watched = settingsFolder_.directories();
    if (watched.contains(folder)) return;
    // Until something is stored the folder may not exist: its nearest existing parent is watched
    // meanwhile, so that the folder another instance makes is noticed and watched in its turn.
    QString existing = folder;
    while (!QFileInfo(existing).isDir()) {
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing) return;
        existing = parent;
    }
    if (watched.contains(existing)) return;
    if (!watched.isEmpty()) settingsFolder_.removePaths(watched);
    settingsFolder_.addPath(existing);
}

void DatabaseModel::rereadStoredLists()
{
    // A list with a change of this model still on its way is shown as that change leaves it.
    const QString path = SettingsStore::filePath();
    rereadStoredList<ConnectionProfile>(path, profileFormat(), readings_, this, [this](std::vector<ConnectionProfile> stored) {
        if (pendingProfiles_ == 0) adoptProfiles(std::move(stored));
    });
    rereadStoredList<SQLHistoryEntry>(path, historyFormat(), readings_, this, [this](std::vector<SQLHistoryEntry> stored) {
        if (pendingHistory_ == 0) adoptHistory(std::move(stored));
    });
    rereadStoredList<SavedSQLQuery>(path, savedQueryFormat(), readings_, this, [this](std::vector<SavedSQLQuery> stored) {
        if (pendingSavedQueries_ == 0) adoptSavedQueries(std::move(stored));
    });
}

// --- execution ---------------------------------------------------------------------------------

void DatabaseModel::runSQL()
{
    if (preference(PreferenceKeys::uppercaseKeywords)) formatSQL();
    execute(sql_, false);
}

void DatabaseModel::runSQL(const QString &statement)
{
    if (isBlankStatement(statement)) return;
    execute(statement, false);
}

void DatabaseModel::loadDatabases()
{
    execute(QStringLiteral("SHOW DATABASES;"), true);
}

void DatabaseModel::execute(const QString &statement, bool listingDatabases)
{
    const std::optional<ConnectionProfile> profile = selected();
    if (!profile) {
        setStatus(tr("Select a connection"));
        return;
    }
    if (isBlankStatement(statement)) return;
    setRunning(true);
    if (!listingDatabases) setQueryDurationText(tr("Running…"));
    const auto started = std::chrono::steady_clock::now();
    setStatus(tr("Connecting…"));
    std::string database;
    if (!listingDatabases) database = editorDatabase().toStdString();
    const std::optional<std::string> password = PasswordStore::readKnown(profile->id);
    finishRun(*profile, std::move(database), password, statement, listingDatabases, started);
}

QCoro::Task<> DatabaseModel::finishRun(ConnectionProfile profile, std::string database,
                                       std::optional<std::string> password, QString statement, bool listingDatabases,
                                       std::chrono::steady_clock::time_point started)
{
    QPointer<DatabaseModel> self(this);
    // Only the editor's text is the user's own: the database list is the window's doing.
    const StatementOrigin origin = listingDatabases ? StatementOrigin::program : StatementOrigin::user;
    QCoro::Task<StatementOutcome> run = runStatementWithPassword(profile, database, password, statement.toStdString(),
                                                                 origin);
    StatementOutcome ran = co_await run;
    if (!self) co_return; // the model went away while the statement ran
    std::optional<QueryResult> &outcome = ran.result;
    const QString &failure = ran.failure;

    if (outcome && listingDatabases) {
        QStringList names;
        for (const ResultRow row : outcome->rows)
            if (!row.empty()) names.push_back(utf8QString(row[0]));
        setDatabases(std::move(names));
        setStatus(tr("Connected to %1").arg(QString::fromStdString(profile.name)));
    } else if (outcome) {
        const std::size_t rowCount = outcome->rows.size();
        setResult(*outcome);
        if (VelmoraQueryTab *tab = activeTab()) {
            tab->sql = sql_;
            tab->result = std::move(*outcome);
            emit queryTabsChanged();
        }
        const QString completed = tr("Query completed (%1 rows)").arg(rowCount);
        setStatus(completed);
        recordQuery(statement, profile, database, true, completed);
    } else {
        reportFailedRun();
        setResult(QueryResult{{}, {}, failure.toStdString()});
        if (!listingDatabases) recordQuery(statement, profile, database, false, failure);
    }
    if (!listingDatabases) setQueryDurationText(durationText(std::chrono::steady_clock::now() - started));
    setRunning(false);
}

// --- schema browsing ---------------------------------------------------------------------------

void DatabaseModel::loadTables(const QString &database)
{
    const std::optional<ConnectionProfile> profile = selected();
    if (!profile) {
        setStatus(tr("Select a MySQL connection"));
        return;
    }
    const std::optional<std::string> password = PasswordStore::readKnown(profile->id);
    setStatus(tr("Loading tables from %1…").arg(database));
    finishLoadTables(*profile, database, password);
}

QCoro::Task<> DatabaseModel::finishLoadTables(ConnectionProfile profile, QString database,
                                              std::optional<std::string> password)
{
    QPointer<DatabaseModel> self(this);
    // Both listings name the database in the statement, so they run without one: passing it
    // would make the session select it, and the editor's next statement would run there
    // instead of in the editor's own database (or none).
    const std::string noDatabase;
    QCoro::Task<StatementOutcome> tableListing =
        runStatementWithPassword(profile, noDatabase, password, SchemaListing::tableListingStatement(database));
    StatementOutcome listed = co_await tableListing;
    if (!self) co_return;
    std::optional<QueryResult> &listing = listed.result;
    if (!listing) {
        // The maps keep what an earlier load of this database put there.
        const QString error = listed.failure;
        reportFailure(tr("Unable to load tables: %1").arg(error));
        setResult(QueryResult{{}, {}, error.toStdString()});
        co_return;
    }

    // The tree shows tables and views as soon as they are known; columns only feed completions.
    SchemaListing::Tables split = SchemaListing::splitTableListing(listing->rows);
    listing.reset();
    const qsizetype tableCount = split.tables.size();
    const qsizetype viewCount = split.views.size();
    QHash<QString, QStringList> tables = schemaTables_;
    tables.insert(database, std::move(split.tables));
    setSchemaTables(std::move(tables));
    QHash<QString, QStringList> views = schemaViews_;
    views.insert(database, std::move(split.views));
    setSchemaViews(std::move(views));

    QStringList columns;
    QCoro::Task<StatementOutcome> columnListing =
        runStatementWithPassword(profile, noDatabase, password, SchemaListing::columnListingStatement(database));
    const StatementOutcome columnRows = co_await columnListing;
    // A refused or oversized column listing only costs the completions; the load still
    // succeeded, so it is not reported.
    if (columnRows.ran()) columns = SchemaListing::columnCompletions(columnRows.result->rows);
    if (!self) co_return;
    QHash<QString, QStringList> allColumns = schemaColumns_;
    allColumns.insert(database, std::move(columns));
    setSchemaColumns(std::move(allColumns));
    setStatus(tr("Loaded %1 tables and %2 views from %3")
                  .arg(QString::number(tableCount), QString::number(viewCount), database));
}

void DatabaseModel::selectTable(const QString &database, const QString &table)
{
    setSelectedDatabase(database);
    setSql(SchemaListing::tablePreviewStatement(database, table, tablePreviewRowLimit()));
    runSQL();
}

// --- history -----------------------------------------------------------------------------------

void DatabaseModel::recordQuery(const QString &sql, const ConnectionProfile &profile, const std::string &database,
                                bool succeeded, const QString &detail)
{
    SQLHistoryEntry entry;
    entry.connectionName = profile.name;
    entry.database = database;
    // The history is stored in plain settings: passwords in account statements never go there,
    // neither in the statement nor in a server message that quotes it.
    const std::string statement = sql.toStdString();
    entry.sql = redactSecrets(statement);
    entry.succeeded = succeeded;
    entry.detail = redactSecretsInMessage(detail.toStdString(), statement);
    const auto addEntry = [entry = std::move(entry)](std::vector<SQLHistoryEntry> &history) {
        history.insert(history.begin(), entry);
        if (history.size() > maxHistoryEntries) history.resize(maxHistoryEntries);
        return WriteResult::success();
    };
    std::vector<SQLHistoryEntry> history = queryHistory_;
    addEntry(history);
    setQueryHistory(history);
    // A failure is reported in place of the run's own status, except a failed run's "Error":
    // that failure is the one in hand, and the next history write that fails says it again.
    storeChange<SQLHistoryEntry>(historyFormat(), pendingHistory_, addEntry, std::move(history),
                                 &DatabaseModel::adoptHistory, true);
}

void DatabaseModel::clearQueryHistory()
{
    setQueryHistory({});
    ++pendingHistory_;
    eraseStoredList<SQLHistoryEntry>(SettingsStore::filePath(), historyFormat(), this,
                                     listChangeDone<SQLHistoryEntry>(historyFormat().key, pendingHistory_,
                                                                     &DatabaseModel::adoptHistory, false),
                                     readings_);
}

void DatabaseModel::formatSQL()
{
    setSql(SQLFormatter::uppercaseKeywords(sql_));
}

// --- saved queries -----------------------------------------------------------------------------

void DatabaseModel::saveCurrentQuery(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || isBlankStatement(sql_)) return;
    SavedSQLQuery query;
    query.name = trimmed.toStdString();
    query.sql = sql_.toStdString(); // verbatim: line breaks around the text are part of it
    const auto addQuery = [query = std::move(query)](std::vector<SavedSQLQuery> &saved) {
        saved.insert(saved.begin(), query);
        return WriteResult::success();
    };
    std::vector<SavedSQLQuery> saved = savedQueries_;
    addQuery(saved);
    setSavedQueries(saved);
    storeChange<SavedSQLQuery>(savedQueryFormat(), pendingSavedQueries_, addQuery, std::move(saved),
                               &DatabaseModel::adoptSavedQueries, false);
}

void DatabaseModel::openSavedQuery(const SavedSQLQuery &query)
{
    // A copy: the caller's reference may point into the list, which a view could refresh while
    // the new tab's signals are delivered.
    const SavedSQLQuery opened = query;
    newQueryTab();
    const QString text = QString::fromStdString(opened.sql);
    setSql(text);
    if (VelmoraQueryTab *tab = activeTab()) {
        tab->title = QString::fromStdString(opened.name);
        tab->sql = text;
        emit queryTabsChanged();
    }
}

void DatabaseModel::deleteSavedQuery(const Uuid &savedID)
{
    const Uuid id = savedID; // may point into the list that is replaced below
    const auto removeQuery = [id](std::vector<SavedSQLQuery> &saved) {
        std::erase_if(saved, [&](const SavedSQLQuery &query) { return query.id == id; });
        return WriteResult::success();
    };
    std::vector<SavedSQLQuery> saved = savedQueries_;
    removeQuery(saved);
    setSavedQueries(saved);
    storeChange<SavedSQLQuery>(savedQueryFormat(), pendingSavedQueries_, removeQuery, std::move(saved),
                               &DatabaseModel::adoptSavedQueries, false);
}

} // namespace velmora
