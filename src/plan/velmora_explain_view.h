#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace velmora {

class ContentUnavailableView;
class DatabaseModel;
class DisclosureGroup;
class ElidedLabel;
class ExactTextView;
class ExplainController;
class LineListView;
class NativeResultGrid;
class SegmentedControl;

// The query plan sheet: explains one SELECT or WITH statement for the model's selected profile
// and database, as a table or as JSON, with the observations and index analysis of the plan,
// saved snapshots, a baseline comparison and clipboard copies of the plan and of a report.
// It runs EXPLAIN when first shown; its "Close" button dismisses it. It writes nothing to the
// model; only saved snapshots outlive it.
class VelmoraExplainView : public QDialog {
    Q_OBJECT

public:
    VelmoraExplainView(DatabaseModel &model, const QString &statement, QWidget *parent = nullptr);
    ~VelmoraExplainView() override;

    // The statement as it was handed in, unchanged.
    const QString &statement() const;
    ExplainController &controller() const { return *controller_; }

    // The plan area's pages, in the order of their precedence.
    enum class PlanArea { notEligible, error, json, grid, noPlan };
    PlanArea planArea() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildStatementBox();
    QWidget *buildControls();
    QWidget *buildPlanArea();
    QWidget *buildHistory();
    QWidget *buildComparisonLine();
    QWidget *buildIndexAnalysis();
    QWidget *buildStepsAndObservations();

    void syncControls();
    void syncPlanArea();
    void syncHistory();
    void syncAnalysis();
    void syncState();
    void syncAll();
    void fitMinimumSize();
    void fitStatementBox();

    ExplainController *controller_;
    bool firstShown_ = false;
    int minimumWidth_ = 0;

    // Controls row.
    SegmentedControl *format_ = nullptr;
    QPushButton *run_ = nullptr;
    QPushButton *saveSnapshot_ = nullptr;
    QPushButton *history_ = nullptr;
    ElidedLabel *comparingWith_ = nullptr;
    QPushButton *clearBaseline_ = nullptr;
    QPushButton *copyPlan_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QLabel *duration_ = nullptr;

    // Plan area.
    QStackedWidget *planStack_ = nullptr;
    QLabel *errorLabel_ = nullptr;
    ExactTextView *statementBox_ = nullptr;
    ExactTextView *jsonView_ = nullptr;
    NativeResultGrid *grid_ = nullptr;

    // Sections under the plan.
    DisclosureGroup *historyGroup_ = nullptr;
    QLabel *noSnapshots_ = nullptr;
    QWidget *snapshotRows_ = nullptr;
    QVBoxLayout *snapshotRowsLayout_ = nullptr;
    QWidget *snapshotScroll_ = nullptr;
    QLabel *archiveError_ = nullptr;
    QWidget *comparisonLine_ = nullptr;
    QLabel *comparisonText_ = nullptr;
    QWidget *indexAnalysis_ = nullptr;
    QLabel *noIndexWarnings_ = nullptr;
    LineListView *diagnostics_ = nullptr;
    DisclosureGroup *stepsGroup_ = nullptr;
    LineListView *steps_ = nullptr;
    DisclosureGroup *observationsGroup_ = nullptr;
    LineListView *observations_ = nullptr;
};

} // namespace velmora
