// The undo history a plain editor keeps, against Qt's own: the same edits made on a QTextDocument with
// QTextCursor as QPlainTextEdit makes them, and on PlainEditorUndo, give the same steps and put the caret in
// the same place on every undo and redo.
#include "main_window/plain_editor_undo.h"

#include "support/qstring_printer.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include <random>

using namespace velmora;

namespace {

// Twins keeps a QTextDocument and a PlainEditorUndo side by side: each edit method makes one
// change to the document through QTextCursor, then reports the same change to the history, so that
// step, same and walk can compare the two afterwards.
class Twins {
public:
    explicit Twins(const QString &text)
    {
        document_.setPlainText(text);
        // characterCount includes the paragraph separator Qt keeps after the last block, hence the
        // minus one, and blockCount minus one is the number of line breaks; for "ab\ncd"
        // characterCount is 6, giving length 5 and one break.
        history_.reset(document_.characterCount() - 1, document_.blockCount() - 1);
    }

    // Counts UTF-16 units without that final separator, the same measure same() compares with
    // history_.length().
    qsizetype length() const { return document_.characterCount() - 1; }
    const QTextDocument &document() const { return document_; }
    PlainEditorUndo &history() { return history_; }

    // Anchor and position may come in either order; the selection runs between them and the caret
    // ends at position.
    QTextCursor cursor(qsizetype anchor, qsizetype position)
    {
        QTextCursor cursor(&document_);
        cursor.setPosition(int(anchor));
        cursor.setPosition(int(position), QTextCursor::KeepAnchor);
        return cursor;
    }

    void type(qsizetype at, const QString &text)
    {
        cursor(at, at).insertText(text);
        history_.typed(at, text);
    }

    // Delete where nothing is selected.
    void deleteNext(qsizetype at)
    {
        // NextCharacter steps over a whole surrogate pair or cluster, so units can exceed one; at
        // the document's end the move fails, and neither side changes.
        QTextCursor next = cursor(at, at);
        if (!next.movePosition(QTextCursor::NextCharacter)) return;
        // The block's position plus its length minus one is the offset of its line break, so
        // lineBreak is true when the deleted character is that break; it must be read before
        // deleteChar joins the lines.
        const bool lineBreak = document_.findBlock(int(at)).position() + document_.findBlock(int(at)).length() - 1 == at;
        const qsizetype units = next.position() - at;
        cursor(at, at).deleteChar();
        history_.deleted(at, units, lineBreak);
    }

    // Backspace where nothing is selected.
    void deletePrevious(qsizetype at)
    {
        // Backspace at the very start changes nothing, and the history is not told.
        if (at == 0) return;
        const QString text = document_.toPlainText();
        // A caret at the first position of its block means Backspace removes the break before it.
        const bool lineBreak = document_.findBlock(int(at)).position() == at;
        // One unit is removed, or two where the previous two units form a surrogate pair; the
        // history gets the start of the removed span, at minus units.
        const qsizetype units =
            at >= 2 && text.at(at - 1).isLowSurrogate() && text.at(at - 2).isHighSurrogate() ? 2 : 1;
        cursor(at, at).deletePreviousChar();
        history_.deleted(at - units, units, lineBreak);
    }

    void removeSelection(qsizetype from, qsizetype to)
    {
        cursor(from, to).removeSelectedText();
        history_.remove(from, to);
    }

    // QTextCursor::insertText: an edit block of its own over a selection or with line breaks.
    void insertOver(qsizetype from, qsizetype to, const QString &text)
    {
        cursor(from, to).insertText(text);
        // With no selection the history gets a bare insertText; over a selection, remove and
        // insertText are bracketed by beginStep and endStep so they form one step, like Qt's
        // single edit block.
        if (from == to) {
            history_.insertText(from, text);
            return;
        }
        history_.beginStep();
        history_.remove(from, to);
        history_.insertText(from, text);
        history_.endStep();
    }

