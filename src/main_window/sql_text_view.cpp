#include "main_window/sql_text_view.h"

#include "main_window/line_segments.h"
#include "main_window/sql_highlighter.h"
#include "model/preferences.h"
#include "widgets/colour_scheme.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>

namespace velmora {
namespace {

// Space between the text and the edges of the view: the document's margin gives 8 pixels all
// round, the viewport margins add the rest on the left and right.
constexpr int verticalInset = 8;
constexpr int horizontalInset = 10;
// A change this large (in UTF-16 units) is coloured lazily: the lines on screen at once, the
// rest in slices of idle time. Smaller ones are coloured as they arrive.
constexpr qsizetype lazyColouringThreshold = 64 * 1024;
// How long one slice of idle work may keep the event loop: less than a frame.
constexpr int idleSliceMs = 4;
// Room to type into before an edit buffer has to grow.
constexpr qsizetype bufferSlack = 4096;

// Whether a position splits a surrogate pair or a CR LF, either of which must stay whole.
bool splitsAPair(const QString &text, qsizetype position)
{
    if (position <= 0 || position >= text.size()) return false;
    const QChar before = text.at(position - 1);
    const QChar after = text.at(position);
    return (before.isHighSurrogate() && after.isLowSurrogate()) || (before == u'\r' && after == u'\n');
}

} // namespace

SQLTextView::SQLTextView(Binding<QString> text, Binding<EditorSelection> selectedSQL, QStringList completions,
                         QWidget *parent)
    : QPlainTextEdit(parent), boundText_(std::move(text)), selectedSQL_(std::move(selectedSQL)),
      completions_(std::move(completions)), text_(*document()),
      historyLink_(std::make_shared<HistoryLink>(HistoryLink{this}))
{
    setObjectName(QStringLiteral("sqlTextView"));
    setFrameShape(QFrame::NoFrame);
    // Black on white whatever the window's colour scheme, like a sheet of paper.
    QPalette paper = schemePalette(ColourScheme::light);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        paper.setColor(group, QPalette::Base, Qt::white);
        paper.setColor(group, QPalette::Text, Qt::black);
    }
    setPalette(paper);
    document()->setDocumentMargin(verticalInset);
    setViewportMargins(horizontalInset - verticalInset, 0, horizontalInset - verticalInset, 0);
    setFont(editorFont());

    highlighter_ = new SQLHighlighter(document());
    idle_ = new QTimer(this);
    idle_->setSingleShot(true);
    idle_->setInterval(0);
    connect(idle_, &QTimer::timeout, this, &SQLTextView::idleWork);

    candidates_ = new QStringListModel(this);
    completer_ = new QCompleter(candidates_, this);
    completer_->setObjectName(QStringLiteral("sqlCompleter"));
    completer_->setWidget(this);
    // The list is filtered and ordered here; the completer only shows it.
    completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer_->setModelSorting(QCompleter::UnsortedModel);
    completer_->setCaseSensitivity(Qt::CaseSensitive);
    completer_->setMaxVisibleItems(12);
    connect(completer_, qOverload<const QString &>(&QCompleter::activated), this, &SQLTextView::insertCompletion);

    connect(document(), &QTextDocument::contentsChange, this, &SQLTextView::documentChanged);
    // An undo step the view did not make (Qt's own for a key it handles, such as a change of a line's
    // direction, which changes no text) is none of the whole-line history's: a plain editor's next edit
    // would not join the step before it, so the history starts afresh.
    connect(document(), &QTextDocument::undoCommandAdded, this, [this] {
        if (!editing_ && !repairingSegments_ && !applyingBoundText_) historyInvalid_ = true;
    });
    // An undo or a redo moves the caret and drops the selection without telling of a change of
    // the selection.
    connect(this, &QPlainTextEdit::selectionChanged, this, &SQLTextView::reportSelection);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &SQLTextView::reportSelection);
    startSelectionReports();
    connect(this, &QPlainTextEdit::updateRequest, this, &SQLTextView::visibleLinesChanged);
    connect(this, &QPlainTextEdit::updateRequest, this, [this] {
        // Lines scrolled into view may still lack their colours.
        if (highlighter_->hasMarkedLines()) scheduleIdleWork();
    });
    connect(this, &QPlainTextEdit::blockCountChanged, this, &SQLTextView::visibleLinesChanged);

    showBoundText(false);
}

