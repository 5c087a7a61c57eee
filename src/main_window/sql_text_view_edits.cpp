// The SQL text view's edits and their undo steps. Every edit of the text the user makes (typing, Delete,
// Backspace, the word and line deletions, Return, a cut, a paste, a drop, an input method's commit, a
// completion) is made here as an edit block of the document, and that block is one undo step, or part of
// the step before it exactly where a plain editor holding the line whole would join the same edit to its
// step (PlainEditorUndo): the joining and cutting of segments, and the cuts themselves, change no step.
//
// Each step of the document carries a mark that undoes and redoes the whole-line history along with it, so
// the two stay in step whatever undoes them (the keys, the context menu, QPlainTextEdit::undo). A change
// the view did not make (an edit through QPlainTextEdit's own functions) starts the history afresh.
#include "main_window/sql_text_view.h"

#include "main_window/line_segments.h"
#include "main_window/line_words.h"

#include <QAbstractUndoItem>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTextBlock>

namespace velmora {

// Rides on each undo step of the document: undoes and redoes the matching steps of the whole-line history.
class SQLTextView::StepMark : public QAbstractUndoItem {
public:
    StepMark(std::weak_ptr<HistoryLink> link, std::uint64_t generation, int steps)
        : link_(std::move(link)), generation_(generation), steps_(steps)
    {
    }

    void undo() override { replay(true); }
    void redo() override { replay(false); }
    void addSteps(int steps) { steps_ += steps; }

private:
    void replay(bool undo)
    {
        if (const std::shared_ptr<HistoryLink> link = link_.lock())
            link->view->replayHistory(undo, generation_, steps_);
    }

