// The disclosure group: the control opens and closes it by mouse and by Space, the state
// changes by code as well, the change signal fires once per change and never for a no-op, and
// the content shows only while the group is open.
#include "support/qstring_printer.h"
#include "widgets/disclosure_group.h"

#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Builds a shown group whose content is one label, plus a spy on expandedChanged. The spy can take
// &group because group is declared first, and members are initialised in declaration order.
class DisclosureGroupTest : public ::testing::Test {
protected:
    DisclosureGroupTest()
        : group(QStringLiteral("Changed plan steps (3)")), changes(&group, &DisclosureGroup::expandedChanged)
    {
        // The label starts without a parent. setContent takes it into the group, which the first
        // test checks through its window.
        content = new QLabel(QStringLiteral("step 1 changed"));
        content->setObjectName(QStringLiteral("steps"));
        group.setContent(content);
        group.resize(400, 200);
        group.show();
        // processEvents lets show and layout finish so that the isVisible checks mean something.
        QApplication::processEvents();
    }

    // The value of every expandedChanged so far.
    QList<bool> signalled() const
    {
        QList<bool> values;
        // Each spy entry holds one emission's arguments, and the first argument is the new
        // expanded state.
        for (const QList<QVariant> &arguments : changes) values.push_back(arguments.at(0).toBool());
        return values;
    }

    // Checks that the state, the content's visibility and the arrow agree: a down arrow when open,
    // a right arrow when closed.
    void expectExpanded(bool expanded) const
    {
        EXPECT_EQ(group.isExpanded(), expanded);
        EXPECT_EQ(content->isVisible(), expanded);
        EXPECT_EQ(group.toggleButton()->arrowType(), expanded ? Qt::DownArrow : Qt::RightArrow);
    }

    DisclosureGroup group;
    QSignalSpy changes;
    // A QPointer, so a test can see the content being deleted after it is replaced.
    QPointer<QLabel> content;
};

TEST_F(DisclosureGroupTest, StartsCollapsedWithItsContentHidden)
{
    expectExpanded(false);
    EXPECT_EQ(group.content(), content);
    // The content's parent may be an inner container, so its window is compared to tie it to the
    // group.
    EXPECT_EQ(content->parentWidget()->window(), &group);
    EXPECT_EQ(content->objectName(), "steps");
    EXPECT_EQ(group.toggleButton()->objectName(), "disclosureToggle");
    EXPECT_TRUE(changes.isEmpty());
}

TEST_F(DisclosureGroupTest, ClickAnywhereOnTheControlToggles)
{
    QToolButton *toggle = group.toggleButton();
    // At the arrow, then at the end of the title.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(4, toggle->height() / 2));
    expectExpanded(true);
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(toggle->width() - 4, toggle->height() / 2));
    expectExpanded(false);
    EXPECT_EQ(signalled(), (QList<bool>{true, false}));
}

TEST_F(DisclosureGroupTest, SpaceTogglesTheFocusedControl)
{
    QToolButton *toggle = group.toggleButton();
    // The toggle must accept Tab focus, or the keyboard could not reach it.
    EXPECT_TRUE(toggle->focusPolicy() & Qt::TabFocus);
    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Space);
    expectExpanded(true);
    QTest::keyClick(toggle, Qt::Key_Space);
    expectExpanded(false);
    EXPECT_EQ(signalled(), (QList<bool>{true, false}));
}

TEST_F(DisclosureGroupTest, SetExpandedSignalsOnlyRealChanges)
{
    struct Step {
        bool set;
        int signalsSoFar;
    };
    // Each step sets a state and gives the total signal count expected so far. Setting false at
    // the start, or repeating the current state, adds nothing; for example, the third step sets
    // true again and the count stays 1.
    const Step steps[] = {{false, 0}, {true, 1}, {true, 1}, {false, 2}, {false, 2}, {true, 3}};
    for (const Step &step : steps) {
        group.setExpanded(step.set);
        expectExpanded(step.set);
        EXPECT_EQ(changes.count(), step.signalsSoFar);
    }
    EXPECT_EQ(signalled(), (QList<bool>{true, false, true}));
}

TEST_F(DisclosureGroupTest, NewContentFollowsTheStateAndTheOldIsDeleted)
{
    group.setExpanded(true);
    auto *replacement = new QLabel(QStringLiteral("step 2 changed"));
    group.setContent(replacement);
    EXPECT_EQ(group.content(), replacement);
    EXPECT_TRUE(replacement->isVisible());
    // Right after replacement the old content is only hidden and still alive. ASSERT guards the
    // dereference below.
    ASSERT_FALSE(content.isNull());
    EXPECT_FALSE(content->isVisible());
    // Delivers queued DeferredDelete events, so a deleteLater on the old label takes effect and
    // the QPointer clears.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(content.isNull());

    group.setExpanded(false);
    auto *collapsedContent = new QLabel(QStringLiteral("step 3 changed"));
    group.setContent(collapsedContent);
    // Content given while the group is collapsed starts hidden and appears on the next expand.
    EXPECT_FALSE(collapsedContent->isVisible());
    group.setExpanded(true);
    EXPECT_TRUE(collapsedContent->isVisible());

    // Null clears the content. setExpanded must then still work with nothing to show or hide.
    group.setContent(nullptr);
    EXPECT_EQ(group.content(), nullptr);
    group.setExpanded(false); // nothing to hide, nothing breaks
}

TEST_F(DisclosureGroupTest, TitleIsShownLiterally)
{
    group.setTitle(QStringLiteral("Keys & Indexes (2)"));
    EXPECT_EQ(group.title(), "Keys & Indexes (2)");
    // An ampersand in the title makes no shortcut and stays visible.
    EXPECT_TRUE(QKeySequence::mnemonic(group.toggleButton()->text()).isEmpty());
    // A width at least the full title's advance shows that the ampersand is drawn rather than
    // consumed.
    EXPECT_GE(group.toggleButton()->sizeHint().width(),
              group.toggleButton()->fontMetrics().horizontalAdvance(QStringLiteral("Keys & Indexes (2)")));
}

} // namespace
