/*
 * Shows the plan sheet as a dialog that owns an ExplainController and renders its state. The
 * constructor builds every section once, then connects the controller's signals to three refresh
 * paths. syncState redraws the controls, the plan area and the analysis sections; syncHistory
 * rebuilds the snapshot rows; syncAll runs both. Every path ends in fitMinimumSize, which measures
 * the layout again after sections appear or vanish. The first show starts the first EXPLAIN run,
 * and later runs come from the buttons.
 */
#include "plan/velmora_explain_view.h"

#include "model/database_model.h"
#include "model/locale_dates.h"
#include "model/reference_date.h"
#include "model/utf8_qstring.h"
#include "plan/explain_controller.h"
#include "widgets/colour_scheme.h"
#include "widgets/content_unavailable_view.h"
#include "widgets/disclosure_group.h"
#include "widgets/elided_label.h"
#include "widgets/exact_text_view.h"
#include "widgets/line_list_view.h"
#include "widgets/result_grid.h"
#include "widgets/segmented_control.h"
#include "widgets/sheet_text.h"
#include "widgets/symbol_icons.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

// The sheet is never smaller than this, and grows past it to whatever its sections need.
constexpr QSize kMinimumSize(760, 490);
// The most height the snapshot rows take before they scroll.
constexpr int kHistoryHeight = 130;
// The most lines the statement box shows before it scrolls.
constexpr int kStatementLines = 4;

using TextStyle::body;
using TextStyle::callout;
using TextStyle::caption;
using TextStyle::headline;
using TextStyle::title2;

void setRed(QWidget *widget)
{
    setTextColour(widget, systemRed());
}

void makeSelectable(QLabel *label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

QLabel *symbolLabel(const QString &symbol, int size, QWidget *parent)
{
    auto *icon = new QLabel(parent);
    icon->setPixmap(SymbolIcons::icon(symbol).pixmap(size, size));
    return icon;
}

// The clipboard's whole content becomes the text, whatever kinds of data it held before.
void copyToClipboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

// Appends the count in parentheses, for example "Plan observations (3)".
QString countTitle(const QString &title, qsizetype count)
{
    return QStringLiteral("%1 (%2)").arg(title).arg(count);
}

} // namespace

// The controller is a child of the dialog, so Qt deletes it along with the sheet. Every section is
// built before any signal is connected, and syncAll at the end fills them in before the first
// show.
VelmoraExplainView::VelmoraExplainView(DatabaseModel &model, const QString &statement, QWidget *parent)
    : QDialog(parent), controller_(new ExplainController(model, statement, this))
{
    setObjectName(QStringLiteral("explainView"));
    setWindowTitle(tr("Query Execution Plan"));
    setMinimumSize(kMinimumSize);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(12);
    root->addWidget(buildHeader());
    QLabel *description = plainLabel(tr("Uses MySQL EXPLAIN to inspect the optimizer's estimated plan without executing "
                                       "the SELECT statement itself."),
                                    uiFont(callout), this, "descriptionLabel");
    description->setWordWrap(true);
    makeSecondary(description);
    root->addWidget(description);
    root->addWidget(buildStatementBox());
    QWidget *controls = buildControls();
    root->addWidget(controls);
    // Only the plan area has stretch factor 1, so it takes any extra height while the other
    // sections keep their natural height.
    root->addWidget(buildPlanArea(), 1);
    root->addWidget(buildHistory());
    root->addWidget(buildComparisonLine());
    root->addWidget(buildIndexAnalysis());
    root->addWidget(buildStepsAndObservations());
    QLabel *footer = plainLabel(tr("EXPLAIN shows estimates, not actual query execution times. Observations are "
                                  "heuristics, not index recommendations. Confirm with representative data before "
                                  "changing production indexes."),
                               uiFont(caption), this, "footerLabel");
    footer->setWordWrap(true);
    makeSecondary(footer);
    root->addWidget(footer);

    // The history rows are rebuilt only when the list they show may have changed; everything
    // else follows every change of the state.
    // The controls row come and go as the state changes (the baseline caption, the progress
    // indicator, the duration); the sheet is as wide as the row with all of them from the start,
    // so it does not grow under the pointer when a run starts.
    duration_->setText(QStringLiteral("00.000 s"));
    // The placeholder stands for the widest duration text. Invalidating makes the row measure with
    // it and with every control still visible, since no sync has hidden any yet. For example, a
    // row needing 820 plus margins of 16 and 16 gives 852, which is above the 760 floor.
    controls->layout()->invalidate();
    minimumWidth_ = std::max(kMinimumSize.width(), controls->layout()->minimumSize().width() +
                                                         root->contentsMargins().left() +
                                                         root->contentsMargins().right());

    ExplainController *c = controller_;
    // Plan, error, loading, format, duration and baseline changes touch only the controls, the
    // plan area and the analysis. Snapshot and context changes also change which snapshots match,
    // so they redraw the history too. The history flag and the archive error touch only the
    // history.
    for (auto signal : {&ExplainController::planChanged, &ExplainController::errorTextChanged,
                        &ExplainController::isLoadingChanged, &ExplainController::useJSONChanged,
                        &ExplainController::durationChanged, &ExplainController::baselineIDChanged})
        connect(c, signal, this, &VelmoraExplainView::syncState);
    for (auto signal : {&ExplainController::snapshotsChanged, &ExplainController::contextChanged})
        connect(c, signal, this, &VelmoraExplainView::syncAll);
    for (auto signal : {&ExplainController::showHistoryChanged, &ExplainController::archiveErrorChanged})
        connect(c, signal, this, &VelmoraExplainView::syncHistory);
    // Sets every section's visibility and content before the dialog is first shown.
    syncAll();
}

