#include "main_window/sql_text_view.h"

#include "main_window/line_segments.h"
#include "main_window/sql_highlighter.h"
#include "model/preferences.h"
#include "widgets/colour_scheme.h"
#include "widgets/document_text.h"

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

// The block-format property that records the break before a block, where it is not the
// text's commonest kind or where it is a cut between two segments of a long line.
constexpr int lineBreakProperty = LineSegments::lineBreakProperty;

// A position never falls between the two halves of a surrogate pair.
qsizetype outsidePair(const QString &text, qsizetype position)
{
    if (position > 0 && position < text.size() && text.at(position - 1).isHighSurrogate()
        && text.at(position).isLowSurrogate())
        return position - 1;
    return position;
}

// Whether a position splits a surrogate pair or a CR LF, either of which must stay whole.
bool splitsAPair(const QString &text, qsizetype position)
{
    if (position <= 0 || position >= text.size()) return false;
    const QChar before = text.at(position - 1);
    const QChar after = text.at(position);
    return (before.isHighSurrogate() && after.isLowSurrogate()) || (before == u'\r' && after == u'\n');
}

} // namespace

SQLTextView::SQLTextView(Binding<QString> text, Binding<QString> selectedSQL, QStringList completions,
                         QWidget *parent)
    : QPlainTextEdit(parent), text_(std::move(text)), selectedSQL_(std::move(selectedSQL)),
      completions_(std::move(completions))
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
    connect(this, &QPlainTextEdit::selectionChanged, this, &SQLTextView::reportSelection);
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
    // The document outlives nothing here, but its last signals must not reach a half-destroyed view.
    document()->disconnect(this);
}

// --- the text and the binding ------------------------------------------------------------------

struct SQLTextView::SplitText {
    // The text with every line break a line feed, as the document holds it.
    QString lines;
    std::vector<LineBreak> breaks;
    LineBreak commonest = LineBreak::lineFeed;
    // One kind of break and no line to cut into segments: the document can take the lines as they are.
    bool uniform = true;
};

qsizetype SQLTextView::breakAt(QStringView text, qsizetype at, LineBreak *kind)
{
    switch (text.at(at).unicode()) {
    case u'\n': *kind = LineBreak::lineFeed; return 1;
    case QChar::ParagraphSeparator: *kind = LineBreak::paragraphSeparator; return 1;
    case u'\r':
        if (at + 1 < text.size() && text.at(at + 1) == u'\n') {
            *kind = LineBreak::carriageReturnLineFeed;
            return 2;
        }
        *kind = LineBreak::carriageReturn;
        return 1;
    default: return 0;
    }
}

SQLTextView::SplitText SQLTextView::splitLines(const QString &text)
{
    SplitText split;
    bool longLine = false;
    if (!text.contains(u'\r') && !text.contains(QChar::ParagraphSeparator)) {
        split.lines = text;
        qsizetype lines = 0;
        for (qsizetype from = 0;; ++lines) {
            const qsizetype lf = text.indexOf(u'\n', from);
            longLine = longLine || (lf < 0 ? text.size() : lf) - from > LineSegments::longestSegment;
            if (lf < 0) break;
            from = lf + 1;
        }
        split.breaks.assign(std::size_t(lines), LineBreak::lineFeed);
        split.uniform = !longLine;
        return split;
    }
    split.lines.reserve(text.size());
    std::array<qsizetype, 4> counts{};
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size();) {
        LineBreak kind;
        const qsizetype length = breakAt(text, i, &kind);
        if (length == 0) {
            ++i;
            continue;
        }
        longLine = longLine || i - from > LineSegments::longestSegment;
        split.lines.append(QStringView(text).mid(from, i - from));
        split.lines.append(u'\n');
        split.breaks.push_back(kind);
        ++counts[std::size_t(kind)];
        i += length;
        from = i;
    }
    longLine = longLine || text.size() - from > LineSegments::longestSegment;
    split.lines.append(QStringView(text).mid(from));
    split.commonest = LineBreak(std::max_element(counts.cbegin(), counts.cend()) - counts.cbegin());
    split.uniform = std::count(counts.cbegin(), counts.cend(), 0) >= 3 && !longLine;
    return split;
}

