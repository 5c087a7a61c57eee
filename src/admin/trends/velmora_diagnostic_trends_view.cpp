/*
 * Builds the trends sheet: a title and close button, a sample count, a metric section with a
 * picker and a chart, a stack holding either the comparison table or a "more samples needed" view,
 * and a closing note. The page and samples arrive through the constructor or setContent, and the
 * chosen metric arrives through the picker; each of these paths ends in sync. sync recomputes
 * every figure from the samples and pushes it into the widgets. titleText, samplesText,
 * showsMetrics and showsTable read back what sync last set.
 */
#include "admin/trends/velmora_diagnostic_trends_view.h"

#include "admin/dashboard/time_series_chart.h"
#include "admin/trends/diagnostic_trends.h"
#include "admin/trends/trend_comparison_table.h"
#include "widgets/colour_scheme.h"
#include "widgets/content_unavailable_view.h"
#include "widgets/sheet_text.h"
#include "widgets/symbol_icons.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace velmora {
namespace {

constexpr int kMargin = 20;
constexpr int kSpacing = 12;
// This is the pixel size of the live-samples symbol, which takes the chart's tint.
constexpr int kLiveSymbolSize = 14;
// The same symbol marks the empty-table view and the live-samples label.
const QString kChartSymbol = QStringLiteral("chart.xyaxis.line");

// A metric name on one line of the picker; the item keeps the name itself.
QString pickerText(const std::string &name)
{
    // Example: "SELECT *\nFROM t" shows as "SELECT * FROM t"; pickerNames_ keeps the original, so
    // choosing the item selects the exact metric.
    QString text = QString::fromStdString(name);
    text.replace(u'\n', u' ').replace(u'\r', u' ');
    return text;
}

} // namespace

VelmoraDiagnosticTrendsView::VelmoraDiagnosticTrendsView(VelmoraAdminPage page, std::vector<DiagnosticSample> samples,
                                                         QWidget *parent)
    : QDialog(parent), page_(page), samples_(std::move(samples))
{
    setObjectName(QStringLiteral("diagnosticTrendsView"));
    setMinimumSize(minimumSheetWidth, minimumSheetHeight);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(kSpacing);

    auto *header = new QHBoxLayout;
    title_ = plainLabel(QString(), uiFont(TextStyle::title2, QFont::Bold), this, "trendsTitle");
    header->addWidget(title_);
    header->addStretch(1);
    close_ = sheetButton(tr("Close"), this, "closeTrendsButton");
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close_);
    column->addLayout(header);

    samplesText_ = plainLabel(QString(), uiFont(TextStyle::caption), this, "trendsSamplesLabel");
    samplesText_->setWordWrap(true);
    makeSecondary(samplesText_);
    column->addWidget(samplesText_);

    column->addWidget(buildMetricSection());

    tableArea_ = new QStackedWidget(this);
    tableArea_->setObjectName(QStringLiteral("trendsTableArea"));
    // This is page 0 of the stack, shown while there are fewer than two samples.
    moreSamplesNeeded_ = new ContentUnavailableView(kChartSymbol, tr("More samples needed"),
                                                    tr("Refresh this screen twice, or enable auto-refresh."),
                                                    tableArea_);
    moreSamplesNeeded_->setObjectName(QStringLiteral("moreSamplesNeeded"));
    auto *scroll = new QScrollArea(tableArea_);
    scroll->setObjectName(QStringLiteral("trendsTableScroll"));
    // The scroll area is resizable, so the table takes the viewport's width and its heightForWidth
    // sets the height to scroll through.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With no horizontal bar, the table narrows its name column to the width it is given.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_ = new TrendComparisonTable(scroll);
    // A style that draws its scroll bars over the content (transient ones) leaves them no room
    // of their own: the table keeps that room free so the last column is never beneath the bar.
    const bool barOverContent = scroll->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr,
                                                           scroll->verticalScrollBar());
    // Example: a transient bar 10 pixels wide gives 8 + 10 = 18 pixels of room; a bar with space
    // of its own gives 8.
    table_->setTrailingRoom(TrendComparisonTable::columnSpacing
                            + (barOverContent ? scroll->verticalScrollBar()->sizeHint().width() : 0));
    scroll->setWidget(table_);
    tableArea_->addWidget(moreSamplesNeeded_);
    // This is page 1, which sync selects by index once there are two samples.
    tableArea_->addWidget(scroll);
    column->addWidget(tableArea_, 1);

    QLabel *note = plainLabel(tr("Query digest counts are grouped by SQL fingerprint. This is a sampled comparison, "
                                 "not a durable monitoring database."),
                              uiFont(TextStyle::caption), this, "trendsNoteLabel");
    note->setWordWrap(true);
    makeSecondary(note);
    column->addWidget(note);

    // sync fills every label and chooses the stack's page before the dialog is first shown.
    sync();
}

