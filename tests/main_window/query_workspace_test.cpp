// The SQL workspace around the text view: the tab strip, the query toolbar, the editor pane's
// line numbers and error banner, and scripts opened and saved through the File menu commands.
#include "admin/velmora_administration_view.h"
#include "app/file_commands.h"
#include "main_view_fixture.h"
#include "results_fixture.h"
#include "main_window/line_number_gutter.h"
#include "main_window/main_toolbar.h"
#include "main_window/navigator.h"
#include "main_window/query_tab_bar.h"
#include "main_window/query_toolbar.h"
#include "main_window/schema_tree.h"
#include "main_window/sql_editor_pane.h"
#include "main_window/sql_text_view.h"
#include "model/settings_store.h"
#include "support/scratch_files.h"
#include "support/scripted_file_chooser.h"
#include "widgets/vl.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QToolButton>

#include <functional>
#include <map>

using namespace velmora;
using velmora::test::MainViewTest;

namespace {

// Fixture for the workspace tests: each test starts with the main view shown and the SQL workspace
// open. The accessors below read the strip, toolbar, pane and text view from that live view.
class WorkspaceTest : public MainViewTest {
protected:
    // The view is shown first and its SQL workspace opened after, so every test begins on the
    // editor with its default first tab.
    void SetUp() override
    {
        showView();
        showSqlWorkspace();
    }

    // Each accessor asks the view anew on every call; none keeps a pointer between calls.
    QueryTabBar *strip() { return view->queryTabBar(); }
    QueryToolbar *toolbar() { return view->queryToolbar(); }
    SQLEditorPane *pane() { return view->sqlEditor(); }
    SQLTextView *text() { return view->sqlEditor()->textView(); }

    // Titles come in the strip's order, left to right. The ASSERT_EQ lists in the tests compare
    // against that order, so position matters as well as text.
    QStringList tabTitles()
    {
        QStringList titles;
        for (QueryTabItem *item : strip()->items()) titles.append(item->title());
        return titles;
    }

    // Selects a profile nothing answers for: a run fails at once with a connection error.
    void selectUnreachableProfile()
    {
        // The profile is saved through the model, and the assertion checks that saving it also
        // made it the selected profile. Tests that need an enabled Explain or a failed run depend
        // on that.
        ConnectionProfile nowhere;
        nowhere.name = "Nowhere";
        nowhere.port = 1;
        model->save(nowhere, "");
        ASSERT_TRUE(model->selected().has_value());
    }

    // Polls for at most 20 s until the model reports no statement running. A run against the
    // unreachable profile ends with its connection error well inside that time.
    void waitIdle() { ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isRunning(); }, 20000)); }
    // A script is written on the save thread; the outcome arrives in the event loop.
    void waitForSaves()
    {
        // Polls for at most 20 s until the model reports no script save in flight. Only after that
        // are the file's bytes on disk and ready to compare.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isSavingScript(); }, 20000));
    }
};

// --- the tab strip -----------------------------------------------------------------------------

TEST_F(WorkspaceTest, TheStripShowsTheModelsTabsAndMarksTheActiveOne)
{
    // The strip is 30 px high on the header colour, and a single default tab titled "Query 1"
    // exists before any click.
    EXPECT_EQ(strip()->height(), 30);
    EXPECT_EQ(strip()->palette().color(QPalette::Window), VL::header());
    EXPECT_EQ(strip()->newTabButton()->toolTip(), QStringLiteral("New Query Tab"));
    ASSERT_EQ(tabTitles(), QStringList({"Query 1"}));

    // The + button adds "Query 2", makes it the only active item and clears the editor, since a
    // new tab has empty text.
    strip()->newTabButton()->click();
    ASSERT_EQ(tabTitles(), QStringList({"Query 1", "Query 2"}));
    EXPECT_FALSE(strip()->items()[0]->isActive());
    EXPECT_TRUE(strip()->items()[1]->isActive());
    EXPECT_TRUE(text()->toPlainText().isEmpty());

    // A click on a title activates that tab and brings its text back into the editor.
    text()->insertPlainText(QStringLiteral("SELECT 2"));
    // Switching away stores the typed "SELECT 2" with the second tab. It then loads the first
    // tab's text, which is the statement the model gives a first tab.
    strip()->items()[0]->selectButton()->click();
    EXPECT_EQ(model->activeQueryID(), strip()->items()[0]->id());
    EXPECT_TRUE(strip()->items()[0]->isActive());
    EXPECT_FALSE(strip()->items()[1]->isActive());
    EXPECT_EQ(text()->toPlainText(), QStringLiteral("SELECT VERSION() AS server_version;"));
    // Back on the second tab, the text typed before the switch comes back unchanged.
    strip()->items()[1]->selectButton()->click();
    EXPECT_EQ(text()->toPlainText(), QStringLiteral("SELECT 2"));

    // Clicking the active tab again saves and reloads the same text.
    strip()->items()[1]->selectButton()->click();
    EXPECT_EQ(text()->toPlainText(), QStringLiteral("SELECT 2"));
}

