#pragma once

#include "admin/sessions/velmora_process_action.h"
#include "admin/trends/diagnostic_sample.h"
#include "admin/velmora_admin_page.h"
#include "wire/connection_profile.h"
#include "wire/query_result.h"
#include "wire/uuid.h"

#ifndef Q_MOC_RUN // moc cannot parse the coroutine headers
#include <QCoro/QCoroTask>
#endif
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

// The administration screen's state and its refresh, without a window: the page and profile it
// is fed, the last result or failure of the page's statement, the filter, the selections and
// flags the page's controls set, and the trend samples. It lives as long as one stay on the
// administration screen: a new page or profile is handed to the same controller, which keeps its
// state and loads again. Every field has a change signal emitted on every assignment.
//
// Two tasks run while it is started: the load (one refresh, at once) and the auto-refresh loop
// (a refresh `autoRefreshPeriod` after the start or after the previous automatic refresh ended,
// while `autoRefresh` holds). Both start again when the page or the profile's id changes; the
// loop also when `autoRefresh` changes. A refresh still waiting for the server when the
// controller goes finishes without effect.
//
// A confirmed change (a session termination) runs to its end even when the screen is left
// meanwhile: the screen hands the controller over with release() instead of deleting it, and the
// controller goes once the change has run; what the change would have shown is dropped.
class AdministrationController : public QObject {
    Q_OBJECT

public:
    static constexpr std::size_t maxSamples = 60;
    static constexpr std::chrono::milliseconds defaultAutoRefreshPeriod{5000};

    AdministrationController(VelmoraAdminPage page, std::optional<ConnectionProfile> profile,
                             QObject *parent = nullptr);
    ~AdministrationController() override;

    // Inputs. A new page, or a profile with another id, restarts both tasks; a profile with the
    // same id and other fields is taken for the next statement and restarts nothing. A profile
    // with another id also clears what belongs to the old server: the selected session, the
    // pending session action, the selected account and the samples.
    VelmoraAdminPage page() const { return page_; }
    void setPage(VelmoraAdminPage page);
    const std::optional<ConnectionProfile> &profile() const { return profile_; }
    void setProfile(std::optional<ConnectionProfile> profile);

    // Starts the two tasks (the screen calls this when it is first shown); nothing runs before.
    void start();
    bool started() const { return started_; }
    // The screen is gone: the refresh loop ends and nothing loads again. The controller deletes
    // itself at once when no confirmed change runs (so the caller must not touch it after this
    // call), otherwise once the last one has ended.
    void release();
    bool released() const { return released_; }
    // For tests: the wait before each automatic refresh.
    void setAutoRefreshPeriod(std::chrono::milliseconds period);

    // Derived from the page.
    bool supportsTrends() const { return page_.supportsTrends(); }
    std::optional<QString> diagnosticGuidance() const { return page_.diagnosticGuidance(); }

    // View state.
    const QueryResult &result() const { return result_; }
    bool loading() const { return loading_; }
    const std::optional<QString> &errorMessage() const { return errorMessage_; }
    const std::optional<QDateTime> &lastUpdated() const { return lastUpdated_; }
    const QString &searchText() const { return searchText_; }
    void setSearchText(const QString &text);
    bool autoRefresh() const { return autoRefresh_; }
    void setAutoRefresh(bool on);
    const std::optional<QString> &selectedAccount() const { return selectedAccount_; }
    void setSelectedAccount(const std::optional<QString> &account);
    const QStringList &grants() const { return grants_; }
    void setGrants(const QStringList &grants);
    const std::optional<QString> &grantsError() const { return grantsError_; }
    void setGrantsError(const std::optional<QString> &error);
    bool showingGrants() const { return showingGrants_; }
    void setShowingGrants(bool showing);
    bool showingAccountManager() const { return showingAccountManager_; }
    void setShowingAccountManager(bool showing);
    const std::optional<QString> &selectedProcessID() const { return selectedProcessID_; }
    void setSelectedProcessID(const std::optional<QString> &id);
    const std::optional<VelmoraProcessAction> &pendingProcessAction() const { return pendingProcessAction_; }
    void setPendingProcessAction(const std::optional<VelmoraProcessAction> &action);
    const std::optional<QString> &processActionError() const { return processActionError_; }
    void setProcessActionError(const std::optional<QString> &error);
    const std::optional<QString> &processActionStatus() const { return processActionStatus_; }
    void setProcessActionStatus(const std::optional<QString> &status);
    bool terminatingProcess() const { return terminatingProcess_; }
    void setTerminatingProcess(bool terminating);
    const std::vector<DiagnosticSample> &diagnosticSamples() const { return diagnosticSamples_; }
    void clearSamples();
    bool showingTrends() const { return showingTrends_; }
    void setShowingTrends(bool showing);