QWidget *VelmoraDiagnosticTrendsView::buildMetricSection()
{
    metricSection_ = new QWidget(this);
    metricSection_->setObjectName(QStringLiteral("trendsMetricSection"));
    auto *column = new QVBoxLayout(metricSection_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSpacing);

    auto *row = new QHBoxLayout;
    auto *pickerRow = new QWidget(metricSection_);
    pickerRow->setMaximumWidth(pickerMaximumWidth);
    auto *pickerLayout = new QHBoxLayout(pickerRow);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    QLabel *pickerLabel = plainLabel(tr("Chart metric"), pickerRow, "chartMetricLabel");
    pickerLayout->addWidget(pickerLabel);
    picker_ = new QComboBox(pickerRow);
    picker_->setObjectName(QStringLiteral("chartMetricPicker"));
    // Digest texts are long: the picker keeps its width and cuts them short.
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The picker reserves room for twenty characters, whatever its items hold.
    picker_->setMinimumContentsLength(20);
    pickerLabel->setBuddy(picker_);
    pickerLayout->addWidget(picker_, 1);
    // activated is emitted only for user choices. The index is mapped through pickerNames_ to
    // recover the name as it was before newlines were flattened.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && std::size_t(index) < pickerNames_.size()) setSelectedMetric(pickerNames_[std::size_t(index)]);
    });
    row->addWidget(pickerRow, 1);
    row->addStretch(1);

    auto *live = new QHBoxLayout;
    live->setSpacing(4);
    liveSymbol_ = new QLabel(metricSection_);
    liveSymbol_->setObjectName(QStringLiteral("liveSamplesSymbol"));
    live->addWidget(liveSymbol_);
    liveSamples_ = plainLabel(tr("Live samples"), metricSection_, "liveSamplesLabel");
    live->addWidget(liveSamples_);
    row->addLayout(live);
    column->addLayout(row);

    // The chart starts out blue; sync retints it for the active metric.
    chart_ = new TimeSeriesChart({systemBlue(), areaOpacity, 2.5, true}, metricSection_);
    chart_->setObjectName(QStringLiteral("trendsChart"));
    chart_->setFixedHeight(chartHeight);
    column->addWidget(chart_);
    return metricSection_;
}

void VelmoraDiagnosticTrendsView::setContent(VelmoraAdminPage page, std::vector<DiagnosticSample> samples)
{
    page_ = page;
    samples_ = std::move(samples);
    sync();
}

void VelmoraDiagnosticTrendsView::setSelectedMetric(const std::string &metric)
{
    // An unchanged selection skips the rebuild.
    if (metric == selectedMetric_) return;
    selectedMetric_ = metric;
    sync();
}

std::string VelmoraDiagnosticTrendsView::activeMetric() const
{
    // When the selection is missing from the newest sample this gives the first name, while the
    // picker shows no item.
    return DiagnosticTrends::activeMetric(selectedMetric_, DiagnosticTrends::metricNames(page_, samples_));
}

QColor VelmoraDiagnosticTrendsView::chartTint() const
{
    return DiagnosticTrends::chartTint(activeMetric());
}

QString VelmoraDiagnosticTrendsView::titleText() const
{
    // This reads the label, so it reflects the last sync.
    return title_->text();
}

QString VelmoraDiagnosticTrendsView::samplesText() const
{
    return samplesText_->text();
}

bool VelmoraDiagnosticTrendsView::showsMetrics() const
{
    // isHidden is used rather than isVisible, so the answer holds before the dialog is shown.
    return !metricSection_->isHidden();
}

bool VelmoraDiagnosticTrendsView::showsTable() const
{
    return tableArea_->currentWidget() != moreSamplesNeeded_;
}

void VelmoraDiagnosticTrendsView::sync()
{
    title_->setText(DiagnosticTrends::titleText(page_));
    // The window title follows the label's text.
    setWindowTitle(title_->text());
    samplesText_->setText(DiagnosticTrends::samplesText(samples_.size()));

    // Everything below is worked out afresh from the samples; nothing is cached between drawings.
    const std::vector<std::string> names = DiagnosticTrends::metricNames(page_, samples_);
    // With no metric in the newest sample the section is hidden, and the picker and chart keep
    // their old contents.
    metricSection_->setVisible(!names.empty());
    if (!names.empty()) {
        // The picker row has come into view with nothing chosen: the first metric is chosen.
        if (selectedMetric_.empty()) selectedMetric_ = names.front();
        syncPicker(names);
        // The fallback to the first name does not change selectedMetric_, so the choice returns if
        // a later sample has that metric again.
        const std::string active = DiagnosticTrends::activeMetric(selectedMetric_, names);
        const QColor tint = DiagnosticTrends::chartTint(active);
        std::vector<TimeSeriesChart::Point> points;
        for (const DiagnosticTrends::ChartPoint &point : DiagnosticTrends::chartPoints(page_, samples_, active))
            points.push_back({point.time, point.value});
        chart_->setTint(tint);
        chart_->setPoints(points);
        // The symbol and the label take the chart's tint, so all three show the same colour.
        liveSymbol_->setPixmap(SymbolIcons::icon(kChartSymbol, tint).pixmap(kLiveSymbolSize));
        setTextColour(liveSamples_, tint);
    }

    // Rates need two samples, so with fewer the table is emptied and the placeholder explains why.
    if (samples_.size() > 1) {
        table_->setEntries(DiagnosticTrends::comparisons(page_, samples_));
        tableArea_->setCurrentIndex(1);
    } else {
        table_->setEntries({});
        tableArea_->setCurrentWidget(moreSamplesNeeded_);
    }
}

void VelmoraDiagnosticTrendsView::syncPicker(const std::vector<std::string> &names)
{
    // Rebuilt only when the names change, so a new sample does not close an open list.
    if (names != pickerNames_) {
        // Signals are blocked while clearing and refilling, so the index changes this causes reach
        // no connected slot.
        const QSignalBlocker blocker(picker_);
        pickerNames_ = names;
        picker_->clear();
        // Items go in in the order of the names, so an item's index is its index in pickerNames_.
        for (const std::string &name : names) picker_->addItem(pickerText(name));
    }
    // A choice the newest sample no longer has matches no item: the picker shows none.
    const auto found = std::find(pickerNames_.begin(), pickerNames_.end(), selectedMetric_);
    const int index = found == pickerNames_.end() ? -1 : int(found - pickerNames_.begin());
    // The index is set only when it differs, so an unchanged choice leaves the picker untouched.
    if (picker_->currentIndex() != index) {
        const QSignalBlocker blocker(picker_);
        picker_->setCurrentIndex(index);
    }
}

} // namespace velmora
