// The SQL text view's settling of the document after each edit: the record of each line's break
// kept true, a CR and a line feed that meet made one break, and long lines kept in segments (see
// LineSegments); and line numbers that count the text's lines rather than the document's blocks.
#include "main_window/sql_text_view.h"

#include "main_window/line_segments.h"

#include <QTextBlock>
#include <QTextLayout>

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
    // Edits from the keyboard, the mouse, input methods and the clipboard are settled at once;
    // this catches the rest (the context menu's commands, an undo).
    QMetaObject::invokeMethod(this, &SQLTextView::settleEdit, Qt::QueuedConnection);
}

bool SQLTextView::recordsItsBreak(const QTextBlock &block) const
{
    const int line = block.blockNumber();
    if (line == 0) return !block.blockFormat().hasProperty(LineSegments::lineBreakProperty);
    return text_.recordedBreak(block) == text_.breakAfter(line - 1);
}

bool SQLTextView::isComposing() const
{
    const QTextLayout *layout = textCursor().block().layout();
    return layout && !layout->preeditAreaText().isEmpty();
}

bool SQLTextView::carriageReturnMeetsLineFeed(const QTextBlock &block) const
{
    const int line = block.blockNumber();
    return block.length() == 1 && line > 0 && block.next().isValid()
           && text_.breakAfter(line - 1) == LineBreak::carriageReturn && text_.breakAfter(line) == LineBreak::lineFeed;
}

void SQLTextView::settleEdit()
{
    // Text an input method is composing lives in the layout of its block; the block is left as it
    // is until the composition ends. While the bound text is taken in, the text's copy catches up
    // only at the end.
    if (unsettled_.isNull() || isComposing() || applyingBoundText_) return;
    const int from = unsettled_.selectionStart();
    const int to = unsettled_.selectionEnd();
    unsettled_ = QTextCursor();
    // A deletion that began at a block's start left the block the format of the last block it
    // reached, and with it the record of another break; the text still has the break it had.
    std::vector<QTextBlock> misrecorded;
    // An edit may have put a lone CR just before a line feed, or removed what stood between them:
    // the two are one break, CR LF, and the empty block between them goes.
    std::vector<int> meetings;
    const QTextBlock last = document()->findBlock(to);
    QTextBlock block = document()->findBlock(from);
    if (block.previous().isValid()) block = block.previous();
    for (;; block = block.next()) {
        if (!recordsItsBreak(block)) misrecorded.push_back(block);
        if (carriageReturnMeetsLineFeed(block)) meetings.push_back(block.position());
        if (block == last || !block.next().isValid()) break;
    }
    if (misrecorded.empty() && meetings.empty() && !LineSegments::needRepair(*document(), from, to)) return;
    // The whole-line history takes the same breaks out, last first, as part of the step that made them
    // meet; a meeting no step made (an outside edit settled late) starts the history afresh.
    for (auto at = meetings.crbegin(); at != meetings.crend(); ++at) {
        if (settlingStep_)
            meetings_.push_back(text_.wholeLinePosition(*at - 1));
        else
            historyInvalid_ = true;
    }
    // Part of the edit that called for it, so that one undo takes back both. The document
    // reports the whole of it once, at the end.
    QTextCursor edit(document());
    repairingSegments_ = true;
    edit.joinPreviousEditBlock();
    for (const QTextBlock &wrong : misrecorded) {
        const int line = wrong.blockNumber();
        const LineBreak kind = line == 0 ? text_.commonBreak() : text_.breakAfter(line - 1);
        edit.setPosition(wrong.position());
        edit.setBlockFormat(text_.recording(wrong.blockFormat(), kind));
    }
    for (auto at = meetings.crbegin(); at != meetings.crend(); ++at) {
        // The CR's break goes with the empty line after it, and the line feed's records the CR LF.
        // The block where the change starts keeps its record, as the text's copy expects of every
        // change (EditorText::patch).
        const int cr = *at - 1;
        edit.setPosition(cr);
        edit.setPosition(cr + 1, QTextCursor::KeepAnchor);
        LineSegments::removeSelection(edit);
        const QTextBlock lineFeed = document()->findBlock(cr).next();
        edit.setPosition(lineFeed.position());
        edit.setBlockFormat(text_.recording(lineFeed.blockFormat(), LineBreak::carriageReturnLineFeed));
    }
    const auto joinedBefore = [&meetings](int position) {
        return int(std::count_if(meetings.cbegin(), meetings.cend(), [position](int at) { return at - 1 < position; }));
    };
    LineSegments::repair(edit, from - joinedBefore(from), to - joinedBefore(to));
    edit.endEditBlock();
    repairingSegments_ = false;
}

int SQLTextView::lineCount() const
{
    return text_.lineCount();
}

} // namespace velmora
