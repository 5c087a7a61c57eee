// The SQL text view's mouse: clicks, double and triple clicks, Shift+clicks, selecting drags and drags
// that move text. The left button is handled here alone, by QWidgetTextControl's rules for a plain editor
// but over the lines held whole. Qt's own handling would take a segment for a line and half a word for a
// word, and it moves the caret and scrolls before anything else could read where the pointer was; its
// state (what the last double and triple click selected, the triple-click timer, whether a press may start
// a drag) cannot be read from outside. So the view keeps that state itself, in every text, and Qt never
// sees a left-button press: what a press, a move and a release select follows from the view's state and
// the place under the pointer, read before anything moves.
#include "main_window/sql_text_view.h"

#include "main_window/line_words.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTimerEvent>

namespace velmora {

// --- press, move, release ------------------------------------------------------------------------------

void SQLTextView::mousePressEvent(QMouseEvent *event)
{
    // Any press ends the chance of a drag from the press before it.
    mouse_.mightStartDrag = false;
    mouse_.pressPoint = event->position().toPoint();
    if (event->button() != Qt::LeftButton) {
        QPlainTextEdit::mousePressEvent(event);
        return;
    }
    endComposition();
    const QPointF point = event->position();
    const int hit = cursorForPosition(point.toPoint()).position();
    const QTextCursor before = textCursor();
    mouse_.pressed = true;
    if (mouse_.tripleClick.isActive()
        && (point - mouse_.tripleClickPoint).toPoint().manhattanLength() < QApplication::startDragDistance()) {
        // The third click of a triple click: the line the caret is in, and its break.
        selectLineOf(before.position());
        mouse_.tripleClick.stop();
    } else if (event->modifiers() == Qt::ShiftModifier) {
        if (clickedLine_.hasSelection())
            extendByLines(hit);
        else if (clickedWord_.hasSelection())
            extendByWords(hit, point.x());
        else
            selectTo(before.anchor(), hit, false);
    } else if (before.hasSelection() && hit >= before.selectionStart() && hit <= before.selectionEnd()) {
        // On the selection: a move may drag it; a release puts the caret there.
        mouse_.mightStartDrag = true;
        return;
    } else {
        forgetClicks();
        selectTo(hit, hit, false);
    }
    // An editable text shows the caret wherever the press left it.
    if (!isReadOnly()) ensureCursorVisible();
    keepWholeCodePoints(before.position());
    reportSelection();
}

void SQLTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        QPlainTextEdit::mouseMoveEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    if (mouse_.mightStartDrag) {
        if ((point - mouse_.pressPoint).manhattanLength() > QApplication::startDragDistance()) startDrag();
        return;
    }
    const QTextCursor before = textCursor();
    const int hit = cursorForPosition(point).position();
    if (clickedLine_.hasSelection())
        extendByLines(hit);
    else if (clickedWord_.hasSelection())
        extendByWords(hit, event->position().x());
    else if (mouse_.pressed)
        selectTo(before.anchor(), hit, false);
    keepWholeCodePoints(before.position());
    reportSelection();
    // Held beyond the view, the selection goes on growing as the view scrolls.
    if (event->source() == Qt::MouseEventNotSynthesized) {
        if (viewport()->rect().contains(point))
            mouse_.autoScroll.stop();
        else if (!mouse_.autoScroll.isActive())
            mouse_.autoScroll.start(100, this);
    }
}

void SQLTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const QTextCursor before = textCursor();
        if (mouse_.mightStartDrag) {
            // A press on the selection that dragged nothing: the caret goes where it was released.
            mouse_.mightStartDrag = false;
            mouse_.pressed = false;
            const int hit = cursorForPosition(event->position().toPoint()).position();
            selectTo(hit, hit, false);
        }
        if (mouse_.pressed) {
            mouse_.pressed = false;
            offerSelectionToClipboard();
        }
        if (mouse_.autoScroll.isActive()) {
            mouse_.autoScroll.stop();
            ensureCursorVisible();
        }
        keepWholeCodePoints(before.position());
        reportSelection();
    }
    // Qt, which saw no left-button press, only asks for the input panel here, or pastes the selection
    // clipboard on a middle-button release.
    QPlainTextEdit::mouseReleaseEvent(event);
}

void SQLTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QPlainTextEdit::mouseDoubleClickEvent(event);
        return;
    }
    mouse_.mightStartDrag = false;
    endComposition();
    const QTextCursor before = textCursor();
    const int hit = cursorForPosition(event->position().toPoint()).position();
    // The word under the pointer, or none (on an empty line, or off any word).
    QTextCursor word(document());
    word.setPosition(hit);
    if (text_.hasSegments() && inSegmentedLine(word.block())) {
        const int start = line_words::startOfWord(text_, hit);
        word.setPosition(start);
        word.setPosition(line_words::endOfWord(text_, start), QTextCursor::KeepAnchor);
    } else {
        word.select(QTextCursor::WordUnderCursor);
    }
    selectTo(word.anchor(), word.position(), false);
    clickedWord_ = word;
    mouse_.tripleClickPoint = event->position();
    mouse_.tripleClick.start(QGuiApplication::styleHints()->mouseDoubleClickInterval(), this);
    offerSelectionToClipboard();
    keepWholeCodePoints(before.position());
    reportSelection();
}

void SQLTextView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == mouse_.tripleClick.timerId())
        mouse_.tripleClick.stop();
    else if (event->timerId() == mouse_.autoScroll.timerId())
        autoScrollStep();
    else
        QPlainTextEdit::timerEvent(event);
}

// --- what a press or a move selects ----------------------------------------------------------------

void SQLTextView::forgetClicks()
{
    clickedWord_ = QTextCursor();
    clickedLine_ = QTextCursor();
}

