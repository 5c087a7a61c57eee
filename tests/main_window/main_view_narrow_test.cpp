// The window at every size it allows: in the main toolbar, the query toolbar and the result
// header and footer nothing overlaps, nothing is cut off at an edge, and every text either fits or
// ends in an ellipsis.
#include "main_window/main_toolbar.h"
#include "main_window/query_toolbar.h"
#include "main_window/results_panel.h"
#include "results_fixture.h"
#include "widgets/elided_label.h"
#include "widgets/eliding_combo_box.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QStyleOptionComboBox>
#include <QToolButton>

#include <sstream>

using namespace velmora;
using velmora::test::ResultsTest;

namespace {

const QChar kEllipsis(0x2026);

// The widgets a bar is made of: labels, buttons, fields and lines, and any other widget that
// holds none of its own.
void collectParts(QWidget *widget, QList<QWidget *> &parts)
{
    for (QWidget *child : widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() || child->isHidden()) continue;
        const bool atomic = qobject_cast<QLabel *>(child) || qobject_cast<QAbstractButton *>(child) ||
                            qobject_cast<QLineEdit *>(child) || qobject_cast<QComboBox *>(child);
        QList<QWidget *> inner;
        if (!atomic) collectParts(child, inner);
        if (inner.isEmpty())
            parts.append(child);
        else
            parts.append(inner);
    }
}

QString describe(const QWidget *w)
{
    QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    if (const auto *label = qobject_cast<const QLabel *>(w)) name += QStringLiteral(" \"%1\"").arg(label->text());
    if (const auto *button = qobject_cast<const QAbstractButton *>(w))
        name += QStringLiteral(" \"%1\"").arg(button->text());
    return name;
}

QRect rectIn(const QWidget *w, const QWidget *ancestor)
{
    return QRect(w->mapTo(ancestor, QPoint(0, 0)), w->size());
}

// What a part writes on screen, the whole text it stands for, and the width it has for it.
struct ShownText {
    QString whole;
    QString shown;
    int room = 0;
};

std::optional<ShownText> shownText(const QWidget *w)
{
    if (const auto *label = qobject_cast<const ElidedLabel *>(w))
        return ShownText{label->wholeLine(), label->displayedText(), label->contentsRect().width()};
    if (const auto *label = qobject_cast<const QLabel *>(w)) {
        if (label->text().isEmpty()) return std::nullopt;
        return ShownText{label->text(), label->text(), label->contentsRect().width()};
    }
    if (const auto *combo = qobject_cast<const ElidingComboBox *>(w)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.frame = true;
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, combo);
        return ShownText{combo->currentText(), combo->displayedText(), field.width()};
    }
    if (const auto *button = qobject_cast<const QAbstractButton *>(w)) {
        const auto *tool = qobject_cast<const QToolButton *>(w);
        if (button->text().isEmpty() || (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly))
            return std::nullopt;
        // The style's size hint is the text plus what the style draws around it.
        const int advance = button->fontMetrics().horizontalAdvance(button->text());
        return ShownText{button->text(), button->text(), button->width() - (button->sizeHint().width() - advance)};
    }
    return std::nullopt;
}

void expectNothingOverlapsOrIsCut(QWidget *bar)
{
    SCOPED_TRACE(bar->objectName().toStdString());
    QList<QWidget *> parts;
    collectParts(bar, parts);
    ASSERT_FALSE(parts.isEmpty());
    std::ostringstream layout;
    for (QWidget *part : parts) {
        const QRect r = rectIn(part, bar);
        layout << "  " << describe(part).toStdString() << " x " << r.x() << ".." << r.right() << " y " << r.y()
               << ".." << r.bottom() << "\n";
    }
    SCOPED_TRACE("bar " + std::to_string(bar->width()) + " wide:\n" + layout.str());

    for (QWidget *part : parts) {
        SCOPED_TRACE(describe(part).toStdString());
        const QRect r = rectIn(part, bar);
        if (!r.isEmpty()) {
            EXPECT_TRUE(bar->rect().contains(r)) << "cut off at the bar's edge";
        }
        for (QWidget *w = part; w != bar; w = w->parentWidget()) {
            if (!w->geometry().isEmpty()) {
                EXPECT_LE(w->geometry().right(), w->parentWidget()->width() - 1) << describe(w).toStdString();
            }
        }
        if (const auto *tool = qobject_cast<const QToolButton *>(part);
            tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly) {
            EXPECT_FALSE(tool->toolTip().isEmpty()) << "a button without a title names itself in its tooltip";
        }
        if (const std::optional<ShownText> text = shownText(part)) {
            if (text->shown != text->whole) {
                EXPECT_TRUE(text->shown.isEmpty() || text->shown.endsWith(kEllipsis)) << text->shown.toStdString();
                EXPECT_TRUE(text->whole.startsWith(text->shown.chopped(text->shown.isEmpty() ? 0 : 1)));
            }
            EXPECT_LE(part->fontMetrics().horizontalAdvance(text->shown), text->room) << text->shown.toStdString();
        }
    }
    for (int i = 0; i < parts.size(); ++i)
        for (int j = i + 1; j < parts.size(); ++j)
            EXPECT_FALSE(rectIn(parts[i], bar).intersects(rectIn(parts[j], bar)))
                << describe(parts[i]).toStdString() << " overlaps " << describe(parts[j]).toStdString();
}

TEST_F(ResultsTest, NothingOverlapsOrIsCutAtAnySizeTheWindowAllows)
{
    struct Case {
        const char *name;
        QSize size;
        bool widestNavigator; // the workspace at its narrowest
    };
    const Case cases[] = {
        {"smallest window", {800, 520}, false},
        {"smallest window, widest navigator", {800, 520}, true},
        {"1024 wide", {1024, 600}, false},
        {"1024 wide, widest navigator", {1024, 600}, true},
        {"default size", {1200, 800}, false},
    };
    serve({{"SELECT * FROM items", rows({"id", "customer_name_with_a_long_label", "kind"}, numberedRows(2500))}});
    MainView &v = showView(true);
    showSqlWorkspace();
    run("SELECT * FROM items");
    ASSERT_FALSE(v.resultsPanel()->controls()->isHidden());
    model->setSelectedDatabase(QStringLiteral("warehouse_reporting_archive"));
    v.resultsPanel()->sortPicker()->setCurrentIndex(1);
    emit v.resultsPanel()->sortPicker()->activated(1);

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        v.resize(c.size);
        settle();
        const int navigator = c.widestNavigator ? MainView::navigatorMaximumWidth : MainView::navigatorIdealWidth;
        v.navigatorSplit()->setSizes({navigator, c.size.width() - navigator});
        settle();
        EXPECT_EQ(v.width(), c.size.width());
        expectNothingOverlapsOrIsCut(v.mainToolbar());
        expectNothingOverlapsOrIsCut(v.queryToolbar());
        expectNothingOverlapsOrIsCut(v.resultsPanel()->header());
        expectNothingOverlapsOrIsCut(v.resultsPanel()->footer());
    }
}

} // namespace
