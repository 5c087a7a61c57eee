#pragma once

#include "model/write_result.h"
#include "plan/plan_comparison.h"
#include "plan/velmora_plan_snapshot.h"
#include "wire/query_result.h"
#include "wire/uuid.h"

#ifndef Q_MOC_RUN // moc cannot parse the coroutine headers
#include <QCoro/QCoroTask>
#endif
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class DatabaseModel;

// The plan sheet's state and its two operations, without a window: the statement to explain,
// the last plan or failure, the run in flight, the format, the snapshots and the baseline.
// Every field has a change signal emitted on every assignment; everything derived from them
// (observations, comparison, report) is worked out afresh on each read.
//
// It reads the model's selected profile and database and writes nothing to the model.
class ExplainController : public QObject {
    Q_OBJECT

public:
    ExplainController(DatabaseModel &model, QString statement, QObject *parent = nullptr);
    ~ExplainController() override;

    // The statement trimmed of white space and line breaks, one trailing ";" dropped, trimmed
    // again.
    static QString normalize(const QString &statement);
    // Whether a normalised statement begins with SELECT or WITH followed by a space or a line
    // feed, in any letter case. Only the beginning is tested; the server judges the rest.
    static bool isEligible(const QString &normalized);

    const QString &statement() const { return statement_; }
    QString normalizedStatement() const { return normalize(statement_); }
    bool eligible() const { return isEligible(normalizedStatement()); }
    // Whether the model has a profile selected: without one nothing runs.
    bool hasProfile() const;
    // "JSON" or "Table".
    QString formatText() const;
    // The model's selected database, or the selected profile's default one.
    std::string effectiveDatabase() const;
    PlanSubject subject() const;

    const QueryResult &plan() const { return plan_; }
    bool planHasColumns() const { return !plan_.columns.empty(); }
    const std::optional<QString> &errorText() const { return errorText_; }
    bool isLoading() const { return isLoading_; }
    bool useJSON() const { return useJSON_; }
    // A change empties the plan and the error and explains the statement again in the new
    // format. A run in flight for the old format has its result discarded and is followed by
    // one in the new format, so a plan never stands under the wrong format.
    void setUseJSON(bool useJSON);
    const std::optional<double> &duration() const { return duration_; }
    const std::vector<VelmoraPlanSnapshot> &snapshots() const { return snapshots_; }
    const std::optional<Uuid> &baselineID() const { return baselineID_; }
    void setBaselineID(const std::optional<Uuid> &id);
    bool showHistory() const { return showHistory_; }
    void setShowHistory(bool show);
    // Why the last archive write stored nothing; empty after one that was stored.
    const QString &archiveError() const { return archiveError_; }

    // Derived values, worked out on each read.
    QStringList planInsights() const;
    QStringList indexDiagnostics() const;
    std::vector<VelmoraPlanSnapshot> matchingSnapshots() const;
    std::optional<VelmoraPlanSnapshot> baseline() const;
    std::optional<QString> comparisonText() const;
    QStringList stepComparison() const;
    QString diagnosticReport() const;
    QString copyablePlan() const;

    // Explains the statement in the current format for the selected profile. Does nothing for a
    // statement that is not eligible, without a profile, or while a run is in flight. Failures
    // end as `errorText` "EXPLAIN failed: <message>"; it never throws.
#ifndef Q_MOC_RUN
    QCoro::Task<> loadPlan();
#endif
    // Puts the current plan at the front of the snapshots and stores the list; does nothing
    // without a profile or a plan. Shows the history.
    void saveSnapshot();
    // Removes the snapshot from the whole list, clears the baseline when it was the one, and
    // stores the list.
    void deleteSnapshot(const Uuid &id);

signals:
    void planChanged();
    void errorTextChanged();
    void isLoadingChanged();
    void useJSONChanged();
    void durationChanged();
    void snapshotsChanged();
    void baselineIDChanged();
    void showHistoryChanged();
    void archiveErrorChanged();
    // The model's selected profile or database changed: everything derived from them may have.
    void contextChanged();

private:
    void setPlan(QueryResult plan);
    void setErrorText(std::optional<QString> text);
    void setLoading(bool loading);
    void setDuration(std::optional<double> seconds);
    void setSnapshots(std::vector<VelmoraPlanSnapshot> snapshots);
    void storeChange(std::function<void(std::vector<VelmoraPlanSnapshot> &)> edit);

    DatabaseModel &model_;
    const QString statement_;
    QueryResult plan_;
    std::optional<QString> errorText_;
    bool isLoading_ = false;
    bool useJSON_ = false;
    std::optional<double> duration_;
    std::vector<VelmoraPlanSnapshot> snapshots_;
    std::optional<Uuid> baselineID_;
    bool showHistory_ = false;
    QString archiveError_;
};

} // namespace velmora