SQLTextView::LineBreak SQLTextView::breakBefore(const QTextBlock &block) const
{
    const QTextBlockFormat format = block.blockFormat();
    if (!format.hasProperty(lineBreakProperty)) return commonBreak_;
    const int kind = format.intProperty(lineBreakProperty);
    static_assert(int(LineBreak::segment) == LineSegments::segmentBreak);
    return kind >= 0 && kind <= int(LineBreak::segment) ? LineBreak(kind) : commonBreak_;
}

QTextBlockFormat SQLTextView::recording(QTextBlockFormat format, LineBreak kind) const
{
    if (kind == commonBreak_)
        format.clearProperty(lineBreakProperty);
    else
        format.setProperty(lineBreakProperty, int(kind));
    return format;
}

void SQLTextView::insertBreak(QTextCursor &cursor, LineBreak kind) const
{
    // The new block is the one after the break: it records the kind, the block split keeps its own.
    cursor.insertBlock(recording(cursor.blockFormat(), kind));
}

void SQLTextView::insertWithBreaks(QTextCursor &cursor, QStringView text) const
{
    // Runs of lines whose breaks are all of the commonest kind go in at once: the document splits
    // them into blocks itself, each new block copying the format of the block it came from. A
    // break of another kind, and a line long enough to go in as segments, go in on their own.
    qsizetype run = 0;
    qsizetype lineStart = 0;
    for (qsizetype at = 0;;) {
        LineBreak kind = commonBreak_;
        qsizetype length = 0;
        while (at < text.size() && (length = breakAt(text, at, &kind)) == 0) ++at;
        const bool last = at == text.size();
        const bool longLine = at - lineStart > LineSegments::longestSegment;
        if (longLine) {
            insertRun(cursor, text.mid(run, lineStart - run));
            insertSegments(cursor, text.mid(lineStart, at - lineStart));
        } else if (last || kind != commonBreak_) {
            insertRun(cursor, text.mid(run, at - run));
        }
        if (last) return;
        at += length;
        if (longLine || kind != commonBreak_) {
            insertBreak(cursor, kind);
            run = at;
        }
        lineStart = at;
    }
}

void SQLTextView::insertRun(QTextCursor &cursor, QStringView run) const
{
    // A block that records another kind would pass it on: its first break is put in here.
    if (cursor.blockFormat().hasProperty(lineBreakProperty)) {
        for (qsizetype i = 0; i < run.size(); ++i) {
            LineBreak first;
            if (const qsizetype firstLength = breakAt(run, i, &first); firstLength > 0) {
                cursor.insertText(run.left(i).toString());
                insertBreak(cursor, first);
                run = run.mid(i + firstLength);
                break;
            }
        }
    }
    if (!run.isEmpty()) cursor.insertText(run.toString());
}

void SQLTextView::insertSegments(QTextCursor &cursor, QStringView line) const
{
    qsizetype from = 0;
    for (const qsizetype cut : LineSegments::cuts(line)) {
        cursor.insertText(line.mid(from, cut - from).toString());
        insertBreak(cursor, LineBreak::segment);
        from = cut;
    }
    cursor.insertText(line.mid(from).toString());
}

void SQLTextView::takeDocumentText()
{
    shown_ = documentText(*document());
    breaks_.clear();
    for (QTextBlock block = document()->begin().next(); block.isValid(); block = block.next())
        breaks_.push_back(breakBefore(block));
    segments_ = std::count(breaks_.cbegin(), breaks_.cend(), LineBreak::segment);
}