// Closing the only tab discards its typed text. The strip then holds one new tab with a new id,
// titled "Query 1" again, active, with empty text in both the model and the editor.
TEST_F(WorkspaceTest, ClosingTheOnlyTabLeavesAFreshQuery1)
{
    text()->insertPlainText(QStringLiteral("SELECT 'keep?'"));
    ASSERT_EQ(strip()->items().size(), 1);
    const Uuid before = strip()->items()[0]->id();
    QToolButton *close = strip()->items()[0]->closeButton();
    // The close button stays visible even when just one tab is left.
    ASSERT_TRUE(close->isVisible());
    close->click();
    settle();

    ASSERT_EQ(tabTitles(), QStringList({"Query 1"}));
    EXPECT_NE(strip()->items()[0]->id(), before);
    EXPECT_TRUE(strip()->items()[0]->isActive());
    EXPECT_EQ(model->sql(), QString());
    EXPECT_TRUE(text()->toPlainText().isEmpty());
}

// A new tab's title counts the tabs open once it is added. With "Query 1" and "Query 3" left after
// the close, + makes a third tab, so the title is "Query 3" a second time. Duplicate titles are
// allowed.
TEST_F(WorkspaceTest, PlusAfterClosingAMiddleTabNumbersByTheTabsOpen)
{
    strip()->newTabButton()->click();
    strip()->newTabButton()->click();
    ASSERT_EQ(tabTitles(), QStringList({"Query 1", "Query 2", "Query 3"}));
    // The active tab here is the last one added, "Query 3", and the close below is of the inactive
    // middle tab.
    const Uuid active = model->activeQueryID().value();

    strip()->items()[1]->closeButton()->click();
    settle();
    ASSERT_EQ(tabTitles(), QStringList({"Query 1", "Query 3"}));
    EXPECT_EQ(model->activeQueryID(), active) << "closing an inactive tab keeps the active one";

    strip()->newTabButton()->click();
    settle();
    EXPECT_EQ(tabTitles(), QStringList({"Query 1", "Query 3", "Query 3"}));
    EXPECT_TRUE(strip()->items()[2]->isActive());
    // Two items share the title "Query 3", yet exactly one is highlighted. The marking therefore
    // follows the tab's id, not its title.
    int highlighted = 0;
    for (QueryTabItem *item : strip()->items()) highlighted += item->isActive() ? 1 : 0;
    EXPECT_EQ(highlighted, 1);

    // Closing the active last tab activates the first, not its neighbour.
    strip()->items()[2]->closeButton()->click();
    settle();
    EXPECT_TRUE(strip()->items()[0]->isActive());
}

// Thirty tabs are added through the model, not the + button. The checks then read the strip's
// scroll area: it can scroll, it sits at its far end where the newest, active tab is, and + lies
// to the right of the area inside the strip.
TEST_F(WorkspaceTest, ManyTabsScrollWhilePlusStaysInView)
{
    for (int i = 0; i < 30; ++i) model->newQueryTab();
    settle();
    QScrollBar *bar = strip()->scrollArea()->horizontalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()) << "the new active tab is scrolled into view";
    const QRect plus = strip()->newTabButton()->geometry();
    EXPECT_LE(plus.right(), strip()->width());
    // The + button's left edge is past the scroll area's right edge. So + is not part of the
    // scrolled content and never scrolls out of view.
    EXPECT_GT(plus.left(), strip()->scrollArea()->geometry().right());
}

TEST_F(WorkspaceTest, ATitleShowsOneLine)
{
    // title() keeps the full text, but the button shows only the first line followed by an
    // ellipsis. A "&" in a shown title is doubled, because Qt reads a single ampersand in button
    // text as a mnemonic marker and would hide it.
    QueryTabItem item(Uuid::random());
    item.setTitle(QStringLiteral("first line\nsecond & more"));
    EXPECT_EQ(item.title(), QStringLiteral("first line\nsecond & more"));
    EXPECT_EQ(item.selectButton()->text(), QStringLiteral("first line\u2026"));
    item.setTitle(QStringLiteral("R&D.sql"));
    EXPECT_EQ(item.selectButton()->text(), QStringLiteral("R&&D.sql"));
}

// --- the keyboard focus ------------------------------------------------------------------------

