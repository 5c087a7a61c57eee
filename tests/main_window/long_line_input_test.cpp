// Keys, clicks, completion and input-method edits on a long line held in segments, each measured
// against a plain QPlainTextEdit holding the same line whole: the cuts between segments never show.
#include "long_line_fixture.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QTextBoundaryFinder>

using namespace velmora;

namespace {

using velmora::test::extendedInsert;
using velmora::test::LongLineTest;
using velmora::test::repeated;
using velmora::test::sameText;

using LongLineInputTest = test::PlainTwinTest;

// Long lines and where their cuts fall: inside a word, where a word starts, in a run of names.
struct CutLine {
    const char *name;
    QString text;
};

std::vector<CutLine> cutLines()
{
    return {
        {"a hexadecimal BLOB, cut inside its digits",
         QStringLiteral("INSERT INTO t VALUES (0x") + repeated(QStringLiteral("0123456789abcdef"), 6'000)
             + QStringLiteral(");")},
        {"a dump's extended INSERT", extendedInsert(8'000)},
        {"words and spaces", repeated(QStringLiteral("select a from b where c in (1) and "), 8'000)},
        {"one long name in short words",
         repeated(QStringLiteral("x, "), 900) + repeated(QStringLiteral("shot_per_region_"), 640)
             + repeated(QStringLiteral(" y"), 4'000)},
    };
}

// For each line, a caret is put three characters before, at, and two after its first and third
// cuts, and every key is pressed twice in both editors, compared after each press; the line is
// reloaded before each key, so every key starts from the same unedited text.
TEST_F(LongLineInputTest, WordKeysAtACutMoveAndDeleteAsOnTheLineHeldWhole)
{
    // One key with its modifiers; the name only labels the trace.
    struct Key {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // Word moves, word selections and word deletions, then a single Right and a single Shift+Left,
    // to check that one step over a cut is still one character.
    const Key keys[] = {
        {"Ctrl+Right", Qt::Key_Right, Qt::ControlModifier},
        {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier},
        {"Ctrl+Shift+Right", Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier},
        {"Ctrl+Shift+Left", Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier},
        {"Ctrl+Delete", Qt::Key_Delete, Qt::ControlModifier},
        {"Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier},
        {"Right", Qt::Key_Right, Qt::NoModifier},
        {"Shift+Left", Qt::Key_Left, Qt::ShiftModifier},
    };
    editor();
    for (const CutLine &line : cutLines()) {
        SCOPED_TRACE(line.name);
        load(line.text);
        // Text positions where each segment after the first begins; at[2] below needs at least
        // three of them.
        const QList<qsizetype> at = cuts();
        ASSERT_GE(at.size(), 3);
        // The first and the third cut, so that a cut with a segment on each side is tried as well
        // as the first one.
        for (const qsizetype cut : {at[0], at[2]}) {
            for (const qsizetype from : {cut - 3, cut, cut + 2}) {
                for (const bool afterCut : {false, true}) {
                    // A position beside a cut, but not at it, maps to one place in the document
                    // whatever `afterCut` says, so only the caret at the cut is tried from both
                    // sides.
                    if (afterCut && from != cut) continue;
                    for (const Key &key : keys) {
                        SCOPED_TRACE(testing::Message() << key.name << " from " << from << ", a cut at " << cut
                                                        << (afterCut ? ", from after it" : ""));
                        load(line.text);
                        // Anchor and position alike: a caret, with no selection.
                        selectInBoth(from, from, afterCut);
                        // Twice: the second from where the first ended.
                        for (int times = 0; times < 2; ++times) {
                            QTest::keyClick(editor(), key.key, key.modifiers);
                            QTest::keyClick(&plain(), key.key, key.modifiers);
                            // Compares the model's SQL with the plain editor's text, and both
                            // selections in text positions.
                            EXPECT_TRUE(alike());
                        }
                        // Two undos in each editor, one for each press; both editors take back the
                        // same presses, so the line must come back whole and again well cut.
                        editor()->undo();
                        plain().undo();
                        editor()->undo();
                        plain().undo();
                        EXPECT_TRUE(sameText(model->sql(), line.text));
                        expectWellCut(line.text);
                        // Stops at the first failure, since the nested loops would otherwise
                        // repeat it hundreds of times.
                        if (HasFailure()) return;
                    }
                }
            }
        }
    }
}

// The two sides of a cut are one place of the text: a selection from one to the other, as keys may leave
// it, selects nothing, and the next key moves on as from a caret.
TEST_F(LongLineInputTest, ASelectionFromOneSideOfACutToTheOtherSelectsNothing)
{
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    struct Case {
        const char *name;
        // -1 starts one character before the cut; 0 starts at the cut itself.
        qsizetype from; // counted from the cut
        std::vector<Key> keys;
    };
    const Case cases[] = {
        {"Shift+Right to the cut, Ctrl+Shift+Left back, Right", -1,
         {{Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier}, {Qt::Key_Right, {}}}},
        {"Shift+Right over the cut, Shift+Left back to it, Right", 0,
         {{Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Left, Qt::ShiftModifier}, {Qt::Key_Right, {}}}},
        {"Shift+Left over the cut, Shift+Right back to it, Left", 0,
         {{Qt::Key_Left, Qt::ShiftModifier}, {Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Left, {}}}},
    };
    editor();
    for (const CutLine &line : cutLines()) {
        SCOPED_TRACE(line.name);
        for (const Case &c : cases) {
            for (const bool afterCut : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.name << (afterCut ? ", from after the cut" : ""));
                load(line.text);
                // The second cut, so that segments stand on both sides of it.
                const qsizetype at = cuts().value(1) + c.from;
                selectInBoth(at, at, afterCut);
                for (const Key &key : c.keys) {
                    press(key.key, key.modifiers);
                    EXPECT_TRUE(alike());
                    // Both sides of a cut give the same text position, so alike() alone would pass
                    // with the anchor on one side and the caret on the other; this checks that the
                    // editor then reports no selection, as the plain editor does.
                    EXPECT_EQ(editor()->textCursor().hasSelection(), plain().textCursor().hasSelection());
                }
                if (HasFailure()) return;
            }
        }
    }
}

TEST_F(LongLineInputTest, ADoubleOrTripleClickSelectsTheWordOrTheLineAcrossACut)
{
    editor();
    for (const CutLine &line : cutLines()) {
        SCOPED_TRACE(line.name);
        // A short line before and after, so that a triple click must take the long line and its
        // own line feed and nothing more.
        const QString text = QStringLiteral("SELECT 1;\n") + line.text + QStringLiteral("\nSELECT 2;");
        load(text);
        const QList<qsizetype> at = cuts();
        ASSERT_GE(at.size(), 2);
        // Around the first cut, at it and beside it, and five characters into the second segment,
        // away from any cut.
        for (const qsizetype position : {at[0] - 2, at[0] - 1, at[0], at[0] + 1, at[1] + 5}) {
            for (const int clicks : {2, 3}) {
                SCOPED_TRACE(testing::Message() << clicks << " clicks on " << position << ", a cut at " << at[0]);
                for (QPlainTextEdit *edit : {static_cast<QPlainTextEdit *>(editor()), &plain()}) {
                    // The plain editor holds the text as it is, so its positions are text
                    // positions; ours must be mapped into the segmented document.
                    const int place = edit == &plain() ? int(position) : documentPosition(position);
                    const QPoint point = characterPoint(*edit, place);
                    // A click, then the double click and the release that end it; one more click
                    // after that makes a triple click.
                    QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, point);
                    QTest::mouseDClick(edit->viewport(), Qt::LeftButton, {}, point);
                    QTest::mouseRelease(edit->viewport(), Qt::LeftButton, {}, point);
                    if (clicks == 3) QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, point);
                }
                EXPECT_TRUE(alike());
                // QTextCursor::selectedText() gives line breaks as U+2029, so they are turned into
                // line feeds before comparing with the editor's selected SQL.
                const QString selected = plain().textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n');
                EXPECT_TRUE(sameText(view->selectedSQL(), selected));
                if (clicks == 3) {
                    // A triple click selects the whole long line, however many segments it spans,
                    // with the line feed that ends it.
                    EXPECT_TRUE(sameText(selected, line.text + u'\n'));
                }
                if (HasFailure()) return;
            }
        }
    }
}

TEST_F(LongLineInputTest, ASelectionByWordsOrLinesEndsWhereAWordOrALineEndsWhileDragged)
{
    // 6,000 is a length in characters, so the name is 375 copies of the 16-character unit, 6,000
    // characters, far longer than a segment.
    const QString name = repeated(QStringLiteral("shot_per_region_"), 6'000);
    const QString line = QStringLiteral("x, y, ") + name + QStringLiteral(" z");
    const QString text = QStringLiteral("SELECT 1;\n") + line + QStringLiteral("\nSELECT 2;");
    const qsizetype nameStart = text.indexOf(name);
    editor();
    loadThroughTabSwitch(text);
    QWidget *viewport = editor()->viewport();
    const QList<qsizetype> at = cuts();
    ASSERT_GE(at.size(), 3);

    // A double click inside the name, then a drag over a cut further into it: the name, whole.
    QPoint point = characterPoint(*editor(), documentPosition(at[1] - 20));
    // Taken without scrolling: scrolling would move the caret there and spoil the double click to
    // come.
    const QPoint further = characterPoint(*editor(), documentPosition(at[1] + 30), false);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, point);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, point);
    QTest::mouseMove(viewport, further);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, further);
    // Dragging after a double click extends by whole words, so the selection stays exactly the
    // name even past a cut inside it.
    EXPECT_TRUE(sameText(view->selectedSQL(), name));

    // A triple click near the line's end, then a drag down into the next line: whole lines.
    point = characterPoint(*editor(), documentPosition(text.indexOf(QStringLiteral(" z"))));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, point);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, point);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, point);
    // A third press, held down: the triple click whose drag follows.
    QTest::mousePress(viewport, Qt::LeftButton, {}, point);
    EXPECT_TRUE(sameText(view->selectedSQL(), line + u'\n'));
    const qsizetype lastLine = text.indexOf(QStringLiteral("SELECT 2"));
    // Without scrolling, so that the held selection is not moved before the drag.
    const QPoint below = characterPoint(*editor(), documentPosition(lastLine + 3), false);
    QTest::mouseMove(viewport, below);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, below);
    // Whole lines, from the start of the long line (six characters of "x, y, " before the name) to
    // the end of the text.
    EXPECT_TRUE(sameText(view->selectedSQL(), text.mid(nameStart - 6)));
}

// What a double or a triple click selected lasts as long as a plain editor keeps it: a key or an edit in
// between changes what a Shift+click then selects exactly as in a plain editor, and a Shift+click that
// happens to select a whole line is no triple click.
TEST_F(LongLineInputTest, AShiftClickSelectsAsInAPlainEditor)
{
    const QString longLine = repeated(QStringLiteral("select a from b where c in (1) and "), 3'000).left(3'000);
    const QString text = QStringLiteral("SELECT 1;\nSELECT 22;\nSELECT 333;\n") + longLine + QStringLiteral("\nSELECT 4;");
    const qsizetype longStart = text.indexOf(longLine);
    // Runs `act` on our editor, then on the plain one, giving each a mapping from text positions
    // to its own positions.
    const auto inBoth = [this](const std::function<void(QPlainTextEdit &, std::function<int(qsizetype)>)> &act) {
        for (QPlainTextEdit *edit : {static_cast<QPlainTextEdit *>(editor()), &plain()})
            act(*edit, [this, edit](qsizetype position) {
                return edit == &plain() ? int(position) : documentPosition(position);
            });
    };
    // A single click carries `modifiers`; a double or triple click is made without them.
    const auto click = [&](qsizetype position, int times, Qt::KeyboardModifiers modifiers = {}, bool scroll = true) {
        inBoth([&](QPlainTextEdit &edit, auto at) {
            const QPoint point = characterPoint(edit, at(position), scroll);
            if (times == 1) {
                QTest::mouseClick(edit.viewport(), Qt::LeftButton, modifiers, point);
                return;
            }
            QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, point);
            QTest::mouseDClick(edit.viewport(), Qt::LeftButton, {}, point);
            QTest::mouseRelease(edit.viewport(), Qt::LeftButton, {}, point);
            if (times == 3) QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, point);
        });
    };
    struct Case {
        const char *name;
        std::function<void()> steps;
    };
    const Case cases[] = {
        {"a double click at column 2,000, Ctrl+Left, a Shift+click at column 2,500",
         [&] {
             click(longStart + 2'000, 2);
             press(Qt::Key_Left, Qt::ControlModifier);
             // Shift+clicks are aimed without scrolling, since scrolling sets the caret and would
             // move the anchor they select from.
             click(longStart + 2'500, 1, Qt::ShiftModifier, false);
         }},
        {"a double click, a click elsewhere, a Shift+click further on",
         [&] {
             click(longStart + 1'500, 2);
             click(longStart + 1'300, 1);
             click(longStart + 1'700, 1, Qt::ShiftModifier, false);
         }},
        {"a triple click on line 3, a letter typed over it, a Shift+click in line 2",
         [&] {
             click(25, 3);
             // The typed parenthesis replaces the triple-clicked line, so the selection the
             // Shift+click follows is no longer the triple click's.
             press(Qt::Key_ParenLeft);
             click(13, 1, Qt::ShiftModifier, false);
         }},
        {"a triple click on the long line, a Shift+click on it",
         [&] {
             click(longStart + 1'200, 3);
             click(longStart + 1'600, 1, Qt::ShiftModifier, false);
             press(Qt::Key_Right, Qt::ShiftModifier);
         }},
        {"a triple click on the long line, a Shift+click on the line after it",
         [&] {
             click(longStart + 2'900, 3);
             // Two characters before the end falls in the last line, "SELECT 4;".
             click(text.size() - 2, 1, Qt::ShiftModifier, false);
         }},
        {"a double click across a cut, a Shift+click on a word of the next segment",
         [&] {
             const qsizetype cut = cuts().value(0);
             // An ASSERT here returns only from this lambda; HasFailure() in the loop then stops
             // the test.
             ASSERT_GT(cut, longStart);
             click(cut - 1, 2);
             click(cut + 40, 1, Qt::ShiftModifier, false);
         }},
        {"a click at the start of line 1, Shift+clicks at the start of line 2 and inside line 3",
         [&] {
             click(0, 1);
             click(10, 1, Qt::ShiftModifier, false);
             click(25, 1, Qt::ShiftModifier, false);
         }},
        {"a click at the start of line 3, Shift+clicks at the start of line 2 and inside line 1",
         [&] {
             click(21, 1);
             click(10, 1, Qt::ShiftModifier, false);
             click(4, 1, Qt::ShiftModifier, false);
         }},
        {"a double click, a click, then a click and a Shift+click that select a line whole, then another",
         [&] {
             click(longStart + 40, 2);
             click(12, 1);
             click(21, 1);
             click(33, 1, Qt::ShiftModifier, false);
             click(4, 1, Qt::ShiftModifier, false);
         }},
    };
    editor();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Reloaded for each case, so that no selection or scroll carries over.
        load(text);
        c.steps();
        EXPECT_TRUE(alike());
        if (HasFailure()) return;
    }
}

// After a double or a triple click, a press or a move selects from what the pointer is over before anything
// moves: the view may scroll on the way (to the end of a triple-clicked line, as a plain editor's does),
// but what is selected is what a plain editor selects.
TEST_F(LongLineInputTest, APressOrAMoveAfterADoubleOrTripleClickSelectsAsInAPlainEditor)
{
    // The hex digits are cut to 6,000, 6,002 characters with "0x", enough to wrap over many rows.
    const QString hex = QStringLiteral("0x") + repeated(QStringLiteral("0123456789abcdef"), 400).left(6'000);
    const QString longWords = repeated(QStringLiteral("select a from b where c in (1) and "), 7'161).left(7'161);
    // Forty short lines between the first lines and the long one, so that scrolling to the bottom
    // takes the first lines out of view.
    const QString text = QStringLiteral("SELECT 1;\nSELECT alpha FROM t;\n") + repeated(QStringLiteral("SELECT 9;\n"), 40)
                         + longWords + QStringLiteral("\n") + repeated(QStringLiteral("SELECT 9;\n"), 3)
                         + QStringLiteral("SELECT ") + hex + QStringLiteral(";\nSELECT 10;");
    const qsizetype alpha = text.indexOf(QStringLiteral("alpha"));
    const qsizetype hexEnd = text.indexOf(hex) + hex.size();
    const qsizetype longStart = text.indexOf(longWords);
    const auto at = [this](QPlainTextEdit &edit, qsizetype position) {
        return &edit == &plain() ? int(position) : documentPosition(position);
    };
    const auto doubleClick = [](QPlainTextEdit &edit, QPoint point) {
        QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(edit.viewport(), Qt::LeftButton, {}, point);
        QTest::mouseRelease(edit.viewport(), Qt::LeftButton, {}, point);
    };
    struct Case {
        const char *name;
        std::function<void(QPlainTextEdit &)> steps;
    };
    const Case cases[] = {
        {"a double click on a word, the view scrolled away from it, a Shift+click inside a literal over many rows",
         [&](QPlainTextEdit &edit) {
             doubleClick(edit, characterPoint(edit, at(edit, alpha + 2)));
             // Scrolled to the end in both editors, so that the Shift+click point is found where
             // the literal now shows.
             edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum());
             // Without scrolling: the view stays where it was put, and the caret is not moved
             // before the click.
             QTest::mouseClick(edit.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                               characterPoint(edit, at(edit, hexEnd - 150), false));
         }},
        {"a double click on a word of a long line, then a move with the button held over the next word",
         [&](QPlainTextEdit &edit) {
             const QPoint point = characterPoint(edit, at(edit, longStart + 3'002));
             const QPoint next = characterPoint(edit, at(edit, longStart + 3'008), false);
             QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, point);
             QTest::mouseDClick(edit.viewport(), Qt::LeftButton, {}, point);
             QTest::mouseMove(edit.viewport(), next);
             QTest::mouseRelease(edit.viewport(), Qt::LeftButton, {}, next);
         }},
        {"a triple click on a word of a long line, which scrolls to its end, then a move with the button held",
         [&](QPlainTextEdit &edit) {
             const QPoint point = characterPoint(edit, at(edit, longStart + 5'000));
             doubleClick(edit, point);
             // The third press, held, then a small move and a move to the top of the view.
             QTest::mousePress(edit.viewport(), Qt::LeftButton, {}, point);
             QTest::mouseMove(edit.viewport(), point + QPoint(3, 0));
             QTest::mouseMove(edit.viewport(), QPoint(point.x(), 2));
             QTest::mouseRelease(edit.viewport(), Qt::LeftButton, {}, QPoint(point.x(), 2));
         }},
    };
    editor();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(text);
        // The same steps on each editor in turn, ours first.
        c.steps(*editor());
        c.steps(plain());
        EXPECT_TRUE(alike());
        const QString selected = plain().textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n');
        EXPECT_TRUE(sameText(view->selectedSQL(), selected));
        if (HasFailure()) return;
    }
}

// A double click on a name far longer than a segment selects it whole and leaves the view where it is,
// so that a third click lands on it and selects the line.
TEST_F(LongLineInputTest, ADoubleClickOnANameAcrossCutsLeavesTheViewWhereItIs)
{
    // Forty-four copies of the 16-character unit, 704 characters, after 400 short lines so that
    // the view has to scroll to show it.
    const QString name = repeated(QStringLiteral("shot_per_region_"), 700);
    const QString line = QStringLiteral("x, ") + name + QStringLiteral(" y");
    const QString text = repeated(QStringLiteral("SELECT 1;\n"), 400) + line + QStringLiteral("\nSELECT 2;");
    editor();
    load(text);
    const qsizetype at = text.indexOf(name) + 30;
    // Scrolls the editor to show the character, so the click lands on it and the view has a place
    // to keep.
    const QPoint point = characterPoint(*editor(), documentPosition(at));
    // What is drawn at the top of the view.
    const auto topCharacter = [this] { return editor()->cursorForPosition(QPoint(4, 4)).position(); };
    const int top = topCharacter();
    // The scroll bar's value as well as the top character, since either alone could miss a shift.
    const int scrolled = editor()->verticalScrollBar()->value();
    QWidget *viewport = editor()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, point);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, point);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, point);
    EXPECT_TRUE(sameText(view->selectedSQL(), name));
    EXPECT_EQ(topCharacter(), top);
    EXPECT_EQ(editor()->verticalScrollBar()->value(), scrolled);
    // The same point, still under the name, so this click makes a triple click.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, point);
    EXPECT_TRUE(sameText(view->selectedSQL(), line + u'\n'));
}

TEST_F(LongLineInputTest, CompletionTakesAPartialNameThatRunsAcrossACut)
{
    // A name longer than the stretch where a cut is looked for: the cut falls inside it.
    const QString name = repeated(QStringLiteral("shot_per_region_"), 640) + QStringLiteral("total");
    // 700 characters of "x, " and then "SELECT ", 2,107 characters before the name, so that the
    // name starts well into the line.
    const QString before = repeated(QStringLiteral("x, "), 700) + QStringLiteral("SELECT ");
    editor()->setCompletions({name, QStringLiteral("other")});
    // 40 typed characters stay near the name's start; 600 and all but the last three run far
    // enough for a cut to fall among them.
    for (const qsizetype typed : {qsizetype(40), qsizetype(600), name.size() - 3}) {
        SCOPED_TRACE(typed);
        const QString text = before + name.left(typed) + QStringLiteral(" FROM t ") + repeated(QStringLiteral("z "), 2'000);
        loadThroughTabSwitch(text);
        const qsizetype caret = before.size() + typed;
        // The caret right after the typed part of the name.
        placeCaret(documentPosition(caret));
        EXPECT_EQ(editor()->partialWord(), name.left(typed));
        if (typed > 100) {
            // The name runs across a cut.
            const QList<qsizetype> at = cuts();
            // A cut strictly after the name begins and before the caret.
            const bool acrossACut =
                std::any_of(at.begin(), at.end(), [&](qsizetype cut) { return cut > before.size() && cut < caret; });
            EXPECT_TRUE(acrossACut);
        }
        QTest::keyClick(editor(), Qt::Key_Space, Qt::ControlModifier);
        // "other" does not begin with the typed part, so only the name is offered.
        EXPECT_EQ(editor()->offeredCompletions(), QStringList{name});
        QTest::keyClick(editor()->completer()->popup(), Qt::Key_Return);
        // The completion replaces the typed characters with the whole name and leaves the rest of
        // the line as it was.
        const QString completed = QString(text).replace(before.size(), typed, name);
        expectWellCut(completed);
        // The caret ends right after the completed name.
        EXPECT_EQ(textPosition(editor()->textCursor().position()), before.size() + name.size());
        editor()->undo();
        expectWellCut(text);
    }
}

// A commit with a replacement range is sent to both editors at the second cut, and the text,
// selection and surrounding text an input method sees are compared with the plain editor's.
TEST_F(LongLineInputTest, AnInputMethodCountsCharactersAcrossACut)
{
    // One letter throughout: every cut falls at a place of its own choosing, inside the word.
    const QString text = QStringLiteral("SELECT '") + QString(6'000, u'v') + QStringLiteral("';");
    struct Case {
        const char *name;
        // Whether the caret is taken as the start of the segment after the cut.
        bool afterCut;
        // Where the replaced span starts, counted from the caret; negative reaches back before it.
        int replacementStart;
        // How many characters from there are replaced by the committed text.
        int replacementLength;
    };
    const Case cases[] = {
        {"two characters before the caret, just after a cut", true, -2, 2},
        {"two characters after the caret, just before a cut", false, 0, 2},
        {"across the cut", false, -1, 3},
        {"one before the caret, the caret at the end of a segment", false, -1, 1},
    };
    editor();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(text);
        // The second cut of the run of letters.
        const qsizetype cut = cuts().at(1);
        selectInBoth(cut, cut, c.afterCut);
        for (QWidget *edit : {static_cast<QWidget *>(editor()), static_cast<QWidget *>(&plain())}) {
            QInputMethodEvent commit;
            commit.setCommitString(QStringLiteral("\u3042"), c.replacementStart, c.replacementLength);
            QCoreApplication::sendEvent(edit, &commit);
        }
        EXPECT_TRUE(alike());
        expectWellCut(plain().toPlainText());

        // What an input method reads around the caret is the line's text, the caret where it is.
        const QString around = editor()->inputMethodQuery(Qt::ImSurroundingText).toString();
        const int caret = editor()->inputMethodQuery(Qt::ImCursorPosition).toInt();
        const QString shown = plain().toPlainText();
        const qsizetype at = plain().textCursor().position();
        EXPECT_GT(around.size(), 1'800);
        // The characters before the caret in the surrounding text must be those before the caret
        // in the plain editor, with no line feed or gap where the cut is.
        EXPECT_TRUE(sameText(around.left(caret), shown.mid(at - caret, caret)));
        // And what follows the caret, to the end of the surrounding text, must match the plain
        // editor's text from its caret on.
        EXPECT_TRUE(sameText(around.mid(caret), shown.mid(at, around.size() - caret)));
        editor()->undo();
        // Undone in our editor only; the model's text must be the text loaded.
        EXPECT_TRUE(sameText(model->sql(), text));
    }

    // A composition waits, shown in the segment, and its commit is settled like typing.
    load(text);
    const qsizetype cut = cuts().at(1);
    selectInBoth(cut, cut);
    // A preedit with no commit: shown in the segment but not yet part of the model's text.
    QInputMethodEvent composing(QStringLiteral("\u304b"), {});
    QCoreApplication::sendEvent(editor(), &composing);
    EXPECT_TRUE(sameText(model->sql(), text));
    QInputMethodEvent done;
    // A commit without a replacement range inserts at the caret, replacing the preedit.
    done.setCommitString(QStringLiteral("\u304b x"));
    QCoreApplication::sendEvent(editor(), &done);
    // The committed text stands at the cut, and the line is still cut as it should be.
    expectWellCut(QString(text).insert(cut, QStringLiteral("\u304b x")));
}

TEST_F(LongLineInputTest, ACutNeverFallsInsideAGraphemeClusterOrAConjunct)
{
    struct Case {
        const char *name;
        QString unit;
    };
    // Clusters of more than one UTF-16 unit; the supplementary characters take two units each, so
    // the flags' unit is four long.
    const Case cases[] = {
        {"flags", QStringLiteral("\U0001F1E9\U0001F1EA")},
        {"an emoji with a skin tone", QStringLiteral("\U0001F44D\U0001F3FD")},
        {"conjoining Hangul jamo", QStringLiteral("\u1100\u1161\u11A8")},
        {"a Devanagari conjunct", QStringLiteral("\u0915\u094D\u0937")},
        {"a letter with two marks", QStringLiteral("e\u0301\u0323")},
        {"a family of four", QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466")},
    };
    editor();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An odd start, so that a cut by length alone would split the run's units.
        const QString text = QStringLiteral("SELECT 'x") + repeated(c.unit, 9'000) + QStringLiteral("';");
        load(text);
        const QList<qsizetype> at = cuts();
        ASSERT_GE(at.size(), 3);
        for (const qsizetype cut : at) {
            // The run starts at position 9, after "SELECT 'x", so each cut must fall a whole
            // number of units into it: for the flags, at 9 plus a multiple of four.
            const qsizetype inUnit = (cut - 9) % c.unit.size();
            EXPECT_EQ(inUnit, 0) << "a cut at " << cut;
        }
        // At the first two cuts, keys that delete or move by one cluster must act on the cluster
        // whole, as in the plain editor.
        for (const qsizetype cut : {at[0], at[1]}) {
            for (const bool afterCut : {false, true}) {
                for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Right, Qt::Key_Left}) {
                    SCOPED_TRACE(testing::Message() << "key " << key << " at " << cut << (afterCut ? ", after it" : ""));
                    load(text);
                    selectInBoth(cut, cut, afterCut);
                    QTest::keyClick(editor(), key);
                    QTest::keyClick(&plain(), key);
                    EXPECT_TRUE(alike());
                    if (HasFailure()) return;
                }
            }
        }
    }
}

} // namespace
