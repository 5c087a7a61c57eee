// The SQL text view's keys, input-method edits and drops where a line is held in segments (see
// LineSegments). Qt's own commands see a segment as a line of its own: a word move would stop at every
// cut, Ctrl+K reach only the segment's end, and an input method's replacement count the cut as a
// character. Here they take the line as one, as on the same line held whole; everywhere else Qt's
// commands run unchanged. The mouse is the view's own everywhere (sql_text_view_mouse.cpp).
#include "main_window/sql_text_view.h"

#include "main_window/line_segments.h"
#include "main_window/line_words.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>

namespace velmora {
namespace {

bool matchesAny(const QKeyEvent *event, std::initializer_list<QKeySequence::StandardKey> keys)
{
    return std::any_of(keys.begin(), keys.end(), [event](QKeySequence::StandardKey key) { return event->matches(key); });
}

} // namespace

// --- keys ----------------------------------------------------------------------------------------

void SQLTextView::selectTo(int anchor, int position, bool scroll)
{
    QTextCursor cursor = textCursor();
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    // A selection made with the mouse leaves the view where it is, as Qt's own does: what lies
    // under the pointer must stay there. The scroll bar counts rows, and rows below laid out only
    // now move the count: the view goes back to the same row of the same block.
    const QTextBlock top = firstVisibleBlock();
    const int rowsInto = verticalScrollBar()->value() - top.firstLineNumber();
    const int horizontal = horizontalScrollBar()->value();
    setTextCursor(cursor);
    if (!scroll) {
        verticalScrollBar()->setValue(top.firstLineNumber() + rowsInto);
        horizontalScrollBar()->setValue(horizontal);
    }
}

bool SQLTextView::lineCommand(QKeyEvent *event)
{
    const QTextCursor cursor = textCursor();
    if (!text_.hasSegments() || !inSegmentedLine(cursor.block())) return false;
    const int position = cursor.position();
    const int end = document()->characterCount() - 1;
    // Qt swaps the word keys on a right-to-left line, as it swaps the arrows.
    const bool rightToLeft = cursor.block().textDirection() == Qt::RightToLeft;
    const auto wordRight = [&] {
        return rightToLeft ? line_words::previousWord(text_, position) : line_words::nextWord(text_, position, end);
    };
    const auto wordLeft = [&] {
        return rightToLeft ? line_words::nextWord(text_, position, end) : line_words::previousWord(text_, position);
    };
    if (event->matches(QKeySequence::MoveToNextWord)) {
        const int to = wordRight();
        selectTo(to, to);
    } else if (event->matches(QKeySequence::MoveToPreviousWord)) {
        const int to = wordLeft();
        selectTo(to, to);
    } else if (event->matches(QKeySequence::SelectNextWord)) {
        selectTo(cursor.anchor(), wordRight());
        offerSelectionToClipboard();
    } else if (event->matches(QKeySequence::SelectPreviousWord)) {
        selectTo(cursor.anchor(), wordLeft());
        offerSelectionToClipboard();
    } else if (matchesAny(event, {QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock})) {
        const int to = text_.lineStart(position);
        selectTo(event->matches(QKeySequence::SelectStartOfBlock) ? cursor.anchor() : to, to);
    } else if (matchesAny(event, {QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock})) {
        const int to = text_.lineEnd(position);
        selectTo(event->matches(QKeySequence::SelectEndOfBlock) ? cursor.anchor() : to, to);
    } else {
        return false;
    }
    return true;
}

void SQLTextView::stepOverSegmentCut(const QKeyEvent *event)
{
    // The cut between two segments of a line is one place of the text but two of the document: a
    // key that moves by a character across it starts from the side it goes to, so that it moves by a
    // character of the text rather than stepping over the cut.
    if (!text_.hasSegments()) return;
    const bool selecting = matchesAny(event, {QKeySequence::SelectNextChar, QKeySequence::SelectPreviousChar});
    int direction = 0;
    if (matchesAny(event, {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar}))
        direction = 1;
    else if (matchesAny(event, {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar}))
        direction = -1;
    const QTextCursor caret = textCursor();
    if (direction == 0 || (caret.hasSelection() && !selecting)) return;
    const int position = caret.position();
    if ((direction > 0 && text_.isBeforeCut(position)) || (direction < 0 && text_.isAfterCut(position)))
        selectTo(selecting ? caret.anchor() : text_.acrossCut(position), text_.acrossCut(position));
}

void SQLTextView::keepWholeCodePoints(int from)
{
    // Qt 6.4 steps through a flag or an emoji with a modifier one UTF-16 unit at a time after Brahmic
    // text, and a click may land there too: the caret goes on by one unit the way it moved, and an
    // anchor there takes in the whole character.
    const QTextCursor cursor = textCursor();
    int anchor = cursor.anchor();
    int position = cursor.position();
    if (text_.splitsSurrogatePair(position)) position += position < from ? -1 : 1;
    if (text_.splitsSurrogatePair(anchor)) anchor += anchor <= position ? -1 : 1;
    // The two sides of a cut are one place of the text: a selection from one to the other selects
    // nothing, as the plain editor's would, and a key moves on from it as from a caret.
    if (anchor != position && text_.acrossCut(anchor) == position) anchor = position;
    if (anchor != cursor.anchor() || position != cursor.position()) selectTo(anchor, position, false);
}

// --- input methods -----------------------------------------------------------------------------------

std::pair<int, int> SQLTextView::inputWindow() const
{
    // The caret's segment and those on either side of it: a thousand characters or more each way
    // along the line, and never the whole of a line of megabytes at every keystroke.
    const QTextBlock block = textCursor().block();
    int start = block.position();
    int end = block.position() + block.length() - 1;
    if (LineSegments::continuesLine(block)) start = block.previous().position();
    if (const QTextBlock next = block.next(); LineSegments::continuesLine(next))
        end = next.position() + next.length() - 1;
    return {start, end};
}

QVariant SQLTextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    return inputMethodQuery(query, QVariant());
}

