/*
 * Lays out and paints the comparison table by hand. setEntries stores the entries with their names
 * as QStrings, and relayout fills tops_ with the top of each row plus one entry past the last.
 * Those tops come from the heading height and each name's wrapped line count at the current width,
 * and resizeEvent recomputes them. rowRect, columnRect and cellRect derive every rectangle from
 * tops_ and the fixed column widths. paintEvent and the tooltip handler both use those rectangles,
 * so what is drawn and what is hit-tested line up.
 */
#include "admin/trends/trend_comparison_table.h"

#include "widgets/colour_scheme.h"
#include "widgets/plain_tool_tip.h"
#include "widgets/sheet_text.h"

#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>

namespace velmora {
namespace {

// This is the thickness of each divider, which is counted in every row's pitch.
constexpr int kDividerHeight = 1;

QFont headingFont()
{
    return uiFont(TextStyle::headline, QFont::DemiBold);
}

QFont rowFont()
{
    return monospacedFont(TextStyle::caption);
}

// Space from the top of a row to the top of the next: the row, a gap, its divider, a gap.
int pitchBelow(int rowHeight)
{
    // Example: a 17-pixel row gives 17 + 2·8 + 1 = 34 pixels to the next row's top.
    return rowHeight + 2 * TrendComparisonTable::rowSpacing + kDividerHeight;
}

} // namespace

TrendComparisonTable::TrendComparisonTable(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("trendComparisonTable"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Wrapped names make the height depend on the width, so the layout must ask heightForWidth.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TrendComparisonTable::setEntries(std::vector<DiagnosticTrends::Comparison> entries)
{
    entries_ = std::move(entries);
    names_.clear();
    names_.reserve(entries_.size());
    // Names are converted once here rather than at every paint or layout pass.
    for (const auto &entry : entries_) names_.push_back(QString::fromStdString(entry.metric));
    relayout();
}

QString TrendComparisonTable::heading(Column column)
{
    switch (column) {
    case metric: return tr("Metric");
    case current: return tr("Current");
    case previous: return tr("Previous");
    case change: return tr("Change/sec");
    }
    return {};
}

QString TrendComparisonTable::text(int entry, Column column) const
{
    // An out-of-range entry gives an empty text instead of reading past the vectors.
    if (entry < 0 || entry >= entryCount()) return {};
    const DiagnosticTrends::Comparison &e = entries_[std::size_t(entry)];
    switch (column) {
    case metric: return names_[std::size_t(entry)];
    case current: return DiagnosticTrends::valueText(e.current);
    case previous: return DiagnosticTrends::valueText(e.previous);
    case change: return DiagnosticTrends::changeText(e.changePerSecond);
    }
    return {};
}

QColor TrendComparisonTable::changeColour(int entry) const
{
    const bool rises = entry >= 0 && entry < entryCount() &&
                       DiagnosticTrends::changeRises(entries_[std::size_t(entry)].changePerSecond);
    return rises ? systemTeal() : secondaryText(palette());
}

int TrendComparisonTable::nameWidth(int width) const
{
    // Example: the three value columns with their spacing take 354 pixels, so at width 600 with 8
    // pixels of trailing room the names get 600 − 354 − 8 = 238. The result is never less than 1.
    return std::max(1, width - 3 * (valueColumnWidth + columnSpacing) - trailingRoom_);
}

int TrendComparisonTable::headingHeight() const
{
    return QFontMetrics(headingFont()).height();
}

int TrendComparisonTable::lineHeight() const
{
    // This uses lineSpacing rather than height, so stacked name lines include the font's leading.
    return QFontMetrics(rowFont()).lineSpacing();
}

QStringList TrendComparisonTable::nameLinesText(const QString &name, int width) const
{
    const QFontMetrics metrics(rowFont());
    const int available = nameWidth(width);
    // Most names fit on one line; only the others pay for a text layout.
    if (!name.contains(u'\n') && metrics.horizontalAdvance(name) <= available) return {name};

    // A name that holds a newline always takes this path, where the newline becomes a space before
    // wrapping.
    QString flat = name;
    flat.replace(u'\n', u' ');
    QTextLayout layout(flat, rowFont());
    QTextOption option;
    // Lines wrap at words, or inside a word too long for the line, such as a long digest token.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Each line is given the name column's width before its start and length are read.
        line.setLineWidth(available);
        if (lines.size() == maximumNameLines - 1) {
            // The last line takes the rest of the name, cut short when it does not fit.
            lines << metrics.elidedText(flat.mid(line.textStart()), Qt::ElideRight, available);
            break;
        }
        // Lines before the last are copied exactly as the layout broke them.
        lines << flat.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

int TrendComparisonTable::nameLines(const QString &name, int width) const
{
    // This count sets the row's height in rowTops; clamping keeps it between 1 and
    // maximumNameLines, which paint never exceeds.
    return int(std::clamp<qsizetype>(nameLinesText(name, width).size(), 1, maximumNameLines));
}

int TrendComparisonTable::nameLineCount(int entry) const
{
    if (entry < 0 || entry >= entryCount()) return 0;
    // The count is taken at the widget's current width, which is the width tops_ was last computed
    // at.
    return nameLines(names_[std::size_t(entry)], width());
}

std::vector<int> TrendComparisonTable::rowTops(int width) const
{
    std::vector<int> tops;
    tops.reserve(entries_.size() + 1);
    // The first row starts one pitch below the heading, so the heading is spaced and divided like
    // any other row.
    int top = pitchBelow(headingHeight());
    for (const QString &name : names_) {
        tops.push_back(top);
        top += pitchBelow(nameLines(name, width) * lineHeight());
    }
    // Where a row after the last would start.
    tops.push_back(top);
    return tops;
}

void TrendComparisonTable::relayout()
{
    // tops_ is recomputed before updateGeometry because sizeHint reads it for the new height.
    tops_ = rowTops(width());
    updateGeometry();
    update();
}

QRect TrendComparisonTable::rowRect(int entry) const
{
    if (entry < 0 || entry >= entryCount()) return {};
    const std::size_t i = std::size_t(entry);
    // The height is the pitch minus the two gaps and the divider: tops 34 and 68 give 68 − 34 − 16
    // − 1 = 17.
    const int height = tops_[i + 1] - tops_[i] - 2 * rowSpacing - kDividerHeight;
    return QRect(0, tops_[i], width(), height);
}

QRect TrendComparisonTable::columnRect(const QRect &row, Column column) const
{
    const int names = nameWidth(row.width());
    if (column == metric) return QRect(row.left(), row.top(), names, row.height());
    // Example: previous (column 2) starts at the name width + 8 + 118 from the row's left edge.
    const int left = row.left() + names + columnSpacing + (int(column) - 1) * (valueColumnWidth + columnSpacing);
    return QRect(left, row.top(), valueColumnWidth, row.height());
}

QRect TrendComparisonTable::cellRect(int entry, Column column) const
{
    const QRect row = rowRect(entry);
    // An out-of-range entry gives a null row, and so a null cell.
    return row.isNull() ? QRect() : columnRect(row, column);
}

void TrendComparisonTable::setTrailingRoom(int pixels)
{
    if (pixels == trailingRoom_) return;
    // Negative room is stored as none.
    trailingRoom_ = std::max(0, pixels);
    relayout();
}

int TrendComparisonTable::heightForWidth(int width) const
{
    // Down to the last divider.
    return rowTops(width).back() - rowSpacing;
}

QSize TrendComparisonTable::sizeHint() const
{
    // This reads tops_ from the last layout instead of computing afresh; before any layout the
    // height is 0.
    return QSize(minimumSizeHint().width(), tops_.empty() ? 0 : tops_.back() - rowSpacing);
}

QSize TrendComparisonTable::minimumSizeHint() const
{
    // The width leaves room for three value columns with their spacing, the trailing room, and a
    // name column exactly one value column wide.
    return QSize(3 * (valueColumnWidth + columnSpacing) + valueColumnWidth + trailingRoom_, headingHeight());
}

void TrendComparisonTable::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Names rewrap at the new width, which moves every row below them.
    tops_ = rowTops(width());
    updateGeometry();
}

void TrendComparisonTable::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect exposed = event->rect();
    const QColor dividerColour = palette().color(QPalette::Mid);
    const auto drawDivider = [&](int y) { painter.fillRect(QRect(0, y, width(), kDividerHeight), dividerColour); };

    // The heading row.
    const int headingRow = headingHeight();
    // The heading is drawn only when the exposed area reaches into it or its divider.
    if (exposed.top() < pitchBelow(headingRow)) {
        painter.setFont(headingFont());
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect row(0, 0, width(), headingRow);
        for (Column column : {metric, current, previous, change}) {
            const Qt::Alignment align = column == metric ? Qt::AlignLeft : Qt::AlignRight;
            painter.drawText(columnRect(row, column), align | Qt::AlignVCenter, heading(column));
        }
        drawDivider(headingRow + rowSpacing);
    }
    if (entries_.empty()) return;

    // The rows inside the exposed area: the first whose divider reaches it, to the last that starts in it.
    const auto firstAfter = std::upper_bound(tops_.begin(), tops_.end() - 1, exposed.top());
    const int first = std::max(0, int(firstAfter - tops_.begin()) - 1);
    painter.setFont(rowFont());
    const int line = lineHeight();
    // The loop stops at the first row that starts below the exposed bottom.
    for (int entry = first; entry < entryCount() && tops_[std::size_t(entry)] <= exposed.bottom(); ++entry) {
        const QRect row = rowRect(entry);
        painter.setPen(palette().color(QPalette::WindowText));
        // Lines are rebuilt only for the painted rows, which keeps wrapping cost in proportion to
        // the exposed area.
        const QStringList lines = nameLinesText(names_[std::size_t(entry)], width());
        const QRect nameRect = columnRect(row, metric);
        for (int i = 0; i < std::min<int>(int(lines.size()), maximumNameLines); ++i)
            painter.drawText(QRect(nameRect.left(), row.top() + i * line, nameRect.width(), line),
                             Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
        // The figures are centred beside a name of two lines.
        painter.drawText(columnRect(row, current), Qt::AlignRight | Qt::AlignVCenter, text(entry, current));
        painter.drawText(columnRect(row, previous), Qt::AlignRight | Qt::AlignVCenter, text(entry, previous));
        painter.setPen(changeColour(entry));
        painter.drawText(columnRect(row, change), Qt::AlignRight | Qt::AlignVCenter, text(entry, change));
        // row.bottom() is top + height − 1, so the divider sits rowSpacing below the row's last
        // pixel.
        drawDivider(row.bottom() + 1 + rowSpacing);
    }
}

bool TrendComparisonTable::event(QEvent *event)
{
    // A name cut short is shown whole in a tooltip.
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        for (int entry = 0; entry < entryCount(); ++entry) {
            const QRect row = rowRect(entry);
            if (!row.contains(help->pos())) continue;
            // Passing the row's rectangle makes the tip hide once the pointer leaves that row.
            QToolTip::showText(help->globalPos(), plainToolTip(names_[std::size_t(entry)]), this, row);
            return true;
        }
        // Over the heading or empty space, any tip that is showing is hidden, and the event still
        // counts as handled.
        QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

} // namespace velmora
