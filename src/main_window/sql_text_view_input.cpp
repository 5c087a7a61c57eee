// The SQL text view's keys, clicks, input-method edits and drops where a line is held in segments
// (see LineSegments). Qt's own commands see a segment as a line of its own: a word move would stop
// at every cut, a double click select half a name, a triple click or Ctrl+K reach only the
// segment's end, and an input method's replacement count the cut as a character. Here they take
// the line as one, as on the same line held whole; everywhere else Qt's commands run unchanged.
#include "main_window/sql_text_view.h"

#include "main_window/line_segments.h"
#include "main_window/line_words.h"

#include <QApplication>
#include <QClipboard>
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

// Whether the block belongs to a line held in segments.
bool inSegmentedLine(const QTextBlock &block)
{
    return LineSegments::continuesLine(block) || LineSegments::continuesLine(block.next());
}

} // namespace

// --- keys ----------------------------------------------------------------------------------------

void SQLTextView::selectTo(int anchor, int position, bool scroll)
{
    QTextCursor cursor = textCursor();
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    // A selection made with the mouse leaves the view where it is, as Qt's own does: what lies
    // under the pointer must stay there.
    const int vertical = verticalScrollBar()->value();
    const int horizontal = horizontalScrollBar()->value();
    setTextCursor(cursor);
    if (!scroll) {
        verticalScrollBar()->setValue(vertical);
        horizontalScrollBar()->setValue(horizontal);
    }
}

void SQLTextView::removeSpan(int from, int to)
{
    QTextCursor edit = textCursor();
    edit.setPosition(from);
    edit.setPosition(to, QTextCursor::KeepAnchor);
    edit.beginEditBlock();
    LineSegments::removeSelection(edit);
    edit.endEditBlock();
    setTextCursor(edit);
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
    const bool editable = !isReadOnly();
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
    } else if (editable && event->matches(QKeySequence::DeleteEndOfWord) && !cursor.hasSelection()) {
        removeSpan(position, line_words::nextWord(text_, position, end));
    } else if (editable && event->matches(QKeySequence::DeleteStartOfWord) && !cursor.hasSelection()) {
        removeSpan(line_words::previousWord(text_, position), position);
    } else if (editable && event->matches(QKeySequence::DeleteEndOfLine)) {
        // To the line's end; from its last character, that character (Qt's rule for a block).
        const int lineEnd = text_.lineEnd(position);
        if (text_.distance(position, lineEnd) != 1) {
            if (position == lineEnd) return false;
            removeSpan(cursor.anchor(), lineEnd);
        } else {
            // Qt does it from the last segment, where the caret then stands.
            if (text_.isBeforeCut(position)) selectTo(cursor.anchor(), text_.acrossCut(position));
            return false;
        }
    } else {
        return false;
    }
    return true;
}

bool SQLTextView::editNearCut(const QKeyEvent *event)
{
    // Qt makes a typed character, a Delete or a Backspace an undo step that no later step can
    // join. Where joining or cutting segments may follow, the edit is made here as a step of its
    // own, which the joining and cutting then joins, so that one undo takes back both.
    const QTextCursor caret = textCursor();
    if (isReadOnly() || caret.hasSelection() || !LineSegments::mayNeedRepairAt(caret)) return false;
    const QString typed = event->text();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool backspace =
        event->key() == Qt::Key_Backspace && !(modifiers & ~(Qt::ShiftModifier | Qt::GroupSwitchModifier));
    const bool forward = event->matches(QKeySequence::Delete);
    // What Qt takes as typed text (QInputControl::isAcceptableInput).
    const auto acceptable = [&] {
        if (typed.isEmpty()) return false;
        const QChar c = typed.front();
        if (c.category() == QChar::Other_Format) return true;
        if (modifiers == Qt::ControlModifier || modifiers == (Qt::ShiftModifier | Qt::ControlModifier)) return false;
        return c.isPrint() || c.category() == QChar::Other_PrivateUse || c == u'\t'
               || (c.isHighSurrogate() && typed.size() > 1 && typed.at(1).isLowSurrogate());
    };
    if (!backspace && !forward && !acceptable()) return false;
    QTextCursor edit = caret;
    edit.beginEditBlock();
    if (backspace)
        edit.deletePreviousChar();
    else if (forward)
        edit.deleteChar();
    else
        edit.insertText(typed);
    edit.endEditBlock();
    setTextCursor(edit);
    return true;
}

void SQLTextView::stepOverSegmentCut(const QKeyEvent *event)
{
    // The cut between two segments of a line is one place of the text but two of the document: a
    // key that moves or deletes a character across it starts from the side it goes to, so that it
    // moves by a character of the text, or deletes one, rather than stepping over the cut.
    if (!text_.hasSegments()) return;
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const bool backspace = event->key() == Qt::Key_Backspace && modifiers == Qt::NoModifier;
    const bool selecting = matchesAny(event, {QKeySequence::SelectNextChar, QKeySequence::SelectPreviousChar});
    int direction = 0;
    if (matchesAny(event, {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, QKeySequence::Delete}))
        direction = 1;
    else if (backspace || matchesAny(event, {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar}))
        direction = -1;
    const QTextCursor caret = textCursor();
    if (direction == 0 || (caret.hasSelection() && !selecting)) return;
    const int position = caret.position();
    if ((direction > 0 && text_.isBeforeCut(position)) || (direction < 0 && text_.isAfterCut(position)))
        selectTo(selecting ? caret.anchor() : text_.acrossCut(position), text_.acrossCut(position));
}

// --- the mouse -------------------------------------------------------------------------------------