void SQLTextView::documentChanged(int from, int, int added)
{
    if (applyingBoundText_) return;
    // Colouring a line reports a change of that line too; only a change of the text is written.
    if (!patchShownText(from, added)) return;
    // Joining and cutting segments leaves the text as it was.
    if (repairingSegments_) return;
    noteEdit(from, from + added);
    writeBinding();
    scheduleFontCheck();
}

bool SQLTextView::patchShownText(int from, int added)
{
    // Qt reports the start of a change reliably, but may count the document's closing paragraph
    // separator into the added and removed lengths when a change reaches the end. The lengths
    // before and after settle what was really removed.
    const qsizetype before = shown_.size();
    const qsizetype after = document()->characterCount() - 1;
    const qsizetype inserted = std::clamp<qsizetype>(added, 0, std::max<qsizetype>(0, after - from));
    const qsizetype removed = before - after + inserted;
    const QTextBlock first = document()->findBlock(from);
    const qsizetype line = first.blockNumber();
    const auto resync = [this] {
        takeDocumentText();
        return true;
    };
    if (from < 0 || from > before || from > after || removed < 0 || from + removed > before || line < 0) return resync();
    QString insertedText;
    if (inserted > 0) {
        // A selection's text keeps every character as typed; only the separators between lines
        // are U+2029.
        QTextCursor span(document());
        span.setPosition(from);
        span.setPosition(int(from + inserted), QTextCursor::KeepAnchor);
        insertedText = span.selectedText();
        insertedText.replace(QChar::ParagraphSeparator, u'\n');
    }
    const qsizetype removedBreaks = QStringView(shown_).mid(from, removed).count(u'\n');
    if (std::size_t(line + removedBreaks) > breaks_.size()) return resync();
    // The breaks of the lines the change reached, as the document now records them.
    std::vector<LineBreak> addedBreaks;
    QTextBlock block = first.next();
    for (qsizetype n = insertedText.count(u'\n'); n > 0; --n, block = block.next()) {
        if (!block.isValid()) return resync();
        addedBreaks.push_back(breakBefore(block));
    }
    const auto replaced = breaks_.begin() + line;
    if (removed == inserted && QStringView(shown_).mid(from, removed) == insertedText) {
        // The same characters; undoing a change of one line's break alone still changes the text.
        if (std::equal(addedBreaks.cbegin(), addedBreaks.cend(), replaced)) return false;
        segments_ -= std::count(replaced, replaced + qsizetype(addedBreaks.size()), LineBreak::segment);
        segments_ += std::count(addedBreaks.cbegin(), addedBreaks.cend(), LineBreak::segment);
        std::copy(addedBreaks.cbegin(), addedBreaks.cend(), replaced);
        return true;
    }
    shown_.replace(from, removed, insertedText);
    segments_ -= std::count(replaced, replaced + removedBreaks, LineBreak::segment);
    segments_ += std::count(addedBreaks.cbegin(), addedBreaks.cend(), LineBreak::segment);
    breaks_.erase(replaced, replaced + removedBreaks);
    breaks_.insert(breaks_.begin() + line, addedBreaks.cbegin(), addedBreaks.cend());
    return true;
}

qsizetype SQLTextView::boundSize() const
{
    qsizetype size = shown_.size();
    for (const LineBreak kind : breaks_) size += breakText(kind).size() - 1;
    return size;
}

qsizetype SQLTextView::documentPositionOf(qsizetype bound) const
{
    qsizetype boundLine = 0;
    qsizetype shownLine = 0;
    for (const LineBreak kind : breaks_) {
        const qsizetype lf = shown_.indexOf(u'\n', shownLine);
        if (lf < 0 || bound <= boundLine + (lf - shownLine)) break;
        boundLine += lf - shownLine + breakText(kind).size();
        shownLine = lf + 1;
    }
    return shownLine + (bound - boundLine);
}

QStringView SQLTextView::breakText(LineBreak kind)
{
    switch (kind) {
    case LineBreak::segment: return {};
    case LineBreak::carriageReturnLineFeed: return u"\r\n";
    case LineBreak::carriageReturn: return u"\r";
    case LineBreak::paragraphSeparator: return u"\u2029";
    case LineBreak::lineFeed: break;
    }
    return u"\n";
}

