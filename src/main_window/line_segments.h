#pragma once

#include <QStringView>
#include <QTextFormat>

#include <vector>

class QTextBlock;
class QTextCursor;
class QTextDocument;

namespace velmora {

// A line too long to lay out as one block is held in the editor's document as segments: blocks
// joined by breaks of the view's own, which stand for no character of the text. Qt lays out a
// whole block again on every change of it, and wrapping a long run with no place to break costs
// the square of its length, so a 1 MB INSERT of a dump would cost most of a second a keystroke;
// segments of about a thousand characters cost about a millisecond.
//
// A segment ends only where the text can be cut without changing what is shown or coloured: never
// inside a grapheme cluster (a surrogate pair, a letter and its marks, a flag, an emoji with its
// modifier, a Hangul syllable of jamo) nor between two letters of a script that joins or combines
// them, and between two characters of a name only deep inside a name far longer than any keyword,
// since keywords are found one block at a time. Where it can, a segment ends where a word starts,
// so that Qt's word moves stop there anyway. A segment is shown wrapped like the rest of its line;
// it only starts a row of its own. The editor takes keys, clicks and input methods across the cuts
// as on the line held whole (see SQLTextView).
class LineSegments {
public:
    // The block-format property that records the break before a block (see SQLTextView), and
    // its value for a break between two segments of one line.
    static constexpr int lineBreakProperty = QTextFormat::UserProperty + 0x4c42;
    static constexpr int segmentBreak = 4;

    // A line longer than this is cut, into segments of about `segmentLength`.
    static constexpr qsizetype longestSegment = 2048;
    static constexpr qsizetype segmentLength = 1024;

    // Whether the block goes on with the line of the block before it.
    static bool continuesLine(const QTextBlock &block);

    // Where `line` is cut into segments: the positions the segments after the first start at, in
    // order; none for a line of at most `longestSegment`.
    static std::vector<qsizetype> cuts(QStringView line);
    // Whether a segment may end between text[at - 1] and text[at].
    static bool isPlaceToCut(QStringView text, qsizetype at);

    // Whether the segments around the document's positions `from` to `to` need joining or cutting
    // after an edit there: a segment grown too long, an empty one, or a cut the edit left between
    // characters that must stay together.
    static bool needRepair(const QTextDocument &document, int from, int to);
    // Joins and cuts them. The caller holds the edit block; the text stays as it is.
    static void repair(QTextCursor &edit, int from, int to);

    // Removes the selection, the block where it starts keeping the record of the break before it.
    // Qt gives that block the format of the last block the selection reached when the selection
    // starts at the block's start.
    static void removeSelection(QTextCursor &edit);
};

} // namespace velmora