QVariant SQLTextView::inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const
{
    if (!text_.hasSegments()) return QPlainTextEdit::inputMethodQuery(query, argument);
    const QTextCursor cursor = textCursor();
    const auto [windowStart, windowEnd] = inputWindow();
    const QPointF point = argument.toPointF();
    const int maximum = argument.isValid() ? argument.toInt() : 1024;
    switch (query) {
    case Qt::ImSurroundingText: return text_.text(windowStart, windowEnd);
    case Qt::ImCursorPosition: {
        const int at = point.isNull() ? cursor.position() : cursorForPosition(point.toPoint()).position();
        return int(text_.distance(windowStart, at));
    }
    case Qt::ImAnchorPosition: return int(text_.distance(windowStart, cursor.anchor()));
    case Qt::ImAbsolutePosition: {
        const int at = point.isNull() ? cursor.position() : cursorForPosition(point.toPoint()).position();
        return int(text_.distance(0, at));
    }
    case Qt::ImCurrentSelection: return selectedText();
    case Qt::ImTextAfterCursor: {
        // The rest of the line, then the lines after it, until there is enough.
        QString after;
        for (int from = cursor.position(); after.size() < maximum; from = text_.lineEnd(from) + 1) {
            if (from != cursor.position()) after += u'\n';
            after += text_.text(from, text_.advance(from, maximum - after.size()));
            if (text_.lineEnd(from) >= document()->characterCount() - 1) break;
        }
        return after;
    }
    case Qt::ImTextBeforeCursor: {
        QString before;
        for (int to = cursor.position(); before.size() < maximum; to = text_.lineStart(to) - 1) {
            if (to != cursor.position()) before.prepend(u'\n');
            before.prepend(text_.text(text_.advance(to, -(maximum - before.size())), to));
            if (text_.lineStart(to) == 0) break;
        }
        return before;
    }
    default: return QPlainTextEdit::inputMethodQuery(query, argument);
    }
}

QList<QInputMethodEvent::Attribute> SQLTextView::lineAttributes(const QInputMethodEvent &event) const
{
    const QTextCursor cursor = textCursor();
    const int windowStart = inputWindow().first;
    QList<QInputMethodEvent::Attribute> attributes;
    for (QInputMethodEvent::Attribute attribute : event.attributes()) {
        if (attribute.type == QInputMethodEvent::Selection) {
            const int from = text_.advance(windowStart, attribute.start);
            const int to = text_.advance(from, attribute.length);
            attribute.start = from - cursor.block().position();
            attribute.length = to - from;
        }
        attributes.append(attribute);
    }
    return attributes;
}