// Keys typed now go to the widget with the keyboard focus, as they would in the window; whether
// the editor took them shows in its text.
bool typedIntoEditor(MainView &v, const QString &keys)
{
    // The keys go to whichever widget has the application's focus, not straight to the editor. So
    // the result tells whether the focus really was in the editor. When nothing has focus it
    // records a failure and returns false without typing.
    QWidget *focus = QApplication::focusWidget();
    if (!focus) {
        ADD_FAILURE() << "no widget has the keyboard focus";
        return false;
    }
    QTest::keyClicks(focus, keys);
    // The editor can be absent, so sqlEditor() is checked before its text view is read. contains()
    // is used, so text already in the editor does not matter as long as each call types keys not
    // seen before.
    return v.sqlEditor() && v.sqlEditor()->textView()->toPlainText().contains(keys);
}

// Each case first moves the focus into the navigator's schema tree, or leaves it where the
// window's activation put it. It then reaches the editor in its own way, and the focus must end in
// the text view with typed keys arriving in the model's SQL.
TEST_F(MainViewTest, TheEditorTakesTheKeysWheneverTheWorkspaceShowsIt)
{
    MainView &v = showView();
    // The ASSERT inside a lambda leaves only the lambda, so a missing button skips the click and
    // the later focus checks report the failure.
    const auto click = [](QWidget *button) {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    };
    // Reaches the editor through the SQL Editor button of the administration view, which must
    // exist at this point.
    const auto sqlEditorButton = [&] {
        ASSERT_NE(v.administrationView(), nullptr);
        click(v.administrationView()->sqlEditorButton());
    };
    // Where the user was before: the navigator's schema tree.
    const auto schemaTree = [&]() -> QWidget * { return v.navigator()->schemaTree(); };
    // Returns the highlighted tab, or null if none is highlighted. The click helper's ASSERT then
    // stops on null.
    const auto activeTab = [&]() -> QueryTabItem * {
        for (QueryTabItem *item : v.queryTabBar()->items())
            if (item->isActive()) return item;
        return nullptr;
    };

    // focusedBefore gives the widget to focus before the case; null leaves the focus untouched.
    // show is the user action that brings the editor up.
    struct Case {
        const char *name;
        std::function<QWidget *()> focusedBefore; // none: where the window's activation put it
        std::function<void()> show;
    };
    // The cases run in order against one view, and each starts from the tabs the previous one
    // left. "a picked tab" relies on the tab that + added, and "the active tab closed" closes
    // whichever tab is active by then.
    const Case cases[] = {
        {"SQL Editor on the Dashboard of a first start", nullptr, sqlEditorButton},
        {"the toolbar's Dashboard, then SQL Editor", schemaTree,
         [&] {
             click(child<QToolButton>(v.mainToolbar(), "dashboardButton"));
             settle();
             sqlEditorButton();
         }},
        {"the strip's +", schemaTree, [&] { click(v.queryTabBar()->newTabButton()); }},
        {"a picked tab", schemaTree, [&] { click(v.queryTabBar()->items().front()->selectButton()); }},
        {"the active tab closed", schemaTree, [&] { click(activeTab()->closeButton()); }},
        {"the active tab picked again", schemaTree, [&] { click(activeTab()->selectButton()); }},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.focusedBefore) {
            QWidget *before = c.focusedBefore();
            ASSERT_NE(before, nullptr);
            before->setFocus();
            ASSERT_TRUE(before->hasFocus());
        }

        c.show();
        settle();
        ASSERT_NE(v.sqlEditor(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), v.sqlEditor()->textView());
        const QString keys = QStringLiteral("/* %1 */").arg(++round);
        EXPECT_TRUE(typedIntoEditor(v, keys));
        // model->sql() is the active tab's text. The keys must have reached the model, not only
        // the widget.
        EXPECT_TRUE(model->sql().contains(keys)) << "the keys reached no tab of the model";
    }
}