    // Return, as QWidgetTextControl makes it: on an empty line, the default block and character formats
    // first, each a step of its own.
    void returnKey(qsizetype anchor, qsizetype position)
    {
        QTextCursor caret = cursor(anchor, position);
        const qsizetype from = caret.selectionStart();
        const qsizetype to = caret.selectionEnd();
        // Formats are reset only when the caret's own line is empty, and before insertBlock, so
        // the history sees the two format steps ahead of the break.
        if (caret.block().text().isEmpty()) {
            const QTextBlock first = document_.findBlock(int(from));
            const QTextBlock last = document_.findBlock(int(to));
            const qsizetype lineEnd = first.position() + first.length() - 1;
            caret.setBlockFormat(QTextBlockFormat());
            caret.setCharFormat(QTextCharFormat());
            // The span runs from the start of the first selected line to the end of the last, its
            // separator included; in "ab\ncd\n\ne" with selection 1..6 that is formatLines(0, 7),
            // with lineEnd 2.
            history_.formatLines(first.position(), last.position() + last.length() - first.position());
            history_.formatCharacters(from, to, lineEnd);
        }
        caret.insertBlock();
        // insertBlock replaces the selection and splits the line; the history mirrors it as a
        // remove and a break in one step.
        history_.beginStep();
        history_.remove(from, to);
        history_.insertBreak(from);
        history_.endStep();
    }

    // How long the first line is once the span has gone.
    qsizetype firstLineWithout(qsizetype from, qsizetype to) const
    {
        const QTextBlock first = document_.firstBlock();
        // A span starting past the first line's end leaves that line as it is.
        if (from > first.length() - 1) return first.length() - 1;
        const QTextBlock last = document_.findBlock(int(to));
        // Otherwise the first line becomes its head up to from joined to the rest of to's line; in
        // "abc\ndef" with span 0..2 this gives 0 + 0 + 4 - 1 - 2 = 1, the "c" left over.
        return from + last.position() + last.length() - 1 - to;
    }

    void paste(qsizetype from, qsizetype to, const QString &text)
    {
        // Measured before the fragment goes in, on the document as it still is.
        const qsizetype firstLine = firstLineWithout(from, to);
        cursor(from, to).insertFragment(QTextDocumentFragment::fromPlainText(text));
        history_.beginStep();
        history_.remove(from, to);
        history_.insertFragment(from, text, firstLine);
        history_.endStep();
    }

    // A drop at `at` of text from outside, or a move of the selection there.
    void drop(qsizetype at, qsizetype from, qsizetype to, const QString &text)
    {
        const qsizetype firstLine = firstLineWithout(from, to);
        // The insertion cursor is made before the source is removed, so it moves with the text and
        // Qt inserts at the intended place.
        QTextCursor insertion = cursor(at, at);
        insertion.beginEditBlock();
        cursor(from, to).removeSelectedText();
        insertion.insertFragment(QTextDocumentFragment::fromPlainText(text));
        insertion.endEditBlock();
        history_.beginStep(at);
        history_.remove(from, to);
        // The history is told the insertion offset after the removal: a drop point past from
        // shifts back by the removed length, so the move of 5..8 to 30 inserts at 27, while the
        // move back to 3 stays at 3.
        history_.insertFragment(at > from ? at - (to - from) : at, text, firstLine);
        history_.endStep();
    }