VelmoraExplainView::~VelmoraExplainView() = default;

const QString &VelmoraExplainView::statement() const
{
    return controller_->statement();
}

void VelmoraExplainView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // EXPLAIN runs only on the first show; a sheet hidden and shown again keeps its plan until Run
    // EXPLAIN is pressed.
    if (firstShown_) return;
    firstShown_ = true;
    controller_->loadPlan();
}

// --- building ----------------------------------------------------------------------------------

QWidget *VelmoraExplainView::buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(symbolLabel(QStringLiteral("chart.bar.doc.horizontal"), 22, header));
    row->addWidget(plainLabel(tr("Query Execution Plan"), uiFont(title2, QFont::Bold), header, "titleLabel"));
    row->addStretch(1);
    QPushButton *close = sheetButton(tr("Close"), header, "closeButton");
    // Close rejects the dialog, the same way QDialog handles Escape.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    return header;
}

QWidget *VelmoraExplainView::buildStatementBox()
{
    auto *box = new ExactTextView(this);
    box->setObjectName(QStringLiteral("statementView"));
    box->setReadOnly(true);
    box->setFrameShape(QFrame::NoFrame);
    box->setFont(monospacedFont(callout));
    // The box shows the normalised statement, not the text as it was typed.
    box->setExactText(controller_->normalizedStatement());
    box->setBackgroundRole(QPalette::Base);
    box->document()->setDocumentMargin(8);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The lines wrap to the box's width, so its height follows its width.
    box->installEventFilter(this);
    statementBox_ = box;
    // Fitted once here, before the box has its final width; the resize events caught by
    // eventFilter fit it again.
    fitStatementBox();
    return box;
}

