// The SQL text view's share of holding long lines in segments (see LineSegments): settling the
// document after each edit, the keys that cross a cut, and line numbers that count the text's
// lines rather than the document's blocks.
#include "main_window/sql_text_view.h"

#include "main_window/line_segments.h"

#include <QKeyEvent>
#include <QTextBlock>

#include <algorithm>

namespace velmora {

void SQLTextView::noteEdit(int from, int to)
{
    const int last = document()->characterCount() - 1;
    from = std::clamp(from, 0, last);
    const int end = std::clamp(to, from, last);
    if (unsettled_.isNull()) {
        unsettled_ = QTextCursor(document());
        unsettled_.setPosition(from);
    } else {
        from = std::min(from, unsettled_.selectionStart());
        const int before = std::max(end, unsettled_.selectionEnd());
        unsettled_.setPosition(from);
        unsettled_.setPosition(before, QTextCursor::KeepAnchor);
        return;
    }
    unsettled_.setPosition(end, QTextCursor::KeepAnchor);
    // Edits from the keyboard and the clipboard are settled at once; this catches the rest (a
    // drag moving text, the context menu's commands).
    QMetaObject::invokeMethod(this, &SQLTextView::settleEdit, Qt::QueuedConnection);
}

bool SQLTextView::recordsItsBreak(const QTextBlock &block) const
{
    const std::size_t line = std::size_t(block.blockNumber());
    if (line == 0 || line > breaks_.size()) return !block.blockFormat().hasProperty(LineSegments::lineBreakProperty);
    return breakBefore(block) == breaks_[line - 1];
}

void SQLTextView::settleEdit()
{
    if (unsettled_.isNull()) return;
    const int from = unsettled_.selectionStart();
    const int to = unsettled_.selectionEnd();
    unsettled_ = QTextCursor();
    // A deletion that began at a block's start left the block the format of the last block it
    // reached, and with it the record of another break; the text still has the break it had.
    std::vector<QTextBlock> misrecorded;
    const QTextBlock last = document()->findBlock(to);
    for (QTextBlock block = document()->findBlock(from); block.isValid(); block = block.next()) {
        if (!recordsItsBreak(block)) misrecorded.push_back(block);
        if (block == last) break;
    }
    if (misrecorded.empty() && !LineSegments::needRepair(*document(), from, to)) return;
    // Part of the edit that called for it, so that one undo takes back both. The document
    // reports the whole of it once, at the end.
    QTextCursor edit(document());
    repairingSegments_ = true;
    edit.joinPreviousEditBlock();
    for (const QTextBlock &block : misrecorded) {
        const std::size_t line = std::size_t(block.blockNumber());
        const LineBreak kind = line == 0 || line > breaks_.size() ? commonBreak_ : breaks_[line - 1];
        edit.setPosition(block.position());
        edit.setBlockFormat(recording(block.blockFormat(), kind));
    }
    LineSegments::repair(edit, from, to);
    edit.endEditBlock();
    repairingSegments_ = false;
}

void SQLTextView::stepOverSegmentCut(const QKeyEvent *event)
{
    // The cut between two segments of a line is one place of the text but two of the document: a
    // key that moves or deletes across it starts from the side it goes to, so that it moves by a
    // character of the text, or deletes one, rather than stepping over the cut.
    const auto any = [event](std::initializer_list<QKeySequence::StandardKey> keys) {
        return std::any_of(keys.begin(), keys.end(),
                           [event](QKeySequence::StandardKey key) { return event->matches(key); });
    };
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const bool backspace = event->key() == Qt::Key_Backspace && modifiers == Qt::NoModifier;
    const bool selecting = any({QKeySequence::SelectNextChar, QKeySequence::SelectNextWord,
                                QKeySequence::SelectPreviousChar, QKeySequence::SelectPreviousWord});
    int direction = 0;
    if (any({QKeySequence::MoveToNextChar, QKeySequence::MoveToNextWord, QKeySequence::SelectNextChar,
             QKeySequence::SelectNextWord, QKeySequence::Delete, QKeySequence::DeleteEndOfWord}))
        direction = 1;
    else if (backspace
             || any({QKeySequence::MoveToPreviousChar, QKeySequence::MoveToPreviousWord,
                     QKeySequence::SelectPreviousChar, QKeySequence::SelectPreviousWord,
                     QKeySequence::DeleteStartOfWord}))
        direction = -1;
    QTextCursor caret = textCursor();
    if (direction == 0 || (caret.hasSelection() && !selecting)) return;
    const QTextBlock block = caret.block();
    int to = -1;
    if (direction > 0 && caret.atBlockEnd() && LineSegments::continuesLine(block.next()))
        to = block.next().position();
    else if (direction < 0 && caret.atBlockStart() && block.previous().isValid() && LineSegments::continuesLine(block))
        to = block.position() - 1;
    if (to < 0) return;
    caret.setPosition(to, selecting ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    setTextCursor(caret);
}

int SQLTextView::lineNumberOf(int blockNumber) const
{
    if (segments_ == 0) return blockNumber + 1;
    const auto end = breaks_.cbegin() + std::clamp<qsizetype>(blockNumber, 0, qsizetype(breaks_.size()));
    return int(blockNumber + 1 - std::count(breaks_.cbegin(), end, LineBreak::segment));
}

int SQLTextView::lineCount() const
{
    return int(qsizetype(breaks_.size()) + 1 - segments_);
}

} // namespace velmora