// Two situations are covered: another top-level window of the program is active, and a sheet is
// presented over the main window. In neither may a workspace action take the keys away from where
// the user is typing.
TEST_F(MainViewTest, TheEditorTakesNoKeysFromAnotherWindow)
{
    MainView &v = showView();

    // Another window of the program is active: the editor becomes the main window's focus
    // widget, and has the keys once the main window is activated, but the other keeps them now.
    QWidget other;
    // A plain top-level widget with one line edit acts as the other window.
    other.resize(300, 200);
    auto *field = new QLineEdit(&other);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    field->setFocus();
    // The editor is brought up while the other window is active.
    v.administrationView()->sqlEditorButton()->click();
    settle();
    ASSERT_NE(v.sqlEditor(), nullptr);
    EXPECT_TRUE(other.isActiveWindow());
    // QApplication::focusWidget() is the focus in the active window, while v.focusWidget() is the
    // main window's own focus child, the one that regains the keys once the window is activated.
    // The first must stay on the field and the second must be the editor.
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(v.focusWidget(), v.sqlEditor()->textView());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("elsewhere"));
    EXPECT_EQ(field->text(), QStringLiteral("elsewhere"));
    // Adding a tab while the other window is active must neither activate the main window nor move
    // its focus child off the editor.
    v.queryTabBar()->newTabButton()->click();
    settle();
    EXPECT_TRUE(other.isActiveWindow());
    EXPECT_EQ(v.focusWidget(), v.sqlEditor()->textView());
    // Once the main window is active again, its remembered focus child, the editor, takes the
    // keys.
    v.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&v));
    EXPECT_TRUE(typedIntoEditor(v, QStringLiteral("SELECT 1")));
    // The other window is hidden so it does not take part in the sheet scenario.
    other.hide();
    settle();

    // A sheet is up over the main window: it keeps the keys, and the window's own focus widget,
    // which has them again once the sheet is gone, stays where it was.
    QWidget *tree = v.navigator()->schemaTree();
    tree->setFocus();
    ASSERT_TRUE(tree->hasFocus());
    // The save-query sheet is presented as a QDialog. It is then activated, and qWaitFor polls
    // until the activation has taken effect.
    v.setPresenting(MainView::Sheet::saveQuery, true);
    QDialog *sheet = v.sheet(MainView::Sheet::saveQuery);
    ASSERT_NE(sheet, nullptr);
    settle();
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->isActiveWindow(); }));
    QLineEdit *inSheet = child<QLineEdit>(sheet, "queryNameField");
    ASSERT_NE(inSheet, nullptr);
    inSheet->setFocus();
    ASSERT_TRUE(inSheet->hasFocus());
    // Tab changes made while the sheet is up must leave the keys in the sheet's name field. They
    // must also leave the main window's own focus child on the schema tree set before the sheet
    // appeared.
    v.queryTabBar()->newTabButton()->click();
    v.queryTabBar()->items().front()->selectButton()->click();
    settle();
    EXPECT_EQ(QApplication::focusWidget(), inSheet);
    EXPECT_TRUE(sheet->isActiveWindow());
    EXPECT_EQ(v.focusWidget(), tree);
}

// --- the query toolbar -------------------------------------------------------------------------

TEST_F(WorkspaceTest, ToolbarButtonsInOrderWithTheirHelpTexts)
{
    // Each case names a button by object name, with its tooltip, the "symbol" property of its
    // default action, and whether it shows a title beside the icon.
    struct Case {
        const char *button;
        const char *help;
        const char *symbol;
        bool titled;
    };
    // The cases are listed in left-to-right order, and the geometry check in the loop enforces
    // that order with no overlap.
    const Case cases[] = {
        {"queryExecuteButton", "Execute SQL", "bolt.fill", false},
        {"runSelectionButton", "Execute selected SQL without modifying the editor", "selection.pin.in.out", true},
        {"explainButton", "Inspect the optimizer plan for the selected SQL or editor contents",
         "chart.bar.doc.horizontal", true},
        {"queryFormatButton", "Format SQL", "text.alignleft", false},
        {"historyButton", "Query execution history", "clock.arrow.circlepath", true},
        {"savedQueriesButton", "Open saved SQL queries", "bookmark", true},
        {"saveQueryButton", "Save current SQL query", "bookmark.fill", false},
    };
    EXPECT_EQ(toolbar()->height(), 30);
    // The value starts at -1 so the first button's left edge, at 0 or more, passes.
    int previousRight = -1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        auto *button = child<QToolButton>(toolbar(), c.button);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(c.help));
        EXPECT_EQ(button->defaultAction()->property("symbol").toString(), QString::fromUtf8(c.symbol));
        EXPECT_EQ(button->toolButtonStyle(), c.titled ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
        // None of the toolbar actions carries a keyboard shortcut of its own.
        EXPECT_TRUE(button->defaultAction()->shortcut().isEmpty());
        EXPECT_GT(button->geometry().left(), previousRight);
        previousRight = button->geometry().right();
    }
    EXPECT_EQ(child<QToolButton>(toolbar(), "runSelectionButton")->text(), QStringLiteral("Run Selection"));
    EXPECT_EQ(child<QLabel>(toolbar(), "defaultSchemaCaption")->text(), QStringLiteral("Default Schema:"));
    // The schema caption reads "None" until a database is selected and follows setSelectedDatabase
    // at once, with no event processing in between.
    EXPECT_EQ(toolbar()->schemaName()->text(), QStringLiteral("None"));
    model->setSelectedDatabase(QStringLiteral("shop"));
    EXPECT_EQ(toolbar()->schemaName()->text(), QStringLiteral("shop"));
    EXPECT_EQ(child<QLabel>(toolbar(), "sqlEditorTitle")->text(), QStringLiteral("SQL Editor"));
}

