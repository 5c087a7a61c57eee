#pragma once

#include <QChar>
#include <QString>
#include <QStringView>
#include <QTextBlockFormat>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QTextBlock;
class QTextCursor;
class QTextDocument;

namespace velmora {

// The SQL editor's text and where it stands in the editor's document: the one place that knows how
// the two differ. Every other part of the editor asks here.
//
// A document knows one kind of line break; the text has four (LF, CR LF, a lone CR and U+2029),
// and each line keeps its own through typing, pasting, undo and redo. The kind rides on the block
// after the break as a block-format property, absent for the text's commonest kind, so that the
// document's own splits, joins and undo steps carry it along with the text.
//
// A line too long to lay out as one block is held as segments: blocks joined by breaks that stand
// for no character of the text (see LineSegments). A place of the text at such a cut is two places
// of the document, the end of one segment and the start of the next; every other place of the
// text, line breaks included, is one place of the document.
//
// The characters are kept here too, patched from each change the document reports, so that
// reading the text never walks the document: QPlainTextEdit's own accessors cost tens of
// milliseconds on a large script and turn some characters into others.
class EditorText {
public:
    // How a line ends in the text; `segment`, a cut between two segments of one line, ends none.
    enum class LineBreak : std::uint8_t {
        lineFeed,
        carriageReturnLineFeed,
        carriageReturn,
        paragraphSeparator,
        segment
    };

    // A text cut into lines, ready for a document.
    struct Split {
        // The text with every line break a line feed, as the document holds it.
        QString lines;
        std::vector<LineBreak> breaks;
        LineBreak commonest = LineBreak::lineFeed;
        // One kind of break and no line to cut into segments: the document can take the lines as they are.
        bool uniform = true;
    };

    // In the copy of the document's characters, the separator of two segments. No document text
    // holds it: the document turns it into a block break.
    static constexpr QChar cutMark = QChar(0xfdd0);

    explicit EditorText(QTextDocument &document);

    // --- putting text into the document ------------------------------------------------------

    static Split split(const QString &text);
    // The kind a block that records none stands for. Set for a fresh document only: it changes
    // what every block already there stands for.
    void setCommonBreak(LineBreak kind) { commonBreak_ = kind; }
    LineBreak commonBreak() const { return commonBreak_; }
    // Puts `text` in at the cursor: each break of its own kind, a long line as segments.
    void insert(QTextCursor &cursor, QStringView text) const;
    void insertBreak(QTextCursor &cursor, LineBreak kind) const;
    // The break before the block as the document records it.
    LineBreak recordedBreak(const QTextBlock &block) const;
    // The format with the record of `kind` as the break before its block.
    QTextBlockFormat recording(QTextBlockFormat format, LineBreak kind) const;

    // --- following the document --------------------------------------------------------------

    // The document now holds `split` (just loaded): kept as it is, unless the document holds
    // something else (segments, or a character it cannot hold as it is); then read from it.
    void adopt(Split split);
    // Reads the whole document again.
    void resync();
    // Follows a change the document reported (QTextDocument::contentsChange). False when the text
    // is as it was: the change was only of colours. `beforeChange` runs just before the text held
    // here changes, while it still reads as it did. The break before the block where the change
    // starts stays what the text had: a deletion from a block's start leaves that block the record
    // of another break, which the editor then puts right, so no change may alter that record.
    bool patch(int from, int added, const std::function<void()> &beforeChange);
    // Counts every change of the text.
    std::uint64_t revision() const { return revision_; }
    // Makes room for `room` more characters, so that the next edits neither copy the text (a
    // freshly loaded one may still be shared with the text it came from) nor grow it.
    void reserve(qsizetype room);

    // --- reading --------------------------------------------------------------------------------