SQLTextView::~SQLTextView()
{
    // The document outlives nothing here, but its last signals, and the text edit's own, must not
    // reach a half-destroyed view.
    document()->disconnect(this);
    disconnect(this, nullptr, this, nullptr);
    endSelectionReports();
}

// --- the text and the binding ------------------------------------------------------------------

void SQLTextView::documentChanged(int from, int, int added)
{
    if (applyingBoundText_) return;
    // Colouring a line reports a change of that line too; only a change of the text is written.
    // Copies still reading from the editor take their text before it changes.
    if (!text_.patch(from, added, [this] { keepSnapshots(); })) return;
    // Joining and cutting segments leaves the text as it was.
    if (repairingSegments_) return;
    if (replayed_)
        replayed_ = false;
    else if (!editing_)
        historyInvalid_ = true;
    noteEdit(from, from + added);
    writeBinding();
    scheduleFontCheck();
    noteSelectionReadable();
}

void SQLTextView::writeBinding()
{
    QString &text = handedOut_[nextHandout_];
    nextHandout_ = 1 - nextHandout_;
    const qsizetype size = text_.size();
    // A buffer someone else still shares (a tab keeps its text) is left to them, and one far too
    // large for the text now shown is let go rather than handed on with a short text in it.
    if (!text.isDetached() || text.capacity() > 2 * size + 2 * bufferSlack) text = QString();
    text.resize(size);
    text_.write(text.data());
    writingBinding_ = true;
    boundText_.set(text);
    writingBinding_ = false;
}

void SQLTextView::showBoundText(bool undoable)
{
    // The binding's owner tells of every change, those this view wrote too.
    if (writingBinding_ || applyingBoundText_) return;
    const QString bound = boundText_.get();
    const QString shownNow = text_.text();
    if (bound == shownNow) {
        // The editor already shows it: caret and colours stay. Another tab's text starts a history
        // of its own all the same, so that an undo never brings in this tab's edits.
        if (!undoable) {
            document()->clearUndoRedoStacks();
            history_.clear();
        }
        return;
    }

    EditorText::Split split = EditorText::split(bound);
    const int location = textCursor().selectionStart();
    keepSnapshots();
    applyingBoundText_ = true;
    if (undoable)
        replaceChangedSpan(shownNow, bound);
    else
        loadText(bound, split);
    text_.adopt(std::move(split));
    if (!undoable) resetHistory();
    const int end = document()->characterCount() - 1;
    int at = std::min(location, end);
    // A position never falls between the two halves of a surrogate pair.
    if (text_.splitsSurrogatePair(at)) --at;
    QTextCursor caret(document());
    caret.setPosition(at);
    setTextCursor(caret);
    applyingBoundText_ = false;
    reportSelection();
    applyEditorFont();
    colourVisibleLines();
    buffersToPrepare_ = 3;
    scheduleIdleWork();
}

void SQLTextView::loadText(const QString &text, const EditorText::Split &split)
{
    highlighter_->setDeferring(split.lines.size() > lazyColouringThreshold);
    // A fresh document and history: blocks without a recorded kind now stand for the commonest.
    text_.setCommonBreak(split.commonest);
    if (split.uniform) {
        setPlainText(split.lines);
    } else {
        setPlainText(QString());
        document()->setUndoRedoEnabled(false);
        QTextCursor edit(document());
        edit.beginEditBlock();
        text_.insert(edit, text);
        edit.endEditBlock();
        document()->setUndoRedoEnabled(true);
    }
    highlighter_->setDeferring(false);
}

