/*
 * Mirrors a QTextDocument's text as one string plus the line break each block boundary stands for.
 * This lets text with CR, CRLF, LF or U+2029 breaks be shown as blocks and given back with its own
 * breaks, and lets an overlong line be cut into blocks joined by no break. split parses source
 * text; insert puts text into the document, storing a break other than the commonest in the
 * following block's format; adopt and resync set the mirror, and patch follows each document
 * change. In the mirror, each boundary is one line feed, or cutMark for a segment, matched in
 * order by one entry of breaks_.
 */
#include "main_window/editor_text.h"

#include "main_window/line_segments.h"
#include "model/sql_white_space.h"
#include "widgets/document_text.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>

namespace velmora {
namespace {

constexpr int lineBreakProperty = LineSegments::lineBreakProperty;
// Both name the segment kind, so a value recorded in a block format means the same to LineSegments
// and here.
static_assert(int(EditorText::LineBreak::segment) == LineSegments::segmentBreak);

} // namespace

// The document is held by reference and has to outlive this object.
EditorText::EditorText(QTextDocument &document) : document_(document) {}

// --- putting text into the document ----------------------------------------------------------

qsizetype EditorText::breakAt(QStringView text, qsizetype at, LineBreak *kind)
{
    // Gives how many characters the break at `at` takes, 0 when there is none, and sets `kind`
    // only when it finds one: "\r\n" gives 2, a lone "\r" gives 1.
    switch (text.at(at).unicode()) {
    case u'\n': *kind = LineBreak::lineFeed; return 1;
    case QChar::ParagraphSeparator: *kind = LineBreak::paragraphSeparator; return 1;
    // The document's own frame marks, which it takes for a break: a line feed in the text.
    case 0xfdd0:
    case 0xfdd1: *kind = LineBreak::lineFeed; return 1;
    case u'\r':
        // The bounds check makes a \r at the very end a carriage return of its own.
        if (at + 1 < text.size() && text.at(at + 1) == u'\n') {
            *kind = LineBreak::carriageReturnLineFeed;
            return 2;
        }
        *kind = LineBreak::carriageReturn;
        return 1;
    default: return 0;
    }
}

QStringView EditorText::breakText(LineBreak kind)
{
    switch (kind) {
    // A segment joins two blocks of one line and adds no characters to the text.
    case LineBreak::segment: return {};
    case LineBreak::carriageReturnLineFeed: return u"\r\n";
    case LineBreak::carriageReturn: return u"\r";
    case LineBreak::paragraphSeparator: return u"\u2029";
    case LineBreak::lineFeed: break;
    }
    return u"\n";
}

EditorText::Split EditorText::split(const QString &text)
{
    Split split;
    bool longLine = false;
    // Line feeds alone, the commonest text, go in as they are.
    const bool lineFeedsAlone = std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        LineBreak kind;
        return c != u'\n' && breakAt(QStringView(&c, 1), 0, &kind) > 0;
    });
    // Each character was tested alone, so any \r, even one inside \r\n, rules out this path.
    if (lineFeedsAlone) {
        split.lines = text;
        qsizetype lines = 0;
        for (qsizetype from = 0;; ++lines) {
            const qsizetype lf = text.indexOf(u'\n', from);
            longLine = longLine || (lf < 0 ? text.size() : lf) - from > LineSegments::longestSegment;
            if (lf < 0) break;
            from = lf + 1;
        }
        // One break per line feed: "ab\ncd" records one lineFeed.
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
        // Every break, one or two characters long, becomes a single line feed in `lines`, with its
        // kind kept in `breaks`.
        split.lines.append(QStringView(text).mid(from, i - from));
        split.lines.append(u'\n');
        split.breaks.push_back(kind);
        ++counts[std::size_t(kind)];
        i += length;
        from = i;
    }
    longLine = longLine || text.size() - from > LineSegments::longestSegment;
    split.lines.append(QStringView(text).mid(from));
    // The most frequent kind wins; on a tie max_element keeps the first, so the lower kind wins.
    // Three CRLFs and one LF give CRLF.
    split.commonest = LineBreak(std::max_element(counts.cbegin(), counts.cend()) - counts.cbegin());
    // Uniform when at most one kind occurs and no line is too long; text with no break at all
    // counts as uniform.
    split.uniform = std::count(counts.cbegin(), counts.cend(), 0) >= 3 && !longLine;
    return split;
}