TEST_F(WorkspaceTest, RunSelectionNeedsMoreThanWhiteSpace)
{
    // Positions 0–6 of this text cover "  \n\t \n", two spaces, a line feed, a tab, a space and a
    // line feed, with nothing else selected.
    model->setSql(QStringLiteral("  \n\t \nSELECT 1  \n"));
    QAction *run = toolbar()->runSelectionAction();
    EXPECT_FALSE(run->isEnabled()) << "nothing selected";
    QTextCursor cursor = text()->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(6, QTextCursor::KeepAnchor);
    text()->setTextCursor(cursor);
    // selectedSQL reports the selected line breaks as plain line feeds, as the comparison shows.
    EXPECT_EQ(view->selectedSQL(), QStringLiteral("  \n\t \n"));
    EXPECT_FALSE(run->isEnabled()) << "only spaces and line breaks";
    // The anchor stays at 0 and the position moves to the end, so the selection now also holds
    // "SELECT 1" and the action turns on.
    cursor.setPosition(int(model->sql().size()), QTextCursor::KeepAnchor);
    text()->setTextCursor(cursor);
    EXPECT_TRUE(run->isEnabled());

    // The server reads a no-break space or a line separator as part of a name, not as white
    // space: a selection of one runs (and the server answers for it).
    for (const QString &name : {QStringLiteral(" \u00A0 "), QStringLiteral("\n\u2028\n")}) {
        model->setSql(name);
        cursor = text()->textCursor();
        // Selecting the whole document makes the selection exactly the value. The ASSERT confirms
        // that U+00A0 and U+2028 reach selectedSQL unchanged.
        cursor.select(QTextCursor::Document);
        text()->setTextCursor(cursor);
        ASSERT_EQ(view->selectedSQL(), name);
        EXPECT_TRUE(run->isEnabled());
    }
}

// Explain needs a selected profile and no run in progress. Execute, Run Selection and Format stay
// enabled while a statement runs.
TEST_F(WorkspaceTest, ExplainIsDisabledWhileAStatementRunsAndWithoutAProfile)
{
    QAction *explain = toolbar()->explainAction();
    EXPECT_FALSE(explain->isEnabled()) << "no profile selected";
    selectUnreachableProfile();
    EXPECT_TRUE(explain->isEnabled());

    model->setSql(QStringLiteral("SELECT 1"));
    QTextCursor cursor = text()->textCursor();
    cursor.select(QTextCursor::Document);
    text()->setTextCursor(cursor);
    // runSQL returns with the run still in progress, so the disabled state can be checked before
    // it ends. On the unreachable profile the run then fails, and waitIdle waits for that.
    model->runSQL();
    ASSERT_TRUE(model->isRunning());
    EXPECT_FALSE(explain->isEnabled());
    EXPECT_TRUE(toolbar()->executeAction()->isEnabled());
    EXPECT_TRUE(toolbar()->runSelectionAction()->isEnabled());
    EXPECT_TRUE(toolbar()->formatAction()->isEnabled());
    waitIdle();
    EXPECT_TRUE(explain->isEnabled());

    // Triggering Explain after the failed run still presents the query-plan sheet.
    toolbar()->explainAction()->trigger();
    EXPECT_TRUE(view->presenting(MainView::Sheet::queryPlan));
}

TEST_F(WorkspaceTest, TheSaveButtonOpensTheAlertWithAnEmptyName)
{
    // Two rounds show that the name left over in the view is cleared on every trigger, not just
    // the first. Rejecting the sheet ends its presentation once events are processed.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        view->setNewSavedQueryName(QStringLiteral("left over"));
        toolbar()->saveQueryAction()->trigger();
        EXPECT_EQ(view->newSavedQueryName(), QString());
        EXPECT_TRUE(view->presenting(MainView::Sheet::saveQuery));
        ASSERT_NE(view->sheet(MainView::Sheet::saveQuery), nullptr);
        view->sheet(MainView::Sheet::saveQuery)->reject();
        settle();
        EXPECT_FALSE(view->presenting(MainView::Sheet::saveQuery));
    }
    // The History and Saved Queries actions each present their own sheet.
    toolbar()->historyAction()->trigger();
    EXPECT_TRUE(view->presenting(MainView::Sheet::queryHistory));
    toolbar()->savedAction()->trigger();
    EXPECT_TRUE(view->presenting(MainView::Sheet::savedQueries));
}