void VelmoraExplainView::fitStatementBox()
{
    // As high as the statement's lines wrapped at the box's width, up to four: always whole lines,
    // so none shows cut through the middle; a longer statement scrolls inside the box. The lines
    // are laid out as the box lays them out, each with its leading.
    const QTextDocument *document = statementBox_->document();
    const qreal margin = document->documentMargin();
    // Clamped to at least one, so a box not yet laid out, whose viewport is narrower than its
    // margins, still gives a positive line width.
    const qreal width = std::max<qreal>(1, statementBox_->viewport()->width() - 2 * margin);
    qreal linesHeight = 0;
    int lines = 0;
    bool more = false;
    for (QTextBlock block = document->begin(); block.isValid() && !more; block = block.next()) {
        QTextLayout layout(block.text(), statementBox_->font());
        layout.setTextOption(document->defaultTextOption());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // A fifth line only marks that more text follows; it is neither counted nor measured.
            if (lines == kStatementLines) {
                more = true;
                break;
            }
            line.setLeadingIncluded(true);
            line.setLineWidth(width);
            linesHeight += line.height();
            ++lines;
        }
        layout.endLayout();
    }
    // The margin below the last line would show the top of the next one when there is more.
    const int height = int(std::ceil(margin + linesHeight + (more ? 0 : margin))) + 2 * statementBox_->frameWidth();
    // For example, margin 8 and three lines of 15 give ceil(8 + 45 + 8) = 61 plus the frames. Six
    // such lines stop at four and give 8 + 60 = 68, with no bottom margin. The height is set only
    // when it differs, so the resize it causes, which runs this method again, stops there.
    if (statementBox_->height() != height) statementBox_->setFixedHeight(height);
}

bool VelmoraExplainView::eventFilter(QObject *watched, QEvent *event)
{
    // The event is passed on without being consumed, so the box still handles its own resize.
    if (watched == statementBox_ && event->type() == QEvent::Resize) fitStatementBox();
    return QDialog::eventFilter(watched, event);
}

QWidget *VelmoraExplainView::buildControls()
{
    auto *controls = new QWidget(this);
    auto *row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);

    // The segmented format choice: two exclusive buttons sharing 240 points.
    format_ = new SegmentedControl(tr("Plan format"),
                                   {{"tableFormatButton", tr("Table"), 0}, {"jsonFormatButton", tr("JSON"), 1}}, controls);
    format_->setObjectName(QStringLiteral("planFormat"));
    format_->setFixedWidth(240);
    // Segment 1 means JSON. The controller's useJSONChanged then runs syncControls, which sets the
    // segment again from the controller's state.
    connect(format_, &SegmentedControl::chosen, this, [this](int id) { controller_->setUseJSON(id == 1); });
    row->addWidget(format_);

    run_ = sheetButton(tr("Run EXPLAIN"), controls, "runExplainButton");
    // syncControls keeps this button disabled while a run is loading, without a profile, or for an
    // ineligible statement.
    connect(run_, &QPushButton::clicked, this, [this] { controller_->loadPlan(); });
    row->addWidget(run_);
    saveSnapshot_ = sheetButton(tr("Save Snapshot"), controls, "saveSnapshotButton");
    connect(saveSnapshot_, &QPushButton::clicked, controller_, &ExplainController::saveSnapshot);
    row->addWidget(saveSnapshot_);
    history_ = sheetButton(tr("History"), controls, "historyButton");
    connect(history_, &QPushButton::clicked, this,
            [this] { controller_->setShowHistory(!controller_->showHistory()); });
    row->addWidget(history_);

    // The caption gives way first when the row is short of room, losing the middle of its words
    // so the baseline's time still shows; its tooltip then shows it whole.
    comparingWith_ = new ElidedLabel(controls);
    comparingWith_->setElideMode(Qt::ElideMiddle);
    comparingWith_->setObjectName(QStringLiteral("comparingWithLabel"));
    comparingWith_->setFont(uiFont(caption));
    comparingWith_->setMinimumWidth(120);
    makeSecondary(comparingWith_);
    row->addWidget(comparingWith_);
    clearBaseline_ = sheetButton(tr("Clear Baseline"), controls, "clearBaselineButton");
    // With no baseline, the next syncControls hides this button and the caption.
    connect(clearBaseline_, &QPushButton::clicked, this, [this] { controller_->setBaselineID(std::nullopt); });
    row->addWidget(clearBaseline_);

    copyPlan_ = sheetButton(tr("Copy Plan"), controls, "copyPlanButton");
    // Whatever the clipboard held is replaced by the text from copyablePlan.
    connect(copyPlan_, &QPushButton::clicked, this, [this] { copyToClipboard(controller_->copyablePlan()); });
    row->addWidget(copyPlan_);

    progress_ = new QProgressBar(controls);
    progress_->setObjectName(QStringLiteral("progressIndicator"));
    progress_->setRange(0, 0); // indeterminate
    progress_->setTextVisible(false);
    progress_->setFixedSize(48, 8);
    row->addWidget(progress_);

    // Empty at first; syncControls shows it only once there is a duration.
    duration_ = plainLabel(QString(), font(), controls, "durationLabel");
    makeSecondary(duration_);
    row->addWidget(duration_);
    row->addStretch(1);
    return controls;
}