int SQLTextView::lineEndWithBreak(int position) const
{
    // As QTextCursor's EndOfBlock and NextCharacter: past the line's break, where there is one.
    const int end = text_.lineEnd(position);
    return end < document()->characterCount() - 1 ? end + 1 : end;
}

void SQLTextView::selectLineOf(int position)
{
    const int start = text_.lineStart(position);
    const int end = lineEndWithBreak(position);
    QTextCursor line(document());
    line.setPosition(start);
    line.setPosition(end, QTextCursor::KeepAnchor);
    clickedLine_ = line;
    selectTo(start, end, false);
}

void SQLTextView::extendByLines(int position)
{
    // QWidgetTextControl's extendBlockwiseSelection, by lines: within the line clicked first, that line;
    // elsewhere, from it to the start or the end of the line under the pointer.
    const QTextCursor line = clickedLine_;
    if (position >= line.selectionStart() && position <= line.selectionEnd()) {
        selectTo(line.anchor(), line.position());
        return;
    }
    if (position < line.position()) {
        selectTo(line.selectionEnd(), text_.lineStart(position), false);
    } else {
        selectTo(line.selectionStart(), lineEndWithBreak(position), false);
    }
    offerSelectionToClipboard();
}

std::pair<int, int> SQLTextView::wordReachedAt(int position) const
{
    // Where QWidgetTextControl's extendWordwiseSelection takes the word at the pointer to start and end;
    // the same place twice when it takes none.
    QTextCursor cursor(document());
    cursor.setPosition(position);
    if (text_.hasSegments() && inSegmentedLine(cursor.block())) {
        const int start = line_words::startOfWord(text_, position);
        return {start, line_words::endOfWord(text_, start)};
    }
    if (!cursor.movePosition(QTextCursor::StartOfWord)) return {position, position};
    const int start = cursor.position();
    if (!cursor.movePosition(QTextCursor::EndOfWord)) return {start, start};
    return {start, cursor.position()};
}

void SQLTextView::extendByWords(int position, qreal x)
{
    // QWidgetTextControl's extendWordwiseSelection: within the word clicked first, that word; on another
    // word on one row, to its start or its end, whichever is nearer the pointer; off any word, or on a word
    // that runs over more than one row, nothing changes.
    const QTextCursor word = clickedWord_;
    if (position >= word.selectionStart() && position <= word.selectionEnd()) {
        selectTo(word.anchor(), word.position());
        return;
    }
    const auto [start, end] = wordReachedAt(position);
    if (end == start) return;
    const auto rectAt = [this](int at) {
        QTextCursor cursor(document());
        cursor.setPosition(at);
        return cursorRect(cursor);
    };
    const QRect startRect = rectAt(start);
    // A word's end at a cut is the end of the segment it stands in.
    const QRect endRect = rectAt(text_.isAfterCut(end) ? text_.acrossCut(end) : end);
    if (startRect.top() != endRect.top() || x < startRect.left() || x > endRect.left()) return;
    const int anchor = position < word.position() ? word.selectionEnd() : word.selectionStart();
    selectTo(anchor, x - startRect.left() < endRect.left() - x ? start : end, false);
    offerSelectionToClipboard();
}

// --- composition, drags and scrolling ----------------------------------------------------------------

void SQLTextView::endComposition()
{
    // A click ends an input method's composition first, as in a plain editor: the input method commits
    // it, or else it goes.
    if (!isComposing()) return;
    QGuiApplication::inputMethod()->commit();
    if (!isComposing()) return;
    QInputMethodEvent ending;
    inputMethodEvent(&ending);
}

void SQLTextView::startDrag()
{
    mouse_.pressed = false;
    mouse_.mightStartDrag = false;
    const QPointer<SQLTextView> self(this);
    const QPointer<QDrag> drag = new QDrag(viewport());
    drag->setMimeData(createMimeDataFromSelection());
    const Qt::DropAction action = isReadOnly() ? drag->exec(Qt::CopyAction, Qt::CopyAction)
                                               : drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    if (!self) return;
    // Moved out of the editor: the text leaves it, as one step. A move within it was made by the drop.
    if (action == Qt::MoveAction && (!drag || drag->target() != viewport())) removeSelected();
    reportSelection();
}

void SQLTextView::autoScrollStep()
{
    // QPlainTextEdit's own: the selection follows the pointer beyond the view, and the view scrolls towards
    // it, the faster the further away it is.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        mouse_.autoScroll.stop();
        return;
    }
    const QRect visible = viewport()->rect();
    const QPoint global = QCursor::pos();
    const QPoint point = viewport()->mapFromGlobal(global);
    QMouseEvent move(QEvent::MouseMove, point, viewport()->mapTo(viewport()->topLevelWidget(), point), global,
                     Qt::LeftButton, Qt::LeftButton, QGuiApplication::keyboardModifiers());
    mouseMoveEvent(&move);
    const int deltaY = std::max(point.y() - visible.top(), visible.bottom() - point.y()) - visible.height();
    const int deltaX = std::max(point.x() - visible.left(), visible.right() - point.x()) - visible.width();
    int delta = std::max(deltaX, deltaY);
    if (delta < 0) return;
    delta = std::max(delta, 7);
    mouse_.autoScroll.start(4900 / (delta * delta), this);
    if (deltaY > 0)
        verticalScrollBar()->triggerAction(point.y() < visible.center().y() ? QAbstractSlider::SliderSingleStepSub
                                                                            : QAbstractSlider::SliderSingleStepAdd);
    if (deltaX > 0)
        horizontalScrollBar()->triggerAction(point.x() < visible.center().x() ? QAbstractSlider::SliderSingleStepSub
                                                                              : QAbstractSlider::SliderSingleStepAdd);
}

} // namespace velmora
