#include "main_window/line_segments.h"

#include "main_window/sql_highlighter.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace velmora {
namespace {

// How far from the wanted length a segment looks for a place to end.
constexpr qsizetype searchReach = 128;
// A name is cut only where this many of its characters stand on either side: far more than the
// longest keyword, so neither side's part can be taken for one.
constexpr qsizetype nameReach = 2 * SQLHighlighter::longestKeyword;
static_assert(searchReach > nameReach && LineSegments::segmentLength > searchReach
              && LineSegments::longestSegment >= 2 * LineSegments::segmentLength);

// Characters that belong to the one before them on screen.
bool joinsPrevious(QStringView text, qsizetype at)
{
    const QChar c = text.at(at);
    if (c.isLowSurrogate()) return true;
    char32_t code = c.unicode();
    if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        code = QChar::surrogateToUcs4(c, text.at(at + 1));
    // Combining marks and variation selectors, and what follows a zero-width joiner.
    return QChar::isMark(code) || text.at(at - 1) == QChar(0x200d) || code == 0x200d;
}

// A segment of `text` starting at `start`: where the next segment starts.
qsizetype nextCut(QStringView text, qsizetype start)
{
    const qsizetype wanted = start + LineSegments::segmentLength;
    for (qsizetype at = wanted; at > wanted - searchReach; --at)
        if (LineSegments::isPlaceToCut(text, at)) return at;
    for (qsizetype at = wanted + 1; at <= wanted + searchReach; ++at)
        if (LineSegments::isPlaceToCut(text, at)) return at;
    // A long run of combining characters, say: the text stays exact, only its look suffers.
    qsizetype at = wanted;
    while (text.at(at).isLowSurrogate()) --at;
    return at;
}

// Whether the cut between two blocks may stay: both sides hold text, and the place holds, judged
// on the characters around it.
bool mayStayApart(const QString &before, const QString &after)
{
    if (before.isEmpty() || after.isEmpty()) return false;
    const qsizetype left = std::min(before.size(), nameReach + 1);
    const QString around = before.right(left) + after.left(nameReach + 1);
    return LineSegments::isPlaceToCut(around, left);
}

bool needsCutting(const QTextBlock &block)
{
    return block.length() - 1 > LineSegments::longestSegment;
}

} // namespace

bool LineSegments::continuesLine(const QTextBlock &block)
{
    const QTextBlockFormat format = block.blockFormat();
    return format.hasProperty(lineBreakProperty) && format.intProperty(lineBreakProperty) == segmentBreak;
}

bool LineSegments::isPlaceToCut(QStringView text, qsizetype at)
{
    if (at <= 0 || at >= text.size() || joinsPrevious(text, at)) return false;
    if (!SQLHighlighter::isNameUnit(text.at(at - 1).unicode()) || !SQLHighlighter::isNameUnit(text.at(at).unicode()))
        return true;
    if (at < nameReach || text.size() - at < nameReach) return false;
    const QStringView around = text.mid(at - nameReach, 2 * nameReach);
    return std::all_of(around.begin(), around.end(), [](QChar c) { return SQLHighlighter::isNameUnit(c.unicode()); });
}

std::vector<qsizetype> LineSegments::cuts(QStringView line)
{
    std::vector<qsizetype> found;
    for (qsizetype start = 0; line.size() - start > longestSegment;) {
        start = nextCut(line, start);
        found.push_back(start);
    }
    return found;
}

bool LineSegments::needRepair(const QTextDocument &document, int from, int to)
{
    QTextBlock block = document.findBlock(from);
    const QTextBlock last = document.findBlock(to);
    if (!block.isValid() || !last.isValid()) return false;
    // The blocks the edit reached, the cut before the first and the one after the last.
    for (;; block = block.next()) {
        if (needsCutting(block)) return true;
        if (continuesLine(block) && !mayStayApart(block.previous().text(), block.text())) return true;
        if (block == last) break;
    }
    const QTextBlock after = last.next();
    return after.isValid() && continuesLine(after) && !mayStayApart(last.text(), after.text());
}

void LineSegments::repair(QTextCursor &edit, int from, int to)
{
    QTextDocument *document = edit.document();
    QTextBlock first = document->findBlock(from);
    if (continuesLine(first) && first.previous().isValid()) first = first.previous();
    QTextBlock block = document->findBlock(to);
    if (const QTextBlock after = block.next(); after.isValid() && continuesLine(after)) block = after;
    const int firstPosition = first.position();

    // From the last block back, so that what is joined or cut moves nothing still to be seen.
    for (;;) {
        const bool atFirst = block.position() == firstPosition;
        if (!atFirst && continuesLine(block) && !mayStayApart(block.previous().text(), block.text())) {
            const int joint = block.position();
            edit.setPosition(joint - 1);
            edit.setPosition(joint, QTextCursor::KeepAnchor);
            removeSelection(edit);
            block = document->findBlock(joint - 1);
            continue;
        }
        if (needsCutting(block)) {
            const int start = block.position();
            const std::vector<qsizetype> at = cuts(block.text());
            for (auto cut = at.crbegin(); cut != at.crend(); ++cut) {
                edit.setPosition(start + int(*cut));
                QTextBlockFormat format = edit.blockFormat();
                format.setProperty(lineBreakProperty, segmentBreak);
                edit.insertBlock(format);
            }
            block = document->findBlock(start);
        }
        if (atFirst) break;
        block = block.previous();
    }
}

void LineSegments::removeSelection(QTextCursor &edit)
{
    const QTextBlockFormat kept = edit.document()->findBlock(edit.selectionStart()).blockFormat();
    edit.removeSelectedText();
    if (edit.blockFormat() != kept) edit.setBlockFormat(kept);
}

} // namespace velmora
