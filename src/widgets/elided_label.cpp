/*
 * A single-line label that draws its own text. wholeLine flattens line breaks, and displayedText
 * elides that line to the width left inside the margins. paintEvent draws the result, and event
 * shows the whole line as a tooltip only when something was cut.
 */
#include "widgets/elided_label.h"

#include "widgets/plain_tool_tip.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace velmora {

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent)
{
    // Plain text, so QLabel's own handling never reads the text as markup.
    setTextFormat(Qt::PlainText);
}

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    elideMode_ = mode;
    // The elided text depends on the mode, so the label must be repainted; the size hint does not
    // change.
    update();
}

QString ElidedLabel::wholeLine() const
{
    QString line = text();
    // A CR LF pair becomes two spaces.
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

QString ElidedLabel::displayedText() const
{
    const QString line = wholeLine();
    // contentsRect already leaves out the frame and contents margins; margin() is then taken off
    // each side, as paintEvent does.
    const int room = contentsRect().width() - 2 * margin();
    if (fontMetrics().horizontalAdvance(line) <= room) return line;
    const QString elided = fontMetrics().elidedText(line, elideMode_, room);
    // Qt hands back a lone ellipsis even where it does not fit.
    return fontMetrics().horizontalAdvance(elided) <= room ? elided : QString();
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const QMargins margins = contentsMargins();
    const int frame = 2 * frameWidth();
    return QSize(metrics.horizontalAdvance(wholeLine()) + margins.left() + margins.right() + frame + 2 * margin(),
                 metrics.height() + margins.top() + margins.bottom() + frame + 2 * margin());
}

QSize ElidedLabel::minimumSizeHint() const
{
    // A zero minimum width lets a layout squeeze the label to nothing, where displayedText becomes
    // empty.
    return QSize(0, sizeHint().height());
}

bool ElidedLabel::event(QEvent *event)
{
    // A tooltip that was set explicitly wins; otherwise the whole line shows only when
    // displayedText differs from it, that is, when the text was elided.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const QString line = wholeLine();
        if (displayedText() != line) {
            // The line is data (a server message, a name): shown literally, never as markup.
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), plainToolTip(line), this);
            return true;
        }
    }
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(&painter);
    // A disabled label takes its pen from the Disabled colour group.
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    painter.drawText(area, int(alignment()) | Qt::TextSingleLine, displayedText());
}

} // namespace velmora
