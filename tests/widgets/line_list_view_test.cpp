// The line list: lines in order as plain text, a height that follows the lines up to the
// maximum and then scrolls, padding, the selectable option and the symbol before each line.
#include "support/qstring_printer.h"
#include "widgets/colour_scheme.h"
#include "widgets/line_list_view.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

constexpr int kMaximum = 130;

// Lets the layouts run: the window's, then the scroll area's, which shows or hides its bars in
// a queued call of its own.
void settle()
{
    QApplication::processEvents();
    QApplication::processEvents();
}

// The list in a column of a window 300 wide, with room to spare below it.
class LineListTest : public ::testing::Test {
protected:
    LineListTest()
    {
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        list = new LineListView(kMaximum, &window);
        column->addWidget(list);
        column->addStretch(1);
        window.resize(300, 600);
        window.show();
        settle();
    }

    int heightWith(const QStringList &lines)
    {
        list->setLines(lines);
        settle();
        return list->height();
    }

    QWidget window;
    LineListView *list = nullptr;
};

QStringList numbered(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i) lines.push_back(QStringLiteral("line %1").arg(i));
    return lines;
}

TEST_F(LineListTest, ShowsTheLinesInOrderAsPlainText)
{
    const QStringList lines{"full scan on `orders`", "<b>not bold</b>", "a & b", ""};
    list->setLines(lines);
    settle();
    EXPECT_EQ(list->lines(), lines);
    const QList<QLabel *> labels = list->lineLabels();
    ASSERT_EQ(labels.size(), lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        EXPECT_EQ(labels[i]->text(), lines[i]);
        EXPECT_EQ(labels[i]->textFormat(), Qt::PlainText);
        EXPECT_EQ(labels[i]->objectName(), "lineLabel");
        if (i > 0) {
            EXPECT_GT(labels[i]->mapTo(list, QPoint()).y(), labels[i - 1]->mapTo(list, QPoint()).y());
        }
    }

    // Same count with new texts, then fewer lines: what is shown is what was given last.
    const QStringList renamed{"w", "x", "y", "z"};
    list->setLines(renamed);
    EXPECT_EQ(list->lines(), renamed);
    ASSERT_EQ(list->lineLabels().size(), 4);
    EXPECT_EQ(list->lineLabels()[3]->text(), "z");
    list->setLines({"only"});
    ASSERT_EQ(list->lineLabels().size(), 1);
    EXPECT_EQ(list->lineLabels()[0]->text(), "only");
}

TEST_F(LineListTest, HeightFollowsTheLinesUpToTheMaximumThenScrolls)
{
    EXPECT_EQ(heightWith({}), 0);
    const int one = heightWith(numbered(1));
    EXPECT_GT(one, 0);
    // Lines 6 apart.
    EXPECT_EQ(heightWith(numbered(3)), 3 * one + 2 * 6);
    EXPECT_EQ(list->verticalScrollBar()->maximum(), 0);

    // A long line wraps to the width instead of widening the list.
    const int wrapped = heightWith({QStringLiteral("an observation about the plan ").repeated(6)});
    EXPECT_GE(wrapped, 2 * one);
    EXPECT_LE(list->lineLabels()[0]->width(), list->viewport()->width());

    EXPECT_EQ(heightWith(numbered(40)), kMaximum);
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);

    EXPECT_EQ(heightWith(numbered(1)), one);
}

TEST_F(LineListTest, LinesStretchToTheFullWidth)
{
    list->setLines({"short", "another short line"});
    settle();
    for (QLabel *label : list->lineLabels()) {
        EXPECT_EQ(label->mapTo(list->viewport(), QPoint()).x(), 0);
        EXPECT_EQ(label->width(), list->viewport()->width());
    }
}

TEST_F(LineListTest, PaddingAndFontChangeTheHeight)
{
    const int plain = heightWith(numbered(2));
    list->setVerticalPadding(6);
    EXPECT_EQ(list->verticalPadding(), 6);
    settle();
    EXPECT_EQ(list->height(), plain + 12);

    list->setVerticalPadding(0);
    list->setFont(uiFont(30));
    settle();
    EXPECT_EQ(list->lineLabels()[0]->font().pixelSize(), 30);
    EXPECT_GT(list->height(), plain);
}

TEST_F(LineListTest, SelectableOptionReachesEveryLine)
{
    struct Case {
        const char *name;
        bool selectable;
        Qt::TextInteractionFlags flags;
    };
    const Case cases[] = {
        {"selectable", true, Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard},
        {"not selectable", false, Qt::NoTextInteraction},
    };
    EXPECT_FALSE(list->isSelectable());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Lines shown before the change and lines made after it.
        list->setLines(numbered(2));
        list->setSelectable(c.selectable);
        EXPECT_EQ(list->isSelectable(), c.selectable);
        list->setLines(numbered(3));
        for (QLabel *label : list->lineLabels()) EXPECT_EQ(label->textInteractionFlags(), c.flags);
    }
}

TEST_F(LineListTest, SymbolStandsBeforeEveryLine)
{
    list->setLines(numbered(2));
    settle();
    for (QLabel *symbol : list->findChildren<QLabel *>(QStringLiteral("lineSymbol"))) EXPECT_FALSE(symbol->isVisible());

    list->setSymbol(QStringLiteral("info.circle"));
    list->setLines(numbered(3));
    settle();
    for (QLabel *label : list->lineLabels()) {
        SCOPED_TRACE(label->text().toStdString());
        auto *symbol = label->parentWidget()->findChild<QLabel *>(QStringLiteral("lineSymbol"));
        ASSERT_NE(symbol, nullptr);
        EXPECT_TRUE(symbol->isVisible());
        EXPECT_FALSE(symbol->pixmap().isNull());
        EXPECT_LT(symbol->geometry().right(), label->geometry().left());
        EXPECT_EQ(label->mapTo(list->viewport(), label->rect().topRight()).x(), list->viewport()->width() - 1);
    }

    list->setSymbol({});
    settle();
    for (QLabel *symbol : list->findChildren<QLabel *>(QStringLiteral("lineSymbol"))) EXPECT_FALSE(symbol->isVisible());
}

} // namespace
