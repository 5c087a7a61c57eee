// The workspace model's query tabs and the script files they are opened from and saved to.
#include "model/database_model.h"

#include "model/failure_text.h"
#include "model/script_file.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace velmora {

// --- tabs --------------------------------------------------------------------------------------

VelmoraQueryTab *DatabaseModel::activeTab()
{
    return activeQueryID_ ? tabWithID(*activeQueryID_) : nullptr;
}

void DatabaseModel::saveActiveQuery()
{
    VelmoraQueryTab *tab = activeTab();
    if (!tab) return;
    tab->sql = sql_;
    tab->result = result_;
    emit queryTabsChanged();
}

void DatabaseModel::newQueryTab()
{
    saveActiveQuery();
    VelmoraQueryTab tab;
    tab.title = QStringLiteral("Query %1").arg(queryTabs_.size() + 1);
    const Uuid id = tab.id;
    std::vector<VelmoraQueryTab> tabs = queryTabs_;
    tabs.push_back(std::move(tab));
    setQueryTabs(std::move(tabs));
    setActiveQueryID(id);
    setSql(QString());
    setResult(QueryResult());
}

void DatabaseModel::activateQuery(const Uuid &tabID)
{
    // A copy: callers pass the identifier of a tab in `queryTabs_`, which a slot connected to
    // the change signals may replace.
    const Uuid id = tabID;
    saveActiveQuery();
    const VelmoraQueryTab *found = tabWithID(id);
    if (!found) return;
    const VelmoraQueryTab tab = *found;
    setActiveQueryID(tab.id);
    setSql(tab.sql);
    setResult(tab.result);
}

void DatabaseModel::closeQuery(const Uuid &tabID)
{
    // A copy: callers pass the identifier of a tab in `queryTabs_`, which is replaced below.
    const Uuid id = tabID;
    saveActiveQuery();
    std::vector<VelmoraQueryTab> tabs = queryTabs_;
    std::erase_if(tabs, [&](const VelmoraQueryTab &tab) { return tab.id == id; });
    if (tabs.empty()) {
        VelmoraQueryTab fresh;
        fresh.title = QStringLiteral("Query 1");
        tabs.push_back(std::move(fresh));
    }
    setQueryTabs(std::move(tabs));
    if (activeQueryID_ == id) {
        setActiveQueryID(std::nullopt);
        activateQuery(queryTabs_.front().id);
    }
}

// --- script files ------------------------------------------------------------------------------

void DatabaseModel::setFileChooser(std::unique_ptr<FileChooser> chooser)
{
    fileChooser_ = std::move(chooser);
}

VelmoraQueryTab *DatabaseModel::tabWithID(const Uuid &id)
{
    const auto found =
        std::find_if(queryTabs_.begin(), queryTabs_.end(), [&](const VelmoraQueryTab &tab) { return tab.id == id; });
    return found == queryTabs_.end() ? nullptr : &*found;
}

void DatabaseModel::openSQLScript()
{
    if (!fileChooser_) return;
    const std::optional<QString> path = fileChooser_->chooseFileToOpen({tr("Open SQL Script")});
    if (!path || path->isEmpty()) return;
    std::optional<ScriptFile::Script> script = ScriptFile::load(*path);
    if (!script) return; // a script that cannot be read as UTF-8 text is ignored without a word
    saveActiveQuery();
    const QFileInfo file(*path);
    VelmoraQueryTab tab;
    tab.title = file.fileName();
    tab.sql = std::move(script->text);
    tab.fileURL = file.absoluteFilePath();
    tab.fileVersion = std::move(script->version);
    const Uuid id = tab.id;
    std::vector<VelmoraQueryTab> tabs = queryTabs_;
    tabs.push_back(std::move(tab));
    setQueryTabs(std::move(tabs));
    activateQuery(id);
    setStatus(tr("Opened %1").arg(file.fileName()));
}

void DatabaseModel::saveSQLScript(bool asNewFile)
{
    saveActiveQuery();
    const VelmoraQueryTab *active = activeTab();
    if (!active) return;
    const Uuid id = active->id;
    ScriptFile::Place file{active->fileURL, active->fileVersion};
    std::optional<QString> destination;
    // A plain save goes to the tab's file, or to the one a save still under way gives it.
    if (asNewFile || (!file.path && !scriptSaves_.ahead(id))) {
        if (!fileChooser_) return;
        // The save panel runs its own event loop, in which a finishing statement or save may touch
        // the tabs: nothing here holds on to a tab across it.
        destination = fileChooser_->chooseDestination({tr("Save SQL Script"), QStringLiteral("query.sql")});
        if (!destination || destination->isEmpty()) return;
        if (const VelmoraQueryTab *tab = tabWithID(id)) file = {tab->fileURL, tab->fileVersion};
    }
    ScriptSaves::Queued queued = scriptSaves_.queue(id, file, sql_, std::move(destination));
    setSavingScripts(savingScripts_ + 1);
    finishScriptSave(id, std::move(queued));
}

QCoro::Task<> DatabaseModel::finishScriptSave(Uuid tabID, ScriptSaves::Queued queued)
{
    QPointer<DatabaseModel> self(this);
    QFuture<ScriptFile::Saved> outcome = queued.outcome;
    const ScriptFile::Saved saved = co_await outcome;
    if (!self) co_return; // the file is saved all the same
    scriptSaves_.taken(tabID, queued.number);
    const QString name = QFileInfo(saved.path).fileName();
    switch (saved.ending) {
    case ScriptFile::Saved::Ending::written:
        // A tab closed meanwhile has nothing to follow the file any more.
        if (VelmoraQueryTab *tab = tabWithID(tabID)) {
            tab->fileURL = saved.after.path;
            tab->fileVersion = saved.after.version;
            tab->title = name;
            emit queryTabsChanged();
        }
        setStatus(tr("Saved %1").arg(name));
        break;
    case ScriptFile::Saved::Ending::changedOnDisk:
        // The save panel, where the user names the file again, is the way to write over it.
        unwrittenSave_ = tr("%1 changed on disk since it was opened or last saved; not saved. Use Save SQL Script As… "
                            "to save it elsewhere.")
                             .arg(name);
        reportFailure(*unwrittenSave_);
        break;
    case ScriptFile::Saved::Ending::failed:
        unwrittenSave_ = tr("Save failed: %1").arg(failureText(saved.written));
        reportFailure(*unwrittenSave_);
        break;
    case ScriptFile::Saved::Ending::nowhere:
        // A plain save after a Save As that failed, which said so; only a quit waiting for it hears
        // of it again.
        unwrittenSave_ = tr("Save failed: %1").arg(failureText(saved.written));
        break;
    }
    setSavingScripts(savingScripts_ - 1);
}

void DatabaseModel::watchUnwrittenSaves()
{
    unwrittenSave_.reset();
}

bool DatabaseModel::reportUnwrittenSave()
{
    if (!unwrittenSave_) return false;
    reportFailure(*std::exchange(unwrittenSave_, std::nullopt));
    return true;
}

void DatabaseModel::setSavingScripts(int count)
{
    savingScripts_ = count;
    emit isSavingScriptChanged();
}

} // namespace velmora