    // The whole text, each line with its own break.
    QString text() const;
    qsizetype size() const;
    // Writes the whole text to `out`, which holds size() characters.
    void write(QChar *out) const;
    // The text between two positions of the document, cuts left out. `blockNumber` is the block
    // that holds `from`, when the caller knows it.
    QString text(int from, int to) const;
    QString text(int from, int to, int blockNumber) const;
    // Whether that text is empty or only white space and line breaks as the server reads them.
    bool isBlank(int from, int to) const;
    // The position of the document where a position of the text stands.
    int documentPosition(qsizetype textPosition) const;
    // The break that ends block `blockNumber` in the text; a line feed after the last block.
    LineBreak breakAfter(int blockNumber) const;
    // The break that ends the line holding block `blockNumber` (the one after its last segment);
    // none for the last line.
    std::optional<LineBreak> lineBreakAfter(int blockNumber) const;
    // The break that starts the line holding block `blockNumber`; none for the first line.
    std::optional<LineBreak> lineBreakBefore(int blockNumber) const;

    // --- lines and cuts -------------------------------------------------------------------------

    int lineCount() const;
    // The number (from 1) of the line that block `blockNumber` belongs to.
    int lineNumber(int blockNumber) const;
    bool hasSegments() const { return segments_ > 0; }
    // Where the line holding `position` starts and ends in the document.
    int lineStart(int position) const;
    int lineEnd(int position) const;
    // The end of a segment that the next one continues.
    bool isBeforeCut(int position) const { return position < shown_.size() && shown_.at(position) == cutMark; }
    // The start of a segment that continues the one before.
    bool isAfterCut(int position) const { return position > 0 && shown_.at(position - 1) == cutMark; }
    // The other place of the document that stands for the same place of the text: the start of
    // the next segment for the end of one, and back; the position itself away from a cut.
    int acrossCut(int position) const;
    // The UTF-16 unit of the text just after or before `position` on its line; -1 at the line's
    // end or start.
    int unitAfter(int position) const;
    int unitBefore(int position) const;
    // The position after or before that unit, past any cut.
    int stepForward(int position) const;
    int stepBackward(int position) const;
    // `units` of the text on from `position` (back for a negative count), not beyond its line. A
    // move that ends at a cut ends on the side it comes from.
    int advance(int position, qsizetype units) const;
    // How many units of the text lie from one position to another (negative when `to` is before).
    qsizetype distance(int from, int to) const;
    // Whether `position` falls between the two halves of a surrogate pair.
    bool splitsSurrogatePair(int position) const
    {
        return position > 0 && position < shown_.size() && shown_.at(position - 1).isHighSurrogate()
               && shown_.at(position).isLowSurrogate();
    }

    // --- the text held with its lines whole ---------------------------------------------------------
    // Positions of the document without the cuts between segments: each line one block, a line break one
    // place, as a plain editor holds the text.

    qsizetype wholeLineLength() const { return shown_.size() - segments_; }
    qsizetype lineBreakCount() const { return qsizetype(breaks_.size()) - segments_; }
    qsizetype wholeLinePosition(int position) const;
    // The position of the document for one of the text held whole; at a cut, the end of the segment before it.
    int positionFromWholeLine(qsizetype wholeLinePosition) const;

    // The break that starts at `at` and its length in UTF-16 units; 0 when none does. These are the
    // breaks QTextCursor::insertText makes a new block at, a CR LF taken as one.
    static qsizetype breakAt(QStringView text, qsizetype at, LineBreak *kind);

private:
    static QStringView breakText(LineBreak kind);
    void insertRun(QTextCursor &cursor, QStringView run) const;
    void insertSegments(QTextCursor &cursor, QStringView line) const;
    int blockNumberAt(int position) const;
    // How many cuts come before block `blockNumber`.
    qsizetype cutsBefore(int blockNumber) const;
    // Every break a line feed, and no cut: the held characters are the text.
    bool onlyLineFeeds() const;
    void countSegments();

    QTextDocument &document_;
    // The document's characters: a line feed between two lines, `cutMark` between two segments.
    QString shown_;
    // The break that ends each block but the last, as the document's blocks record them.
    std::vector<LineBreak> breaks_;
    qsizetype segments_ = 0;
    // The kind a block that records none stands for: the commonest in the text loaded last, so a
    // script of one kind loads without a mark on every line.
    LineBreak commonBreak_ = LineBreak::lineFeed;
    std::uint64_t revision_ = 0;
};

} // namespace velmora