    std::weak_ptr<HistoryLink> link_;
    std::uint64_t generation_;
    int steps_;
};

// --- the history -------------------------------------------------------------------------------------------

void SQLTextView::resetHistory()
{
    history_.reset(text_.wholeLineLength(), text_.lineBreakCount());
    ++historyGeneration_;
    historyInvalid_ = false;
}

void SQLTextView::replayHistory(bool undo, std::uint64_t generation, int steps)
{
    if (generation != historyGeneration_ || historyInvalid_) return;
    std::optional<qsizetype> caret;
    for (int i = 0; i < steps; ++i) caret = undo ? history_.undo() : history_.redo();
    replayed_ = true;
    replayedCaret_ = caret;
}

void SQLTextView::undoStep(bool undo)
{
    replayedCaret_.reset();
    if (undo)
        QPlainTextEdit::undo();
    else
        QPlainTextEdit::redo();
    replayed_ = false;
    // The caret goes where a plain editor puts it, which a segment's joining or cutting in the step would
    // move otherwise.
    if (replayedCaret_ && !historyInvalid_) {
        QTextCursor caret(document());
        caret.setPosition(text_.positionFromWholeLine(*replayedCaret_));
        setTextCursor(caret);
    }
    replayedCaret_.reset();
}

void SQLTextView::editStep(int undoCaret, const std::function<int(PlainEditorUndo &)> &plain,
                           const std::function<void(QTextCursor &)> &change, bool placeCaret)
{
    if (historyInvalid_ || history_.length() != text_.wholeLineLength()) resetHistory();
    const int added = plain(history_);
    QTextCursor edit(document());
    edit.setPosition(undoCaret);
    StepMark *mark = nullptr;
    if (added == 0 && document()->isUndoAvailable()) {
        edit.joinPreviousEditBlock();
    } else {
        // Begun where an undo of the step puts the caret back.
        edit.beginEditBlock();
        mark = new StepMark(historyLink_, historyGeneration_, std::max(1, added));
        document()->appendUndoItem(mark);
    }
    editing_ = true;
    change(edit);
    edit.endEditBlock();
    editing_ = false;
    if (placeCaret) setTextCursor(edit);
    meetings_.clear();
    settlingStep_ = true;
    settleEdit();
    settlingStep_ = false;
    if (!meetings_.empty()) {
        // A CR and a line feed that met are one break in the document now, and in the history as well.
        history_.joinStep();
        for (const qsizetype at : meetings_) history_.remove(at, at + 1);
        if (const int more = history_.endStep(); more > 0) {
            if (mark)
                mark->addSteps(more);
            else
                historyInvalid_ = true;
        }
        meetings_.clear();
    }
    if (placeCaret) ensureCursorVisible();
}

void SQLTextView::replaceSpan(QTextCursor &edit, int from, int to, QStringView text)
{
    edit.setPosition(from);
    edit.setPosition(to, QTextCursor::KeepAnchor);
    LineSegments::removeSelection(edit);
    text_.insert(edit, text);
}

void SQLTextView::replaceStep(int from, int to, QStringView text, int undoCaret, std::optional<int> blockCursor)
{
    const qsizetype plainFrom = text_.wholeLinePosition(from);
    const qsizetype plainTo = text_.wholeLinePosition(to);
    std::optional<qsizetype> plainCursor;
    if (blockCursor) plainCursor = text_.wholeLinePosition(*blockCursor);
    editStep(
        undoCaret,
        [&](PlainEditorUndo &history) { return history.replace(plainFrom, plainTo, text, plainCursor); },
        [&](QTextCursor &edit) { replaceSpan(edit, from, to, text); });
}

void SQLTextView::formatStep(const std::function<int(PlainEditorUndo &)> &plain, qsizetype undoCaret)
{
    // The document's step changes the format of the caret's block to what it is already.
    const int caret = textCursor().position();
    editStep(text_.positionFromWholeLine(undoCaret), plain,
             [&](QTextCursor &edit) {
                 edit.setPosition(caret);
                 edit.setBlockFormat(edit.blockFormat());
             },
             false);
}

void SQLTextView::removeStep(int from, int to, bool single, bool lineBreak, int undoCaret)
{
    if (from >= to) return;
    if (!single) {
        replaceStep(from, to, {}, undoCaret);
        return;
    }
    const qsizetype plainFrom = text_.wholeLinePosition(from);
    const qsizetype plainTo = text_.wholeLinePosition(to);
    editStep(
        undoCaret, [&](PlainEditorUndo &history) { return history.deleted(plainFrom, plainTo - plainFrom, lineBreak); },
        [&](QTextCursor &edit) { replaceSpan(edit, from, to, {}); });
}

void SQLTextView::removeSelected()
{
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        removeStep(cursor.selectionStart(), cursor.selectionEnd(), false, false, cursor.selectionEnd());
}

void SQLTextView::typeText(const QString &typed)
{
    // Over a selection it is an edit block of its own; otherwise it may join what was typed before.
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        replaceStep(cursor.selectionStart(), cursor.selectionEnd(), typed, cursor.selectionEnd());
        return;
    }
    const int at = cursor.position();
    const qsizetype plainAt = text_.wholeLinePosition(at);
    editStep(
        at, [&](PlainEditorUndo &history) { return history.typed(plainAt, typed); },
        [&](QTextCursor &edit) { replaceSpan(edit, at, at, typed); });
}

void SQLTextView::deleteBackward()
{
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        removeSelected();
        return;
    }
    const int caret = cursor.position();
    // From the side of a cut that the character before it is on.
    const int to = text_.isAfterCut(caret) ? text_.acrossCut(caret) : caret;
    if (to == 0) return;
    const int before = text_.unitBefore(to);
    // At a line's start, its break; a surrogate pair goes whole, as Qt takes it.
    const bool lineBreak = before < 0;
    int from = to - 1;
    if (!lineBreak && text_.splitsSurrogatePair(from)) --from;
    removeStep(from, to, true, lineBreak, caret);
}

void SQLTextView::deleteForward()
{
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        removeSelected();
        return;
    }
    const int from = text_.isBeforeCut(cursor.position()) ? text_.acrossCut(cursor.position()) : cursor.position();
    if (from >= document()->characterCount() - 1) return;
    const bool lineBreak = text_.unitAfter(from) < 0;
    int to = from + 1;
    if (!lineBreak) {
        // The grapheme cluster after the caret, as Qt's Delete takes it, and never half of a surrogate pair.
        QTextCursor next(document());
        next.setPosition(from);
        next.movePosition(QTextCursor::NextCharacter);
        to = std::max(next.position(), from + 1);
        if (text_.splitsSurrogatePair(to)) ++to;
    }
    removeStep(from, to, true, lineBreak, to);
}

