/*
 * Builds a header (symbol, title, sample count), a grid holding one DashboardPanel per entry of
 * DashboardMetrics::panels(), and a closing note, then fills them through setSamples. setSamples
 * gives each panel the readings DashboardMetrics::points derives from the whole sample list for
 * that panel's metric and rate flag, so panels_ must stay index-aligned with panels(). A resize
 * recomputes the column count and lays the grid out again only when that count changes.
 */
#include "admin/dashboard/velmora_inline_performance_dashboard.h"

#include "admin/dashboard/dashboard_metrics.h"
#include "admin/dashboard/dashboard_panel.h"
#include "widgets/colour_scheme.h"
#include "widgets/sheet_text.h"
#include "widgets/symbol_icons.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {
namespace {

constexpr int kSymbolSize = 20;

// The tints of the panels, in the order of DashboardMetrics::panels().
QColor tintOf(std::size_t panel)
{
    // Indexes 5 and above all fall to green, so any panels past the sixth share one tint.
    switch (panel) {
    case 0: return systemBlue();
    case 1: return systemTeal();
    case 2: return systemOrange();
    case 3: return systemRed();
    case 4: return systemPurple();
    default: return systemGreen();
    }
}

} // namespace

VelmoraInlinePerformanceDashboard::VelmoraInlinePerformanceDashboard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("performanceDashboard"));
    // Extra height belongs below the dashboard, not between its rows.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    auto *symbol = new QLabel(this);
    symbol->setObjectName(QStringLiteral("dashboardSymbol"));
    symbol->setPixmap(SymbolIcons::icon(QStringLiteral("waveform.path.ecg")).pixmap(kSymbolSize));
    header->addWidget(symbol);
    header->addWidget(
        plainLabel(tr("Live server performance"), uiFont(TextStyle::title2, QFont::Bold), this, "dashboardTitle"));
    header->addStretch(1);
    sampleCount_ = plainLabel(QString(), uiFont(TextStyle::caption), this, "dashboardSampleCount");
    makeSecondary(sampleCount_);
    header->addWidget(sampleCount_);
    column->addLayout(header);

    grid_ = new QGridLayout;
    grid_->setHorizontalSpacing(spacing);
    grid_->setVerticalSpacing(spacing);
    const auto &specs = DashboardMetrics::panels();
    for (std::size_t i = 0; i < specs.size(); ++i) panels_.push_back(new DashboardPanel(specs[i], tintOf(i), this));
    // One column until a resize reports a width; columns_ starts at zero, so this first call
    // always places the panels.
    arrangePanels(1);
    column->addLayout(grid_);

    QLabel *note = plainLabel(tr("Rates are calculated from consecutive MySQL status snapshots. Counters reset after "
                                 "server restarts; graphs show up to 60 in-session samples."),
                              uiFont(TextStyle::caption), this, "dashboardNote");
    note->setWordWrap(true);
    makeSecondary(note);
    column->addWidget(note);

    // An empty list sets the count text and puts every panel in its empty state before any sample
    // arrives.
    setSamples({});
}

void VelmoraInlinePerformanceDashboard::setSamples(const std::vector<DiagnosticSample> &samples)
{
    sampleCount_->setText(DashboardMetrics::sampleCountText(samples.size()));
    const auto &specs = DashboardMetrics::panels();
    // Indexes panels_ by the position in panels(), which relies on the constructor having built
    // panels_ from that same list.
    for (std::size_t i = 0; i < specs.size(); ++i)
        panels_[i]->setReadings(DashboardMetrics::points(samples, specs[i].metric, specs[i].rate));
}

QString VelmoraInlinePerformanceDashboard::sampleCountText() const
{
    return sampleCount_->text();
}

int VelmoraInlinePerformanceDashboard::columnCount(int width)
{
    // Adding one spacing to the width counts n panels as n widths plus n-1 gaps: a width of 560
    // gives 572 / 282 = 2 columns, 840 gives 3, and anything under 270 gives 0, raised to 1.
    return std::max(1, (width + spacing) / (minimumPanelWidth + spacing));
}

void VelmoraInlinePerformanceDashboard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Lets the base class run first, then reflows for the new width.
    arrangePanels(columnCount(event->size().width()));
}

void VelmoraInlinePerformanceDashboard::arrangePanels(int columns)
{
    // An unchanged count is skipped, so ordinary resizes do not tear the grid down.
    if (columns == columns_) return;
    for (DashboardPanel *panel : panels_) grid_->removeWidget(panel);
    // Clears the stretch of every column the grid has held, so columns left empty by a narrower
    // layout take no share of the width.
    for (int c = 0; c < grid_->columnCount(); ++c) grid_->setColumnStretch(c, 0);
    for (std::size_t i = 0; i < panels_.size(); ++i)
        grid_->addWidget(panels_[i], int(i) / columns, int(i) % columns);
    for (int c = 0; c < columns; ++c) grid_->setColumnStretch(c, 1);
    columns_ = columns;
}

} // namespace velmora
