// The SQL text view inside the main window: keyword colours, completion, the text reaching the
// model exactly as it stands in the editor, and the caret after a change from outside.
#include "text_view_fixture.h"

#include "admin/velmora_admin_page.h"
#include "main_window/query_toolbar.h"
#include "main_window/sql_editor_pane.h"
#include "main_window/sql_highlighter.h"
#include "main_window/sql_text_view.h"
#include "model/settings_store.h"

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QCompleter>
#include <QTextBlock>
#include <QTextLayout>

#include <functional>

using namespace velmora;
using velmora::test::TextViewTest;

namespace {

// --- keyword colours ---------------------------------------------------------------------------

TEST(SQLHighlighterTest, ColoursWholeKeywordsOnly)
{
    // line is the text handed to keywordRanges and keywords the substrings its ranges must cut
    // out, in the order they come.
    struct Case {
        const char *name;
        const char *line;
        QStringList keywords;
    };
    // The keyword list is not the completion list: COUNT and HAVING are offered for completion but
    // never coloured, and USE, SET, SHOW, ON, RIGHT and OUTER are coloured though completion lacks
    // them. Quoting is not tracked, so a keyword inside a literal, a quoted name or a comment is
    // still coloured.
    const Case cases[] = {
        {"a plain query", "select * from t where id in (1)", {"select", "from", "where", "in"}},
        {"completion-only words are not coloured", "SELECT COUNT(*) FROM t GROUP BY a HAVING COUNT(*) > 1",
         {"SELECT", "FROM", "GROUP", "BY"}},
        {"joined to word characters", "select user_order, order_id, orders, selected, _in, in2 from t",
         {"select", "from"}},
        {"inside a literal, a quoted name and a comment", "select 'from' as `where` -- and",
         {"select", "from", "as", "where", "and"}},
        {"any letter case", "SeLeCt NoT nUlL", {"SeLeCt", "NoT", "nUlL"}},
        {"joined to a non-ASCII letter", "éselect selectñ", {}},
        // Words are cut as the server cuts them: every character beyond ASCII and "$" belong to
        // a name, and letter case is ASCII case.
        {"joined to a dollar", "$select from$ $ in", {"in"}},
        {"joined by a no-break space or a line separator", "select\u00A0x from\u2028t", {}},
        {"a Unicode space separates nothing", "select\u3000from", {}},
        {"joined to a combining mark or a joiner", "select\u0301 \u200Dfrom in", {"in"}},
        {"other letters that Unicode would upper-case to a keyword", "ſelect lımıt", {}},
        {"ASCII punctuation and blanks separate", "select(a)from`t`where-1\tand\vnot",
         {"select", "from", "where", "and", "not"}},
        {"a keyword after a mark on a quote", "'x'\u0301 from", {"from"}},
        {"the keywords the completion list lacks", "use db; set a = 1; show databases on right outer",
         {"use", "set", "show", "on", "right", "outer"}},
        {"empty", "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString line = QString::fromUtf8(c.line);
        QStringList found;
        // Each range is a start and a length into the line; taking the substring lets a case state
        // words rather than offsets.
        for (const auto &[start, length] : SQLHighlighter::keywordRanges(line)) found.append(line.mid(start, length));
        EXPECT_EQ(found, c.keywords);
    }
}

TEST_F(TextViewTest, ColoursKeywordsAsTheyAreTypedAndAfterOutsideChanges)
{
    type(QStringLiteral("select * from t where id in (1)\nhaving user_order 'select'"));
    // The second line shows the rules at work in the editor: having is not in the colour list,
    // user_order is one word, and 'select' between quotes is coloured all the same.
    EXPECT_EQ(colouredWords(), QStringList({"select", "from", "where", "in", "select"}));

    // Typing onto a keyword makes it a plain word; an outside change is coloured too.
    placeCaret(6);
    type(QStringLiteral("ed"));
    EXPECT_EQ(colouredWords(), QStringList({"from", "where", "in", "select"}));
    // A text set through the model replaces the editor's text and is coloured the same way as
    // typed text.
    model->setSql(QStringLiteral("update t set a = null"));
    EXPECT_EQ(colouredWords(), QStringList({"update", "set", "null"}));
    model->setSql(QString());
    EXPECT_TRUE(colouredWords().isEmpty());
}

TEST_F(TextViewTest, ALargeTextIsColouredOnScreenAtOnceAndOffScreenWhenIdle)
{
    editor();
    QStringList lines;
    // 4000 lines are enough that most of them lie far below the visible area.
    for (int i = 0; i < 4000; ++i) lines.append(QStringLiteral("select %1 from t where a in (1);").arg(i));
    model->setSql(lines.join(u'\n'));
    const auto colouredLine = [&](int number) {
        const QTextBlock block = editor()->document()->findBlockByNumber(number);
        return !block.layout()->formats().isEmpty();
    };
    EXPECT_TRUE(colouredLine(0));
    // The last line on screen is coloured at once along with the first.
    EXPECT_TRUE(colouredLine(editor()->visibleLines().back().number - 1));
    // Lines off screen wait for idle work, so hasIdleWork must report that work is still pending.
    EXPECT_FALSE(colouredLine(3999)) << "far off screen: coloured later";
    EXPECT_TRUE(editor()->hasIdleWork());
    // Colouring sets formats only, so the model's text stays exactly as it was set.
    EXPECT_EQ(model->sql(), lines.join(u'\n')) << "colouring changes no text";

    // Gives the idle work up to 20 seconds to reach the last line.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor()->hasIdleWork(); }, 20000));
    EXPECT_TRUE(colouredLine(3999));
    EXPECT_EQ(model->sql(), lines.join(u'\n'));

    // Typing afterwards still patches the model's text.
    placeCaret(0);
    // The model's text still follows edits after a large outside change and the idle colouring:
    // three characters typed at position 0 come out in front of it.
    type(QStringLiteral("-- "));
    EXPECT_EQ(model->sql(), QStringLiteral("-- ") + lines.join(u'\n'));
}

TEST_F(TextViewTest, UsesTheStoredFontSizeAtTheNextChange)
{
    // 13 pixels is the size before any stored preference is read.
    EXPECT_EQ(editor()->font().pixelSize(), 13);
    EXPECT_EQ(editor()->font().styleHint(), SQLTextView::editorFont().styleHint());
    ASSERT_TRUE(SettingsStore::setValue(QStringLiteral("preferences.editorFontSize"), 18.0));
    settle();
    // A stored size takes effect only at the next change of the text, not as soon as it is
    // written.
    EXPECT_EQ(editor()->font().pixelSize(), 13) << "not at once";
    type(QStringLiteral("x"));
    settle();
    EXPECT_EQ(editor()->font().pixelSize(), 18);

    // A stored size no font can take is held within bounds.
    ASSERT_TRUE(SettingsStore::setValue(QStringLiteral("preferences.editorFontSize"), 1e12));
    // An outside change counts as a change too, and 1e12 is held to 96 pixels.
    model->setSql(QStringLiteral("select 1"));
    EXPECT_EQ(editor()->font().pixelSize(), 96);
}

TEST_F(TextViewTest, StaysBlackOnWhiteInTheDarkScheme)
{
    // The editor keeps a white base and black text even when the window takes the dark scheme.
    ASSERT_TRUE(SettingsStore::setValue(QStringLiteral("preferences.appearance"), QStringLiteral("dark")));
    editor();
    ASSERT_EQ(view->colourScheme(), ColourScheme::dark);
    EXPECT_EQ(editor()->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(editor()->palette().color(QPalette::Text), QColor(Qt::black));
}

// --- completion --------------------------------------------------------------------------------

TEST(SQLCompletionTest, OffersTheWordsAndNamesThatBeginWithThePartialWord)
{
    // partial is the word being typed, names the schema names on offer, and expected the
    // candidates in the order they must be offered.
    struct Case {
        const char *name;
        const char *partial;
        QStringList names;
        QStringList expected;
    };
    // Matching ignores letter case and the order is by code point. With "sel", SELECT comes before
    // Selection because E (0x45) is below e (0x65), and Selection before seller because S is below
    // s; sales and orders do not begin with "sel". A name equal to a word shows once, and an empty
    // partial word offers nothing.
    const Case cases[] = {
        {"upper case before lower case", "sel", {"sales", "Selection", "seller", "orders"},
         {"SELECT", "Selection", "seller"}},
        {"a two-word candidate", "ins", {}, {"INSERT INTO"}},
        {"a name equal to a word comes once; another case stays", "LIMIT", {"LIMIT", "Limit", "limits"},
         {"LIMIT", "Limit", "limits"}},
        {"several words", "in", {"inventory"},
         {"IN", "INDEX", "INNER JOIN", "INSERT INTO", "inventory"}},
        {"underscores and digits belong to the word", "order_2", {"order_2024", "order_2023", "order_3"},
         {"order_2023", "order_2024"}},
        {"empty partial word", "", {"anything"}, {}},
        {"nothing matches", "zzz", {"orders"}, {}},
        {"code-point order above U+FFFF", "t", {"t\xf0\x9f\x98\x80", "t\xef\xbd\x81"},
         {"THEN", "t\xef\xbd\x81", "t\xf0\x9f\x98\x80"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // completionCandidates merges the built-in words with the given names.
        EXPECT_EQ(SQLTextView::completionCandidates(QString::fromUtf8(c.partial), c.names), c.expected);
    }
    // The built-in word list has 47 entries; adding or removing a word changes this count.
    EXPECT_EQ(SQLTextView::completionWords().size(), 47);
}

TEST_F(TextViewTest, CtrlSpaceOffersCompletionsAndReturnTakesOne)
{
    SQLTextView *text = editor();
    // Only names that begin with the partial word are offered, so orders drops out for "sel".
    text->setCompletions({QStringLiteral("selling"), QStringLiteral("Selection"), QStringLiteral("orders")});
    type(QStringLiteral("x sel"));
    EXPECT_EQ(text->partialWord(), QStringLiteral("sel"));
    QTest::keyClick(text, Qt::Key_Space, Qt::ControlModifier);
    QAbstractItemView *popup = text->completer()->popup();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(text->offeredCompletions(), QStringList({"SELECT", "Selection", "selling"}));
    // Ctrl+Space opens the popup without inserting a space.
    EXPECT_EQ(model->sql(), QStringLiteral("x sel")) << "Ctrl+Space types nothing";

    // Typing on narrows the list; Return, which reaches the popup first, takes the chosen one.
    QTest::keyClick(popup, Qt::Key_E);
    EXPECT_EQ(text->offeredCompletions(), QStringList({"SELECT", "Selection"}));
    QTest::keyClick(popup, Qt::Key_Down);
    // Down selects the second entry, Selection, and taking it replaces the partial word "sel", so
    // no letters are left over.
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(model->sql(), QStringLiteral("x Selection"));

    // Escape dismisses without a change; after a space there is nothing to complete.
    type(QStringLiteral(" or"));
    // The partial word "or" matches orders, so the popup opens.
    QTest::keyClick(text, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(popup->isVisible());
    QTest::keyClick(popup, Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(model->sql(), QStringLiteral("x Selection or"));
    type(QStringLiteral(" "));
    // After a space the partial word is empty and no popup opens, as with an empty partial word in
    // completionCandidates.
    QTest::keyClick(text, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(model->sql(), QStringLiteral("x Selection or "));
}

TEST_F(TextViewTest, ThePartialWordIsTheRunOfWordCharactersBeforeTheCaret)
{
    type(QStringLiteral("select t.order_i"));
    EXPECT_EQ(editor()->partialWord(), QStringLiteral("order_i"));
    // Position 11 falls inside order_i, just after "or"; only the characters before the caret
    // count.
    placeCaret(11);
    EXPECT_EQ(editor()->partialWord(), QStringLiteral("or"));
    // The line break goes in at the caret, so the new line starts empty and there is no partial
    // word.
    type(QStringLiteral("\n"));
    EXPECT_EQ(editor()->partialWord(), QString());
    type(QString::fromUtf8("caf\xc3\xa9\xf0\x9d\x90\x80x")); // a letter above U+FFFF is a letter
    EXPECT_EQ(editor()->partialWord(), QString::fromUtf8("caf\xc3\xa9\xf0\x9d\x90\x80x"));
}

// --- the text as typed -------------------------------------------------------------------------

TEST_F(TextViewTest, TheModelGetsTheTextExactlyAsItStands)
{
    // A no-break space and a line separator inside literals survive; lines end in line feeds.
    const QString text = QString::fromUtf8("SELECT 'a\xc2\xa0" "b',\n 'c\xe2\x80\xa8" "d'\nFROM dual");
    type(text);
    EXPECT_EQ(model->sql(), text);
    // The editor holds as many characters as the text: none is replaced, added or dropped.
    EXPECT_EQ(editor()->toPlainText().size(), text.size());

    // Editing in the middle patches the model's copy in place.
    placeCaret(9);
    type(QStringLiteral("Z"));
    EXPECT_EQ(model->sql(), QString(text).insert(9, u'Z'));
    // Backspace removes the Z, and the model's text is back to the original.
    QTest::keyClick(editor(), Qt::Key_Backspace);
    EXPECT_EQ(model->sql(), text);

    // Shift+Return breaks the line like Return, instead of inserting U+2028.
    QTest::keyClick(editor(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(model->sql(), QString(text).insert(9, u'\n'));
    // Undoing the break restores the text exactly.
    editor()->undo();
    EXPECT_EQ(model->sql(), text);
}

TEST_F(TextViewTest, TheSelectionReachesTheMainViewExactly)
{
    const QString text = QString::fromUtf8("SELECT 1;\nSELECT 'x\xc2\xa0y' AS a,\n  2 AS b\n  FROM dual;\n");
    type(text);
    const int from = int(text.indexOf(QStringLiteral("SELECT 'x")));
    // The end is just past "dual;", so the selection spans three lines and two line feeds.
    const int to = int(text.indexOf(QStringLiteral("dual;")) + 5);
    select(from, to);
    EXPECT_EQ(view->selectedSQL(), text.mid(from, to - from));
    EXPECT_EQ(view->selectedSQL().count(u'\n'), 2);

    // Clicking to an empty caret empties it.
    placeCaret(3);
    EXPECT_EQ(view->selectedSQL(), QString());
}

TEST_F(TextViewTest, RunSelectionRunsWhatTheEditorShowsSelectedAfterAnUndoOrARedo)
{
    const QString text = QStringLiteral("SELECT 1;\nSELECT 22;\nSELECT 333;");
    struct Case {
        const char *name;
        // pressing builds a step that sends one key with its modifiers.
        std::function<void()> before; // after "zz" is typed into the first line
        std::function<void()> step;   // with "ECT 33" selected
    };
    // The Ctrl+Y and Ctrl+Shift+Z cases undo first, so their step has something to redo. After
    // every step the selection must be gone and Run Selection disabled.
    const Case cases[] = {
        {"Ctrl+Z", [] {}, pressing(Qt::Key_Z, Qt::ControlModifier)},
        {"Ctrl+Y", pressing(Qt::Key_Z, Qt::ControlModifier), pressing(Qt::Key_Y, Qt::ControlModifier)},
        {"Ctrl+Shift+Z", pressing(Qt::Key_Z, Qt::ControlModifier),
         pressing(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier)},
        {"the context menu's Undo", [] {}, [this] {
             // Undo is called on the editor directly, the way its context menu calls it.
             editor()->undo();
             settle();
         }},
    };
    // Creates the editor before the toolbar action is taken, so the action's state follows a live
    // editor.
    editor();
    QAction *run = view->queryToolbar()->runSelectionAction();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from freshly loaded text; "zz" goes in at position 3, so the first line
        // reads SELzzECT 1;.
        loadThroughTabSwitch(text);
        placeCaret(3);
        QTest::keyClicks(editor(), QStringLiteral("zz"));
        c.before();
        // Found in the model's current text, so the offset holds whether the earlier step left zz
        // in or took it out; the first "ECT 33" lies in SELECT 333.
        const int at = int(model->sql().indexOf(QStringLiteral("ECT 33")));
        select(at, at + 6);
        ASSERT_EQ(view->selectedSQL(), QStringLiteral("ECT 33"));
        ASSERT_TRUE(run->isEnabled());
        c.step();
        // The step changed the text, so the editor must drop the selection and must not keep
        // pointing at characters that moved.
        EXPECT_FALSE(editor()->textCursor().hasSelection());
        EXPECT_EQ(view->selectedSQL(), QString());
        EXPECT_FALSE(run->isEnabled());
    }

    // A selection the editor no longer has is kept once the editor goes, and a new editor starts
    // with none.
    loadThroughTabSwitch(text);
    // Positions 10 to 19 hold SELECT 22, just after the ten characters of "SELECT 1;\n".
    select(10, 19);
    // Leaving for an administration page closes the editor; the last selection stays readable from
    // the view.
    view->setAdministrationPage(VelmoraAdminPage::serverStatus);
    settle();
    EXPECT_EQ(view->selectedSQL(), QStringLiteral("SELECT 22"));
    showSqlWorkspace();
    // Coming back to the SQL workspace brings a new editor with no selection.
    EXPECT_EQ(view->selectedSQL(), QString());
}

// However the same text comes to be selected again, Run Selection and Explain read it again.
TEST_F(TextViewTest, TheSameSelectionMadeAgainIsReadAgain)
{
    const QString text = QStringLiteral("SELECT 101 AS first_run;\nSELECT 2;");
    // The double click lands 2 pixels right of the caret rectangle's centre, so it falls inside
    // the character after the position rather than on its left edge.
    const auto doubleClick = [this](int position) {
        return [this, position] {
            QTextCursor at(editor()->document());
            at.setPosition(position);
            const QPoint point = editor()->cursorRect(at).center() + QPoint(2, 0);
            QTest::mouseDClick(editor()->viewport(), Qt::LeftButton, {}, point);
        };
    };
    struct Case {
        const char *name;
        std::function<void()> select;
        std::function<void()> clear;
        QString selected;
    };
    // Position 16 lies inside first_run, and a double click there selects the whole word,
    // underscore included. Shift+End from position 0 takes the first line, and Left ends that
    // selection.
    const Case cases[] = {
        {"Ctrl+A, a click, Ctrl+A", pressing(Qt::Key_A, Qt::ControlModifier), [this] { placeCaret(4); }, text},
        {"Shift+End, Left, Shift+End", pressing(Qt::Key_End, Qt::ShiftModifier), pressing(Qt::Key_Left),
         QStringLiteral("SELECT 101 AS first_run;")},
        {"a double click on a word, a click elsewhere, the same double click", doubleClick(16),
         [this] { placeCaret(30); }, QStringLiteral("first_run")},
    };
    editor();
    QAction *run = view->queryToolbar()->runSelectionAction();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        loadThroughTabSwitch(text);
        placeCaret(0);
        // Three rounds per case check that the same selection, made again, is read again each
        // time.
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            c.select();
            EXPECT_EQ(view->selectedSQL(), c.selected);
            // Explain reads the same selection that Run Selection reads.
            EXPECT_EQ(view->planStatement(), c.selected);
            EXPECT_TRUE(run->isEnabled());
            c.clear();
            EXPECT_EQ(view->selectedSQL(), QString());
            EXPECT_FALSE(run->isEnabled());
            // Moves the caret back to the start, so the next round's selection begins where the
            // first one did; Ctrl+A needs no such reset.
            if (c.selected != text) placeCaret(0);
        }
    }
}

// Qt 6.4 steps one UTF-16 unit at a time through a flag or an emoji with a modifier that follows Brahmic
// text: no key or click leaves half of such a character in the text or in a selection.
TEST_F(TextViewTest, NoKeyOrClickSplitsACharacterInTwo)
{
    const QString text = QString::fromUtf8("SELECT '\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87"
                                           "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa x\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"
                                           "y \xe0\xa4\x95 \xf0\x9f\x87\xa9\xf0\x9f\x87\xaa';");
    // Tells whether a piece of text has no lone surrogate: every high surrogate must be followed
    // by a low one, and every low surrogate must follow a high one.
    const auto whole = [](const QString &piece) {
        for (qsizetype i = 0; i < piece.size(); ++i) {
            if (piece.at(i).isHighSurrogate() && (i + 1 == piece.size() || !piece.at(i + 1).isLowSurrogate())) return false;
            if (piece.at(i).isLowSurrogate() && (i == 0 || !piece.at(i - 1).isHighSurrogate())) return false;
        }
        return true;
    };
    // Tells whether a position in the original text falls between the two halves of one surrogate
    // pair.
    const auto betweenHalves = [&](int position) {
        return position > 0 && position < text.size() && text.at(position - 1).isHighSurrogate()
               && text.at(position).isLowSurrogate();
    };
    editor();
    loadThroughTabSwitch(text);
    // Right, then Left, through the whole line; Shift+Right from each place.
    for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Left}) {
        // Right starts at the beginning and Left at the end; as many presses as the text has
        // UTF-16 units are enough to cross the whole line.
        placeCaret(key == Qt::Key_Right ? 0 : int(text.size()));
        for (int i = 0; i < text.size(); ++i) {
            QTest::keyClick(editor(), key);
            ASSERT_FALSE(betweenHalves(editor()->textCursor().position())) << "after " << i + 1 << " presses";
        }
    }
    // Starts from every position that is not inside a pair.
    for (int at = 0; at < text.size(); ++at) {
        if (betweenHalves(at)) continue;
        SCOPED_TRACE(at);
        placeCaret(at);
        QTest::keyClick(editor(), Qt::Key_Right, Qt::ShiftModifier);
        EXPECT_TRUE(whole(view->selectedSQL()));
        // Delete and Backspace each remove a whole character, and Ctrl+Z brings the text back
        // before the next key.
        for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
            placeCaret(at);
            QTest::keyClick(editor(), key);
            EXPECT_TRUE(whole(model->sql()));
            QTest::keyClick(editor(), Qt::Key_Z, Qt::ControlModifier);
            // An ASSERT, because every later position is measured against the original text.
            ASSERT_EQ(model->sql(), text);
        }
        // A click on each character.
        QTextCursor cursor(editor()->document());
        cursor.setPosition(at);
        // The click lands 3 pixels right of the caret rectangle's centre at position at, inside
        // the character that follows it.
        QTest::mouseClick(editor()->viewport(), Qt::LeftButton, {}, editor()->cursorRect(cursor).center() + QPoint(3, 0));
        EXPECT_FALSE(betweenHalves(editor()->textCursor().position()));
    }
}

TEST_F(TextViewTest, ACopyKeepsWhatWasSelectedWhateverTheEditorDoesAfter)
{
    editor();
    // The CR LF takes one position in the editor, so editor positions 10 to 19 cover SELECT 22,
    // which begins at index 11 of the model's text.
    model->setSql(QStringLiteral("SELECT 1;\r\nSELECT 22;\nSELECT 333;"));
    // The editor holds the CR LF as one break.
    select(10, 19);
    QTest::keyClick(editor(), Qt::Key_C, Qt::ControlModifier);
    // Typing x replaces the selection after the copy; the clipboard must still hold what was
    // copied.
    QTest::keyClick(editor(), Qt::Key_X);
    EXPECT_EQ(model->sql(), QStringLiteral("SELECT 1;\r\nx;\nSELECT 333;"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("SELECT 22"));
    // Cut, then the text changed from outside.
    select(0, 11);
    QTest::keyClick(editor(), Qt::Key_X, Qt::ControlModifier);
    model->setSql(QStringLiteral("other"));
    // Neither the later typing nor the outside change alters the clipboard.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("SELECT 1;\r\nx"));
}

TEST_F(TextViewTest, KeepsTheLineEndingsOfTheTextItWasGiven)
{
    editor();
    model->setSql(QStringLiteral("SELECT 1\r\nFROM dual\r\n"));
    // Two CR LFs make three blocks, the last of them empty.
    EXPECT_EQ(editor()->blockCount(), 3);
    // characterCount counts the document's final paragraph separator, so one less is the end of
    // the text.
    placeCaret(int(editor()->document()->characterCount() - 1));
    type(QStringLiteral("WHERE 1\n"));
    // The typed line feed is stored as CR LF, like the text's other breaks.
    EXPECT_EQ(model->sql(), QStringLiteral("SELECT 1\r\nFROM dual\r\nWHERE 1\r\n"));
    // "SELECT 1" is 8 positions, the break 1 and "FROM" 4, which makes 13 in all.
    select(0, 13);
    EXPECT_EQ(view->selectedSQL(), QStringLiteral("SELECT 1\r\nFROM"));
}

// Where a position of a text falls in the editor, which holds a CR LF as one break.
int editorPosition(const QString &text, qsizetype at)
{
    // Subtracts the CR LF pairs that lie before at, since each pair is one break in the editor.
    // For "a\r\nb\nc" and at 5, the first five units hold one pair, so the editor position is 4.
    return int(at - QStringView(text).left(at).count(u"\r\n"));
}

TEST_F(TextViewTest, EveryLineKeepsItsOwnBreakThroughTypingSelectionAndTabSwitches)
{
    struct Case {
        const char *name;
        QString text;
        qsizetype typeAt;
        qsizetype selectFrom;
        qsizetype selectTo;
    };
    // typeAt, selectFrom and selectTo are indices into the model's text. In the first case index
    // 12 is the O of FROM, which is position 11 in the editor; lone CRs and U+2029 are not
    // subtracted.
    const Case cases[] = {
        {"CR LF and LF mixed", "SELECT 1\r\nFROM t\nWHERE a = 1\r\n", 12, 7, 30},
        {"lone CRs between lines", "SELECT 1\rFROM t\r\nWHERE b\r", 22, 7, 25},
        {"a lone CR inside a string literal", "SELECT 'a\rb' AS x\nFROM dual", 27, 8, 11},
        {"empty lines of every kind", "\r\n\n\r\r\nSELECT 1\n\n", 3, 0, 16},
        {"no break at the end", "a\r\nb\nc", 6, 1, 5},
        {"U+2029 inside a literal", QString::fromUtf8("SELECT '1\xe2\x80\xa9" "2'\r\nFROM dual"), 0, 9, 15},
        {"nothing but breaks", "\r\r\n\n\r", 3, 1, 4},
    };
    editor();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString typed = QString(c.text).insert(c.typeAt, u'x');
        // Taken in as a change within the tab, then again as another tab's text.
        for (const bool switched : {false, true}) {
            SCOPED_TRACE(switched ? "after a tab switch" : "changed in the tab");
            if (switched)
                loadThroughTabSwitch(c.text);
            else
                model->setSql(c.text);
            EXPECT_EQ(model->sql(), c.text);
            // The selection is made in editor positions and checked against the same span in model
            // indices.
            select(editorPosition(c.text, c.selectFrom), editorPosition(c.text, c.selectTo));
            EXPECT_EQ(view->selectedSQL(), c.text.mid(c.selectFrom, c.selectTo - c.selectFrom));

            placeCaret(editorPosition(c.text, c.typeAt));
            QTest::keyClick(editor(), Qt::Key_X);
            EXPECT_EQ(model->sql(), typed);
            // Backspace takes out the x; undo brings it back, and redo takes it out again, and
            // each step must leave every break as it was.
            QTest::keyClick(editor(), Qt::Key_Backspace);
            EXPECT_EQ(model->sql(), c.text);
            editor()->undo();
            EXPECT_EQ(model->sql(), typed);
            // Selecting all, short of the final separator, must give the typed text with every
            // original break.
            select(0, int(editor()->document()->characterCount() - 1));
            EXPECT_EQ(view->selectedSQL(), typed);
            editor()->redo();
            EXPECT_EQ(model->sql(), c.text);
        }
    }
}

TEST_F(TextViewTest, ANewBreakTakesTheBreakOfTheLineItSplits)
{
    struct Case {
        const char *name;
        QString text;
        qsizetype at;
        QString broken;
    };
    // The new break copies the break of the line the caret is on. Splitting "a" in "a\r\nb\nc"
    // gives a CR LF; at position 3, the start of line b, which ends in LF, it gives a LF. The last
    // line, which has none, copies the break before it, and a text without breaks gets a LF.
    const Case cases[] = {
        {"a line ending in CR LF", "a\r\nb\nc", 1, "a\r\n\r\nb\nc"},
        {"a line ending in LF", "a\r\nb\nc", 4, "a\r\nb\n\nc"},
        {"a line ending in a lone CR", "SELECT 'a\rb'\r\n", 9, "SELECT 'a\r\rb'\r\n"},
        {"the last line takes the break before it", "a\nb\r\nc", 6, "a\nb\r\nc\r\n"},
        {"at the start of a line", "a\r\nb\nc", 3, "a\r\n\nb\nc"},
        {"a text without breaks", "ab", 1, "a\nb"},
        {"a line ending in LF among CR LFs", "a\r\nb\nc\r\nd", 4, "a\r\nb\n\nc\r\nd"},
        {"a line ending in CR LF among LFs", "a\nb\r\nc\nd", 3, "a\nb\r\n\r\nc\nd"},
    };
    editor();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool switched : {false, true}) {
            SCOPED_TRACE(switched ? "after a tab switch" : "changed in the tab");
            // After a tab switch the break is made with Shift+Return, so both keys are covered.
            const Qt::KeyboardModifiers modifiers = switched ? Qt::ShiftModifier : Qt::NoModifier;
            if (switched)
                loadThroughTabSwitch(c.text);
            else
                model->setSql(c.text);
            placeCaret(editorPosition(c.text, c.at));
            QTest::keyClick(editor(), Qt::Key_Return, modifiers);
            EXPECT_EQ(model->sql(), c.broken);
            // Undo and redo each move the whole new break.
            editor()->undo();
            EXPECT_EQ(model->sql(), c.text);
            editor()->redo();
            EXPECT_EQ(model->sql(), c.broken);
        }
    }
}

TEST_F(TextViewTest, RemovingABreakLeavesTheOthersAndUndoBringsItBack)
{
    // Three kinds of break in one text: CR LF after a, LF after b and a lone CR after c.
    const QString text = QStringLiteral("a\r\nb\nc\rd");
    struct Case {
        const char *name;
        std::function<void()> edit;
        QString edited;
    };
    // Position 2 is the start of b, so Backspace removes the CR LF; position 3 is the end of b, so
    // Delete removes the LF. Editor positions 1 to 5 span two breaks, and typing over them keeps
    // only the lone CR after c.
    const Case cases[] = {
        {"Backspace at the start of a line", [&] { placeCaret(2); QTest::keyClick(editor(), Qt::Key_Backspace); },
         "ab\nc\rd"},
        {"Delete at the end of a line", [&] { placeCaret(3); QTest::keyClick(editor(), Qt::Key_Delete); },
         "a\r\nbc\rd"},
        {"typing over lines", [&] { select(1, 5); QTest::keyClick(editor(), Qt::Key_X); }, "ax\rd"},
    };
    editor();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model->setSql(text);
        c.edit();
        EXPECT_EQ(model->sql(), c.edited);
        editor()->undo();
        EXPECT_EQ(model->sql(), text);
        editor()->redo();
        EXPECT_EQ(model->sql(), c.edited);
    }
}

TEST_F(TextViewTest, CopiedAndPastedTextKeepsItsBreaks)
{
    editor();
    const QString text = QStringLiteral("a\r\nb\nc\r\n");
    for (const bool switched : {false, true}) {
        SCOPED_TRACE(switched ? "after a tab switch" : "changed in the tab");
        if (switched)
            loadThroughTabSwitch(text);
        else
            model->setSql(text);
        // Six editor positions cover a, b and c with their three breaks, so the copy is the whole
        // text.
        select(0, 6);
        QTest::keyClick(editor(), Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
        placeCaret(6);
        // Pasting at the end doubles the text, with its CR LF and LF in place.
        QTest::keyClick(editor(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(model->sql(), text + text);

        // Text from elsewhere keeps its own breaks too, in one undo step.
        QGuiApplication::clipboard()->setText(QStringLiteral("1\r2\n3\r\n"));
        placeCaret(1);
        QTest::keyClick(editor(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(model->sql(), QStringLiteral("a1\r2\n3\r\n\r\nb\nc\r\na\r\nb\nc\r\n"));
        // A single undo takes out the whole paste.
        editor()->undo();
        EXPECT_EQ(model->sql(), text + text);
    }
}

TEST_F(TextViewTest, ACarriageReturnThatMeetsALineFeedMakesOneBreak)
{
    struct Case {
        const char *name;
        QString text;
        std::function<void()> edit;
        QString edited;
        int lines;
    };
    // The pasted CR joins the LF that follows into one CR LF; removing x from between a CR and a
    // LF joins them the same way; a pasted LF after a lone CR joins it too, so each leaves one
    // break where two were.
    const Case cases[] = {
        {"a lone CR pasted before a line feed", "\nq",
         [&] {
             placeCaret(0);
             QGuiApplication::clipboard()->setText(QStringLiteral("abc\r"));
             QTest::keyClick(editor(), Qt::Key_V, Qt::ControlModifier);
         },
         "abc\r\nq", 2},
        {"what stood between a lone CR and a line feed deleted", "a\rx\nb",
         [&] {
             select(2, 3);
             QTest::keyClick(editor(), Qt::Key_Delete);
         },
         "a\r\nb", 2},
        {"a line feed pasted after a lone CR", "a\rb",
         [&] {
             placeCaret(2);
             QGuiApplication::clipboard()->setText(QStringLiteral("\nc\n"));
             QTest::keyClick(editor(), Qt::Key_V, Qt::ControlModifier);
         },
         "a\r\nc\nb", 3},
        // A new line is wanted: the break typed takes the CR's kind rather than joining it.
        {"Return at the start of a line after a lone CR", "a\rb\nc",
         [&] {
             placeCaret(2);
             QTest::keyClick(editor(), Qt::Key_Return);
         },
         "a\r\rb\nc", 4},
    };
    editor();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        loadThroughTabSwitch(c.text);
        c.edit();
        EXPECT_EQ(model->sql(), c.edited);
        // Shown and counted as the text's lines, and as a tab switch shows them.
        EXPECT_EQ(editor()->lineCount(), c.lines);
        EXPECT_EQ(editor()->blockCount(), c.lines);
        editor()->undo();
        EXPECT_EQ(model->sql(), c.text);
        editor()->redo();
        EXPECT_EQ(model->sql(), c.edited);
        EXPECT_EQ(editor()->blockCount(), c.lines);
        // The undo steps still follow the keys: a letter typed after it is a step of its own.
        const int caret = editor()->textCursor().position();
        QTest::keyClick(editor(), Qt::Key_Y);
        QTest::keyClick(editor(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(model->sql(), c.edited);
        EXPECT_EQ(editor()->textCursor().position(), caret);
        // A second Ctrl+Z undoes the whole edit at once.
        QTest::keyClick(editor(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(model->sql(), c.text);
        // Loading the edited text fresh gives the same number of blocks, so the joined break in
        // the editor is the one a load would make.
        loadThroughTabSwitch(c.edited);
        EXPECT_EQ(editor()->blockCount(), c.lines);
    }
}

// --- changes from outside ----------------------------------------------------------------------

TEST_F(TextViewTest, AnOutsideChangePutsTheCaretWhereTheSelectionBegan)
{
    struct Case {
        const char *name;
        int selectionFrom;
        int selectionTo;
        int newLength;
        int caret;
    };
    // The texts are 60 a's before and a run of b's after. A caret at 50 goes to 20 when the new
    // text has only 20 characters, and stays at 50 when it has 80; a selection from 30 to 45
    // leaves the caret at 30.
    const Case cases[] = {
        {"a shorter text: the caret at its end", 50, 50, 20, 20},
        {"a longer text: the caret stays", 50, 50, 80, 50},
        {"a selection: its start, nothing selected", 30, 45, 80, 30},
        {"an empty text", 10, 10, 0, 0},
    };
    editor();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model->setSql(QString(60, u'a'));
        select(c.selectionFrom, c.selectionTo);
        // The outside change must drop any selection, so the view reports none.
        model->setSql(QString(c.newLength, u'b'));
        EXPECT_EQ(editor()->toPlainText(), QString(c.newLength, u'b'));
        EXPECT_EQ(editor()->textCursor().position(), c.caret);
        EXPECT_FALSE(editor()->textCursor().hasSelection());
        EXPECT_EQ(view->selectedSQL(), QString());
    }
}

TEST_F(TextViewTest, FormattingIsOneUndoStepButATabSwitchIsNot)
{
    type(QStringLiteral("select a from t where b in (1)"));
    // Position 9 is just before "from"; upper-casing keeps every length, so the caret stays at 9.
    placeCaret(9);
    // One undo takes back the whole formatting.
    model->formatSQL();
    EXPECT_EQ(editor()->toPlainText(), QStringLiteral("SELECT a FROM t WHERE b IN (1)"));
    EXPECT_EQ(editor()->textCursor().position(), 9);
    editor()->undo();
    EXPECT_EQ(model->sql(), QStringLiteral("select a from t where b in (1)"));
    editor()->redo();
    EXPECT_EQ(model->sql(), QStringLiteral("SELECT a FROM t WHERE b IN (1)"));

    // Undo would put one tab's text into another: a switch starts a fresh history.
    const Uuid first = model->activeQueryID().value();
    // A new tab starts with no undo history.
    model->newQueryTab();
    EXPECT_FALSE(editor()->document()->isUndoAvailable());
    type(QStringLiteral("second"));
    // Returning to the first tab does not bring back its history, so undo has nothing to take
    // back.
    model->activateQuery(first);
    EXPECT_EQ(editor()->toPlainText(), QStringLiteral("SELECT a FROM t WHERE b IN (1)"));
    EXPECT_FALSE(editor()->document()->isUndoAvailable());
    editor()->undo();
    EXPECT_EQ(model->sql(), QStringLiteral("SELECT a FROM t WHERE b IN (1)"));

    // Even when the other tab's text is the same as the text shown.
    type(QStringLiteral("DROP TABLE orders;"));
    QTest::keyClick(editor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor(), Qt::Key_Delete);
    ASSERT_EQ(model->sql(), QString());
    // Both tabs' texts are empty, yet the switch still clears the history, so Ctrl+Z cannot bring
    // back the DROP statement typed in the other tab.
    model->newQueryTab();
    EXPECT_FALSE(editor()->document()->isUndoAvailable());
    QTest::keyClick(editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(model->sql(), QString());
    EXPECT_EQ(editor()->toPlainText(), QString());
}

TEST_F(TextViewTest, AnUnchangedTextLeavesCaretAndSelectionAlone)
{
    type(QStringLiteral("SELECT 1"));
    // Positions 2 to 5 select LEC; setting the same text again must leave both the caret and this
    // selection where they are.
    select(2, 5);
    model->setSql(QStringLiteral("SELECT 1"));
    EXPECT_EQ(editor()->textCursor().selectionStart(), 2);
    EXPECT_EQ(editor()->textCursor().selectionEnd(), 5);
    EXPECT_EQ(view->selectedSQL(), QStringLiteral("LEC"));
}

} // namespace
