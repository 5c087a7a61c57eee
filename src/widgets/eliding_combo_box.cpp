/*
 * Paints a combo box the standard way but swaps in an elided copy of the chosen entry's text,
 * fitted to the width of the edit field as the style reports it.
 */
#include "widgets/eliding_combo_box.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace velmora {

int ElidingComboBox::textRoom() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The style draws the label one pixel in from either side of the edit field.
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width() - 2;
}

QString ElidingComboBox::displayedText() const
{
    const QString text = currentText();
    const int room = textRoom();
    if (fontMetrics().horizontalAdvance(text) <= room) return text;
    const QString elided = fontMetrics().elidedText(text, Qt::ElideRight, room);
    // As in ElidedLabel, an ellipsis that does not fit on its own yields empty text.
    return fontMetrics().horizontalAdvance(elided) <= room ? elided : QString();
}

void ElidingComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // An editable box shows its text in its own line edit, so only a non-editable box has its
    // label replaced.
    if (!isEditable()) option.currentText = displayedText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace velmora
