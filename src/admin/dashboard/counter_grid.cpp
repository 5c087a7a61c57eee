/*
 * Paints a query result as a grid of cards whose layout follows the width. columnCount fixes how
 * many cards fit on a line, and cardHeight fixes each card's height from the two fonts.
 * heightForWidth, cellRect and cellAt all derive from those two values, so layout, painting and
 * tooltip hit-testing agree on where each cell lies. setResult replaces the rows, then asks the
 * layout for a new height and schedules a repaint. paintEvent visits only the grid lines that meet
 * the exposed area, and event shows a card's whole caption and value in a tooltip.
 */
#include "admin/dashboard/counter_grid.h"

#include "model/utf8_qstring.h"
#include "widgets/colour_scheme.h"
#include "widgets/plain_tool_tip.h"

#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>

namespace velmora {
namespace {

// The caption font's size, handed to uiFont in the same way valueSize is for the value font.
constexpr qreal kCaption = 10;
// Space between the caption and the value.
constexpr int kLineSpacing = 10;

// The pixel size is rounded and kept at 1 or more, so a small scale never yields an invalid font;
// for example, scale 0.65 gives qRound(23 * 0.65) = qRound(14.95) = 15 pixels.
QFont valueFont(qreal scale = 1.0)
{
    QFont font = uiFont(CounterGrid::valueSize, QFont::DemiBold);
    font.setPixelSize(std::max(1, qRound(CounterGrid::valueSize * scale)));
    return font;
}

} // namespace

CounterGrid::CounterGrid(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("counterGrid"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CounterGrid::setResult(const QueryResult &result)
{
    result_ = result;
    updateGeometry();
    update();
}

bool CounterGrid::hasCard(int cell) const
{
    // The bounds check also absorbs the -1 that cellAt returns for a miss, and a row needs both a
    // caption cell and a value cell to get a card.
    return cell >= 0 && std::size_t(cell) < result_.rows.size() && result_.rows[std::size_t(cell)].size() >= 2;
}

QString CounterGrid::caption(int cell) const
{
    if (!hasCard(cell)) return {};
    return utf8QString(result_.rows[std::size_t(cell)][0]).replace(u'_', u' ');
}

QString CounterGrid::value(int cell) const
{
    if (!hasCard(cell)) return {};
    return utf8QString(result_.rows[std::size_t(cell)][1]);
}

int CounterGrid::columnCount(int width) const
{
    // Adding one spacing to the width counts the gaps between n cards as n - 1. For example, width
    // 600 gives (600 + 12) / (180 + 12) = 3 columns, and any width under 180 still gives one
    // column.
    return std::max(1, (width + spacing) / (minimumCardWidth + spacing));
}

int CounterGrid::cardHeight() const
{
    // The caption line, the gap and the value line, raised to minimumContentHeight, plus padding
    // above and below.
    const int content = QFontMetrics(uiFont(kCaption)).height() + kLineSpacing + QFontMetrics(valueFont()).height();
    return std::max(minimumContentHeight, content) + 2 * padding;
}

int CounterGrid::heightForWidth(int width) const
{
    const int cells = cellCount();
    // Without this, zero lines would give (0 - 1) * spacing = -12.
    if (cells == 0) return 0;
    const int columns = columnCount(width);
    // This is a ceiling division: 7 cells in 3 columns make 3 lines, and with card height h the
    // total is 3h + 2 * 12, since spacing sits only between lines.
    const int lines = (cells + columns - 1) / columns;
    return lines * cardHeight() + (lines - 1) * spacing;
}

QSize CounterGrid::sizeHint() const
{
    // Before the widget has been given a width, the hint assumes a single card's width, and so the
    // one-column height.
    const int width = std::max(this->width(), minimumCardWidth);
    return {width, heightForWidth(width)};
}

QSize CounterGrid::minimumSizeHint() const
{
    // The height comes from heightForWidth at the width the grid is given; a minimum taken at
    // the narrowest width (one card a line) would make every layout above it that tall.
    return {minimumCardWidth, cellCount() == 0 ? 0 : cardHeight()};
}

QRect CounterGrid::cellRect(int cell) const
{
    const int columns = columnCount(width());
    // The columns share the width left after the gaps; with width 600 and 3 columns, each card is
    // (600 - 24) / 3 = 192 wide, and any remainder from the division stays unused at the right.
    const int cardWidth = std::max(1, (width() - (columns - 1) * spacing) / columns);
    const int line = cell / columns;
    const int column = cell % columns;
    return {column * (cardWidth + spacing), line * (cardHeight() + spacing), cardWidth, cardHeight()};
}

int CounterGrid::cellAt(const QPoint &point) const
{
    const int columns = columnCount(width());
    const int line = point.y() / (cardHeight() + spacing);
    // The column is estimated by proportion and capped at the last column; for example, x = 400 at
    // width 600 gives 400 * 3 / 600 = 2. The cellRect test below then turns points in the gaps, or
    // past the last cell, into -1.
    const int column = std::min(columns - 1, point.x() * columns / std::max(1, width()));
    const int cell = line * columns + column;
    if (cell < 0 || cell >= cellCount() || !cellRect(cell).contains(point)) return -1;
    return cell;
}

void CounterGrid::paintEvent(QPaintEvent *event)
{
    if (cellCount() == 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int columns = columnCount(width());
    const int pitch = cardHeight() + spacing;
    const QRect exposed = event->rect();
    // Only lines that the exposed rectangle touches are painted, the last one clamped to the
    // grid's final line; pitch is one card plus one gap.
    const int firstLine = std::max(0, exposed.top() / pitch);
    const int lastLine = std::min((cellCount() - 1) / columns, exposed.bottom() / pitch);
    for (int line = firstLine; line <= lastLine; ++line)
        for (int column = 0; column < columns; ++column) {
            const int cell = line * columns + column;
            if (cell >= cellCount()) break;
            // A row with fewer than two cells keeps its slot in the grid but is left blank.
            if (hasCard(cell)) paintCard(painter, cell, cellRect(cell));
        }
}

void CounterGrid::paintCard(QPainter &painter, int cell, const QRect &card) const
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card), cornerRadius, cornerRadius);
    painter.fillPath(shape, palette().color(QPalette::Base));

    const QRect content = card.adjusted(padding, padding, -padding, -padding);
    const QFont captionFont = uiFont(kCaption);
    const int captionHeight = QFontMetrics(captionFont).height();
    const int valueHeight = QFontMetrics(valueFont()).height();
    // The two lines sit together, centred in the card's height.
    const int top = content.top() + (content.height() - captionHeight - kLineSpacing - valueHeight) / 2;

    painter.setFont(captionFont);
    painter.setPen(secondaryText(palette()));
    const QRect captionRect(content.left(), top, content.width(), captionHeight);
    painter.drawText(captionRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(captionFont).elidedText(caption(cell), Qt::ElideRight, content.width()));

    // A long value first shrinks, down to a floor, and only then loses its tail.
    const QString shown = value(cell);
    qreal scale = 1.0;
    const int natural = QFontMetrics(valueFont()).horizontalAdvance(shown);
    // The scale is the ratio of the room to the natural width, but never below minimumValueScale.
    // With 152 pixels of room, a 200-pixel value gets 0.76, while a 300-pixel one would get 0.507
    // and is raised to 0.65.
    if (natural > content.width())
        scale = std::max(minimumValueScale, qreal(content.width()) / qreal(natural));
    QFont font = valueFont(scale);
    // Rounding the size up may still leave it a pixel too wide; the elision takes care of that.
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    // The slot keeps the full-size font's height, so a shrunk value stays vertically centred in
    // the same place.
    const QRect valueRect(content.left(), top + captionHeight + kLineSpacing, content.width(), valueHeight);
    painter.drawText(valueRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(shown, Qt::ElideRight, content.width()));
}

bool CounterGrid::event(QEvent *event)
{
    // A value cut short is shown whole in a tooltip.
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const int cell = cellAt(help->pos());
        // The tooltip is tied to the card's rectangle, so it hides as soon as the pointer leaves
        // that card.
        if (cell >= 0 && hasCard(cell))
            QToolTip::showText(help->globalPos(), plainToolTip(caption(cell) + QStringLiteral(": ") + value(cell)), this,
                               cellRect(cell));
        else
            QToolTip::hideText();
        // The event is consumed even over a gap, so the base class never shows a widget-wide
        // tooltip instead.
        return true;
    }
    return QWidget::event(event);
}

} // namespace velmora