TEST_F(WorkspaceTest, FormatUpperCasesTheKeywords)
{
    // Format upper-cases the keywords and leaves the identifiers a and t as they were. The result
    // shows in the text view.
    model->setSql(QStringLiteral("select a from t"));
    toolbar()->formatAction()->trigger();
    EXPECT_EQ(text()->toPlainText(), QStringLiteral("SELECT a FROM t"));
}

// --- line numbers ------------------------------------------------------------------------------

TEST_F(WorkspaceTest, LineNumbersCountLineFeeds)
{
    struct Case {
        const char *name;
        const char *sql;
        QList<int> numbers;
    };
    const Case cases[] = {
        {"empty", "", {1}},
        {"two lines and a final line feed", "a\nb\n", {1, 2, 3}},
        {"CR LF line ends", "a\r\nb\r\nc", {1, 2, 3}},
        {"one line", "SELECT 1", {1}},
    };
    // rows() lists the numbered rows the gutter paints, each with its number and its rectangle in
    // gutter coordinates.
    LineNumberGutter *gutter = pane()->lineNumbers();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model->setSql(QString::fromUtf8(c.sql));
        settle();
        QList<int> numbers;
        for (const LineNumberGutter::Row &row : gutter->rows()) numbers.append(row.number);
        EXPECT_EQ(numbers, c.numbers);
    }
    // The gutter is 48 px wide on the header colour and lets mouse events pass through to what
    // lies beneath it.
    EXPECT_EQ(gutter->width(), 48);
    EXPECT_EQ(gutter->palette().color(QPalette::Window), VL::header());
    EXPECT_TRUE(gutter->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(WorkspaceTest, LineNumbersStayLevelWithTheirLinesAsTheTextScrolls)
{
    QStringList lines;
    for (int i = 1; i <= 300; ++i) lines.append(QStringLiteral("SELECT %1;").arg(i));
    model->setSql(lines.join(u'\n'));
    settle();
    LineNumberGutter *gutter = pane()->lineNumbers();
    text()->verticalScrollBar()->setValue(120);
    settle();

    const QList<LineNumberGutter::Row> rows = gutter->rows();
    ASSERT_FALSE(rows.isEmpty());
    // A first shown number above 100 proves the gutter follows the text's scroll position rather
    // than always starting at 1.
    EXPECT_GT(rows.front().number, 100) << "the gutter scrolled with the text";
    for (const LineNumberGutter::Row &row : rows) {
        SCOPED_TRACE(row.number);
        // Block numbers count from 0 and line numbers from 1, hence the minus one.
        const QTextBlock block = text()->document()->findBlockByNumber(row.number - 1);
        // The line's text sits at the number's height: the caret on that line is level with it.
        QTextCursor cursor(block);
        // cursorRect is in viewport coordinates. Shifting it by the viewport's position puts it in
        // the text view's coordinates, and both middles are then mapped into the main view so they
        // can be compared, within 2 px.
        const QRect caret = text()->cursorRect(cursor).translated(text()->viewport()->pos());
        const int caretMiddle = text()->mapTo(view.get(), caret.center()).y();
        const int numberMiddle = gutter->mapTo(view.get(), row.rect.center()).y();
        EXPECT_NEAR(caretMiddle, numberMiddle, 2);
    }

    // A five-digit line count widens the gutter instead of cutting numbers off.
    model->setSql(QString(10000, u'\n'));
    settle();
    EXPECT_GT(gutter->width(), 48);
}

TEST_F(WorkspaceTest, TheLineNumberPreferenceIsReadAtTheNextRebuild)
{
    // The showLineNumbers preference is read only when the pane rebuilds. Writing the setting
    // changes nothing until some model or view change causes a rebuild.
    LineNumberGutter *gutter = pane()->lineNumbers();
    QWidget *gutterLine = child<QWidget>(pane(), "gutterSeparator");
    QWidget *textLine = child<QWidget>(pane(), "textSeparator");
    EXPECT_TRUE(gutter->isVisible());
    EXPECT_TRUE(gutterLine->isVisible());
    ASSERT_TRUE(SettingsStore::setValue(QStringLiteral("preferences.showLineNumbers"), false));
    settle();
    EXPECT_TRUE(gutter->isVisible()) << "nothing observes the key";

    // Setting a status is used here only to cause a rebuild. Afterwards the gutter and its
    // separator are hidden.
    model->setStatus(QStringLiteral("anything"));
    settle();
    EXPECT_FALSE(gutter->isVisible());
    EXPECT_FALSE(gutterLine->isVisible());
    // The text separator stays, 1 px wide, directly left of the text view. A QRect's right() is
    // left + width − 1, hence the plus one.
    EXPECT_TRUE(textLine->isVisible());
    EXPECT_EQ(textLine->width(), 1);
    EXPECT_EQ(textLine->geometry().right() + 1, text()->geometry().left());

    // Another kind of value counts as absent: numbers shown.
    ASSERT_TRUE(SettingsStore::setValue(QStringLiteral("preferences.showLineNumbers"), QStringLiteral("maybe")));
    // Changing the result page is a second way to cause the rebuild. At that rebuild the
    // non-boolean value is read as absent, so numbers are shown.
    view->setResultPage(0);
    settle();
    EXPECT_TRUE(gutter->isVisible());
}

// --- the error banner --------------------------------------------------------------------------

TEST_F(WorkspaceTest, TheBannerShowsTheErrorOfAFailedRun)
{
    // The banner is hidden before any run.
    QWidget *banner = pane()->errorBanner();
    EXPECT_FALSE(banner->isVisible());
    selectUnreachableProfile();
    model->setSql(QStringLiteral("SELECT 1"));
    model->runSQL();
    waitIdle();
    settle();
    // A failed run leaves the status "Error" and a non-empty message. The banner shows that
    // message as plain text, so markup in it is not interpreted, and it can be selected with the
    // mouse.
    ASSERT_EQ(model->status(), QStringLiteral("Error"));
    ASSERT_FALSE(model->result().message.empty());
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(pane()->errorMessage()->text(), QString::fromStdString(model->result().message));
    EXPECT_EQ(pane()->errorMessage()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(pane()->errorMessage()->textInteractionFlags() & Qt::TextSelectableByMouse);

    // Any later status ends the failed state, the text "Error" set from outside included.
    model->setStatus(QStringLiteral("Error"));
    EXPECT_FALSE(banner->isVisible());
    model->runSQL();
    waitIdle();
    EXPECT_TRUE(banner->isVisible());
    // A new tab brings an empty result: an error without words shows no banner.
    model->newQueryTab();
    // The new tab still counts as failed, but its result message is empty, and an empty message
    // shows no banner.
    EXPECT_TRUE(model->lastRunFailed());
    EXPECT_FALSE(banner->isVisible());
}

using BannerTest = velmora::test::ResultsTest;

TEST_F(BannerTest, TheBannerShowsUpToSixLinesOfTheMessageAndScrollsTheRest)
{
    // A long statement, scrolled to its end, in an editor pane at its smallest.
    QStringList lines;
    // 120 lines give the editor something to scroll to its end before each run.
    for (int i = 1; i <= 120; ++i) lines.append(QStringLiteral("SELECT %1 AS value_%1, 'text' AS label FROM dual").arg(i));
    const QString statement = lines.join(u'\n');
    struct Case {
        const char *name;
        std::string message;
        int lines; // as the banner wraps them; 0: more than one, however many the width makes
    };
    const Case cases[] = {
        {"one long line, wrapped",
         "You have an error in your SQL syntax; check the manual that corresponds to your MariaDB server "
         "version for the right syntax to use near 'FROM dual WHERE value_42 = 1' at line 42",
         0},
        {"four lines", "syntax error\nin the statement\nyou ran\nnear 'x' at line 42", 4},
        {"six lines", "1\n2\n3\n4\n5\nnear 'x' at line 42", 6},
        {"nine lines", "1\n2\n3\n4\n5\n6\n7\n8\nnear 'x' at line 42", 9},
    };
    // Each case runs the statement plus a final "-- name" line, so every run has its own text. The
    // fake server answers that exact text with error 1064, SQLSTATE 42000 and the case's message.
    std::map<std::string, Reply> replies;
    for (const Case &c : cases)
        replies.emplace((statement + QStringLiteral("\n-- ") + QString::fromUtf8(c.name)).toStdString(),
                        [message = c.message](test::FakeSession &s) { s.err(1064, "42000", message); });
    serve(std::move(replies));
    showView(true);
    // The view is shrunk to its minimum size, and the ASSERT confirms the editor pane is then at
    // its smallest height.
    view->resize(view->minimumSize());
    showSqlWorkspace();
    settle();
    SQLEditorPane *pane = view->sqlEditor();
    ASSERT_EQ(pane->height(), MainView::editorMinimumHeight);

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model->setSql(statement + QStringLiteral("\n-- ") + QString::fromUtf8(c.name));
        QScrollBar *editorScroll = pane->textView()->verticalScrollBar();
        editorScroll->setValue(editorScroll->maximum());
        model->runSQL();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isRunning(); }, 20000));
        settle();
        ASSERT_TRUE(pane->errorBanner()->isVisible());
        QLabel *message = pane->errorMessage();
        EXPECT_EQ(message->text(), QString::fromStdString(model->result().message));
        auto *area = qobject_cast<QScrollArea *>(message->parentWidget()->parentWidget());
        ASSERT_NE(area, nullptr);
        const int lineSpacing = message->fontMetrics().lineSpacing();
        // The line count is the label's height at the viewport's width divided by the line
        // spacing. For example, the four-line message gives 4.
        const int wrapped = message->heightForWidth(area->viewport()->width()) / lineSpacing;
        if (c.lines > 0)
            EXPECT_EQ(wrapped, c.lines);
        else
            EXPECT_GT(wrapped, 1);
        // The viewport holds min(wrapped, 6) lines and less than one line more. A nine-line
        // message shows 6 lines and a scroll bar; a four-line one shows 4 lines and no bar.
        const int shown = std::min(wrapped, 6);
        EXPECT_GE(area->viewport()->height(), shown * lineSpacing);
        EXPECT_LT(area->viewport()->height(), (shown + 1) * lineSpacing);
        EXPECT_EQ(area->verticalScrollBar()->isVisible(), wrapped > 6);
        // Even at the pane's smallest height and with a full banner, the text view keeps some
        // height.
        EXPECT_GT(pane->textView()->height(), 0);
    }
}

