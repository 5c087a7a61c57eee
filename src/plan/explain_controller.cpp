/*
 * Drives an EXPLAIN sheet for one editor statement. It trims the statement and runs EXPLAIN, plain
 * or JSON, on the selected profile's workspace session in the editor's database. The plan, error,
 * duration and loading flag are exposed as properties with change signals, and the insights,
 * diagnostics and baseline comparison are derived on demand from the current plan and format. Plan
 * snapshots are loaded from the archive at construction and kept as a local list that the sheet
 * shows. Every save or delete is applied to that list and, through storeChange, to what the
 * archive holds.
 */
#include "plan/explain_controller.h"

#include "model/database_model.h"
#include "model/failure_text.h"
#include "model/statement_run.h"
#include "model/statement_text.h"
#include "plan/plan_observations.h"
#include "plan/velmora_plan_archive.h"

#include <QPointer>

#include <chrono>
#include <utility>

namespace velmora {

ExplainController::ExplainController(DatabaseModel &model, QString statement, QObject *parent)
    : QObject(parent), model_(model), statement_(std::move(statement)), snapshots_(VelmoraPlanArchive::load())
{
    connect(&model_, &DatabaseModel::selectedIDChanged, this, &ExplainController::contextChanged);
    connect(&model_, &DatabaseModel::profilesChanged, this, &ExplainController::contextChanged);
    connect(&model_, &DatabaseModel::selectedDatabaseChanged, this, &ExplainController::contextChanged);
}

ExplainController::~ExplainController() = default;

QString ExplainController::normalize(const QString &statement)
{
    return trimmedStatement(statement);
}

// Only the first seven characters are upper-cased, which is enough for "SELECT " and "WITH X". For
// example, "select 1" becomes "SELECT " and passes, and "with x as" passes on "WITH ", but
// "select\t1" does not.
bool ExplainController::isEligible(const QString &normalized)
{
    // Only these four beginnings: a tab or a carriage return after the keyword does not count.
    const QString upper = normalized.left(7).toUpper();
    for (const char *start : {"SELECT ", "SELECT\n", "WITH ", "WITH\n"})
        if (upper.startsWith(QLatin1String(start))) return true;
    return false;
}

bool ExplainController::hasProfile() const
{
    return model_.selected().has_value();
}

QString ExplainController::formatText() const
{
    return QString::fromStdString(planFormatText(useJSON_));
}

std::string ExplainController::effectiveDatabase() const
{
    return model_.editorDatabase().toStdString();
}

PlanSubject ExplainController::subject() const
{
    const std::optional<ConnectionProfile> profile = model_.selected();
    return {normalizedStatement().toStdString(), effectiveDatabase(), profile ? profile->name : std::string()};
}

// --- state -------------------------------------------------------------------------------------

void ExplainController::setPlan(QueryResult plan)
{
    plan_ = std::move(plan);
    emit planChanged();
}

void ExplainController::setErrorText(std::optional<QString> text)
{
    errorText_ = std::move(text);
    emit errorTextChanged();
}

void ExplainController::setLoading(bool loading)
{
    isLoading_ = loading;
    emit isLoadingChanged();
}

void ExplainController::setDuration(std::optional<double> seconds)
{
    duration_ = seconds;
    emit durationChanged();
}

void ExplainController::setSnapshots(std::vector<VelmoraPlanSnapshot> snapshots)
{
    snapshots_ = std::move(snapshots);
    emit snapshotsChanged();
}

void ExplainController::setUseJSON(bool useJSON)
{
    // Setting the same format returns early, so no signal fires and no new EXPLAIN starts.
    if (useJSON == useJSON_) return;
    useJSON_ = useJSON;
    emit useJSONChanged();
    // The old plan and error are cleared first, since they belong to the previous format.
    setPlan({});
    setErrorText(std::nullopt);
    // While a run is in flight this is refused; that run sees the new format when it ends and
    // explains again (loadPlan).
    loadPlan();
}

void ExplainController::setBaselineID(const std::optional<Uuid> &id)
{
    baselineID_ = id;
    emit baselineIDChanged();
}

void ExplainController::setShowHistory(bool show)
{
    showHistory_ = show;
    emit showHistoryChanged();
}

// --- derived values ----------------------------------------------------------------------------

QStringList ExplainController::planInsights() const
{
    return velmora::planInsights(plan_, useJSON_);
}

QStringList ExplainController::indexDiagnostics() const
{
    return velmora::indexDiagnostics(plan_, useJSON_);
}

std::vector<VelmoraPlanSnapshot> ExplainController::matchingSnapshots() const
{
    return velmora::matchingSnapshots(snapshots_, subject());
}

std::optional<VelmoraPlanSnapshot> ExplainController::baseline() const
{
    return planBaseline(snapshots_, subject(), baselineID_);
}

std::optional<QString> ExplainController::comparisonText() const
{
    return velmora::comparisonText(baseline(), plan_, useJSON_);
}

QStringList ExplainController::stepComparison() const
{
    return velmora::stepComparison(baseline(), plan_, useJSON_);
}

QString ExplainController::diagnosticReport() const
{
    return velmora::diagnosticReport(normalizedStatement(), planInsights(), indexDiagnostics(), comparisonText(),
                                     stepComparison());
}

QString ExplainController::copyablePlan() const
{
    return velmora::copyablePlan(plan_, useJSON_);
}

// --- operations --------------------------------------------------------------------------------

QCoro::Task<> ExplainController::loadPlan()
{
    // Nothing runs for an ineligible statement, without a selected profile, or while a run is in
    // flight; the running loop then picks up a format change itself.
    if (!eligible()) co_return;
    std::optional<ConnectionProfile> profile = model_.selected();
    if (!profile) co_return;
    if (isLoading_) co_return;

    // The QPointer notices if the controller is destroyed during the await, so no member is
    // touched after that.
    QPointer<ExplainController> self(this);
    setLoading(true);
    setErrorText(std::nullopt);
    setPlan({});
    // The database and the statement are fixed once per call; only the format is read again on
    // each pass.
    const std::string database = effectiveDatabase();
    const std::string statement = normalizedStatement().toStdString();
    // The format may change while the server works; a result of the old format is never kept
    // under the new one, so each run is checked against the format when it ends.
    for (;;) {
        const bool json = useJSON_;
        const auto started = std::chrono::steady_clock::now();
        const std::string sql = (json ? "EXPLAIN FORMAT=JSON " : "EXPLAIN ") + statement;
        QCoro::Task<StatementOutcome> run = runStatement(*profile, database, sql);
        StatementOutcome outcome = co_await run;
        if (!self) co_return; // the sheet closed while the server worked
        // A run whose format no longer matches is dropped, and the loop explains again in the new
        // format. isLoading_ stays true throughout, so the loadPlan call made by setUseJSON
        // returned early.
        if (json != useJSON_) continue;
        if (outcome.ran())
            setPlan(std::move(*outcome.result));
        else
            setErrorText(tr("EXPLAIN failed: %1").arg(outcome.failure));
        // The duration covers only the last pass, measured from its own start, and it is set
        // whether the run succeeded or failed.
        setDuration(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        setLoading(false);
        co_return;
    }
}

void ExplainController::saveSnapshot()
{
    const std::optional<ConnectionProfile> profile = model_.selected();
    // A snapshot needs a selected profile and a plan with columns, so an empty or failed plan
    // saves nothing.
    if (!profile || plan_.columns.empty()) return;
    VelmoraPlanSnapshot snapshot;
    snapshot.connectionName = profile->name;
    snapshot.database = effectiveDatabase();
    snapshot.statement = normalizedStatement().toStdString();
    snapshot.format = formatText().toStdString();
    snapshot.columnNames = plan_.columns;
    snapshot.resultRows = plan_.rows.toVectors();
    snapshot.elapsedSeconds = duration_.value_or(0);
    // The new snapshot goes first both in the local list and in the archive edit, so the newest
    // one is at the front.
    std::vector<VelmoraPlanSnapshot> snapshots = snapshots_;
    snapshots.insert(snapshots.begin(), snapshot);
    setSnapshots(std::move(snapshots));
    storeChange([snapshot = std::move(snapshot)](std::vector<VelmoraPlanSnapshot> &stored) {
        stored.insert(stored.begin(), snapshot);
    });
    setShowHistory(true);
}

void ExplainController::deleteSnapshot(const Uuid &id)
{
    const Uuid deleted = id; // may point into the list replaced below
    // The same removal is applied to the local copy now and to the archive's list when the change
    // is stored, so a snapshot deleted here goes from both.
    const auto remove = [deleted](std::vector<VelmoraPlanSnapshot> &snapshots) {
        std::erase_if(snapshots, [&deleted](const VelmoraPlanSnapshot &s) { return s.id == deleted; });
    };
    std::vector<VelmoraPlanSnapshot> snapshots = snapshots_;
    remove(snapshots);
    setSnapshots(std::move(snapshots));
    // A baseline that was the deleted snapshot is cleared, so no comparison refers to it.
    if (baselineID_ == deleted) setBaselineID(std::nullopt);
    storeChange(remove);
}

void ExplainController::storeChange(std::function<void(std::vector<VelmoraPlanSnapshot> &)> edit)
{
    // The sheet keeps listing what it saved; the archive gets each change applied to what it
    // holds, whichever window saved that.
    VelmoraPlanArchive::change(std::move(edit), snapshots_, this, [this](const WriteResult &written, const QString &kept) {
        // archiveError_ holds at most one message: a failed write, otherwise the path where an
        // unreadable archive was kept, otherwise nothing. The signal fires after every change
        // either way.
        if (!written)
            archiveError_ = settingsNotSavedText(written);
        else if (!kept.isEmpty())
            archiveError_ = tr("The saved plans could not be read; what was stored is kept in %1").arg(kept);
        else
            archiveError_.clear();
        emit archiveErrorChanged();
    });
}

} // namespace velmora
