#include "widgets/collapsible_button.h"

#include <QStyleOptionToolButton>

namespace velmora {

CollapsibleButton::CollapsibleButton(Qt::ToolButtonStyle fullStyle, QWidget *parent)
    : QToolButton(parent), fullStyle_(fullStyle)
{
    setToolButtonStyle(fullStyle_);
}

void CollapsibleButton::setFullMinimumWidth(int width)
{
    fullMinimumWidth_ = width;
    updateGeometry();
}

void CollapsibleButton::setCompact(bool compact)
{
    if (compact == compact_) return;
    compact_ = compact;
    setToolButtonStyle(compact ? Qt::ToolButtonIconOnly : fullStyle_);
}

QSize CollapsibleButton::fullSizeHint() const
{
    QSize hint = hintFor(fullStyle_);
    hint.setWidth(qMax(hint.width(), fullMinimumWidth_));
    return hint;
}

QSize CollapsibleButton::compactSizeHint() const
{
    return hintFor(Qt::ToolButtonIconOnly);
}

QSize CollapsibleButton::sizeHint() const
{
    return compact_ ? compactSizeHint() : fullSizeHint();
}

QSize CollapsibleButton::minimumSizeHint() const
{
    return sizeHint();
}

QSize CollapsibleButton::hintFor(Qt::ToolButtonStyle form) const
{
    // The measure QToolButton takes of its present form, taken here of either form so that a
    // row can weigh both without switching the button back and forth.
    ensurePolished();
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.toolButtonStyle = form;
    const QFontMetrics metrics = fontMetrics();
    QSize content;
    if (form != Qt::ToolButtonTextOnly) content = option.iconSize;
    if (form != Qt::ToolButtonIconOnly) {
        QSize textSize = metrics.size(Qt::TextShowMnemonic, text());
        textSize.rwidth() += 2 * metrics.horizontalAdvance(QLatin1Char(' '));
        switch (form) {
        case Qt::ToolButtonTextUnderIcon:
            content.rheight() += 4 + textSize.height();
            content.setWidth(qMax(content.width(), textSize.width()));
            break;
        case Qt::ToolButtonTextBesideIcon:
            content.rwidth() += 4 + textSize.width();
            content.setHeight(qMax(content.height(), textSize.height()));
            break;
        default:
            content = textSize;
            break;
        }
    }
    option.rect.setSize(content);
    // A button with a menu gets room for the menu's arrow, which the style draws in its corner;
    // QToolButton leaves it to cover the end of the title.
    if (popupMode() == QToolButton::MenuButtonPopup || (menu() && form != Qt::ToolButtonIconOnly))
        content.rwidth() += style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this);
    return style()->sizeFromContents(QStyle::CT_ToolButton, &option, content, this);
}

} // namespace velmora