QString SQLTextView::withOwnBreaks(QStringView lines, QChar separator, qsizetype firstLine) const
{
    QString text;
    text.reserve(lines.size() + 16);
    std::size_t line = std::size_t(std::max<qsizetype>(0, firstLine));
    qsizetype from = 0;
    for (qsizetype end = lines.indexOf(separator); end >= 0; end = lines.indexOf(separator, from), ++line) {
        text.append(lines.mid(from, end - from));
        text.append(breakText(line < breaks_.size() ? breaks_[line] : LineBreak::lineFeed));
        from = end + 1;
    }
    text.append(lines.mid(from));
    return text;
}

void SQLTextView::writeBinding()
{
    QString &text = handedOut_[nextHandout_];
    nextHandout_ = 1 - nextHandout_;
    const qsizetype size = boundSize();
    // A buffer someone else still shares (a tab keeps its text) is left to them, and one far too
    // large for the text now shown is let go rather than handed on with a short text in it.
    if (!text.isDetached() || text.capacity() > 2 * size + 2 * bufferSlack) text = QString();
    text.resize(size);
    QChar *out = text.data();
    const bool onlyLineFeeds =
        std::all_of(breaks_.cbegin(), breaks_.cend(), [](LineBreak b) { return b == LineBreak::lineFeed; });
    if (onlyLineFeeds) {
        std::copy(shown_.cbegin(), shown_.cend(), out);
    } else {
        qsizetype from = 0;
        for (const LineBreak kind : breaks_) {
            const qsizetype lf = shown_.indexOf(u'\n', from);
            if (lf < 0) break;
            out = std::copy(shown_.cbegin() + from, shown_.cbegin() + lf, out);
            const QStringView ending = breakText(kind);
            out = std::copy(ending.cbegin(), ending.cend(), out);
            from = lf + 1;
        }
        std::copy(shown_.cbegin() + from, shown_.cend(), out);
    }
    writingBinding_ = true;
    text_.set(text);
    writingBinding_ = false;
}

void SQLTextView::showBoundText(bool undoable)
{
    // The binding's owner tells of every change, those this view wrote too.
    if (writingBinding_ || applyingBoundText_) return;
    const QString bound = text_.get();
    const QString shownNow = withOwnBreaks(shown_, u'\n', 0);
    if (bound == shownNow) return; // the editor already shows it: caret and colours stay

    SplitText split = splitLines(bound);
    const int location = textCursor().selectionStart();
    applyingBoundText_ = true;
    if (undoable)
        replaceChangedSpan(shownNow, bound);
    else
        loadText(bound, split);
    shown_ = std::move(split.lines);
    breaks_ = std::move(split.breaks);
    segments_ = 0;
    // A character the document cannot hold as it is (a frame marker) would leave the copy out of
    // step with the document; the document is what the user sees and edits.
    if (document()->characterCount() - 1 != shown_.size() || std::size_t(document()->blockCount()) != breaks_.size() + 1)
        takeDocumentText();
    QTextCursor caret(document());
    caret.setPosition(int(outsidePair(shown_, std::min<qsizetype>(location, shown_.size()))));
    setTextCursor(caret);
    applyingBoundText_ = false;
    reportSelection();
    applyEditorFont();
    colourVisibleLines();
    buffersToPrepare_ = 3;
    scheduleIdleWork();
}