void SQLTextView::mousePressEvent(QMouseEvent *event)
{
    // Qt's own test for a triple click: soon after a double click, and near it.
    const bool tripleClick = event->button() == Qt::LeftButton && tripleClick_.isActive()
                             && (event->position() - doubleClickPoint_).manhattanLength()
                                    < QApplication::startDragDistance();
    QPlainTextEdit::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        if (tripleClick) {
            mouseUnit_ = MouseUnit::line;
            tripleClick_.stop();
        } else if (!(event->modifiers() & Qt::ShiftModifier) && !textCursor().hasSelection()) {
            mouseUnit_ = MouseUnit::character;
        }
        extendSelectionByUnit();
    }
    reportSelection();
}

void SQLTextView::mouseMoveEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseMoveEvent(event);
    if (event->buttons() & Qt::LeftButton) extendSelectionByUnit();
    reportSelection();
}

void SQLTextView::mouseReleaseEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseReleaseEvent(event);
    if (!textCursor().hasSelection()) mouseUnit_ = MouseUnit::character;
    reportSelection();
}

void SQLTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton) return;
    mouseUnit_ = MouseUnit::word;
    tripleClick_.start(QApplication::doubleClickInterval(), this);
    doubleClickPoint_ = event->position();
    const QTextCursor clicked = cursorForPosition(event->position().toPoint());
    // Qt selects the word within the segment; the word is the line's.
    if (text_.hasSegments() && inSegmentedLine(clicked.block())) {
        const int start = line_words::startOfWord(text_, clicked.position());
        const int end = line_words::endOfWord(text_, start);
        const QTextCursor now = textCursor();
        if (start != now.anchor() || end != now.position()) {
            selectTo(start, end, false);
            offerSelectionToClipboard();
        }
    }
    reportSelection();
}

void SQLTextView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == tripleClick_.timerId())
        tripleClick_.stop();
    else
        QPlainTextEdit::timerEvent(event);
}

void SQLTextView::extendSelectionByUnit()
{
    // Qt extends a selection by the words or the blocks of the document; a selection by words or
    // lines ends where a word or a line of the text ends, never at a cut.
    if (!text_.hasSegments() || mouseUnit_ == MouseUnit::character) return;
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) return;
    int start = cursor.selectionStart();
    int end = cursor.selectionEnd();
    if (mouseUnit_ == MouseUnit::word) {
        const auto atCut = [this](int position) { return text_.isBeforeCut(position) || text_.isAfterCut(position); };
        if (atCut(start) && line_words::insideWord(text_, start)) start = line_words::startOfWord(text_, start);
        if (atCut(end) && line_words::insideWord(text_, end)) end = line_words::endOfWord(text_, end);
    } else {
        start = text_.lineStart(start);
        // From the line's start to the start of the next, as Qt selects a block and its break.
        const int documentEnd = document()->characterCount() - 1;
        if (text_.unitBefore(end) >= 0 && end < documentEnd) end = std::min(text_.lineEnd(end) + 1, documentEnd);
    }
    if (start == cursor.selectionStart() && end == cursor.selectionEnd()) return;
    if (cursor.anchor() < cursor.position())
        selectTo(start, end, false);
    else
        selectTo(end, start, false);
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

SQLTextView::LineInput SQLTextView::lineInput(const QInputMethodEvent &event) const
{
    // Qt counts a replacement from the caret, and a selection from the start of the caret's block,
    // in places of the document; an input method counts both in characters of what it was given.
    const QTextCursor cursor = textCursor();
    const int windowStart = inputWindow().first;
    LineInput input;
    for (QInputMethodEvent::Attribute attribute : event.attributes()) {
        if (attribute.type == QInputMethodEvent::Selection) {
            const int from = text_.advance(windowStart, attribute.start);
            const int to = text_.advance(from, attribute.length);
            attribute.start = from - cursor.block().position();
            attribute.length = to - from;
        }
        input.attributes.append(attribute);
    }
    const int from = text_.advance(cursor.position(), event.replacementStart());
    const int to = text_.advance(from, event.replacementLength());
    input.replacementStart = from - cursor.position();
    input.replacementLength = to - from;
    return input;
}

void SQLTextView::inputMethodEvent(QInputMethodEvent *event)
{
    const bool replaces = event->replacementStart() != 0 || event->replacementLength() != 0;
    const bool selects =
        std::any_of(event->attributes().cbegin(), event->attributes().cend(),
                    [](const QInputMethodEvent::Attribute &a) { return a.type == QInputMethodEvent::Selection; });
    if (!text_.hasSegments() || isReadOnly() || (!replaces && !selects)) {
        QPlainTextEdit::inputMethodEvent(event);
    } else {
        // Qt removes the selection before it counts the replacement from the caret.
        if (replaces && textCursor().hasSelection()) {
            QTextCursor edit = textCursor();
            edit.beginEditBlock();
            LineSegments::removeSelection(edit);
            edit.endEditBlock();
            setTextCursor(edit);
        }
        const bool commits = replaces || !event->commitString().isEmpty();
        const LineInput input = lineInput(*event);
        if (selects && commits) {
            // The selection is counted in the text the commit leaves: the commit goes first.
            QInputMethodEvent commit;
            commit.setCommitString(event->commitString(), input.replacementStart, input.replacementLength);
            QPlainTextEdit::inputMethodEvent(&commit);
            QInputMethodEvent rest(event->preeditString(), lineInput(*event).attributes);
            QPlainTextEdit::inputMethodEvent(&rest);
        } else {
            QInputMethodEvent translated(event->preeditString(), input.attributes);
            if (commits)
                translated.setCommitString(event->commitString(), input.replacementStart, input.replacementLength);
            QPlainTextEdit::inputMethodEvent(&translated);
        }
        event->accept();
    }
    settleEdit();
    reportSelection();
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
    insertText(data->text(), cursorForPosition(event->position().toPoint()),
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
