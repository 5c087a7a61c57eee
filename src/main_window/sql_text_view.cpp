#include "main_window/sql_text_view.h"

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

bool isWordCharacter(char32_t c)
{
    return c == U'_' || QChar::isLetterOrNumber(c);
}

// The code point that ends just before `index`, and where it starts.
char32_t codePointBefore(const QString &text, qsizetype index, qsizetype *start)
{
    const QChar last = text.at(index - 1);
    if (last.isLowSurrogate() && index >= 2 && text.at(index - 2).isHighSurrogate()) {
        *start = index - 2;
        return QChar::surrogateToUcs4(text.at(index - 2), last);
    }
    *start = index - 1;
    return last.unicode();
}

char32_t codePointAt(QStringView text, qsizetype &index)
{
    const QChar c = text.at(index++);
    if (c.isHighSurrogate() && index < text.size() && text.at(index).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(index++));
    return c.unicode();
}

// Plain code-point order. UTF-16 order differs from it where a character above U+FFFF meets
// one between U+E000 and U+FFFF.
bool codePointLess(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = codePointAt(a, i);
        const char32_t y = codePointAt(b, j);
        if (x != y) return x < y;
    }
    return i == a.size() && j < b.size();
}

// "\r\n" when every line of the text ends so, else "\n".
QString lineBreakOf(const QString &text)
{
    qsizetype from = 0;
    bool sawLineFeed = false;
    for (qsizetype lf = text.indexOf(u'\n'); lf >= 0; lf = text.indexOf(u'\n', from)) {
        if (lf == 0 || text.at(lf - 1) != u'\r') return QStringLiteral("\n");
        sawLineFeed = true;
        from = lf + 1;
    }
    return sawLineFeed ? QStringLiteral("\r\n") : QStringLiteral("\n");
}

// The text as the document holds it: every line break one line feed. A document has no other
// way to keep a lone carriage return than as a line break.
QString withLineFeeds(const QString &text)
{
    if (!text.contains(u'\r')) return text;
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(u'\r', u'\n');
    return lines;
}