void SQLTextView::loadText(const QString &text, const SplitText &split)
{
    highlighter_->setDeferring(split.lines.size() > lazyColouringThreshold);
    // A fresh document and history: blocks without a recorded kind now stand for the commonest.
    commonBreak_ = split.commonest;
    if (split.uniform) {
        setPlainText(split.lines);
    } else {
        setPlainText(QString());
        document()->setUndoRedoEnabled(false);
        QTextCursor edit(document());
        edit.beginEditBlock();
        insertWithBreaks(edit, text);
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
    QTextCursor edit(document());
    edit.beginEditBlock();
    edit.setPosition(int(documentPositionOf(prefix)));
    edit.setPosition(int(documentPositionOf(shownNow.size() - suffix)), QTextCursor::KeepAnchor);
    highlighter_->setDeferring(middle.size() > lazyColouringThreshold);
    LineSegments::removeSelection(edit);
    const int inserted = edit.position();
    insertWithBreaks(edit, middle);
    // The change may have joined a short line to a long one, or cut a segment where it must not be.
    LineSegments::repair(edit, inserted, edit.position());
    edit.endEditBlock();
    highlighter_->setDeferring(false);
}

void SQLTextView::breakLine()
{
    QTextCursor edit = textCursor();
    // The kind of the break that ends the line being split, after the last of its segments; the
    // last line ends with none and takes the break before it. The lines are those before the
    // selection goes.
    std::size_t end = std::size_t(document()->findBlock(edit.selectionEnd()).blockNumber());
    while (end < breaks_.size() && breaks_[end] == LineBreak::segment) ++end;
    std::size_t start = std::min(std::size_t(document()->findBlock(edit.selectionStart()).blockNumber()),
                                 breaks_.size());
    while (start > 0 && breaks_[start - 1] == LineBreak::segment) --start;
    const LineBreak kind = end < breaks_.size() ? breaks_[end] : start > 0 ? breaks_[start - 1] : LineBreak::lineFeed;
    edit.beginEditBlock();
    LineSegments::removeSelection(edit);
    insertBreak(edit, kind);
    edit.endEditBlock();
    setTextCursor(edit);
    ensureCursorVisible();
}

void SQLTextView::insertFromMimeData(const QMimeData *source)
{
    if (!source || isReadOnly()) return;
    const QString text = source->text();
    if (text.isNull()) return;
    // A large paste or drop is coloured like a large script opened.
    const bool large = text.size() > lazyColouringThreshold;
    highlighter_->setDeferring(large);
    // Pasted lines keep the breaks they came with.
    QTextCursor edit = textCursor();
    edit.beginEditBlock();
    LineSegments::removeSelection(edit);
    insertWithBreaks(edit, text);
    edit.endEditBlock();
    highlighter_->setDeferring(false);
    setTextCursor(edit);
    settleEdit();
    ensureCursorVisible();
    if (large) {
        colourVisibleLines();
        scheduleIdleWork();
    }
}

QMimeData *SQLTextView::createMimeDataFromSelection() const
{
    // The characters as they stand, breaks included; the document's own copy would turn no-break
    // spaces into spaces and every break into a line feed.
    auto *data = new QMimeData;
    const QTextCursor selection = textCursor();
    data->setText(withOwnBreaks(selection.selectedText(), QChar::ParagraphSeparator,
                                document()->findBlock(selection.selectionStart()).blockNumber()));
    return data;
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
        const qsizetype size = boundSize();
        if (buffersToPrepare_ == 3) {
            shown_.reserve(shown_.size() + bufferSlack); // no longer shared with the bound text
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

void SQLTextView::reportSelection()
{
    if (applyingBoundText_) return;
    const QTextCursor selection = textCursor();
    QString selected = selection.selectedText();
    if (selected.contains(QChar::ParagraphSeparator))
        selected = withOwnBreaks(selected, QChar::ParagraphSeparator,
                                 document()->findBlock(selection.selectionStart()).blockNumber());
    if (selected != selectedSQL_.get()) selectedSQL_.set(selected);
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
    if (fontCheckQueued_) return;
    fontCheckQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            fontCheckQueued_ = false;
            applyEditorFont();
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
        settleEdit();
        event->accept();
        return;
    }
    stepOverSegmentCut(event);
    QPlainTextEdit::keyPressEvent(event);
    settleEdit();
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
    int number = lineNumberOf(block.blockNumber());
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