QWidget *VelmoraExplainView::buildPlanArea()
{
    planStack_ = new QStackedWidget(this);
    planStack_->setObjectName(QStringLiteral("planArea"));

    auto *notEligible = new ContentUnavailableView(
        QStringLiteral("exclamationmark.triangle"), tr("SELECT query required"),
        tr("Select a SELECT or WITH query in the SQL editor before opening EXPLAIN."), planStack_);
    notEligible->setObjectName(QStringLiteral("notEligiblePlaceholder"));

    auto *errorScroll = new QScrollArea(planStack_);
    errorScroll->setObjectName(QStringLiteral("errorScroll"));
    errorScroll->setWidgetResizable(true);
    errorScroll->setFrameShape(QFrame::NoFrame);
    // Without a horizontal scroll bar, the word-wrapped error breaks at the visible width and
    // scrolls only vertically.
    errorScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    errorLabel_ = plainLabel(QString(), font(), errorScroll, "errorLabel");
    errorLabel_->setWordWrap(true);
    errorLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    makeSelectable(errorLabel_);
    setRed(errorLabel_);
    errorScroll->setWidget(errorLabel_);

    jsonView_ = new ExactTextView(planStack_);
    jsonView_->setObjectName(QStringLiteral("jsonPlanView"));
    jsonView_->setReadOnly(true);
    // Without wrapping, long JSON lines scroll sideways instead of breaking.
    jsonView_->setLineWrapMode(QPlainTextEdit::NoWrap);
    jsonView_->setFont(monospacedFont(body));

    grid_ = new NativeResultGrid(planStack_);
    grid_->setObjectName(QStringLiteral("planGrid"));

    auto *noPlan =
        new ContentUnavailableView(QStringLiteral("chart.bar.doc.horizontal"), tr("No plan loaded"), QString(), planStack_);
    noPlan->setObjectName(QStringLiteral("noPlanPlaceholder"));

    // In the order of PlanArea.
    for (QWidget *page : {static_cast<QWidget *>(notEligible), static_cast<QWidget *>(errorScroll),
                          static_cast<QWidget *>(jsonView_), static_cast<QWidget *>(grid_),
                          static_cast<QWidget *>(noPlan)})
        planStack_->addWidget(page);
    return planStack_;
}

