// The give-way row: controls keep their widths while they fit, then make room stage by stage
// (a label elides, a field shortens, a button drops its title), room freed by a collapse goes
// back to what gave way before it, and a group's controls give way as if they stood in the row.
#include "support/qstring_printer.h"
#include "widgets/collapsible_button.h"
#include "widgets/elided_label.h"
#include "widgets/give_way_row.h"
#include "widgets/symbol_icons.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>

using namespace velmora;

namespace {

constexpr int kSpacing = 10;
constexpr int kFixed = 50;
constexpr int kFieldWidest = 150;
constexpr int kFieldNarrowest = 60;

// A label that never gives way, a message that elides away first, a field that shortens next
// and a button that collapses last; the field and the button stand in a group when asked.
class Bar {
public:
    explicit Bar(bool grouped)
    {
        row = new GiveWayRow(&widget);
        row->setSpacing(kSpacing);
        fixed = new QLabel(QStringLiteral("fixed"), &widget);
        fixed->setFixedWidth(kFixed);
        row->addWidget(fixed);
        message = new ElidedLabel(QStringLiteral("a message long enough to elide"), &widget);
        row->addShrinking(message, 1, 0);

        QWidget *owner = &widget;
        GiveWayRow *inner = row;
        if (grouped) {
            group = new QWidget(&widget);
            inner = new GiveWayRow(group);
            inner->setSpacing(kSpacing);
            owner = group;
        }
        field = new QLineEdit(owner);
        inner->addShrinking(field, 2, kFieldNarrowest, kFieldWidest);
        button = new CollapsibleButton(Qt::ToolButtonTextBesideIcon, owner);
        button->setText(QStringLiteral("Export things"));
        button->setToolTip(button->text());
        button->setIcon(SymbolIcons::icon(QStringLiteral("square.and.arrow.up")));
        inner->addCollapsing(button, 3);
        if (grouped) row->addGroup(group);
        widget.show();
    }

    void layOut(int width)
    {
        widget.resize(width, 30);
        row->setGeometry(QRect(0, 0, width, 30));
    }

    int right(const QWidget *w) const { return w->mapTo(&widget, QPoint(w->width(), 0)).x(); }
    int left(const QWidget *w) const { return w->mapTo(&widget, QPoint(0, 0)).x(); }

    QWidget widget;
    GiveWayRow *row = nullptr;
    QWidget *group = nullptr;
    QLabel *fixed = nullptr;
    ElidedLabel *message = nullptr;
    QLineEdit *field = nullptr;
    CollapsibleButton *button = nullptr;
};

TEST(GiveWayRow, MakesRoomStageByStage)
{
    for (const bool grouped : {false, true}) {
        SCOPED_TRACE(grouped ? "field and button in a group" : "all in one row");
        Bar bar(grouped);
        const int message = bar.message->sizeHint().width();
        const int full = bar.button->fullSizeHint().width();
        const int compact = bar.button->compactSizeHint().width();
        ASSERT_GT(full - compact, 20);
        const int gaps = 3 * kSpacing;
        const int everything = kFixed + message + kFieldWidest + full + gaps;
        // The widest the row can be with the button compact and all else at its narrowest.
        const int beforeCollapse = kFixed + kFieldNarrowest + full + gaps;
        const int freed = full - compact - 1; // with one pixel too few for stage 2

        struct Case {
            const char *name;
            int width;
            int message;
            int field;
            bool compact;
        };
        const Case cases[] = {
            {"room for all, and more", everything + 40, message, kFieldWidest, false},
            {"room for all", everything, message, kFieldWidest, false},
            {"the message elides first", everything - 20, message - 20, kFieldWidest, false},
            {"then the field shortens", everything - message - 30, 0, kFieldWidest - 30, false},
            {"down to its narrowest", beforeCollapse, 0, kFieldNarrowest, false},
            {"then the button collapses and the field gets back what that frees", beforeCollapse - 1,
             std::max(0, freed - (kFieldWidest - kFieldNarrowest)),
             std::min(kFieldWidest, kFieldNarrowest + freed), true},
            {"at the narrowest the row can be", kFixed + kFieldNarrowest + compact + gaps, 0, kFieldNarrowest, true},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            bar.layOut(c.width);
            EXPECT_EQ(bar.fixed->width(), kFixed);
            EXPECT_EQ(bar.message->width(), c.message);
            EXPECT_EQ(bar.field->width(), c.field);
            EXPECT_EQ(bar.button->isCompact(), c.compact);
            EXPECT_EQ(bar.button->width(), c.compact ? compact : full);
            EXPECT_EQ(bar.button->text(), QStringLiteral("Export things")) << "the title stays the text";
            // Side by side, in order, inside the bar.
            EXPECT_EQ(bar.left(bar.message), bar.right(bar.fixed) + kSpacing);
            EXPECT_EQ(bar.left(bar.field), bar.right(bar.message) + kSpacing);
            EXPECT_EQ(bar.left(bar.button), bar.right(bar.field) + kSpacing);
            EXPECT_LE(bar.right(bar.button), c.width);
        }
        EXPECT_EQ(bar.row->sizeHint().width(), everything);
        EXPECT_EQ(bar.row->minimumSize().width(), kFixed + kFieldNarrowest + compact + gaps);
    }
}

TEST(GiveWayRow, AStretchTakesWhatIsLeftAndNoSpacing)
{
    QWidget widget;
    auto *row = new GiveWayRow(&widget);
    row->setSpacing(kSpacing);
    auto *first = new QLabel(QStringLiteral("first"), &widget);
    first->setFixedWidth(40);
    row->addWidget(first);
    row->addStretch();
    auto *last = new QLabel(QStringLiteral("last"), &widget);
    last->setFixedWidth(30);
    row->addWidget(last);
    widget.show();
    widget.resize(300, 20);
    row->setGeometry(QRect(0, 0, 300, 20));
    EXPECT_EQ(first->x(), 0);
    EXPECT_EQ(last->geometry().right(), 299) << "pushed to the right end";
    EXPECT_EQ(row->sizeHint().width(), 40 + 30 + kSpacing);
    EXPECT_EQ(row->expandingDirections(), Qt::Horizontal);

    // A hidden control takes no room and no spacing.
    last->hide();
    EXPECT_EQ(row->sizeHint().width(), 40);
}

TEST(ElidedLabel, EndsInAnEllipsisWhereItDoesNotFit)
{
    ElidedLabel label(QStringLiteral("first line\nsecond line"));
    EXPECT_EQ(label.wholeLine(), QStringLiteral("first line second line"));
    EXPECT_EQ(label.text(), QStringLiteral("first line\nsecond line"));
    EXPECT_EQ(label.sizeHint().height(), label.fontMetrics().height());
    EXPECT_EQ(label.minimumSizeHint().width(), 0);
    label.resize(label.sizeHint());
    EXPECT_EQ(label.displayedText(), label.wholeLine());
    label.resize(label.sizeHint().width() / 2, label.height());
    const QString shown = label.displayedText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(label.wholeLine().startsWith(shown.chopped(1)));
    EXPECT_LE(label.fontMetrics().horizontalAdvance(shown), label.width());
    label.resize(1, label.height());
    EXPECT_EQ(label.displayedText(), QString()) << "not even the ellipsis fits";
}

} // namespace