void SQLTextView::replaceChangedSpan(const QString &shownNow, const QString &text)
{
    // Only the part that differs is replaced: colours and layout elsewhere stay, and the undo
    // step holds the change rather than two copies of the whole script.
    const qsizetype common = std::min(shownNow.size(), text.size());
    qsizetype prefix =
        std::mismatch(shownNow.cbegin(), shownNow.cbegin() + common, text.cbegin()).first - shownNow.cbegin();
    while (splitsAPair(shownNow, prefix) || splitsAPair(text, prefix)) --prefix;
    const qsizetype tailRoom = common - prefix;
    qsizetype suffix =
        std::mismatch(shownNow.crbegin(), shownNow.crbegin() + tailRoom, text.crbegin()).first - shownNow.crbegin();
    while (suffix > 0 && (splitsAPair(shownNow, shownNow.size() - suffix) || splitsAPair(text, text.size() - suffix)))
        --suffix;

    const QStringView middle = QStringView(text).mid(prefix, text.size() - suffix - prefix);
    const int from = text_.documentPosition(prefix);
    const int to = text_.documentPosition(shownNow.size() - suffix);
    const qsizetype plainFrom = text_.wholeLinePosition(from);
    const qsizetype plainTo = text_.wholeLinePosition(to);
    highlighter_->setDeferring(middle.size() > lazyColouringThreshold);
    editStep(
        to, [&](PlainEditorUndo &history) { return history.replace(plainFrom, plainTo, middle); },
        [&](QTextCursor &edit) {
            replaceSpan(edit, from, to, middle);
            // The change may have joined a short line to a long one, or cut a segment where it must not be;
            // the view settles nothing while it takes the bound text in.
            LineSegments::repair(edit, from, edit.position());
        },
        false);
    highlighter_->setDeferring(false);
}

void SQLTextView::breakLine()
{
    const QTextCursor cursor = textCursor();
    const int from = cursor.selectionStart();
    const int to = cursor.selectionEnd();
    // The kind of the break that ends the line being split, after the last of its segments; the
    // last line ends with none and takes the break before it. The lines are those before the
    // selection goes.
    const int endBlock = document()->findBlock(to).blockNumber();
    const int startBlock = document()->findBlock(from).blockNumber();
    LineBreak kind = text_.lineBreakAfter(endBlock).value_or(text_.lineBreakBefore(startBlock).value_or(LineBreak::lineFeed));
    // A line feed just after a lone CR would make one CR LF of the two, and no new line.
    if (kind == LineBreak::lineFeed && from == text_.lineStart(from)
        && text_.lineBreakBefore(startBlock) == LineBreak::carriageReturn)
        kind = LineBreak::carriageReturn;
    const qsizetype plainFrom = text_.wholeLinePosition(from);
    const qsizetype plainTo = text_.wholeLinePosition(to);
    // On an empty line Qt first gives the lines of the selection the default block format, and what
    // it selects the default character format (QWidgetTextControl::insertParagraphSeparator): steps
    // that change nothing shown, which an undo takes back one at a time all the same.
    if (text_.lineStart(cursor.position()) == text_.lineEnd(cursor.position())) {
        const qsizetype linesFrom = text_.wholeLinePosition(text_.lineStart(from));
        const qsizetype linesTo = text_.wholeLinePosition(text_.lineEnd(to)) + 1;
        const qsizetype lineEnd = text_.wholeLinePosition(text_.lineEnd(from));
        formatStep([&](PlainEditorUndo &history) { return history.formatLines(linesFrom, linesTo - linesFrom); },
                   std::min(linesTo, text_.wholeLineLength()));
        if (from != to)
            formatStep([&](PlainEditorUndo &history) { return history.formatCharacters(plainFrom, plainTo, lineEnd); },
                       plainTo);
    }
    editStep(
        to,
        [&](PlainEditorUndo &history) {
            history.beginStep();
            history.remove(plainFrom, plainTo);
            history.insertBreak(plainFrom);
            return history.endStep();
        },
        [&](QTextCursor &edit) {
            replaceSpan(edit, from, to, {});
            text_.insertBreak(edit, kind);
        });
}