    // An input method's commit: the selection goes, then the commit replaces `replaced` units from the caret.
    void commit(qsizetype anchor, qsizetype position, qsizetype replaced, const QString &text)
    {
        // Neither the first nor the last character of the span is a line break.
        const QString before = document_.toPlainText();
        // inLine is true for a non-empty span whose first and last units are not line breaks,
        // judged on the text before the edit.
        const auto inLine = [&](qsizetype spanFrom, qsizetype spanTo) {
            return spanFrom < spanTo && before.at(spanFrom) != u'\n' && before.at(spanTo - 1) != u'\n';
        };
        QTextCursor caret = cursor(anchor, position);
        const qsizetype from = std::min(anchor, position);
        const qsizetype to = std::max(anchor, position);
        caret.beginEditBlock();
        caret.removeSelectedText();
        // Made after the removal, so from + replaced counts units in the shortened text; the
        // second inLine checks to..to + replaced in the original, which held those same
        // characters.
        QTextCursor replacement = cursor(from, from + replaced);
        replacement.insertText(text);
        caret.endEditBlock();
        history_.beginStep(position);
        // In "a commit over a selection", anchor 10 and position 7 remove 7..10, then insert "xyz"
        // at 7 with nothing replaced; inLine(10, 10) is false because the span is empty.
        history_.remove(from, std::max(anchor, position), inLine(from, std::max(anchor, position)));
        history_.replace(from, from + replaced, text, std::nullopt, inLine(to, to + replaced));
        history_.endStep();
    }

    // Undoes or redoes a step on both; both must put the caret in the same place.
    testing::AssertionResult step(bool undo)
    {
        // A null caret stands for Qt giving no caret position; it must match the history returning
        // no value.
        QTextCursor caret;
        if (undo)
            document_.undo(&caret);
        else
            document_.redo(&caret);
        const std::optional<qsizetype> modelled = undo ? history_.undo() : history_.redo();
        const std::optional<qsizetype> actual =
            caret.isNull() ? std::nullopt : std::optional<qsizetype>(caret.position());
        // Where either side has no caret, the message prints -1.
        if (modelled != actual)
            return testing::AssertionFailure()
                   << (undo ? "undo" : "redo") << " put the caret at " << (modelled ? *modelled : -1)
                   << " where Qt puts it at " << (actual ? *actual : -1) << " in \""
                   << document_.toPlainText().toStdString() << '"';
        // With the carets agreeing, lengths and undo and redo availability must agree too.
        return same();
    }

    testing::AssertionResult same()
    {
        if (length() != history_.length())
            return testing::AssertionFailure() << "length " << history_.length() << " where Qt has " << length();
        if (document_.isUndoAvailable() != history_.canUndo() || document_.isRedoAvailable() != history_.canRedo())
            return testing::AssertionFailure() << "undo or redo available where Qt has none, or the other way";
        return testing::AssertionSuccess();
    }

    // Every step undone and redone again, both ways alike.
    testing::AssertionResult walk()
    {
        int undone = 0;
        // The loop runs while either side can undo, so a step one side has and the other lacks
        // fails inside step instead of ending the loop early.
        while (document_.isUndoAvailable() || history_.canUndo()) {
            if (auto result = step(true); !result) return result << " after " << undone << " undos";
            ++undone;
        }
        // Redoes exactly as many steps as were undone; same then checks that both agree on whether
        // redo is still available.
        for (int i = 0; i < undone; ++i)
            if (auto result = step(false); !result) return result << " after " << i << " redos";
        return same();
    }

private:
    QTextDocument document_;
    PlainEditorUndo history_;
};

QString pick(std::mt19937 &random, std::initializer_list<const char16_t *> choices)
{
    // Picks one choice uniformly; the list must not be empty.
    const auto *chosen = choices.begin() + std::uniform_int_distribution<std::size_t>(0, choices.size() - 1)(random);
    return QString::fromUtf16(*chosen);
}

} // namespace

