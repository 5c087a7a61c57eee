// Undo and redo in the SQL editor, against a plain QPlainTextEdit given the same keys on the same text:
// each Ctrl+Z takes back what the plain editor's takes back and puts the caret where it puts it, however
// the editor holds a long line in segments and joins and cuts them on the way.
#include "long_line_fixture.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QCompleter>
#include <QGuiApplication>
#include <QMimeData>

#include <random>

using namespace velmora;

namespace {

using velmora::test::repeated;
using velmora::test::sameText;

// Each helper here sends the same input to editor() and to plain(), so the two can be compared
// step by step.
class LongLineUndoTest : public test::PlainTwinTest {
protected:
    void keySequence(QKeySequence::StandardKey key)
    {
        QTest::keySequence(editor(), key);
        QTest::keySequence(&plain(), key);
    }

    void typeInBoth(const QString &text)
    {
        QTest::keyClicks(editor(), text);
        QTest::keyClicks(&plain(), text);
    }

    // Every step undone with Ctrl+Z in both editors, then redone with Ctrl+Y: the same text and caret
    // in both after each, and as many steps.
    testing::AssertionResult undoneAndRedoneAlike()
    {
        // The plain editor's undo stack sets how many steps there are. The SQL editor must match
        // after each one and have no undo left once the plain editor runs out.
        int steps = 0;
        for (; plain().document()->isUndoAvailable(); ++steps) {
            keySequence(QKeySequence::Undo);
            if (testing::AssertionResult same = alike(); !same) return same << " after " << steps + 1 << " undos";
        }
        if (editor()->document()->isUndoAvailable())
            return testing::AssertionFailure() << "more to undo after the plain editor's " << steps << " steps";
        // The redos are made exactly as many times as the undos, and they are compared the same
        // way after each one.
        for (int i = 0; i < steps; ++i) {
            keySequence(QKeySequence::Redo);
            if (testing::AssertionResult same = alike(); !same) return same << " after " << i + 1 << " redos";
        }
        // After the redos, both editors must agree on whether more redo remains.
        if (editor()->document()->isRedoAvailable() != plain().document()->isRedoAvailable())
            return testing::AssertionFailure() << "redo left where the plain editor has none, or the other way";
        return testing::AssertionSuccess();
    }

    // Where the character at `position` of the text is drawn, in either editor's viewport.
    QPoint pointOf(QPlainTextEdit &edit, qsizetype position)
    {
        QTextCursor at(edit.document());
        // The plain editor's document holds the text as it is, so its position is used directly.
        // The SQL editor's position goes through documentPosition first.
        at.setPosition(&edit == &plain() ? int(position) : documentPosition(position));
        // The centre of the caret rectangle at that position is used as the drop point.
        return edit.cursorRect(at).center();
    }