void SQLTextView::insertFromMimeData(const QMimeData *source)
{
    if (!source || isReadOnly()) return;
    // Pasted lines keep the breaks they came with.
    insertText(source->text());
}

void SQLTextView::insertText(const QString &text, std::optional<int> dropAt, bool move)
{
    // Nothing to put in takes nothing away either, as a paste of nothing in Qt.
    if (text.isEmpty()) return;
    const QTextCursor cursor = textCursor();
    const int from = cursor.selectionStart();
    const int to = cursor.selectionEnd();
    // A paste goes over the selection; a drop goes where it is dropped, and moves the selection there
    // when it is a move within the editor.
    const bool removes = cursor.hasSelection() && (!dropAt || move);
    const int at = dropAt.value_or(from);
    const qsizetype plainFrom = text_.wholeLinePosition(from);
    const qsizetype plainTo = text_.wholeLinePosition(to);
    qsizetype plainAt = text_.wholeLinePosition(at);
    if (removes && plainAt > plainFrom) plainAt = std::max(plainFrom, plainAt - (plainTo - plainFrom));
    // The first line once the selection is gone: what a paste at the very start reformats.
    qsizetype firstLine = text_.wholeLinePosition(text_.lineEnd(0));
    if (removes && plainFrom <= firstLine) firstLine = plainFrom + text_.wholeLinePosition(text_.lineEnd(to)) - plainTo;
    // A large paste or drop is coloured like a large script opened.
    const bool large = text.size() > lazyColouringThreshold;
    highlighter_->setDeferring(large);
    editStep(
        dropAt.value_or(to),
        [&](PlainEditorUndo &history) {
            // A drop's edit block is begun where it drops (QWidgetTextControl), a paste's by the document.
            if (dropAt)
                history.beginStep(text_.wholeLinePosition(*dropAt));
            else
                history.beginStep();
            if (removes) history.remove(plainFrom, plainTo);
            history.insertFragment(plainAt, text, firstLine);
            return history.endStep();
        },
        [&](QTextCursor &edit) {
            // `place` moves along with the removal of the selection.
            QTextCursor place(document());
            place.setPosition(at);
            if (removes) replaceSpan(edit, from, to, {});
            edit.setPosition(place.position());
            text_.insert(edit, text);
        });
    highlighter_->setDeferring(false);
    if (large) {
        colourVisibleLines();
        scheduleIdleWork();
    }
}

// --- idle work ---------------------------------------------------------------------------------

void SQLTextView::colourVisibleLines()
{
    if (!highlighter_->hasMarkedLines()) return;
    // A screen beyond the visible lines too, so that scrolling a little shows coloured text.
    const qreal reach = 2.0 * viewport()->height();
    const QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        if (blockBoundingGeometry(block).translated(offset).top() > reach) break;
        highlighter_->colourIfMarked(block);
    }
}

void SQLTextView::scheduleIdleWork()
{
    if (!idle_->isActive()) idle_->start();
}

bool SQLTextView::hasIdleWork() const
{
    return buffersToPrepare_ > 0 || highlighter_->hasMarkedLines();
}

void SQLTextView::idleWork()
{
    // One slice at a time, so that a keystroke never waits long: first the lines on screen, then
    // the buffers a first keystroke would otherwise have to allocate, then the lines off screen.
    colourVisibleLines();
    if (buffersToPrepare_ > 0) {
        const qsizetype size = text_.size();
        if (buffersToPrepare_ == 3) {
            text_.reserve(bufferSlack); // no longer shared with the bound text
        } else {
            QString &buffer = handedOut_[std::size_t(buffersToPrepare_ - 1)];
            if (!buffer.isDetached() || buffer.capacity() < size) {
                buffer = QString();
                buffer.reserve(size + bufferSlack);
            }
            // Touching the memory now spares the first keystrokes from mapping it.
            buffer.resize(size);
            buffer.fill(u' ');
        }
        --buffersToPrepare_;
        scheduleIdleWork();
        return;
    }
    if (highlighter_->colourMarkedLines(idleSliceMs)) scheduleIdleWork();
}

