/*
 * Paints line numbers beside an SQLTextView, each right-aligned and vertically centred on the
 * first row of a visible line. The constructor ties the gutter to the view's visibleLinesChanged
 * signal, which refits the width and then schedules a repaint. rows() maps the view's visible
 * lines into this widget's coordinates and drops those fully outside it, and paintEvent draws
 * exactly those rows. fitWidth resizes only when the number of digits in the line count changes.
 */
#include "main_window/line_number_gutter.h"

#include "main_window/sql_text_view.h"
#include "widgets/colour_scheme.h"
#include "widgets/vl.h"

#include <QFontDatabase>
#include <QPainter>

namespace velmora {

LineNumberGutter::LineNumberGutter(SQLTextView *text, QWidget *parent) : QWidget(parent), text_(text)
{
    setObjectName(QStringLiteral("lineNumbers"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setFont(numberFont());
    fillWithFixedColour(this, VL::header());
    // Refitting comes before update() so that a line count that gains a digit is never painted
    // into the old, narrower width.
    connect(text_, &SQLTextView::visibleLinesChanged, this, [this] {
        fitWidth();
        update();
    });
    // digits_ starts at 0 and no count has zero digits, so this first call always sets the width.
    fitWidth();
}

QFont LineNumberGutter::numberFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(12);
    return font;
}

void LineNumberGutter::fitWidth()
{
    // 48 pixels hold four digits; a longer script widens the gutter rather than cutting its
    // numbers off.
    const int digits = int(QString::number(text_->lineCount()).size());
    if (digits == digits_) return;
    digits_ = digits;
    // With a digit 7 pixels wide, 5 digits need 2 * 9 + 5 * 7 = 53 pixels, more than the 48
    // minimum, so the gutter widens to 53.
    const int needed = 2 * horizontalPadding + digits * fontMetrics().horizontalAdvance(QLatin1Char('9'));
    setFixedWidth(std::max(minimumGutterWidth, needed));
}

QList<LineNumberGutter::Row> LineNumberGutter::rows() const
{
    // The text view and the gutter sit side by side; their tops need not be level.
    const int shift = text_->mapToGlobal(QPoint(0, 0)).y() - mapToGlobal(QPoint(0, 0)).y();
    const int numberWidth = width() - 2 * horizontalPadding;
    QList<Row> rows;
    for (const SQLTextView::VisibleLine &line : text_->visibleLines()) {
        const QRect rect(horizontalPadding, line.firstRow.top() + shift, numberWidth, line.firstRow.height());
        // Rows lying wholly above or below the gutter are skipped, so neither painting nor callers
        // of rows() see them.
        if (rect.bottom() < 0 || rect.top() > height()) continue;
        rows.append({line.number, rect});
    }
    return rows;
}

void LineNumberGutter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(secondaryText(palette()));
    for (const Row &row : rows())
        painter.drawText(row.rect, Qt::AlignRight | Qt::AlignVCenter, QString::number(row.number));
}

} // namespace velmora