EditorText::LineBreak EditorText::recordedBreak(const QTextBlock &block) const
{
    const QTextBlockFormat format = block.blockFormat();
    if (!format.hasProperty(lineBreakProperty)) return commonBreak_;
    const int kind = format.intProperty(lineBreakProperty);
    // A missing or out-of-range property means the commonest kind.
    return kind >= 0 && kind <= int(LineBreak::segment) ? LineBreak(kind) : commonBreak_;
}

QTextBlockFormat EditorText::recording(QTextBlockFormat format, LineBreak kind) const
{
    // The commonest kind is stored as no property, so blocks of that kind carry nothing for new
    // blocks to copy.
    if (kind == commonBreak_)
        format.clearProperty(lineBreakProperty);
    else
        format.setProperty(lineBreakProperty, int(kind));
    return format;
}

void EditorText::insertBreak(QTextCursor &cursor, LineBreak kind) const
{
    // The new block is the one after the break: it records the kind, the block split keeps its own.
    cursor.insertBlock(recording(cursor.blockFormat(), kind));
}

void EditorText::insert(QTextCursor &cursor, QStringView text) const
{
    // Runs of lines whose breaks are all of the commonest kind go in at once: the document splits
    // them into blocks itself, each new block copying the format of the block it came from. A
    // break of another kind, and a line long enough to go in as segments, go in on their own.
    qsizetype run = 0;
    qsizetype lineStart = 0;
    for (qsizetype at = 0;;) {
        // Scanning to the next break: at the end of the text none is found and `kind` keeps the
        // commonest.
        LineBreak kind = commonBreak_;
        qsizetype length = 0;
        while (at < text.size() && (length = breakAt(text, at, &kind)) == 0) ++at;
        const bool last = at == text.size();
        // Measured without the break; a line longer than LineSegments::longestSegment goes in as
        // segments.
        const bool longLine = at - lineStart > LineSegments::longestSegment;
        if (longLine) {
            insertRun(cursor, text.mid(run, lineStart - run));
            insertSegments(cursor, text.mid(lineStart, at - lineStart));
        } else if (last || kind != commonBreak_) {
            insertRun(cursor, text.mid(run, at - run));
        }
        if (last) return;
        at += length;
        // A commonest break after an ordinary line stays inside the pending run. For example, with
        // LF commonest, "a\nb\r\nc" inserts "a\nb", then a CRLF break, then "c".
        if (longLine || kind != commonBreak_) {
            insertBreak(cursor, kind);
            run = at;
        }
        lineStart = at;
    }
}