// --- font --------------------------------------------------------------------------------------

QFont SQLTextView::editorFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setWeight(QFont::Normal);
    // The settings window keeps the size between 10 and 24; a value stored from elsewhere must
    // not make the editor unusable.
    const double points = std::clamp(preference(PreferenceKeys::editorFontSize), 6.0, 96.0);
    font.setPixelSize(qRound(points));
    return font;
}

void SQLTextView::applyEditorFont()
{
    const QFont wanted = editorFont();
    if (wanted != font()) setFont(wanted);
}

void SQLTextView::scheduleFontCheck()
{
    // Read after the keystroke, not inside the document's change: a new font lays the whole
    // document out again.
    runOnceLater(fontCheckQueued_, &SQLTextView::applyEditorFont);
}

void SQLTextView::runOnceLater(bool &queued, void (SQLTextView::*work)())
{
    if (queued) return;
    queued = true;
    QMetaObject::invokeMethod(
        this,
        [this, &queued, work] {
            queued = false;
            (this->*work)();
        },
        Qt::QueuedConnection);
}

void SQLTextView::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (completer_->popup()->isVisible()) {
        // The completer takes these for the popup: choose, or dismiss.
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            event->ignore();
            return;
        default:
            break;
        }
    }
    if (key == Qt::Key_Space && modifiers == Qt::ControlModifier) {
        requestCompletion();
        return;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter)
        && (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier) && !isReadOnly()) {
        // The new break takes a kind of its own. Shift would make Qt insert U+2028, a line
        // separator the server does not read as a line break, so it breaks the line the same way.
        breakLine();
        reportSelection();
        event->accept();
        return;
    }
    if (!isReadOnly() && (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))) {
        undoStep(event->matches(QKeySequence::Undo));
        event->accept();
    } else {
        const int from = textCursor().position();
        if (editKey(event) || lineCommand(event)) {
            event->accept();
        } else {
            stepOverSegmentCut(event);
            QPlainTextEdit::keyPressEvent(event);
        }
        keepWholeCodePoints(from);
    }
    settleEdit();
    // An undo or a redo drops the selection without telling of it.
    reportSelection();
    refreshCompletion();
}

// --- line numbers ------------------------------------------------------------------------------

QList<SQLTextView::VisibleLine> SQLTextView::visibleLines() const
{
    QList<VisibleLine> lines;
    const QPointF offset = contentOffset();
    const int viewportTop = viewport()->y();
    const int viewportHeight = viewport()->height();
    const int rowHeight = fontMetrics().height();
    QTextBlock block = firstVisibleBlock();
    int number = text_.lineNumber(block.blockNumber());
    for (bool firstBlock = true; block.isValid(); block = block.next(), firstBlock = false) {
        // A segment goes on with the line before it, whose first row has the number.
        const bool segment = LineSegments::continuesLine(block);
        if (!segment && !firstBlock) ++number;
        const QRectF geometry = blockBoundingGeometry(block).translated(offset);
        if (geometry.top() > viewportHeight) break;
        if (segment || !block.isVisible() || geometry.bottom() < 0) continue;
        qreal top = geometry.top();
        qreal height = rowHeight;
        if (const QTextLayout *layout = block.layout(); layout && layout->lineCount() > 0) {
            const QTextLine first = layout->lineAt(0);
            top += first.y();
            height = first.height();
        }
        lines.append({number, QRect(0, viewportTop + qRound(top), width(), std::max(1, qRound(height)))});
    }
    return lines;
}

} // namespace velmora
