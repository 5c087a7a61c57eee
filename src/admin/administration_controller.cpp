/*
 * Drives the administration screen. It runs the selected page's statement on the selected profile
 * and stores the result with the page and server it came from. While auto-refresh is on, a
 * single-shot timer re-arms itself after each run. The derived lists (filtered rows, session ids,
 * accounts) are empty unless the stored result matches the current page and server. start() begins
 * the work, and release() ends it, deleting the object once no confirmed change is still running;
 * each coroutine holds a QPointer across its awaits.
 */
#include "admin/administration_controller.h"

#include "admin/accounts/account_grants.h"
#include "admin/sessions/terminate_process.h"
#include "model/statement_run.h"
#include "model/utf8_qstring.h"

#include <QPointer>

#include <algorithm>
#include <string_view>
#include <utility>

namespace velmora {

AdministrationController::AdministrationController(VelmoraAdminPage page, std::optional<ConnectionProfile> profile,
                                                   QObject *parent)
    : QObject(parent), page_(page), profile_(std::move(profile))
{
    autoRefreshTimer_.setSingleShot(true);
    // The wait is part of the contract (a refresh every period plus its own duration), so it
    // is not coalesced with other timers.
    autoRefreshTimer_.setTimerType(Qt::PreciseTimer);
    // The generation read at timeout is carried through the refresh. A restartLoop during that
    // refresh bumps loopGeneration_ and keeps this run from arming the timer again.
    connect(&autoRefreshTimer_, &QTimer::timeout, this, [this] { runAutomaticRefresh(loopGeneration_); });
}

AdministrationController::~AdministrationController() = default;

// --- inputs and tasks --------------------------------------------------------------------------

std::optional<Uuid> AdministrationController::profileID() const
{
    return profile_ ? std::optional<Uuid>(profile_->id) : std::nullopt;
}

void AdministrationController::setPage(VelmoraAdminPage page)
{
    // pageChanged is emitted even when the page is unchanged; only a real change restarts the load
    // and the loop.
    const bool changed = page != page_;
    page_ = page;
    emit pageChanged();
    if (changed) restartTasks();
}

void AdministrationController::setProfile(std::optional<ConnectionProfile> profile)
{
    const std::optional<Uuid> id = profile ? std::optional<Uuid>(profile->id) : std::nullopt;
    // Servers are told apart by profile id. A profile edited under the same id keeps its
    // selections, samples and running tasks.
    const bool newServer = id != profileID();
    profile_ = std::move(profile);
    if (newServer) {
        // A session id, an action aimed at it, an account or a counter series of the old
        // server means nothing on the new one, and acting on it there would hit the wrong
        // session or account; mixing the two servers' counters would give nonsense rates.
        setSelectedProcessID(std::nullopt);
        setPendingProcessAction(std::nullopt);
        setSelectedAccount(std::nullopt);
        clearSamples();
    }
    emit profileChanged();
    if (newServer) restartTasks();
}

void AdministrationController::start()
{
    // A second start does nothing, so the first refresh and the loop are armed only once.
    if (started_) return;
    started_ = true;
    refresh();
    restartLoop();
}

void AdministrationController::release()
{
    released_ = true;
    started_ = false;
    restartLoop(); // ends the loop without arming it again
    // While a confirmed change is in flight, the object outlives release(). Example: release()
    // with one run pending only sets released_; when that run ends, the count goes from 1 to 0 and
    // runConfirmed deletes the object.
    if (confirmedRuns_ == 0) delete this;
}

QCoro::Task<> AdministrationController::runConfirmed(std::function<QCoro::Task<>()> change)
{
    QPointer<AdministrationController> self(this);
    // Counted before the await, so a release() during the change sees a nonzero count and does not
    // delete the object.
    ++confirmedRuns_;
    co_await change();
    if (!self) co_return;
    if (--confirmedRuns_ == 0 && released_) delete this;
}

void AdministrationController::setAutoRefreshPeriod(std::chrono::milliseconds period)
{
    autoRefreshPeriod_ = period;
}

void AdministrationController::restartTasks()
{
    if (!started_) return;
    // The load that was running is not stopped: its refresh stores its outcome when it comes.
    refresh();
    restartLoop();
}

void AdministrationController::restartLoop()
{
    // Bumping the generation invalidates any automatic refresh still awaiting. Stopping the timer
    // drops a pending timeout, so only the loop started here can arm the timer again.
    ++loopGeneration_;
    autoRefreshTimer_.stop();
    if (started_ && autoRefresh_) autoRefreshTimer_.start(autoRefreshPeriod_);
}

QCoro::Task<> AdministrationController::runAutomaticRefresh(std::uint64_t generation)
{
    if (generation != loopGeneration_ || !autoRefresh_) co_return;
    QPointer<AdministrationController> self(this);
    co_await refresh();
    // Example: generation 3 is awaiting its refresh when setAutoRefresh(false) makes the
    // generation 4. On return 3 != 4, so the timer stays stopped.
    if (!self || generation != loopGeneration_ || !autoRefresh_) co_return;
    // Counted from the end of this refresh, so a slow server is never asked twice at once by
    // the loop.
    autoRefreshTimer_.start(autoRefreshPeriod_);
}

// --- refresh -----------------------------------------------------------------------------------

QCoro::Task<> AdministrationController::refresh()
{
    if (released_) co_return; // nothing would show it
    if (!profile_) {
        setErrorMessage(tr("Select a MySQL connection first."));
        co_return;
    }
    QPointer<AdministrationController> self(this);
    // What the outcome means is decided by what ran, not by what is shown when it arrives.
    const VelmoraAdminPage page = page_;
    // Copied, so the statement runs on the server chosen now even if setProfile swaps the profile
    // mid-flight.
    const ConnectionProfile profile = *profile_;
    setLoading(true);
    setErrorMessage(std::nullopt);

    QCoro::Task<StatementOutcome> run = runStatement(profile, std::string(), page.statement().toStdString());
    StatementOutcome outcome = co_await run;
    if (!self) co_return; // the screen was left while the server worked

    if (outcome.ran()) {
        // A sample of the previous server must not join the new server's series.
        const bool sameServer = profileID() == profile.id;
        // Stored under the server that ran the statement. If the profile changed during the await,
        // resultIsFrom fails, so processIDs and accounts stay empty until the next load.
        setResult(std::move(*outcome.result), profile.id, page);
        if (page.supportsTrends() && sameServer)
            appendSample(DiagnosticSample::make(QDateTime::currentDateTime(), result_));
        // A selected session that is missing from the fresh list is dropped, so a later action
        // cannot aim at an id the list no longer shows.
        if (page == VelmoraAdminPage::clientConnections && selectedProcessID_ &&
            !processIDs().contains(*selectedProcessID_))
            setSelectedProcessID(std::nullopt);
        setLastUpdated(QDateTime::currentDateTime());
    } else {
        setErrorMessage(outcome.failure);
    }
    setLoading(false);
}

// --- derived values ----------------------------------------------------------------------------

std::vector<std::uint32_t> AdministrationController::filteredRows() const
{
    std::vector<std::uint32_t> rows;
    const std::size_t count = result_.rows.size();
    // With no search every row is kept, so the full count is reserved; with a search the final
    // size is unknown.
    rows.reserve(searchText_.isEmpty() ? count : 0);
    for (std::size_t i = 0; i < count; ++i) {
        if (searchText_.isEmpty()) {
            rows.push_back(std::uint32_t(i));
            continue;
        }
        // A row matches if any one of its cells contains the text, ignoring case. The break keeps
        // the row from being added once per matching cell.
        for (const std::string_view cell : result_.rows[i]) {
            if (utf8QString(cell).contains(searchText_, Qt::CaseInsensitive)) {
                rows.push_back(std::uint32_t(i));
                break;
            }
        }
    }
    return rows;
}

QStringList AdministrationController::processIDs() const
{
    QStringList ids;
    if (!resultIsFrom(VelmoraAdminPage::clientConnections)) return ids;
    // The id column is found by name, ignoring case, so Id or ID also match; without such a column
    // the list is empty.
    const auto column = std::find_if(result_.columns.begin(), result_.columns.end(), [](const std::string &name) {
        return QString::fromStdString(name).compare(QLatin1String("id"), Qt::CaseInsensitive) == 0;
    });
    if (column == result_.columns.end()) return ids;
    const std::size_t index = std::size_t(column - result_.columns.begin());
    for (const ResultRow row : result_.rows) {
        // Skips rows shorter than the id column. Cells that sessionNumber rejects add nothing, and
        // accepted ones are written back with QString::number.
        if (index >= row.size()) continue;
        if (const std::optional<std::uint64_t> id = sessionNumber(row[index])) ids.push_back(QString::number(*id));
    }
    return ids;
}

std::vector<std::pair<QString, QString>> AdministrationController::accounts() const
{
    std::vector<std::pair<QString, QString>> accounts;
    if (!resultIsFrom(VelmoraAdminPage::users)) return accounts;
    // By position, not by column name: the page's statement puts user and host first.
    for (const ResultRow row : result_.rows) {
        if (row.size() < 2) continue;
        accounts.emplace_back(utf8QString(row[0]),
                              utf8QString(row[1]));
    }
    return accounts;
}

bool AdministrationController::resultIsFrom(VelmoraAdminPage page) const
{
    // True only when a result exists and both its server and its page match the current selection;
    // with no profile selected, it never matches.
    return resultProfileID_ && resultProfileID_ == profileID() && resultPage_ == page;
}

// --- state -------------------------------------------------------------------------------------

void AdministrationController::setResult(QueryResult result, const Uuid &profileID, VelmoraAdminPage page)
{
    result_ = std::move(result);
    resultProfileID_ = profileID;
    resultPage_ = page;
    emit resultChanged();
}

void AdministrationController::setLoading(bool loading)
{
    loading_ = loading;
    emit loadingChanged();
}

void AdministrationController::setErrorMessage(const std::optional<QString> &message)
{
    errorMessage_ = message;
    emit errorMessageChanged();
}

void AdministrationController::setLastUpdated(const std::optional<QDateTime> &at)
{
    lastUpdated_ = at;
    emit lastUpdatedChanged();
}

void AdministrationController::appendSample(DiagnosticSample sample)
{
    diagnosticSamples_.push_back(std::move(sample));
    // Keeps only the newest maxSamples entries: with maxSamples + 1 entries, the erase drops the
    // oldest one.
    if (diagnosticSamples_.size() > maxSamples)
        diagnosticSamples_.erase(diagnosticSamples_.begin(),
                                 diagnosticSamples_.end() - std::ptrdiff_t(maxSamples));
    emit diagnosticSamplesChanged();
}

void AdministrationController::clearSamples()
{
    diagnosticSamples_.clear();
    emit diagnosticSamplesChanged();
}

void AdministrationController::setSearchText(const QString &text)
{
    searchText_ = text;
    emit searchTextChanged();
}

void AdministrationController::setAutoRefresh(bool on)
{
    // Every setter here emits even when the value is unchanged; only a real change restarts the
    // loop.
    const bool changed = on != autoRefresh_;
    autoRefresh_ = on;
    emit autoRefreshChanged();
    if (changed) restartLoop();
}

void AdministrationController::setSelectedAccount(const std::optional<QString> &account)
{
    selectedAccount_ = account;
    emit selectedAccountChanged();
}

void AdministrationController::setGrants(const QStringList &grants)
{
    grants_ = grants;
    emit grantsChanged();
}

void AdministrationController::setGrantsError(const std::optional<QString> &error)
{
    grantsError_ = error;
    emit grantsErrorChanged();
}

void AdministrationController::setShowingGrants(bool showing)
{
    showingGrants_ = showing;
    emit showingGrantsChanged();
}

void AdministrationController::setShowingAccountManager(bool showing)
{
    showingAccountManager_ = showing;
    emit showingAccountManagerChanged();
}

void AdministrationController::setSelectedProcessID(const std::optional<QString> &id)
{
    selectedProcessID_ = id;
    emit selectedProcessIDChanged();
}

void AdministrationController::setPendingProcessAction(const std::optional<VelmoraProcessAction> &action)
{
    pendingProcessAction_ = action;
    emit pendingProcessActionChanged();
}

void AdministrationController::setProcessActionError(const std::optional<QString> &error)
{
    processActionError_ = error;
    emit processActionErrorChanged();
}

void AdministrationController::setProcessActionStatus(const std::optional<QString> &status)
{
    processActionStatus_ = status;
    emit processActionStatusChanged();
}

void AdministrationController::setTerminatingProcess(bool terminating)
{
    terminatingProcess_ = terminating;
    emit terminatingProcessChanged();
}

void AdministrationController::setShowingTrends(bool showing)
{
    showingTrends_ = showing;
    emit showingTrendsChanged();
}

// --- operations --------------------------------------------------------------------------------

QCoro::Task<> terminateProcess(AdministrationController &controller, QString id, VelmoraProcessAction action)
{
    if (!controller.profile()) co_return;
    const std::optional<std::uint64_t> session = sessionNumber(id.toStdString());
    if (!session) co_return;

    QPointer<AdministrationController> self(&controller);
    TerminationRequest request{*controller.profile(), id, *session, action};
    // The old error and status are cleared together, so the previous action's outcome never shows
    // beside this one.
    controller.setTerminatingProcess(true);
    controller.setProcessActionError(std::nullopt);
    controller.setProcessActionStatus(std::nullopt);

    QCoro::Task<TerminationOutcome> run = runTermination(std::move(request), QPointer<QObject>(&controller));
    const TerminationOutcome outcome = co_await run;
    if (!self) co_return; // the screen was left while the server worked

    // An error leaves the selected session in place; success clears the selection.
    if (outcome.error) {
        controller.setProcessActionError(outcome.error);
    } else {
        controller.setProcessActionStatus(outcome.status);
        controller.setSelectedProcessID(std::nullopt);
    }
    // terminatingProcess stays true through the reload, so the flag covers both the action and the
    // refreshed list.
    if (outcome.reloadList) {
        if (controller.released()) co_return; // the screen that would show the list is gone
        co_await controller.refresh();
        if (!self) co_return;
    }
    controller.setTerminatingProcess(false);
}

QCoro::Task<> showGrants(AdministrationController &controller)
{
    if (!controller.profile() || !controller.selectedAccount()) co_return;
    std::optional<std::pair<QString, QString>> account = splitAccountKey(*controller.selectedAccount());
    if (!account) co_return;

    QPointer<AdministrationController> self(&controller);
    GrantsRequest request{*controller.profile(), std::move(account->first), std::move(account->second)};
    // The sheet opens at once with empty grants and no error, then fills in when the listing
    // returns.
    controller.setGrants({});
    controller.setGrantsError(std::nullopt);
    controller.setShowingGrants(true);

    QCoro::Task<GrantsOutcome> run = listGrants(std::move(request));
    const GrantsOutcome outcome = co_await run;
    if (!self) co_return;

    // On error the grants stay empty, so the sheet shows only the message.
    if (outcome.error) {
        controller.setGrantsError(outcome.error);
        co_return;
    }
    controller.setGrants(outcome.grants);
}

} // namespace velmora