// --- scripts through the File menu ------------------------------------------------------------

TEST_F(WorkspaceTest, AScriptRoundTripsThroughOpenEditAndSave)
{
    QTemporaryDir dir;
    test::FileChooserAnswers answers;
    // The scripted chooser answers open and save-as dialogs from the answers set below. The file
    // commands' actions are added to the view so their shortcuts work while the editor has focus.
    model->setFileChooser(std::make_unique<test::ScriptedFileChooser>(answers));
    VelmoraFileCommands commands(*model);
    view->addActions({commands.newQueryTab(), commands.openScript(), commands.saveScript(), commands.saveScriptAs()});

    // The file has CR LF line ends and non-ASCII text. The save later must give back these exact
    // bytes.
    const QByteArray original = "SELECT 'a\xc2\xa0" "b' AS x;\r\n-- caf\xc3\xa9\r\n";
    const QString path = dir.filePath(QStringLiteral("report.sql"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(original);
    }

    // Ctrl+O with the editor focused: the file's text in a new, active tab.
    text()->setFocus();
    answers.toOpen = path;
    // Ctrl+O is sent to the text view, so the shortcut must reach the Open action from the focused
    // editor.
    QTest::keyClick(text(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(tabTitles().back(), QStringLiteral("report.sql"));
    EXPECT_TRUE(strip()->items().back()->isActive());
    // The editor shows line feeds while the model keeps the file's bytes as they were, CR LF
    // included.
    EXPECT_EQ(text()->toPlainText(), QString::fromUtf8("SELECT 'a b' AS x;\n-- caf\xc3\xa9\n"));
    EXPECT_EQ(model->sql().toUtf8(), original);

    // Typed at the end and saved with Ctrl+S: back to the same file, nothing else changed.
    QTextCursor end = text()->textCursor();
    end.movePosition(QTextCursor::End);
    text()->setTextCursor(end);
    QTest::keyClicks(text(), QStringLiteral("SELECT 2;"));
    // Ctrl+S saves to the tab's own path without asking, so the chooser is asked for no
    // destination. The file is the original bytes with the typed text added.
    QTest::keyClick(text(), Qt::Key_S, Qt::ControlModifier);
    waitForSaves();
    EXPECT_EQ(answers.destinations(), 0);
    EXPECT_EQ(test::fileBytes(path), original + "SELECT 2;");
    // The shortcut is taken by the Save action and types no character into the editor.
    EXPECT_EQ(text()->toPlainText().right(9), QStringLiteral("SELECT 2;")) << "Ctrl+S typed nothing";

    // Save As writes elsewhere and retitles the tab.
    answers.destination = dir.filePath(QStringLiteral("copy.sql"));
    // Save As asks for one destination, writes the same bytes there and, once events are
    // processed, gives the tab the new file's name.
    QTest::keyClick(text(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    waitForSaves();
    EXPECT_EQ(answers.destinations(), 1);
    EXPECT_EQ(test::fileBytes(*answers.destination), original + "SELECT 2;");
    settle();
    EXPECT_EQ(tabTitles().back(), QStringLiteral("copy.sql"));

    // Ctrl+T from the editor adds an empty tab.
    QTest::keyClick(text(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(tabTitles().size(), 3);
    EXPECT_TRUE(text()->toPlainText().isEmpty());
}

} // namespace