bool SQLTextView::editKey(QKeyEvent *event)
{
    if (isReadOnly()) return false;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const QTextCursor cursor = textCursor();
    // In the order QWidgetTextControl takes them.
    if (event->key() == Qt::Key_Backspace && !(modifiers & ~(Qt::ShiftModifier | Qt::GroupSwitchModifier))) {
        deleteBackward();
    } else if (event->matches(QKeySequence::Cut)) {
        if (cursor.hasSelection()) {
            copy();
            removeSelected();
        }
    } else if (event->matches(QKeySequence::Delete)) {
        deleteForward();
    } else if (event->matches(QKeySequence::Backspace)) {
        deleteBackward();
    } else if (event->matches(QKeySequence::DeleteEndOfWord) || event->matches(QKeySequence::DeleteStartOfWord)) {
        if (cursor.hasSelection()) {
            removeSelected();
            return true;
        }
        const bool forward = event->matches(QKeySequence::DeleteEndOfWord);
        const int position = cursor.position();
        int to = position;
        if (text_.hasSegments() && inSegmentedLine(cursor.block())) {
            to = forward ? line_words::nextWord(text_, position, document()->characterCount() - 1)
                         : line_words::previousWord(text_, position);
        } else {
            QTextCursor moved = cursor;
            moved.movePosition(forward ? QTextCursor::NextWord : QTextCursor::PreviousWord);
            to = moved.position();
        }
        removeStep(std::min(position, to), std::max(position, to), false, false, std::max(position, to));
    } else if (event->matches(QKeySequence::DeleteEndOfLine)) {
        const auto [from, to] = endOfLineSpan();
        removeStep(std::min(from, to), std::max(from, to), false, false, std::max(from, to));
    } else if (acceptsAsTyped(event)) {
        typeText(event->text());
    } else {
        return false;
    }
    return true;
}

std::pair<int, int> SQLTextView::endOfLineSpan() const
{
    // Ctrl+K: to the line's end; from its last character, that character (Qt's rule for a block).
    const QTextCursor cursor = textCursor();
    const int position = cursor.position();
    if (!text_.hasSegments() || !inSegmentedLine(cursor.block())) {
        QTextCursor moved = cursor;
        const QTextBlock block = cursor.block();
        if (position == block.position() + block.length() - 2)
            moved.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor);
        else
            moved.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        return {moved.anchor(), moved.position()};
    }
    const int lineEnd = text_.lineEnd(position);
    if (text_.distance(position, lineEnd) != 1) return {cursor.anchor(), lineEnd};
    // The last character of a segmented line: Qt takes it from the segment it stands in.
    const int from = text_.isBeforeCut(position) ? text_.acrossCut(position) : position;
    QTextCursor moved(document());
    moved.setPosition(from);
    moved.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor);
    return {cursor.hasSelection() ? cursor.anchor() : position, moved.position()};
}

bool SQLTextView::acceptsAsTyped(const QKeyEvent *event)
{
    // What Qt takes as typed text (QInputControl::isAcceptableInput).
    const QString typed = event->text();
    if (typed.isEmpty()) return false;
    const QChar c = typed.front();
    if (c.category() == QChar::Other_Format) return true;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ShiftModifier | Qt::ControlModifier)) return false;
    return c.isPrint() || c.category() == QChar::Other_PrivateUse || c == u'\t'
           || (c.isHighSurrogate() && typed.size() > 1 && typed.at(1).isLowSurrogate());
}

bool SQLTextView::inSegmentedLine(const QTextBlock &block)
{
    return LineSegments::continuesLine(block) || LineSegments::continuesLine(block.next());
}

// --- the context menu ------------------------------------------------------------------------------------

void SQLTextView::contextMenuEvent(QContextMenuEvent *event)
{
    // Qt's own menu, its edits made as the keys make them.
    QMenu *menu = createStandardContextMenu(event->pos());
    const auto rewire = [menu](const QString &name, auto slot) {
        if (QAction *action = menu->findChild<QAction *>(name)) {
            QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
            QObject::connect(action, &QAction::triggered, slot);
        }
    };
    rewire(QStringLiteral("edit-undo"), [this] { undoStep(true); });
    rewire(QStringLiteral("edit-redo"), [this] { undoStep(false); });
    rewire(QStringLiteral("edit-cut"), [this] {
        copy();
        removeSelected();
    });
    rewire(QStringLiteral("edit-delete"), [this] { removeSelected(); });
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace velmora