void EditorText::insertRun(QTextCursor &cursor, QStringView run) const
{
    // A block that records another kind would pass it on: its first break is put in here.
    if (cursor.blockFormat().hasProperty(lineBreakProperty)) {
        // Only the run's first break needs this: the block it starts records its own kind, and
        // later blocks copy that block's format.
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

void EditorText::insertSegments(QTextCursor &cursor, QStringView line) const
{
    qsizetype from = 0;
    // The line is cut at each position LineSegments::cuts gives, and each piece is joined to the
    // next by a segment break.
    for (const qsizetype cut : LineSegments::cuts(line)) {
        cursor.insertText(line.mid(from, cut - from).toString());
        insertBreak(cursor, LineBreak::segment);
        from = cut;
    }
    cursor.insertText(line.mid(from).toString());
}

// --- following the document --------------------------------------------------------------------

void EditorText::countSegments()
{
    segments_ = std::count(breaks_.cbegin(), breaks_.cend(), LineBreak::segment);
}

void EditorText::adopt(Split split)
{
    shown_ = std::move(split.lines);
    breaks_ = std::move(split.breaks);
    // breakAt never reports a segment, so a split holds none; segments come in through resync.
    segments_ = 0;
    ++revision_;
    // A character the document cannot hold as it is (a frame marker) leaves the split out of step
    // with the document, and so do segments; the document is what the user sees and edits.
    if (document_.characterCount() - 1 != shown_.size() || std::size_t(document_.blockCount()) != breaks_.size() + 1)
        resync();
}

void EditorText::resync()
{
    shown_ = documentText(document_);
    breaks_.clear();
    // Blocks from the second on: each block's format records the boundary before it, so N blocks
    // give N − 1 breaks.
    for (QTextBlock block = document_.begin().next(); block.isValid(); block = block.next()) {
        const LineBreak kind = recordedBreak(block);
        breaks_.push_back(kind);
        // The separator before a block sits at the block's position − 1: a block at 10 puts
        // cutMark at 9.
        if (kind == LineBreak::segment) shown_[block.position() - 1] = cutMark;
    }
    countSegments();
    ++revision_;
}

// Brings the mirror in line after a document change at `from` that added `added` characters.
// Returns false when the mirror is unchanged, and calls beforeChange just before it changes
// anything.
bool EditorText::patch(int from, int added, const std::function<void()> &beforeChange)
{
    // Qt reports the start of a change reliably, but may count the document's closing paragraph
    // separator into the added and removed lengths when a change reaches the end. The lengths
    // before and after settle what was really removed.
    const qsizetype before = shown_.size();
    const qsizetype after = document_.characterCount() - 1;
    // Suppose typing one character at the end of a 10-character text is reported as 2 added. Then
    // after is 11, so inserted clamps to 1 and removed is 10 − 11 + 1 = 0.
    const qsizetype inserted = std::clamp<qsizetype>(added, 0, std::max<qsizetype>(0, after - from));
    const qsizetype removed = before - after + inserted;
    const QTextBlock first = document_.findBlock(from);
    // The block holding `from` in the new document; its number is the index in breaks_ of the
    // first boundary the change can reach.
    const qsizetype line = first.blockNumber();
    const auto resynced = [&] {
        beforeChange();
        resync();
        return true;
    };
    // Any inconsistent count falls back to rebuilding the whole mirror.
    if (from < 0 || from > before || from > after || removed < 0 || from + removed > before || line < 0)
        return resynced();
    QString insertedText;
    // The breaks of the blocks the change reached, as the document now records them.
    std::vector<LineBreak> addedBreaks;
    if (inserted > 0) {
        // A selection's text keeps every character as typed; only the separators between blocks
        // are U+2029.
        QTextCursor span(&document_);
        span.setPosition(from);
        span.setPosition(int(from + inserted), QTextCursor::KeepAnchor);
        insertedText = span.selectedText();
        // Each U+2029 in the selection is the boundary before the next block, so the blocks after
        // the first give the kinds in order.
        QTextBlock block = first.next();
        for (QChar &c : insertedText) {
            if (c != QChar::ParagraphSeparator) continue;
            // More separators than blocks means the document and these counts disagree.
            if (!block.isValid()) return resynced();
            const LineBreak kind = recordedBreak(block);
            addedBreaks.push_back(kind);
            c = kind == LineBreak::segment ? cutMark : QChar(u'\n');
            block = block.next();
        }
    }
    const QStringView removedText = QStringView(shown_).mid(from, removed);
    // Each line feed or cutMark removed from the mirror removes one entry of breaks_.
    const qsizetype removedBreaks = removedText.count(u'\n') + removedText.count(cutMark);
    if (std::size_t(line + removedBreaks) > breaks_.size()) return resynced();
    const auto replaced = breaks_.begin() + line;
    // Identical characters: at most the break kinds changed, and they are copied over in place.
    if (removed == inserted && removedText == insertedText) {
        // The same characters; undoing a change of one line's break alone still changes the text.
        if (std::equal(addedBreaks.cbegin(), addedBreaks.cend(), replaced)) return false;
        beforeChange();
        std::copy(addedBreaks.cbegin(), addedBreaks.cend(), replaced);
        ++revision_;
        return true;
    }
    beforeChange();
    shown_.replace(from, removed, insertedText);
    // The segment count is adjusted by the segment breaks removed and added rather than recounted.
    segments_ -= std::count(replaced, replaced + removedBreaks, LineBreak::segment);
    segments_ += std::count(addedBreaks.cbegin(), addedBreaks.cend(), LineBreak::segment);
    breaks_.erase(replaced, replaced + removedBreaks);
    breaks_.insert(breaks_.begin() + line, addedBreaks.cbegin(), addedBreaks.cend());
    ++revision_;
    return true;
}

void EditorText::reserve(qsizetype room)
{
    shown_.reserve(shown_.size() + room);
}

// --- reading -------------------------------------------------------------------------------------

qsizetype EditorText::size() const
{
    // Each break is one character in the mirror and is replaced by its real length. "a\nb" with a
    // CRLF break gives 3 + 1 = 4; a segment takes 1 off.
    qsizetype size = shown_.size();
    for (const LineBreak kind : breaks_) size += breakText(kind).size() - 1;
    return size;
}

bool EditorText::onlyLineFeeds() const
{
    // True also when there are no breaks at all.
    return std::all_of(breaks_.cbegin(), breaks_.cend(), [](LineBreak b) { return b == LineBreak::lineFeed; });
}

// `out` needs room for size() characters; each break's mark is found in order and replaced by its
// real text.
void EditorText::write(QChar *out) const
{
    if (onlyLineFeeds()) {
        std::copy(shown_.cbegin(), shown_.cend(), out);
        return;
    }
    qsizetype from = 0;
    for (const LineBreak kind : breaks_) {
        const qsizetype end = shown_.indexOf(kind == LineBreak::segment ? cutMark : QChar(u'\n'), from);
        if (end < 0) break;
        out = std::copy(shown_.cbegin() + from, shown_.cbegin() + end, out);
        const QStringView ending = breakText(kind);
        out = std::copy(ending.cbegin(), ending.cend(), out);
        from = end + 1;
    }
    std::copy(shown_.cbegin() + from, shown_.cend(), out);
}

QString EditorText::text() const
{
    // Left uninitialized; write fills all size() characters.
    QString text(size(), Qt::Uninitialized);
    write(text.data());
    return text;
}

int EditorText::blockNumberAt(int position) const
{
    return document_.findBlock(position).blockNumber();
}

QString EditorText::text(int from, int to) const
{
    // The block holding `from` tells which break the span meets first.
    return text(from, to, blockNumberAt(std::clamp<int>(from, 0, int(shown_.size()))));
}

QString EditorText::text(int from, int to, int blockNumber) const
{
    from = std::clamp<int>(from, 0, int(shown_.size()));
    to = std::clamp<int>(to, from, int(shown_.size()));
    const QStringView span = QStringView(shown_).mid(from, to - from);
    // A text of line feeds alone, the commonest: the characters as they are held.
    if (onlyLineFeeds()) return span.toString();
    QString text;
    text.reserve(span.size());
    // `blockNumber` is taken as the block holding `from`, so breaks_[blockNumber] is the first
    // boundary inside the span.
    std::size_t line = std::size_t(std::max(0, blockNumber));
    qsizetype start = 0;
    for (;; ++line) {
        // Past the last recorded break, a line feed is assumed.
        const LineBreak kind = line < breaks_.size() ? breaks_[line] : LineBreak::lineFeed;
        const qsizetype end = span.indexOf(kind == LineBreak::segment ? cutMark : QChar(u'\n'), start);
        if (end < 0) break;
        text.append(span.mid(start, end - start));
        text.append(breakText(kind));
        start = end + 1;
    }
    text.append(span.mid(start));
    return text;
}

bool EditorText::isBlank(int from, int to) const
{
    from = std::clamp<int>(from, 0, int(shown_.size()));
    to = std::clamp<int>(to, from, int(shown_.size()));
    std::size_t line = std::size_t(std::max(0, blockNumberAt(from)));
    for (qsizetype at = from; at < to; ++at) {
        const QChar c = shown_.at(at);
        // A cut mark joins segments of one line and is no character of the text.
        if (c == cutMark) {
            ++line;
        } else if (c == u'\n') {
            // A paragraph separator is no white space to the server.
            if (line < breaks_.size() && breaks_[line] == LineBreak::paragraphSeparator) return false;
            ++line;
        } else if (!isSqlWhiteSpace(c.unicode())) {
            return false;
        }
    }
    return true;
}

// Maps a position in the real text to the mirror by walking the breaks. With "a\r\nb" held as
// "a\nb", text position 3 (the b) passes the CRLF and lands at 2 + 0 = 2.
int EditorText::documentPosition(qsizetype textPosition) const
{
    qsizetype textLine = 0;
    qsizetype shownLine = 0;
    for (const LineBreak kind : breaks_) {
        const qsizetype end = shown_.indexOf(kind == LineBreak::segment ? cutMark : QChar(u'\n'), shownLine);
        // A position on or before this break stays in the current line.
        if (end < 0 || textPosition <= textLine + (end - shownLine)) break;
        textLine += end - shownLine + breakText(kind).size();
        shownLine = end + 1;
    }
    return int(shownLine + (textPosition - textLine));
}

EditorText::LineBreak EditorText::breakAfter(int blockNumber) const
{
    // Outside the breaks, a line feed.
    return blockNumber >= 0 && std::size_t(blockNumber) < breaks_.size() ? breaks_[std::size_t(blockNumber)]
                                                                          : LineBreak::lineFeed;
}

std::optional<EditorText::LineBreak> EditorText::lineBreakAfter(int blockNumber) const
{
    // Segment breaks are skipped forward to the break that ends the whole line; none after the
    // last line.
    std::size_t end = std::size_t(std::max(0, blockNumber));
    while (end < breaks_.size() && breaks_[end] == LineBreak::segment) ++end;
    if (end >= breaks_.size()) return std::nullopt;
    return breaks_[end];
}

std::optional<EditorText::LineBreak> EditorText::lineBreakBefore(int blockNumber) const
{
    // Likewise back to the break that starts the whole line; none before the first line.
    std::size_t start = std::min(std::size_t(std::max(0, blockNumber)), breaks_.size());
    while (start > 0 && breaks_[start - 1] == LineBreak::segment) --start;
    if (start == 0) return std::nullopt;
    return breaks_[start - 1];
}

// --- lines and cuts ----------------------------------------------------------------------------

int EditorText::lineCount() const
{
    // Blocks minus segment joins: 3 breaks, 1 of them a segment, give 4 blocks but 3 lines.
    return int(qsizetype(breaks_.size()) + 1 - segments_);
}

int EditorText::lineNumber(int blockNumber) const
{
    return int(blockNumber + 1 - cutsBefore(blockNumber));
}

qsizetype EditorText::cutsBefore(int blockNumber) const
{
    // With no segments there is nothing to count, so the common case skips the scan.
    if (segments_ == 0) return 0;
    const auto end = breaks_.cbegin() + std::clamp<qsizetype>(blockNumber, 0, qsizetype(breaks_.size()));
    return std::count(breaks_.cbegin(), end, LineBreak::segment);
}

qsizetype EditorText::wholeLinePosition(int position) const
{
    position = std::clamp<int>(position, 0, int(shown_.size()));
    // The position with the cut marks before its block taken out. In "abc", cut, "def", mirror
    // position 5 (the e) becomes 4, the e of "abcdef".
    return position - cutsBefore(blockNumberAt(position));
}

int EditorText::positionFromWholeLine(qsizetype wholeLinePosition) const
{
    // The cuts before a place only ever push it further: from the place itself, on until the cuts before
    // where it lands are all counted.
    const qsizetype target = std::clamp<qsizetype>(wholeLinePosition, 0, wholeLineLength());
    qsizetype position = target;
    for (;;) {
        // For example, target 4 in that text: position 4 lies in block 1 after one cut, so next is
        // 5; at 5 the count is still 1, so 5 is returned.
        const qsizetype next = target + cutsBefore(blockNumberAt(int(position)));
        if (next == position) return int(position);
        position = next;
    }
}

int EditorText::lineStart(int position) const
{
    if (position <= 0) return 0;
    // Only line feeds are searched, so cut marks are passed over and this is the start of the
    // whole line, not of the segment.
    return int(shown_.lastIndexOf(u'\n', std::min<qsizetype>(position, shown_.size()) - 1) + 1);
}

int EditorText::lineEnd(int position) const
{
    // Likewise the end of the whole line, or the end of the text.
    const qsizetype end = shown_.indexOf(u'\n', std::max(0, position));
    return int(end < 0 ? shown_.size() : end);
}

int EditorText::acrossCut(int position) const
{
    if (isBeforeCut(position)) return position + 1;
    if (isAfterCut(position)) return position - 1;
    return position;
}

int EditorText::unitAfter(int position) const
{
    if (position < 0 || position >= shown_.size()) return -1;
    QChar c = shown_.at(position);
    // A cut mark is no character, so the one after it is read instead; -1 at a line break or
    // outside the text.
    if (c == cutMark) c = shown_.at(position + 1);
    return c == u'\n' ? -1 : c.unicode();
}

int EditorText::unitBefore(int position) const
{
    if (position <= 0 || position > shown_.size()) return -1;
    QChar c = shown_.at(position - 1);
    if (c == cutMark) c = shown_.at(position - 2);
    return c == u'\n' ? -1 : c.unicode();
}

int EditorText::stepForward(int position) const
{
    // A cut mark and the character after it are passed in one step.
    return shown_.at(position) == cutMark ? position + 2 : position + 1;
}

int EditorText::stepBackward(int position) const
{
    return shown_.at(position - 1) == cutMark ? position - 2 : position - 1;
}

int EditorText::advance(int position, qsizetype units) const
{
    // Moves by up to `units` characters, stopping early at a line break or the edge of the text.
    for (; units > 0 && unitAfter(position) >= 0; --units) position = stepForward(position);
    for (; units < 0 && unitBefore(position) >= 0; ++units) position = stepBackward(position);
    return position;
}

qsizetype EditorText::distance(int from, int to) const
{
    // Without segments, mirror positions are text positions.
    if (segments_ == 0) return to - from;
    const int low = std::clamp<int>(std::min(from, to), 0, int(shown_.size()));
    const int high = std::clamp<int>(std::max(from, to), 0, int(shown_.size()));
    // Cut marks between the two are not counted: from 2 to 6 with one mark between gives 3, and
    // from 6 to 2 gives −3.
    const qsizetype units = high - low - QStringView(shown_).mid(low, high - low).count(cutMark);
    return to < from ? -units : units;
}

} // namespace velmora