// A position never falls between the two halves of a surrogate pair.
qsizetype outsidePair(const QString &text, qsizetype position)
{
    if (position > 0 && position < text.size() && text.at(position - 1).isHighSurrogate()
        && text.at(position).isLowSurrogate())
        return position - 1;
    return position;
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

QString SQLTextView::documentText() const
{
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

void SQLTextView::documentChanged(int from, int, int added)
{
    if (applyingBoundText_) return;
    // Colouring a line reports a change of that line too; only a change of the text is written.
    if (!patchShownText(from, added)) return;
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
    if (from < 0 || from > before || from > after || removed < 0 || from + removed > before) {
        shown_ = documentText();
        return true;
    }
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
    if (removed == inserted && QStringView(shown_).mid(from, removed) == insertedText) return false;
    shown_.replace(from, removed, insertedText);
    return true;
}

void SQLTextView::writeBinding()
{
    QString &text = handedOut_[nextHandout_];
    nextHandout_ = 1 - nextHandout_;
    const bool crlf = lineBreak_ != QLatin1String("\n");
    const qsizetype size = shown_.size() + (crlf ? shown_.count(u'\n') : 0);
    // A buffer someone else still shares (a tab keeps its text) is left to them, and one far too
    // large for the text now shown is let go rather than handed on with a short text in it.
    if (!text.isDetached() || text.capacity() > 2 * size + 2 * bufferSlack) text = QString();
    text.resize(size);
    QChar *out = text.data();
    if (!crlf) {
        std::copy(shown_.cbegin(), shown_.cend(), out);
    } else {
        for (const QChar c : std::as_const(shown_)) {
            if (c == u'\n') *out++ = u'\r';
            *out++ = c;
        }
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
    const QString lines = withLineFeeds(bound);
    lineBreak_ = lineBreakOf(bound);
    if (lines == shown_) return; // the editor already shows it: caret and colours stay

    const int location = textCursor().selectionStart();
    applyingBoundText_ = true;
    if (undoable) {
        replaceChangedSpan(lines);
    } else {
        highlighter_->setDeferring(lines.size() > lazyColouringThreshold);
        setPlainText(lines);
        highlighter_->setDeferring(false);
    }
    shown_ = lines;
    // A character the document cannot hold as it is (a frame marker) would leave the copy out of
    // step with the document; the document is what the user sees and edits.
    if (document()->characterCount() - 1 != shown_.size()) shown_ = documentText();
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

void SQLTextView::replaceChangedSpan(const QString &text)
{
    // Only the part that differs is replaced: colours and layout elsewhere stay, and the undo
    // step holds the change rather than two copies of the whole script.
    const qsizetype common = std::min(shown_.size(), text.size());
    qsizetype prefix = std::mismatch(shown_.cbegin(), shown_.cbegin() + common, text.cbegin()).first - shown_.cbegin();
    prefix = outsidePair(text, prefix);
    const qsizetype tailRoom = common - prefix;
    qsizetype suffix =
        std::mismatch(shown_.crbegin(), shown_.crbegin() + tailRoom, text.crbegin()).first - shown_.crbegin();
    if (suffix > 0 && text.size() - suffix != outsidePair(text, text.size() - suffix)) --suffix;

    const QString middle = text.mid(prefix, text.size() - suffix - prefix);
    QTextCursor edit(document());
    edit.beginEditBlock();
    edit.setPosition(int(prefix));
    edit.setPosition(int(shown_.size() - suffix), QTextCursor::KeepAnchor);
    highlighter_->setDeferring(middle.size() > lazyColouringThreshold);
    edit.insertText(middle);
    edit.endEditBlock();
    highlighter_->setDeferring(false);
}

void SQLTextView::insertFromMimeData(const QMimeData *source)
{
    // A large paste or drop is coloured like a large script opened.
    const bool large = source && source->hasText() && source->text().size() > lazyColouringThreshold;
    highlighter_->setDeferring(large);
    QPlainTextEdit::insertFromMimeData(source);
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
        const qsizetype size = shown_.size() + (lineBreak_ == QLatin1String("\n") ? 0 : shown_.count(u'\n'));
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
    QString selected = textCursor().selectedText();
    selected.replace(QChar::ParagraphSeparator, lineBreak_);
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

// --- completion --------------------------------------------------------------------------------

const QStringList &SQLTextView::completionWords()
{
    static const QStringList words = {
        QStringLiteral("SELECT"),        QStringLiteral("FROM"),           QStringLiteral("WHERE"),
        QStringLiteral("INSERT INTO"),   QStringLiteral("UPDATE"),         QStringLiteral("DELETE FROM"),
        QStringLiteral("CREATE TABLE"),  QStringLiteral("ALTER TABLE"),    QStringLiteral("DROP TABLE"),
        QStringLiteral("JOIN"),          QStringLiteral("LEFT JOIN"),      QStringLiteral("INNER JOIN"),
        QStringLiteral("GROUP BY"),      QStringLiteral("ORDER BY"),       QStringLiteral("HAVING"),
        QStringLiteral("LIMIT"),         QStringLiteral("DISTINCT"),       QStringLiteral("COUNT"),
        QStringLiteral("SUM"),           QStringLiteral("AVG"),            QStringLiteral("MIN"),
        QStringLiteral("MAX"),           QStringLiteral("AS"),             QStringLiteral("AND"),
        QStringLiteral("OR"),            QStringLiteral("NOT"),            QStringLiteral("NULL"),
        QStringLiteral("IS NULL"),       QStringLiteral("LIKE"),           QStringLiteral("IN"),
        QStringLiteral("BETWEEN"),       QStringLiteral("EXISTS"),         QStringLiteral("UNION"),
        QStringLiteral("WITH"),          QStringLiteral("CASE"),           QStringLiteral("WHEN"),
        QStringLiteral("THEN"),          QStringLiteral("ELSE"),           QStringLiteral("END"),
        QStringLiteral("SHOW TABLES"),   QStringLiteral("SHOW DATABASES"), QStringLiteral("DESCRIBE"),
        QStringLiteral("EXPLAIN"),       QStringLiteral("PRIMARY KEY"),    QStringLiteral("FOREIGN KEY"),
        QStringLiteral("INDEX"),         QStringLiteral("VALUES"),
    };
    return words;
}

QStringList SQLTextView::completionCandidates(const QString &partialWord, const QStringList &names)
{
    if (partialWord.isEmpty()) return {};
    QStringList kept;
    for (const QStringList *list : {&completionWords(), &names})
        for (const QString &candidate : *list)
            if (candidate.startsWith(partialWord, Qt::CaseInsensitive)) kept.append(candidate);
    return inCodePointOrder(std::move(kept));
}

QStringList SQLTextView::inCodePointOrder(QStringList names)
{
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return codePointLess(a, b); });
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

void SQLTextView::setCompletions(const QStringList &names)
{
    completions_ = names;
}

int SQLTextView::partialWordStart() const
{
    const QTextCursor caret = textCursor();
    const QTextBlock block = caret.block();
    const QString line = block.text();
    qsizetype start = caret.position() - block.position();
    while (start > 0) {
        qsizetype previous = 0;
        if (!isWordCharacter(codePointBefore(line, start, &previous))) break;
        start = previous;
    }
    return int(block.position() + start);
}

QString SQLTextView::partialWord() const
{
    const int start = partialWordStart();
    const QTextCursor caret = textCursor();
    return caret.block().text().mid(start - caret.block().position(), caret.position() - start);
}

QStringList SQLTextView::offeredCompletions() const
{
    return completer_->popup()->isVisible() ? candidates_->stringList() : QStringList();
}

void SQLTextView::requestCompletion()
{
    const QStringList candidates = completionCandidates(partialWord(), completions_);
    QAbstractItemView *popup = completer_->popup();
    if (candidates.isEmpty()) {
        popup->hide();
        return;
    }
    candidates_->setStringList(candidates);
    completer_->setCompletionPrefix(QString());
    QRect caret = cursorRect();
    caret.translate(viewport()->pos());
    caret.setWidth(popup->sizeHintForColumn(0) + popup->verticalScrollBar()->sizeHint().width() +
                   2 * popup->frameWidth());
    completer_->complete(caret);
    popup->setCurrentIndex(candidates_->index(0, 0));
}

void SQLTextView::refreshCompletion()
{
    if (!completer_->popup()->isVisible()) return;
    requestCompletion();
}

void SQLTextView::insertCompletion(const QString &candidate)
{
    QTextCursor edit = textCursor();
    const int end = edit.position();
    edit.setPosition(partialWordStart());
    edit.setPosition(end, QTextCursor::KeepAnchor);
    edit.insertText(candidate);
    setTextCursor(edit);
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
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::ShiftModifier) {
        // Qt would insert U+2028, a line separator the server does not read as a line break.
        QKeyEvent plain(event->type(), key, event->modifiers() & ~Qt::ShiftModifier, event->text(),
                        event->isAutoRepeat(), ushort(event->count()));
        QPlainTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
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
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF geometry = blockBoundingGeometry(block).translated(offset);
        if (geometry.top() > viewportHeight) break;
        if (!block.isVisible() || geometry.bottom() < 0) continue;
        qreal top = geometry.top();
        qreal height = rowHeight;
        if (const QTextLayout *layout = block.layout(); layout && layout->lineCount() > 0) {
            const QTextLine first = layout->lineAt(0);
            top += first.y();
            height = first.height();
        }
        lines.append({block.blockNumber() + 1,
                      QRect(0, viewportTop + qRound(top), width(), std::max(1, qRound(height)))});
    }
    return lines;
}

} // namespace velmora