QWidget *VelmoraExplainView::buildHistory()
{
    // Created without a title; syncHistory sets it together with the count of matching snapshots.
    historyGroup_ = new DisclosureGroup(QString(), this);
    historyGroup_->setObjectName(QStringLiteral("historyGroup"));
    // The group's expansion is the history flag itself: collapsing it takes the whole group away.
    connect(historyGroup_, &DisclosureGroup::expandedChanged, this, [this](bool expanded) {
        // This check stops a loop. syncHistory calls setExpanded, which may emit this signal again
        // with the value already stored.
        if (expanded != controller_->showHistory()) controller_->setShowHistory(expanded);
    });

    auto *content = new QWidget(historyGroup_);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 0);
    archiveError_ = plainLabel(QString(), uiFont(caption), content, "archiveErrorLabel");
    archiveError_->setWordWrap(true);
    setRed(archiveError_);
    column->addWidget(archiveError_);
    noSnapshots_ = plainLabel(tr("No saved plans for this connection, schema and SQL statement."), font(), content,
                             "noSnapshotsLabel");
    makeSecondary(noSnapshots_);
    column->addWidget(noSnapshots_);

    auto *scroll = new QScrollArea(content);
    scroll->setObjectName(QStringLiteral("snapshotScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(kHistoryHeight);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    snapshotRows_ = new QWidget(scroll);
    snapshotRowsLayout_ = new QVBoxLayout(snapshotRows_);
    snapshotRowsLayout_->setContentsMargins(0, 0, 0, 0);
    snapshotRowsLayout_->setSpacing(6);
    // The trailing stretch keeps the rows at the top. syncHistory inserts rows before it and
    // removes every item but it.
    snapshotRowsLayout_->addStretch(1);
    scroll->setWidget(snapshotRows_);
    snapshotScroll_ = scroll;
    column->addWidget(scroll);
    historyGroup_->setContent(content);
    return historyGroup_;
}

QWidget *VelmoraExplainView::buildComparisonLine()
{
    comparisonLine_ = new QWidget(this);
    comparisonLine_->setObjectName(QStringLiteral("comparisonLine"));
    auto *row = new QHBoxLayout(comparisonLine_);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(symbolLabel(QStringLiteral("arrow.left.arrow.right"), 14, comparisonLine_), 0, Qt::AlignTop);
    comparisonText_ = plainLabel(QString(), uiFont(callout), comparisonLine_, "comparisonLabel");
    comparisonText_->setWordWrap(true);
    makeSelectable(comparisonText_);
    row->addWidget(comparisonText_, 1);
    return comparisonLine_;
}

QWidget *VelmoraExplainView::buildIndexAnalysis()
{
    indexAnalysis_ = new QWidget(this);
    indexAnalysis_->setObjectName(QStringLiteral("indexAnalysis"));
    auto *column = new QVBoxLayout(indexAnalysis_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *header = new QHBoxLayout;
    header->addWidget(symbolLabel(QStringLiteral("magnifyingglass"), 16, indexAnalysis_));
    header->addWidget(plainLabel(tr("Index analysis"), uiFont(headline, QFont::DemiBold), indexAnalysis_,
                                "indexAnalysisTitle"));
    header->addStretch(1);
    QPushButton *copy = sheetButton(tr("Copy Diagnostics"), indexAnalysis_, "copyDiagnosticsButton");
    connect(copy, &QPushButton::clicked, this, [this] { copyToClipboard(controller_->diagnosticReport()); });
    header->addWidget(copy);
    column->addLayout(header);
    noIndexWarnings_ = plainLabel(tr("No additional index warnings for this plan format."), uiFont(caption),
                                 indexAnalysis_, "noIndexWarningsLabel");
    makeSecondary(noIndexWarnings_);
    column->addWidget(noIndexWarnings_);
    diagnostics_ = new LineListView(100, indexAnalysis_);
    diagnostics_->setObjectName(QStringLiteral("indexDiagnostics"));
    diagnostics_->setSelectable(true);
    column->addWidget(diagnostics_);
    return indexAnalysis_;
}

QWidget *VelmoraExplainView::buildStepsAndObservations()
{
    auto *sections = new QWidget(this);
    auto *column = new QVBoxLayout(sections);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Created without a title; syncAnalysis sets the title together with the line count.
    stepsGroup_ = new DisclosureGroup(QString(), sections);
    stepsGroup_->setObjectName(QStringLiteral("stepsGroup"));
    steps_ = new LineListView(130, stepsGroup_);
    steps_->setObjectName(QStringLiteral("stepComparison"));
    steps_->setSelectable(true);
    stepsGroup_->setContent(steps_);
    column->addWidget(stepsGroup_);
    // An opened group's lines need their room: the sheet grows rather than squeeze the list
    // down to a line or two.
    connect(stepsGroup_, &DisclosureGroup::expandedChanged, this, &VelmoraExplainView::fitMinimumSize);

    observationsGroup_ = new DisclosureGroup(QString(), sections);
    observationsGroup_->setObjectName(QStringLiteral("observationsGroup"));
    observations_ = new LineListView(160, observationsGroup_);
    observations_->setObjectName(QStringLiteral("planObservations"));
    observations_->setSymbol(QStringLiteral("info.circle"));
    observations_->setFont(uiFont(callout));
    observations_->setVerticalPadding(6);
    observationsGroup_->setContent(observations_);
    column->addWidget(observationsGroup_);
    connect(observationsGroup_, &DisclosureGroup::expandedChanged, this, &VelmoraExplainView::fitMinimumSize);
    return sections;
}

// --- following the state -----------------------------------------------------------------------

VelmoraExplainView::PlanArea VelmoraExplainView::planArea() const
{
    const ExplainController &c = *controller_;
    // The order sets precedence: an ineligible statement hides any error or plan, and an error
    // hides any plan.
    if (!c.eligible()) return PlanArea::notEligible;
    if (c.errorText()) return PlanArea::error;
    // The JSON page needs a first cell to show. Without one, the choice falls through to the grid
    // or the empty placeholder.
    if (c.useJSON() && !c.plan().rows.empty() && !c.plan().rows[0].empty()) return PlanArea::json;
    if (c.planHasColumns()) return PlanArea::grid;
    return PlanArea::noPlan;
}

void VelmoraExplainView::syncState()
{
    syncControls();
    syncPlanArea();
    syncAnalysis();
    // Measured last, after the sections above have set their visibility.
    fitMinimumSize();
}

void VelmoraExplainView::syncAll()
{
    syncState();
    // History comes after state, so the fitMinimumSize inside syncHistory is the last measurement.
    syncHistory();
}

void VelmoraExplainView::fitMinimumSize()
{
    // A set minimum size replaces the layout's own, so the sections shown now are measured and
    // the larger of the two kept: controls never overlap, and the sheet grows when it must.
    layout()->invalidate();
    // The height floor stays at 490, while the width floor is the one measured in the constructor
    // from the full controls row.
    setMinimumSize(layout()->minimumSize().expandedTo(QSize(minimumWidth_, kMinimumSize.height())));
}

void VelmoraExplainView::syncControls()
{
    const ExplainController &c = *controller_;
    format_->setCurrent(c.useJSON() ? 1 : 0);
    // Run needs a profile, an eligible statement and no run in flight. Save needs a plan with
    // columns and no run in flight.
    run_->setEnabled(!c.isLoading() && c.eligible() && c.hasProfile());
    saveSnapshot_->setEnabled(c.planHasColumns() && !c.isLoading());
    copyPlan_->setEnabled(c.planHasColumns());
    const std::optional<VelmoraPlanSnapshot> baseline = c.baseline();
    comparingWith_->setVisible(baseline.has_value());
    clearBaseline_->setVisible(baseline.has_value());
    // The capture time is stored as seconds from the reference date and shown in the abbreviated
    // locale form.
    if (baseline)
        comparingWith_->setText(
            tr("Comparing with %1").arg(abbreviatedDateTime(dateTimeFromReferenceSeconds(baseline->capturedAt))));
    progress_->setVisible(c.isLoading());
    duration_->setVisible(c.duration().has_value());
    // Shown with three decimals; for example 0.04567 seconds becomes "0.046 s".
    if (c.duration()) duration_->setText(QString::asprintf("%.3f s", *c.duration()));
}

void VelmoraExplainView::syncPlanArea()
{
    const PlanArea area = planArea();
    const ExplainController &c = *controller_;
    // Each page's content is set before the stack switches to it.
    switch (area) {
    case PlanArea::error:
        errorLabel_->setText(*c.errorText());
        break;
    case PlanArea::json: {
        const std::string_view cell = c.plan().rows[0][0];
        const QString text = utf8QString(cell);
        // Set only when the text differs, so a re-sync with the same plan leaves the view's
        // contents untouched.
        if (jsonView_->exactText() != text) jsonView_->setExactText(text);
        break;
    }
    case PlanArea::grid:
        grid_->setContent(c.plan());
        break;
    case PlanArea::notEligible:
    case PlanArea::noPlan:
        break;
    }
    planStack_->setCurrentIndex(int(area));
}

void VelmoraExplainView::syncHistory()
{
    const ExplainController &c = *controller_;
    // Visibility and expansion both follow the flag, so a visible history is always expanded.
    historyGroup_->setVisible(c.showHistory());
    historyGroup_->setExpanded(c.showHistory());
    archiveError_->setText(c.archiveError());
    archiveError_->setVisible(!c.archiveError().isEmpty());
    // While the history is hidden, its rows are left as they are. They are rebuilt when
    // setShowHistory shows the history again.
    if (!c.showHistory()) {
        fitMinimumSize();
        return;
    }

    const std::vector<VelmoraPlanSnapshot> matching = c.matchingSnapshots();
    historyGroup_->setTitle(countTitle(tr("Saved plans for this query"), qsizetype(matching.size())));
    noSnapshots_->setVisible(matching.empty());
    // Either the empty-list caption or the scroll list shows, never both.
    snapshotScroll_->setVisible(!matching.empty());

    // Rows are rebuilt whole; the old ones go later, since one of their buttons may be the
    // sender of the change being followed.
    while (snapshotRowsLayout_->count() > 1) {
        QLayoutItem *item = snapshotRowsLayout_->takeAt(0);
        if (QWidget *w = item->widget()) {
            // Hidden now so the row disappears at once, even though deletion waits for the event
            // loop.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    int position = 0;
    int rowsHeight = 0;
    for (const VelmoraPlanSnapshot &snapshot : matching) {
        auto *row = new QWidget(snapshotRows_);
        row->setObjectName(QStringLiteral("snapshotRow"));
        row->setProperty("snapshotID", QString::fromStdString(snapshot.id.toString()));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(plainLabel(snapshot.label(), uiFont(callout), row, "snapshotLabel"), 1);
        QPushButton *compare = sheetButton(tr("Compare"), row, "compareButton");
        // Each button captures its snapshot's id by value, so the id stays valid after the list it
        // came from is gone.
        connect(compare, &QPushButton::clicked, this, [this, id = snapshot.id] { controller_->setBaselineID(id); });
        line->addWidget(compare);
        QPushButton *remove = sheetButton(tr("Delete"), row, "deleteButton");
        setRed(remove);
        connect(remove, &QPushButton::clicked, this, [this, id = snapshot.id] { controller_->deleteSnapshot(id); });
        line->addWidget(remove);
        snapshotRowsLayout_->insertWidget(position++, row);
        // Spacing counts from the second row on. Three rows of 30 with spacing 6 give 30 + 36 + 36
        // = 102, under the 130 cap; five rows give 174, which is held to 130 and scrolls.
        rowsHeight += row->sizeHint().height() + (position > 1 ? snapshotRowsLayout_->spacing() : 0);
    }
    // As high as its rows, up to the most the list may take; past that it scrolls.
    snapshotScroll_->setFixedHeight(std::min(rowsHeight, kHistoryHeight));
    fitMinimumSize();
}

void VelmoraExplainView::syncAnalysis()
{
    const ExplainController &c = *controller_;
    const std::optional<QString> comparison = c.comparisonText();
    comparisonLine_->setVisible(comparison.has_value());
    // Cleared when there is no comparison, so no old verdict waits behind the hidden line.
    comparisonText_->setText(comparison.value_or(QString()));

    // The index section appears for any plan with columns, including a JSON one. There the empty
    // diagnostics list shows the no-warnings caption.
    indexAnalysis_->setVisible(c.planHasColumns());
    const QStringList diagnostics = c.indexDiagnostics();
    noIndexWarnings_->setVisible(diagnostics.isEmpty());
    diagnostics_->setVisible(!diagnostics.isEmpty());
    diagnostics_->setLines(diagnostics);

    // Each group starts collapsed whenever it appears again, as a group shown for the first time.
    const auto follow = [this](DisclosureGroup *group, LineListView *list, const QString &title,
                               const QStringList &lines) {
        // Empty lines hide and collapse the group. A non-empty update leaves the expansion alone,
        // so an opened group stays open as the plan changes.
        if (lines.isEmpty()) {
            group->setVisible(false);
            group->setExpanded(false);
            return;
        }
        group->setTitle(countTitle(title, lines.size()));
        list->setLines(lines);
        group->setVisible(true);
    };
    // Step lines come only with a tabular baseline and a tabular plan; observations come only for
    // a tabular plan.
    follow(stepsGroup_, steps_, tr("Changed plan steps"), c.stepComparison());
    follow(observationsGroup_, observations_, tr("Plan observations"), c.planInsights());
}

} // namespace velmora