void SQLTextView::inputMethodEvent(QInputMethodEvent *event)
{
    const QTextCursor cursor = textCursor();
    const QString commit = event->commitString();
    const QTextLayout *layout = cursor.block().layout();
    const QString composing = layout ? layout->preeditAreaText() : QString();
    // Qt takes the selection away when the input method sends anything new, and then puts the commit in
    // over what the event replaces (QWidgetTextControl::inputMethodEvent): that change of the text is made
    // here, as one step; Qt gets the rest, the composition and where the caret goes.
    const bool input = !commit.isEmpty() || event->preeditString() != composing || event->replacementLength() > 0;
    const bool commits = !commit.isEmpty() || event->replacementLength() > 0;
    if (!isReadOnly() && ((input && cursor.hasSelection()) || commits)) {
        const int from = cursor.selectionStart();
        const int to = cursor.selectionEnd();
        // The replacement is counted from the caret once the selection has gone, in characters of the
        // text: from where the selection ends for what follows it, from where it starts for what comes
        // before.
        const auto place = [&](int units) { return units >= 0 ? text_.advance(to, units) : text_.advance(from, units); };
        const int start = place(event->replacementStart());
        const int end = std::max(start, place(event->replacementStart() + event->replacementLength()));
        const qsizetype plainFrom = text_.wholeLinePosition(from);
        const qsizetype plainTo = text_.wholeLinePosition(to);
        const auto afterSelection = [&](qsizetype position) {
            return position <= plainFrom ? position : std::max(plainFrom, position - (plainTo - plainFrom));
        };
        // Qt joins the removal of the replaced characters to that of the selection, but not at a break.
        const auto inLine = [this](int spanFrom, int spanTo) {
            return spanFrom < spanTo && text_.unitAfter(spanFrom) >= 0 && text_.unitBefore(spanTo) >= 0;
        };
        const qsizetype plainStart = afterSelection(text_.wholeLinePosition(start));
        const qsizetype plainEnd = afterSelection(text_.wholeLinePosition(end));
        editStep(
            cursor.position(),
            [&](PlainEditorUndo &history) {
                history.beginStep(text_.wholeLinePosition(cursor.position()));
                history.remove(plainFrom, plainTo, inLine(from, to));
                if (commits) history.replace(plainStart, plainEnd, commit, std::nullopt, inLine(start, end));
                return history.endStep();
            },
            [&](QTextCursor &edit) {
                QTextCursor replaced(document());
                replaced.setPosition(start);
                replaced.setPosition(end, QTextCursor::KeepAnchor);
                replaceSpan(edit, from, to, {});
                if (commits) {
                    // The caret moves along with what goes in where it stands, as Qt's own does.
                    replaceSpan(replaced, replaced.anchor(), replaced.position(), commit);
                }
            });
        QInputMethodEvent rest(event->preeditString(), event->attributes());
        inputMethodRest(rest);
    } else {
        inputMethodRest(*event);
    }
    keepWholeCodePoints(cursor.position());
    event->accept();
    settleEdit();
    reportSelection();
}

void SQLTextView::inputMethodRest(const QInputMethodEvent &event)
{
    // Qt counts a selection from the start of the caret's block, in places of the document; an input
    // method counts it in characters of what it was given.
    QInputMethodEvent translated(event.preeditString(), text_.hasSegments() ? lineAttributes(event) : event.attributes());
    QPlainTextEdit::inputMethodEvent(&translated);
}

// --- drops -------------------------------------------------------------------------------------------

void SQLTextView::dropEvent(QDropEvent *event)
{
    // Qt's own drop removes the dragged text and calls insertFromMimeData inside an edit block of
    // its own, where the layout of the changed blocks is stale: moving the caret there, or joining
    // and cutting segments, crashes. The drop is made here instead, as Qt makes it, and the view's
    // work after an edit waits until the edit block has ended.
    const QMimeData *data = event->mimeData();
    if (isReadOnly() || !data || !canInsertFromMimeData(data)) {
        QPlainTextEdit::dropEvent(event);
        return;
    }
    // A move within the editor takes the text from where it was.
    insertText(data->text(), cursorForPosition(event->position().toPoint()).position(),
               event->dropAction() == Qt::MoveAction && event->source() == viewport());
    event->acceptProposedAction();
    // Qt's drop also ends its drag: the autoscroll and the drop caret. Offered nothing it can
    // insert, it does only that.
    QMimeData nothing;
    QDropEvent ending(event->position(), event->possibleActions(), &nothing, event->buttons(), event->modifiers());
    QPlainTextEdit::dropEvent(&ending);
    reportSelection();
}

} // namespace velmora
