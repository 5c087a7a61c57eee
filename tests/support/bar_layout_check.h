#pragma once

// Checks a bar of controls (a header, a button row) as a person reads it at the width it has:
// nothing overlaps, nothing is cut off at the bar's edge, and every text either shows whole or
// ends in an ellipsis within the room it has.
#include "widgets/elided_label.h"
#include "widgets/eliding_combo_box.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOptionComboBox>
#include <QToolButton>

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

namespace velmora::test {

// The parts a bar is made of: labels, buttons, fields and pickers, and any other shown widget
// that holds none of its own.
inline void collectBarParts(QWidget *widget, QList<QWidget *> &parts)
{
    for (QWidget *child : widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() || child->isHidden()) continue;
        const bool atomic = qobject_cast<QLabel *>(child) || qobject_cast<QAbstractButton *>(child)
                            || qobject_cast<QLineEdit *>(child) || qobject_cast<QComboBox *>(child);
        QList<QWidget *> inner;
        if (!atomic) collectBarParts(child, inner);
        if (inner.isEmpty())
            parts.append(child);
        else
            parts.append(inner);
    }
}

inline QString describeBarPart(const QWidget *w)
{
    QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    if (const auto *label = qobject_cast<const QLabel *>(w)) name += QStringLiteral(" \"%1\"").arg(label->text());
    if (const auto *button = qobject_cast<const QAbstractButton *>(w))
        name += QStringLiteral(" \"%1\"").arg(button->text());
    return name;
}

// What a part writes on screen, the whole text it stands for, and the width it has for it.
struct ShownBarText {
    QString whole;
    QString shown;
    int room = 0;
};

inline std::optional<ShownBarText> shownBarText(const QWidget *w)
{
    if (const auto *label = qobject_cast<const ElidedLabel *>(w))
        return ShownBarText{label->wholeLine(), label->displayedText(), label->contentsRect().width()};
    if (const auto *label = qobject_cast<const QLabel *>(w)) {
        if (label->text().isEmpty()) return std::nullopt;
        return ShownBarText{label->text(), label->text(), label->contentsRect().width()};
    }
    if (const auto *combo = qobject_cast<const ElidingComboBox *>(w)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.frame = true;
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                                           combo);
        return ShownBarText{combo->currentText(), combo->displayedText(), field.width()};
    }
    if (const auto *combo = qobject_cast<const QComboBox *>(w)) {
        // A plain picker cuts its entry off where it lacks room.
        return ShownBarText{
            combo->currentText(), combo->currentText(),
            combo->width()
                - (combo->sizeHint().width() - combo->fontMetrics().horizontalAdvance(combo->currentText()))};
    }
    if (const auto *button = qobject_cast<const QAbstractButton *>(w)) {
        const auto *tool = qobject_cast<const QToolButton *>(w);
        if (button->text().isEmpty() || (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly))
            return std::nullopt;
        // The style's size hint is the text plus what the style draws around it.
        const int advance = button->fontMetrics().horizontalAdvance(button->text());
        return ShownBarText{button->text(), button->text(), button->width() - (button->sizeHint().width() - advance)};
    }
    return std::nullopt;
}

inline void expectBarReadsWhole(QWidget *bar)
{
    const QChar ellipsis(0x2026);
    const auto rectIn = [bar](const QWidget *w) { return QRect(w->mapTo(bar, QPoint(0, 0)), w->size()); };
    SCOPED_TRACE(bar->objectName().toStdString());
    QList<QWidget *> parts;
    collectBarParts(bar, parts);
    ASSERT_FALSE(parts.isEmpty());
    std::ostringstream layout;
    for (QWidget *part : parts) {
        const QRect r = rectIn(part);
        layout << "  " << describeBarPart(part).toStdString() << " x " << r.x() << ".." << r.right() << " y " << r.y()
               << ".." << r.bottom() << "\n";
    }
    SCOPED_TRACE("bar " + std::to_string(bar->width()) + " wide:\n" + layout.str());

    for (QWidget *part : parts) {
        SCOPED_TRACE(describeBarPart(part).toStdString());
        const QRect r = rectIn(part);
        if (!r.isEmpty()) {
            EXPECT_TRUE(bar->rect().contains(r)) << "cut off at the bar's edge";
        }
        // Nor cut off by a container between it and the bar.
        for (QWidget *w = part; w != bar; w = w->parentWidget()) {
            if (!w->geometry().isEmpty()) {
                EXPECT_LE(w->geometry().right(), w->parentWidget()->width() - 1) << describeBarPart(w).toStdString();
            }
        }
        if (const auto *tool = qobject_cast<const QToolButton *>(part);
            tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly) {
            EXPECT_FALSE(tool->toolTip().isEmpty()) << "a button without a title names itself in its tooltip";
        }
        if (const std::optional<ShownBarText> text = shownBarText(part)) {
            if (text->shown != text->whole) {
                EXPECT_TRUE(text->shown.isEmpty() || text->shown.endsWith(ellipsis)) << text->shown.toStdString();
                EXPECT_TRUE(text->whole.startsWith(text->shown.chopped(text->shown.isEmpty() ? 0 : 1)));
            }
            EXPECT_LE(part->fontMetrics().horizontalAdvance(text->shown), text->room) << text->shown.toStdString();
        }
    }
    for (int i = 0; i < parts.size(); ++i)
        for (int j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE(rectIn(parts[i]).intersects(rectIn(parts[j])))
                << describeBarPart(parts[i]).toStdString() << " overlaps " << describeBarPart(parts[j]).toStdString();
}

} // namespace velmora::test
