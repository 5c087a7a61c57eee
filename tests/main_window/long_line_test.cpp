// The SQL text view on long lines, as a dump's extended INSERTs and pasted literals make them: a
// line too long to lay out at once is held in segments, and nothing the user reads, selects, copies,
// saves or runs, nor the line numbers or the colours, shows where the segments meet.
#include "long_line_fixture.h"

#include <QClipboard>
#include <QInputMethodEvent>
#include <QGuiApplication>

using namespace velmora;

namespace {

using velmora::test::extendedInsert;
using velmora::test::Keywords;
using velmora::test::keywordsOf;
using velmora::test::LongLineTest;
using velmora::test::repeated;
using velmora::test::sameKeywords;
using velmora::test::sameText;

struct LongText {
    const char *name;
    QString text;
};

std::vector<LongText> longTexts()
{
    return {
        {"a dump's extended INSERT", extendedInsert(300'000)},
        {"a literal with no place to break",
         QStringLiteral("SELECT '") + QString(200'000, u'a') + QStringLiteral("' AS a")},
        {"a hexadecimal BLOB",
         QStringLiteral("INSERT INTO t VALUES (0x") + repeated(QStringLiteral("0123456789ABCDEF"), 150'000) + u')'},
        {"accents, emoji and CJK without a space",
         QStringLiteral("SELECT '")
             + repeated(QString::fromUtf8("e\xcc\x81\xf0\x9f\x98\x80\xe6\x9d\xb1\xe4\xba\xac"), 60'000) + u'\''},
        {"keywords at every distance from a cut",
         repeated(QStringLiteral("select a from b where c in (1) and d like 'x' or "), 90'000) + u'1'},
        {"short lines with CR LF around a long one",
         QStringLiteral("SELECT 1;\r\n") + extendedInsert(100'000) + QStringLiteral("\r\nSELECT 2;\r\n")},
        {"two long lines and a line feed at the end",
         extendedInsert(50'000, 1) + u'\n' + extendedInsert(60'000, 2) + u'\n'},
    };
}

// Each text is loaded three ways and, after each load, checked for its segments, its colours, and
// a select-all, copy and paste-at-end round trip. The test returns at the first failure, so one
// broken text does not repeat its failures through every later case.
TEST_F(LongLineTest, ALongLineIsShownInSegmentsThatChangeNothingTheUserReads)
{
    editor();
    for (const LongText &c : longTexts()) {
        SCOPED_TRACE(c.name);
        // The paste way first loads an empty text through a tab switch, so Ctrl+V lands in an
        // empty editor and the result can be compared with the text alone.
        const std::pair<const char *, std::function<void()>> ways[] = {
            {"changed in the tab", [&] { model->setSql(c.text); }},
            {"another tab's text", [&] { loadThroughTabSwitch(c.text); }},
            {"pasted into an empty editor",
             [&] {
                 loadThroughTabSwitch(QString());
                 QGuiApplication::clipboard()->setText(c.text);
                 QTest::keyClick(editor(), Qt::Key_V, Qt::ControlModifier);
             }},
        };
        for (const auto &[way, load] : ways) {
            SCOPED_TRACE(way);
            load();
            expectWellCut(c.text);
            // This requires far more blocks than text lines, so the line really is held in
            // segments. A one-line text, for example, needs at least 12 blocks to pass.
            EXPECT_GT(editor()->blockCount(), editor()->lineCount() + 10);
            // Each CR LF becomes a single line feed before the expected keywords are taken, so the
            // two keyword lists differ only if the colouring does.
            EXPECT_TRUE(sameKeywords(
                colouredKeywords(), keywordsOf(QString(c.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")))));

            // Selected, copied and pasted back whole.
            QTest::keyClick(editor(), Qt::Key_A, Qt::ControlModifier);
            EXPECT_TRUE(sameText(view->selectedSQL(), c.text));
            // In the paste way the clipboard already holds the text, so clearing it here keeps a
            // stale clipboard from passing the copy check.
            QGuiApplication::clipboard()->clear();
            QTest::keyClick(editor(), Qt::Key_C, Qt::ControlModifier);
            EXPECT_TRUE(sameText(QGuiApplication::clipboard()->text(), c.text));
            // Ctrl+End drops the select-all selection and puts the caret at the end. Without it
            // the paste would replace the whole text instead of appending a second copy.
            QTest::keyClick(editor(), Qt::Key_End, Qt::ControlModifier);
            QTest::keyClick(editor(), Qt::Key_V, Qt::ControlModifier);
            expectWellCut(c.text + c.text);
            if (HasFailure()) return;
        }
    }
}

// Each key is pressed with the caret on either side of the same cut, and the result must be what
// that edit makes at the cut's place in the plain text.
TEST_F(LongLineTest, AnEditAtACutChangesTheTextAsAnywhereElse)
{
    const QString text = extendedInsert(20'000);
    struct Case {
        const char *name;
        std::function<void()> keys;
        // This receives the cut's position in the text and returns the text the edit should leave.
        // For Backspace at cut 500, for example, it removes character 499.
        std::function<QString(qsizetype)> edited; // of the cut's place in the text
    };
    // This returns a closure, so the key is sent when the case runs rather than when the table is
    // built.
    const auto press = [this](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return [this, key, modifiers] { QTest::keyClick(editor(), key, modifiers); };
    };
    // This chains two key closures into one, run in order, for the cases that move or select
    // before typing.
    const auto then = [](std::function<void()> a, std::function<void()> b) {
        return [a, b] {
            a();
            b();
        };
    };
    const Case cases[] = {
        {"Backspace", press(Qt::Key_Backspace), [&](qsizetype c) { return QString(text).remove(c - 1, 1); }},
        {"Delete", press(Qt::Key_Delete), [&](qsizetype c) { return QString(text).remove(c, 1); }},
        {"a letter", press(Qt::Key_X), [&](qsizetype c) { return QString(text).insert(c, u'x'); }},
        {"Return", press(Qt::Key_Return), [&](qsizetype c) { return QString(text).insert(c, u'\n'); }},
        {"Right, then a letter", then(press(Qt::Key_Right), press(Qt::Key_X)),
         [&](qsizetype c) { return QString(text).insert(c + 1, u'x'); }},
        {"Left, then a letter", then(press(Qt::Key_Left), press(Qt::Key_X)),
         [&](qsizetype c) { return QString(text).insert(c - 1, u'x'); }},
        {"Shift+Right, then a letter over it", then(press(Qt::Key_Right, Qt::ShiftModifier), press(Qt::Key_X)),
         [&](qsizetype c) { return QString(text).replace(c, 1, QStringLiteral("x")); }},
        {"Shift+Left, then a letter over it", then(press(Qt::Key_Left, Qt::ShiftModifier), press(Qt::Key_X)),
         [&](qsizetype c) { return QString(text).replace(c - 1, 1, QStringLiteral("x")); }},
    };
    editor();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // From the end of the segment before the cut, and from the start of the one after it.
        for (const bool after : {false, true}) {
            SCOPED_TRACE(after ? "from the start of a segment" : "from the end of a segment");
            loadThroughTabSwitch(text);
            const QList<qsizetype> at = cuts();
            // The test needs at[1] to exist and not be the last cut.
            ASSERT_GE(at.size(), 3);
            const qsizetype cut = at[1];
            // Both caret positions stand at the same place in the text. The assertion below checks
            // that the first is in block 1, at the end of that segment, and the second in block 2,
            // at the start of the next one. The expected text is therefore the same for both.
            placeCaret(documentPosition(cut) + (after ? 1 : 0));
            ASSERT_EQ(editor()->textCursor().block().blockNumber(), after ? 2 : 1);
            c.keys();
            // The edit must give c.edited(cut), and undo and redo must move between that and the
            // loaded text.
            expectUndoneAndRedone(text, c.edited(cut));
            if (HasFailure()) return;
        }
    }
}

TEST_F(LongLineTest, ADeletionFromTheStartOfABlockKeepsTheBreakBeforeIt)
{
    // Qt leaves the block where such a deletion starts the format of the last block it reached,
    // and with it the record of that block's break.
    const QString text = QStringLiteral("SELECT 1;\n") + extendedInsert(8'000)
                         + QStringLiteral("\nSELECT 2;\nSELECT 3;");
    // The string "SELECT 1;\n" is 10 characters long, so position 10 is the first character of the
    // long line.
    const qsizetype secondLine = 10;
    const qsizetype thirdLine = text.indexOf(QStringLiteral("SELECT 2;"));
    struct Case {
        const char *name;
        // Each case returns a [from, to) span in text positions, worked out from the cuts of the
        // freshly loaded text.
        std::function<std::pair<qsizetype, qsizetype>(const QList<qsizetype> &cuts)> span;
    };
    const Case cases[] = {
        {"from a line's start into its third segment",
         [&](const QList<qsizetype> &at) {
             // The span runs from the long line's start to 5 characters past its second cut.
             return std::pair{secondLine, at[1] + 5};
         }},
        {"from a segment's start into the next line",
         [&](const QList<qsizetype> &) {
             return std::pair{cuts()[1], thirdLine + 3};
         }},
        {"from a segment's start to the end of the line",
         [&](const QList<qsizetype> &) {
             // thirdLine - 1 is the line feed that ends the long line, so this span stops just
             // before it and keeps it.
             return std::pair{cuts()[2], thirdLine - 1};
         }},
        {"from a line's start over the line after it",
         [&](const QList<qsizetype> &) {
             // This span covers "SELECT 2;\n" (10 characters) and the "SEL" of the next line, 13
             // characters in all.
             return std::pair{thirdLine, thirdLine + 13};
         }},
    };
    editor();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Delete removes the span. K types over it, so the expected text has "k" in the span's
        // place.
        for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_K}) {
            SCOPED_TRACE(key == Qt::Key_Delete ? "deleted" : "typed over");
            loadThroughTabSwitch(text);
            const auto [from, to] = c.span(cuts());
            select(documentPosition(from), documentPosition(to));
            QTest::keyClick(editor(), key);
            expectUndoneAndRedone(
                text, QString(text).replace(from, to - from, key == Qt::Key_K ? QStringLiteral("k") : QString()));
            if (HasFailure()) return;
        }
    }
}

TEST_F(LongLineTest, EditsKeepTheSegmentsShortAndTheColoursExact)
{
    editor();
    // Typing past the longest segment cuts it again.
    const QString insert = extendedInsert(20'000);
    loadThroughTabSwitch(insert);
    // The caret is placed 300 characters past the fourth cut, inside a segment rather than at its
    // edge.
    const qsizetype middle = cuts()[3] + 300;
    placeCaret(documentPosition(middle));
    // This is 1,200 repeats of "ab, ", 4,800 characters typed key by key into one segment. The
    // check after it needs that segment cut again.
    const QString typed = repeated(QStringLiteral("ab, "), 1'200);
    QTest::keyClicks(editor(), typed);
    expectWellCut(QString(insert).insert(middle, typed));

    // Removing what made a cut a place to cut: the words on either side meet.
    const QString words = repeated(QStringLiteral("select a from b where c in (1) and "), 20'000);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        loadThroughTabSwitch(words);
        const qsizetype cut = cuts()[round];
        // Each chosen cut follows a space in the text. The selection below runs from that space to
        // one document position past the cut, so Delete removes the space and the break after it.
        // In the text, only the space goes.
        ASSERT_EQ(words.at(cut - 1), u' ');
        select(documentPosition(cut - 1), documentPosition(cut) + 1);
        QTest::keyClick(editor(), Qt::Key_Delete);
        const QString joined = QString(words).remove(cut - 1, 1);
        expectWellCut(joined);
        // With the space gone the words on either side run together, so the coloured keywords must
        // match keywordsOf of the joined text, not of the old words.
        EXPECT_TRUE(sameKeywords(colouredKeywords(), keywordsOf(joined)));
    }
}

TEST_F(LongLineTest, ARandomRunOfEditsKeepsTheTextAndUndoesToIt)
{
    editor();
    // The text mixes a comment line, an extended INSERT, a short statement, a long run of keywords
    // and a long literal, so the random edits land in different kinds of line.
    const QString original = QStringLiteral("-- orders\n") + extendedInsert(12'000, 3) + QStringLiteral("\nSELECT 1;\n")
                             + repeated(QStringLiteral("select a from b where c in (1) and "), 9'000) + u'\n'
                             + QStringLiteral("SELECT '") + QString(7'000, u'q') + QStringLiteral("';");
    const QStringList snippets = {QStringLiteral("x"),      QStringLiteral(" and "),
                                  QStringLiteral("\n"),     QStringLiteral("select\n from"),
                                  extendedInsert(5'000, 4), QString(3'000, u'z')};
    loadThroughTabSwitch(original);
    QString expected = original;
    // A fixed seed makes every run make the same 80 edits, so a failure reproduces.
    std::mt19937 random(46);
    // pick returns a value in [0, n). For n of 0 the max with 1 makes it random() % 1, which is 0,
    // instead of a modulo by zero.
    const auto pick = [&](qsizetype n) { return qsizetype(random() % std::max<qsizetype>(1, n)); };
    for (int step = 0; step < 80; ++step) {
        SCOPED_TRACE(step);
        // The cuts are read before each step, so case 2 aims at the segments as they stand now.
        const QList<qsizetype> at = cuts();
        switch (random() % 4) {
        case 0: { // typed over a selection
            const qsizetype from = pick(expected.size());
            // The end is clamped to the text's size, so a selection near the end stops there.
            const qsizetype to = std::min(expected.size(), from + pick(3'000));
            select(documentPosition(from), documentPosition(to));
            QTest::keyClick(editor(), Qt::Key_K);
            expected.replace(from, to - from, QStringLiteral("k"));
            break;
        }
        case 1: { // pasted
            // The range includes expected.size(), so a snippet may also be appended at the very
            // end.
            const qsizetype where = pick(expected.size() + 1);
            const QString snippet = snippets.at(pick(snippets.size()));
            QGuiApplication::clipboard()->setText(snippet);
            placeCaret(documentPosition(where));
            QTest::keyClick(editor(), Qt::Key_V, Qt::ControlModifier);
            expected.insert(where, snippet);
            break;
        }
        case 2: { // Backspace or Delete at either side of a cut
            if (at.isEmpty()) break;
            const qsizetype cut = at.at(pick(at.size()));
            // The caret stands either at the cut or one document position after it. Both are the
            // same text position, so the removal expected below depends only on which key was
            // pressed.
            placeCaret(documentPosition(cut) + int(random() % 2));
            const bool back = random() % 2;
            QTest::keyClick(editor(), back ? Qt::Key_Backspace : Qt::Key_Delete);
            expected.remove(back ? cut - 1 : cut, 1);
            break;
        }
        default: { // a selection deleted
            const qsizetype from = pick(expected.size());
            // The +1 makes the selection at least one character long whenever the text is not
            // empty.
            const qsizetype to = std::min(expected.size(), from + 1 + pick(6'000));
            select(documentPosition(from), documentPosition(to));
            QTest::keyClick(editor(), Qt::Key_Delete);
            expected.remove(from, to - from);
            break;
        }
        }
        expectWellCut(expected);
        if (HasFailure()) return;
    }
    // The colours are compared once, after all 80 steps.
    EXPECT_TRUE(sameKeywords(colouredKeywords(), keywordsOf(expected)));

    while (editor()->document()->isUndoAvailable()) editor()->undo();
    expectWellCut(original);
    while (editor()->document()->isRedoAvailable()) editor()->redo();
    expectWellCut(expected);
}

// The document takes U+FDD0 and U+FDD1 for breaks of its own; put in anywhere, even inside a segment
// that continues a line, each is a line feed of the text.
TEST_F(LongLineTest, AFrameMarkPutInAnywhereIsALineFeed)
{
    const QString text = extendedInsert(6'000);
    editor();
    for (const QChar mark : {QChar(0xfdd0), QChar(0xfdd1)}) {
        for (const bool committed : {false, true}) {
            SCOPED_TRACE(committed ? "committed by an input method" : "pasted");
            loadThroughTabSwitch(text);
            // The position is 10 characters past the second cut. If there is no second cut,
            // value() gives 0 and the position is 10 from the start.
            const qsizetype at = cuts().value(1) + 10;
            placeCaret(documentPosition(at));
            const QString put = QStringLiteral("a") + mark + QStringLiteral("b");
            if (committed) {
                // A QInputMethodEvent that carries only a commit string inserts it as text
                // committed by an input method.
                QInputMethodEvent commit;
                commit.setCommitString(put);
                QCoreApplication::sendEvent(editor(), &commit);
            } else {
                QGuiApplication::clipboard()->setText(put);
                QTest::keyClick(editor(), Qt::Key_V, Qt::ControlModifier);
            }
            // In the expected text the mark becomes a line feed.
            const QString edited = QString(text).insert(at, QStringLiteral("a\nb"));
            expectWellCut(edited);
            // The one line feed splits the single long line into two lines.
            EXPECT_EQ(editor()->lineCount(), 2);
            // A single Ctrl+Z must take the whole insertion back.
            QTest::keyClick(editor(), Qt::Key_Z, Qt::ControlModifier);
            expectWellCut(text);
        }
    }
}

TEST_F(LongLineTest, LineNumbersCountTheLinesOfTheText)
{
    editor();
    // This text has four lines: "SELECT 1;", the long INSERT, "SELECT 2;", and the empty line
    // after the final line feed.
    const QString text = QStringLiteral("SELECT 1;\n") + extendedInsert(100'000) + QStringLiteral("\nSELECT 2;\n");
    loadThroughTabSwitch(text);
    EXPECT_EQ(editor()->lineCount(), 4);
    // Each call settles the editor before reading the numbers of the lines it reports as visible.
    const auto numbers = [this] {
        settle();
        QList<int> shown;
        for (const SQLTextView::VisibleLine &line : editor()->visibleLines()) shown.append(line.number);
        return shown;
    };
    // The long line wraps far below the window: its further rows have no number of their own.
    EXPECT_EQ(numbers(), QList<int>({1, 2}));
    QTest::keyClick(editor(), Qt::Key_End, Qt::ControlModifier);
    // At the end of the text, the numbered lines visible are the last two.
    EXPECT_EQ(numbers(), QList<int>({3, 4}));
    placeCaret(documentPosition(50'000));
    editor()->centerCursor();
    // With the caret centred deep inside the long line no line starts on screen, so no number is
    // shown.
    EXPECT_EQ(numbers(), QList<int>());
}

} // namespace