    // Text dropped from outside at `position`: dragged in, then dropped there.
    void dropInBoth(const QString &text, qsizetype position)
    {
        // For each editor the drag enter comes before the drop, as in a real drag. The QMimeData
        // on the stack lives until both events are handled.
        for (QPlainTextEdit *edit : {static_cast<QPlainTextEdit *>(editor()), &plain()}) {
            QMimeData data;
            data.setText(text);
            const QPoint point = pointOf(*edit, position);
            QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(edit->viewport(), &enter);
            QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(edit->viewport(), &drop);
        }
    }
};

QString words(qsizetype length)
{
    // The repeated keywords are trimmed to exactly length characters, so each case knows its
    // line's length.
    return repeated(QStringLiteral("select a from b where c in (1) and "), length).left(length);
}

TEST_F(LongLineUndoTest, TypingAndDeletingAtACutAreUndoneInThePlainEditorsSteps)
{
    struct Case {
        const char *name;
        QString text;
        // Where the caret goes first, counted from the line's first cut (or its start).
        qsizetype caret;
        // When fromCut is set, the first cut's position is added to caret. afterCut is passed on
        // to selectInBoth.
        bool fromCut;
        bool afterCut;
        std::function<void()> keys;
    };
    // This returns a closure that presses the key in both editors the given number of times.
    const auto pressing = [this](Qt::Key key, int times, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return [=, this] {
            for (int i = 0; i < times; ++i) press(key, modifiers);
        };
    };
    const auto typing = [this](const QString &text) { return [=, this] { typeInBoth(text); }; };
    // In "Deletes across a cut" the caret starts 3 before the cut, so 8 Deletes remove 3
    // characters before it and 5 after. In "Backspaces across a cut" it starts 3 after, so 8
    // Backspaces remove 5 before and 3 after.
    const Case cases[] = {
        {"NOW() typed at the end of a segment", words(3'000), 0, true, false, typing("NOW()")},
        {"NOW() typed at the start of a segment", words(3'000), 0, true, true, typing("NOW()")},
        {"three Backspaces at column 1,015 of a 3,000-character line", words(3'000), 1'015, false, false,
         pressing(Qt::Key_Backspace, 3)},
        {"Backspaces across a cut", words(3'000), 3, true, false, pressing(Qt::Key_Backspace, 8)},
        {"Deletes across a cut", words(3'000), -3, true, false, pressing(Qt::Key_Delete, 8)},
        {"a run typed into a line of 2,000 characters, made too long for one segment by it", words(2'000), 1'000,
         false, false, typing(QString(80, u'x'))},
        {"typed at a cut, then Backspaces into what was there", words(3'000), 0, true, false,
         [this] {
             typeInBoth(QStringLiteral("ab"));
             press(Qt::Key_Backspace);
             press(Qt::Key_Backspace);
             press(Qt::Key_Backspace);
             press(Qt::Key_Backspace);
         }},
        {"a Backspace that joins two lines, then a letter", QStringLiteral("SELECT 1;\n") + words(3'000), 10, false,
         false,
         [this] {
             press(Qt::Key_Backspace);
             typeInBoth(QStringLiteral("x"));
             press(Qt::Key_Backspace);
             typeInBoth(QStringLiteral("yz"));
         }},
        {"Return at a cut, then typing", words(3'000), 0, true, false,
         [this] {
             press(Qt::Key_Return);
             typeInBoth(QStringLiteral("abc"));
         }},
        {"typed over a selection across a cut", words(3'000), -2, true, false,
         [this] {
             for (int i = 0; i < 4; ++i) press(Qt::Key_Right, Qt::ShiftModifier);
             typeInBoth(QStringLiteral("zz"));
         }},
        {"an undone Backspace, then typing on", words(3'000), 0, true, false,
         [this] {
             typeInBoth(QStringLiteral("ab"));
             press(Qt::Key_Backspace);
             press(Qt::Key_Z, Qt::ControlModifier);
             typeInBoth(QStringLiteral("c"));
         }},
        {"typing, a change of the line's direction, typing on", QStringLiteral("SELECT 1;\n") + words(3'000), 4,
         false, false,
         [this] {
             typeInBoth(QStringLiteral("ab"));
             press(Qt::Key_Direction_R);
             typeInBoth(QStringLiteral("c"));
         }},
    };
    editor();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(c.text);
        // For a line with no cut, value(0) is 0, so the caret is counted from the text's start.
        const qsizetype at = c.caret + (c.fromCut ? cuts().value(0) : 0);
        selectInBoth(at, at, c.afterCut);
        c.keys();
        // This makes sure the keys changed the text, so the undo comparison has steps to check.
        ASSERT_NE(plain().toPlainText(), c.text);
        ASSERT_TRUE(alike());
        EXPECT_TRUE(undoneAndRedoneAlike());
        // After everything is redone, the SQL editor's segments are checked against the plain
        // editor's text.
        expectWellCut(plain().toPlainText());
        if (HasFailure()) return;
    }
}

TEST_F(LongLineUndoTest, RandomKeysAreUndoneAndRedoneAsInAPlainEditor)
{
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int weight;
    };
    // Runs of typing and deleting, and what breaks them: moves, selections, Return, word deletions.
    const Key keys[] = {
        {Qt::Key_A, Qt::NoModifier, 6},        {Qt::Key_Space, Qt::NoModifier, 2},
        {Qt::Key_ParenLeft, Qt::NoModifier, 1}, {Qt::Key_Backspace, Qt::NoModifier, 5},
        {Qt::Key_Delete, Qt::NoModifier, 5},    {Qt::Key_Left, Qt::NoModifier, 2},
        {Qt::Key_Right, Qt::NoModifier, 2},     {Qt::Key_Left, Qt::ShiftModifier, 1},
        {Qt::Key_Right, Qt::ShiftModifier, 1},  {Qt::Key_Left, Qt::ControlModifier, 1},
        {Qt::Key_Right, Qt::ControlModifier, 1}, {Qt::Key_Return, Qt::NoModifier, 1},
        {Qt::Key_Backspace, Qt::ControlModifier, 1}, {Qt::Key_Delete, Qt::ControlModifier, 1},
        {Qt::Key_Z, Qt::ControlModifier, 2},    {Qt::Key_Y, Qt::ControlModifier, 1},
        {Qt::Key_V, Qt::ControlModifier, 1},    {Qt::Key_X, Qt::ControlModifier, 1},
        {Qt::Key_C, Qt::ControlModifier, 1},    {Qt::Key_Tab, Qt::NoModifier, 1},
    };
    // The weights go to a discrete distribution in table order. They sum to 37, so the letter A,
    // for example, is chosen with odds of 6 in 37.
    std::vector<int> weights;
    for (const Key &key : keys) weights.push_back(key.weight);
    editor();
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Odd seeds use 3,100 characters of words, even seeds 2,040.
        const QString text = QStringLiteral("SELECT 1;\n") + words(seed % 2 ? 3'100 : 2'040) + QStringLiteral("\nSELECT 2;");
        load(text);
        // Seeds not divisible by 3 paste a two-line "x\ny". The others paste "pq", which has no
        // line feed.
        QGuiApplication::clipboard()->setText(seed % 3 ? QStringLiteral("x\ny") : QStringLiteral("pq"));
        // Near a cut, or near where one will come.
        const QList<qsizetype> at = cuts();
        // The caret starts 4 characters before the first cut, or at column 1,000 if the line has
        // no cut yet.
        const qsizetype start = at.isEmpty() ? 1'000 : at.front() - 4;
        selectInBoth(start, start);
        std::discrete_distribution<int> pick(weights.begin(), weights.end());
        for (int step = 0; step < 120; ++step) {
            const Key &key = keys[pick(random)];
            press(key.key, key.modifiers);
            // Both editors are compared after every key, so a failure names the step that made
            // them differ.
            ASSERT_TRUE(alike()) << "after key " << step;
        }
        EXPECT_TRUE(undoneAndRedoneAlike());
        expectWellCut(plain().toPlainText());
        if (HasFailure()) return;
    }
}

TEST_F(LongLineUndoTest, UndoingAPasteOrADropPutsTheCaretWhereAPlainEditorDoes)
{
    struct Case {
        const char *name;
        QString text;
        std::function<void(qsizetype cut)> edit;
    };
    // This selects from cut + at to cut + to in both editors, then pastes over that selection.
    const auto paste = [this](qsizetype at, qsizetype to, const QString &pasted) {
        return [=, this](qsizetype cut) {
            selectInBoth(cut + at, cut + to);
            QGuiApplication::clipboard()->setText(pasted);
            press(Qt::Key_V, Qt::ControlModifier);
        };
    };
    // This puts the caret at cut + caret, then drops the text at cut + at, which may lie before or
    // after the caret.
    const auto drop = [this](qsizetype caret, qsizetype at, const QString &dropped) {
        return [=, this](qsizetype cut) {
            selectInBoth(cut + caret, cut + caret);
            dropInBoth(dropped, cut + at);
        };
    };
    // These two short lines have no cut, so value(0) below gives 0 and every offset counts from
    // the text's start.
    const QString shortLines = QStringLiteral("SELECT name, population FROM city\nWHERE population > 1000000;");
    const Case cases[] = {
        {"XY dropped at column 30 with the caret at 5", shortLines, drop(5, 30, QStringLiteral("XY"))},
        {"lines dropped before the caret", shortLines, drop(40, 7, QStringLiteral("a,\nb,"))},
        {"pasted at the start", shortLines, paste(0, 0, QStringLiteral("-- x\n"))},
        {"pasted over a selection", shortLines, paste(7, 11, QStringLiteral("id"))},
        {"dropped across a cut", words(3'000), drop(-400, -1, QStringLiteral("NOW()"))},
        {"pasted over a selection across a cut", words(3'000), paste(-3, 4, QStringLiteral("x\ny"))},
    };
    editor();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(c.text);
        c.edit(cuts().value(0));
        ASSERT_NE(plain().toPlainText(), c.text);
        ASSERT_TRUE(alike());
        EXPECT_TRUE(undoneAndRedoneAlike());
        if (HasFailure()) return;
    }
}

// Typing goes to the SQL editor alone here. Its result is read through model->sql().
TEST_F(LongLineUndoTest, AnAcceptedCompletionIsOneStepAfterTheTypingItCompletes)
{
    const QString text = words(3'000);
    editor();
    load(text);
    const qsizetype cut = cuts().value(0);
    selectInBoth(cut, cut);
    QTest::keyClicks(editor(), QStringLiteral("SEL"));
    // Ctrl+Space must open the completer's popup. Return in the popup then accepts the completion,
    // turning "SEL" into "SELECT" at the cut.
    QTest::keyClick(editor(), Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(editor()->completer()->popup()->isVisible());
    QTest::keyClick(editor()->completer()->popup(), Qt::Key_Return);
    EXPECT_TRUE(sameText(model->sql(), QString(text).insert(cut, QStringLiteral("SELECT"))));
    // The first Ctrl+Z must take back only the completion, leaving "SEL". The second takes back
    // the typing, and nothing is left to undo.
    QTest::keyClick(editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(sameText(model->sql(), QString(text).insert(cut, QStringLiteral("SEL"))));
    QTest::keyClick(editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(sameText(model->sql(), text));
    EXPECT_FALSE(editor()->document()->isUndoAvailable());
    expectWellCut(text);
}

} // namespace