    // The rows of `result` of which at least one cell contains `searchText`, ignoring case in
    // the user's locale; all rows when the filter is empty. Indexes into `result.rows`.
    std::vector<std::uint32_t> filteredRows() const;
    // The session ids a termination may name: the non-zero unsigned 64-bit numbers of the first
    // column named "Id" (any letter case), in row order, written without leading zeros. Empty
    // unless the result is a Client Connections result of the current profile.
    QStringList processIDs() const;
    // The accounts the account row may offer: user and host, the first two cells of each row,
    // in row order. Empty unless the result is a Users and Privileges result of the current
    // profile.
    std::vector<std::pair<QString, QString>> accounts() const;

#ifndef Q_MOC_RUN
    // Runs the page's statement for the profile with no database selected and stores the
    // outcome; never throws. Without a profile it only sets "Select a MySQL connection first.".
    QCoro::Task<> refresh();
    // Runs a change the user has confirmed; a controller released meanwhile stays alive until
    // the change has ended.
    QCoro::Task<> runConfirmed(std::function<QCoro::Task<>()> change);
#endif

signals:
    void pageChanged();
    void profileChanged();
    void resultChanged();
    void loadingChanged();
    void errorMessageChanged();
    void lastUpdatedChanged();
    void searchTextChanged();
    void autoRefreshChanged();
    void selectedAccountChanged();
    void grantsChanged();
    void grantsErrorChanged();
    void showingGrantsChanged();
    void showingAccountManagerChanged();
    void selectedProcessIDChanged();
    void pendingProcessActionChanged();
    void processActionErrorChanged();
    void processActionStatusChanged();
    void terminatingProcessChanged();
    void diagnosticSamplesChanged();
    void showingTrendsChanged();

private:
    std::optional<Uuid> profileID() const;
    void setResult(QueryResult result, const Uuid &profileID, VelmoraAdminPage page);
    // Whether the result is one of `page` for the current profile.
    bool resultIsFrom(VelmoraAdminPage page) const;
    void setLoading(bool loading);
    void setErrorMessage(const std::optional<QString> &message);
    void setLastUpdated(const std::optional<QDateTime> &at);
    void appendSample(DiagnosticSample sample);
    // Runs the load at once and arms the loop again: what a new page or server asks for.
    void restartTasks();
    // Ends the running loop (a refresh it awaits still finishes) and begins a new one.
    void restartLoop();
#ifndef Q_MOC_RUN
    QCoro::Task<> runAutomaticRefresh(std::uint64_t generation);
#endif

    VelmoraAdminPage page_;
    std::optional<ConnectionProfile> profile_;
    bool started_ = false;
    bool released_ = false;
    int confirmedRuns_ = 0;

    QueryResult result_;
    // The profile and page the shown result came from: session ids and accounts are offered only
    // from their own page's result of the current server. A failed load keeps the result of the
    // load before it, which may be another page's.
    std::optional<Uuid> resultProfileID_;
    std::optional<VelmoraAdminPage> resultPage_;
    bool loading_ = false;
    std::optional<QString> errorMessage_;
    std::optional<QDateTime> lastUpdated_;
    QString searchText_;
    bool autoRefresh_ = true;
    std::optional<QString> selectedAccount_;
    QStringList grants_;
    std::optional<QString> grantsError_;
    bool showingGrants_ = false;
    bool showingAccountManager_ = false;
    std::optional<QString> selectedProcessID_;
    std::optional<VelmoraProcessAction> pendingProcessAction_;
    std::optional<QString> processActionError_;
    std::optional<QString> processActionStatus_;
    bool terminatingProcess_ = false;
    std::vector<DiagnosticSample> diagnosticSamples_;
    bool showingTrends_ = false;

    // One single-shot wait before each automatic refresh. A loop belongs to one generation;
    // bumping the counter ends it after whatever refresh it is awaiting.
    QTimer autoRefreshTimer_;
    std::chrono::milliseconds autoRefreshPeriod_ = defaultAutoRefreshPeriod;
    std::uint64_t loopGeneration_ = 0;
};

#ifndef Q_MOC_RUN
// The screen's side of its operations (admin/terminate_process.h, admin/account_grants.h):
// each copies what the operation needs into a request, shows that it runs, awaits it, and
// applies the outcome unless the controller has gone meanwhile. Never throw.

// Stops the statement of session `id` or ends the session, on the controller's profile, and
// leaves the outcome in the termination state. Without a profile, or with an id that is not a
// positive 64-bit decimal number, it does nothing at all. A success reloads the list before
// `terminatingProcess` falls; a released controller skips the reload, nothing would show it.
QCoro::Task<> terminateProcess(AdministrationController &controller, QString id, VelmoraProcessAction action);

// Opens the grants sheet and lists the grants of the selected account into `grants` (or the
// failure into `grantsError`). Without a profile or an account, or with a key that does not
// split into user and host, it does nothing at all.
QCoro::Task<> showGrants(AdministrationController &controller);
#endif

} // namespace velmora