// Typing runs, Delete and Backspace runs over typed and loaded text, and what breaks them, as the reviewers
// of a plain editor meet them.
TEST(PlainEditorUndo, StepsAndCaretsAreQtsOwn)
{
    struct Case {
        const char *name;
        QString text;
        std::function<void(Twins &)> edits;
    };
    const Case cases[] = {
        {"a word typed", "SELECT  FROM t", [](Twins &t) {
             const QString word = QStringLiteral("NOW()");
             // Each character is typed at the next offset, filling the gap in "SELECT  FROM t".
             for (qsizetype i = 0; i < word.size(); ++i) t.type(7 + i, word.mid(i, 1));
         }},
        {"Backspace over typed text into loaded text", "SELECT abc FROM t", [](Twins &t) {
             t.type(10, "x");
             t.type(11, "y");
             // Backspace from 12 down to 9 removes y and x, then c and b of the loaded text.
             for (qsizetype at = 12; at > 8; --at) t.deletePrevious(at);
         }},
        {"Delete run from loaded into typed text", "SELECT abc FROM t", [](Twins &t) {
             t.type(10, "xy");
             // Four Deletes at 8 remove "bc", then the typed "xy".
             for (int i = 0; i < 4; ++i) t.deleteNext(8);
         }},
        {"a Backspace that joins two lines, and a letter typed after", "ab\ncd", [](Twins &t) {
             // Removes the break in "ab\ncd", with lineBreak true.
             t.deletePrevious(3);
             t.type(2, "x");
         }},
        {"typed, undone Backspace, typed on", "SELECT abc FROM t", [](Twins &t) {
             t.type(10, "ab");
             t.deletePrevious(12);
             ASSERT_TRUE(t.step(true));
             t.type(12, "c");
         }},
        {"typing after a paste joins it", "SELECT  FROM t", [](Twins &t) {
             // The caret then sits at 11, right after the four units put in; the next case differs
             // only in using insertText.
             t.paste(7, 7, "a,\nb");
             t.type(11, "c");
         }},
        {"typing after text with breaks put in does not", "SELECT  FROM t", [](Twins &t) {
             t.insertOver(7, 7, "a,\nb");
             t.type(11, "c");
         }},
        {"a paste at the start", "abc\ndef", [](Twins &t) { t.paste(0, 0, "xy"); }},
        {"a paste at the start over a selection", "abc\ndef", [](Twins &t) { t.paste(0, 2, "xy\nz"); }},
        {"a drop from outside", "0123456789012345678901234567890123", [](Twins &t) { t.drop(30, 0, 0, "XY"); }},
        {"a move", "0123456789012345678901234567890123", [](Twins &t) { t.drop(30, 5, 8, "567"); }},
        {"a move back", "0123456789012345678901234567890123", [](Twins &t) { t.drop(3, 20, 25, "01234"); }},
        {"a move of lines", "ab\ncd\nef\ngh", [](Twins &t) { t.drop(11, 0, 5, "ab\ncd"); }},
        {"a commit over a selection", "SELECT abc FROM t", [](Twins &t) { t.commit(10, 7, 0, "xyz"); }},
        {"a commit that replaces", "SELECT abc FROM t", [](Twins &t) { t.commit(10, 10, 3, "xyz"); }},
        {"a commit whose replacement follows on from the selection, undone, then formatted over",
         "SELECT abc def\n\nx", [](Twins &t) {
             // Anchor 8 and position 11 remove "bc ", then one unit at 8 is replaced, the "d" that
             // sat at 11 before.
             t.commit(8, 11, 1, "X");
             ASSERT_TRUE(t.step(true));
             t.returnKey(9, 16);
             ASSERT_TRUE(t.step(true));
         }},
        {"Return over a selection", "SELECT abc FROM t", [](Twins &t) { t.returnKey(6, 10); }},
        {"Return on an empty line", "a\n\nb", [](Twins &t) {
             t.returnKey(2, 2);
             t.type(3, "x");
         }},
        {"Return over a selection that ends on an empty line", "ab\ncd\n\ne", [](Twins &t) { t.returnKey(1, 6); }},
        {"a surrogate pair and a cluster deleted", "a\U0001F600b e\u0301 c", [](Twins &t) {
             // Backspace at 3 removes the surrogate pair at 1..2 as two units.
             t.deletePrevious(3);
             t.deleteNext(4);
             t.deleteNext(1);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Twins twins(c.text);
        c.edits(twins);
        ASSERT_TRUE(twins.same());
        // Two walks: the second starts where the first left off, so the redone history must undo
        // alike again.
        EXPECT_TRUE(twins.walk());
        EXPECT_TRUE(twins.walk());
    }
}

TEST(PlainEditorUndo, RandomEditsGiveQtsStepsAndCarets)
{
    // Each seed gives a repeatable run, and SCOPED_TRACE names the seed on failure.
    for (unsigned seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // A text of one line is written into the buffer with nothing after it, so typing at its end goes on
        // from its last character.
        Twins twins(seed % 3 == 0 ? QStringLiteral("SELECT a, b FROM t;")
                                  : QStringLiteral("SELECT a, b\r\nFROM t WHERE c = 1;\n\nUPDATE t SET a = 2;"));
        // Uniform over 0..length inclusive, so the end of the text can be chosen.
        const auto position = [&] { return qsizetype(std::uniform_int_distribution<int>(0, int(twins.length()))(random)); };
        const auto snapped = [&](qsizetype at) {
            // Never between the two halves of a surrogate pair, where no caret stands.
            const QString text = twins.document().toPlainText();
            // A low surrogate at the offset moves it back one unit, onto the pair's start.
            return at > 0 && at < text.size() && text.at(at).isLowSurrogate() ? at - 1 : at;
        };
        for (int op = 0; op < 80; ++op) {
            const qsizetype a = snapped(position());
            const qsizetype b = snapped(position());
            const qsizetype from = std::min(a, b);
            const qsizetype to = std::max(a, b);
            // Runs at one place are what make steps join: the next edit often follows on from the last.
            switch (std::uniform_int_distribution<int>(0, 14)(random)) {
            case 0: case 1: case 2: {
                const qsizetype at = snapped(position());
                for (int n = std::uniform_int_distribution<int>(1, 4)(random), i = 0; i < n; ++i)
                    twins.type(at + i, pick(random, {u"x", u"y", u" ", u"\u00e9"}));
                break;
            }
            case 3: case 4: {
                qsizetype at = a;
                for (int n = std::uniform_int_distribution<int>(1, 4)(random), i = 0; i < n && at > 0; ++i) {
                    const qsizetype before = twins.length();
                    twins.deletePrevious(at);
                    // Moves back by however much the text shrank: zero where Backspace did
                    // nothing, two for a surrogate pair.
                    at -= before - twins.length();
                }
                break;
            }
            case 5: case 6:
                for (int n = std::uniform_int_distribution<int>(1, 4)(random), i = 0; i < n; ++i)
                    if (a < twins.length()) twins.deleteNext(a);
                break;
            case 7: if (from < to) twins.removeSelection(from, to); break;
            case 8: twins.insertOver(from, to, pick(random, {u"q", u"pq", u"p\nq", u"\n", u"r\r\ns"})); break;
            case 9: twins.returnKey(a, b); break;
            case 10: twins.paste(from, to, pick(random, {u"z", u"zz\nw", u"\nw", u"w\n", u"\U0001F600"})); break;
            case 11:
                if (twins.history().canUndo()) {
                    ASSERT_TRUE(twins.step(true));
                }
                break;
            case 12:
                if (twins.history().canRedo()) {
                    ASSERT_TRUE(twins.step(false));
                }
                break;
            case 14: {
                // The character after the selection, replaced by what the input method composed.
                const QString text = twins.document().toPlainText();
                // Nothing is replaced at the end of the text, and a high surrogate takes its pair,
                // two units.
                const qsizetype replaced = to == text.size() ? 0 : text.at(to).isHighSurrogate() ? 2 : 1;
                twins.commit(a, b, replaced, pick(random, {u"k", u"\u3042"}));
                break;
            }
            case 13: {
                const qsizetype at = snapped(position());
                // Only a drop point outside the selection is used, and moved is the selected text,
                // so this is a move.
                if (from < to && (at < from || at > to)) {
                    const QString moved = twins.document().toPlainText().mid(from, to - from);
                    twins.drop(at, from, to, moved);
                }
                break;
            }
            }
            // Lengths and availability are compared after every edit, and a full walk follows each
            // seed.
            ASSERT_TRUE(twins.same()) << "after edit " << op;
        }
        ASSERT_TRUE(twins.walk());
    }
}
