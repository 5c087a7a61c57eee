/*
 * Keeps the full lines in full_. On each resize, and on a font change once laid out, it sets the
 * shown text to those lines, each elided on the right to the current width.
 */
#include "widgets/elided_lines_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QStringList>

namespace velmora {

ElidedLinesLabel::ElidedLinesLabel(QString lines, QWidget *parent) : QLabel(parent), full_(std::move(lines))
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setText(full_);
}

void ElidedLinesLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLinesLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // Another font measures the lines differently.
    if (event->type() == QEvent::FontChange && testAttribute(Qt::WA_Resized)) elide();
}

void ElidedLinesLabel::elide()
{
    // The width inside both margins and any indent; indent() is negative when unset, so it then
    // counts as zero.
    const int width = std::max(0, contentsRect().width() - 2 * margin() - std::max(0, indent()));
    const QFontMetrics metrics = fontMetrics();
    QStringList lines = full_.split(u'\n');
    for (QString &line : lines) line = metrics.elidedText(line, Qt::ElideRight, width);
    const QString shown = lines.join(u'\n');
    // Setting the text only when it changed avoids a needless update.
    if (shown != text()) setText(shown);
}

} // namespace velmora
