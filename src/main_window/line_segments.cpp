#include "main_window/line_segments.h"

#include "main_window/line_words.h"
#include "main_window/sql_highlighter.h"

#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <optional>

namespace velmora {
namespace {

// How far from the wanted length a segment looks for a place to end, and how far when nothing
// within that is one.
constexpr qsizetype searchReach = 128;
constexpr qsizetype farReach = 512;
// A name is cut only where this many of its characters stand on either side: far more than the
// longest keyword, so neither side's part can be taken for one.
constexpr qsizetype nameReach = 2 * SQLHighlighter::longestKeyword;
// How much text around a place tells whether it splits a grapheme cluster: more than any cluster
// met in practice (a family emoji is 11 units).
constexpr qsizetype clusterReach = 64;
// The canonical combining class of a virama, the sign that joins two letters into a conjunct.
constexpr int viramaClass = 9;
static_assert(searchReach > nameReach && LineSegments::segmentLength > farReach
              && LineSegments::longestSegment >= 2 * LineSegments::segmentLength);

// Scripts whose characters are drawn joined to their neighbours (Arabic and its kin) or combine
// into conjuncts across clusters (the Brahmic scripts): cut between two of them, a word would be
// drawn in two pieces.
bool shapesWithNeighbours(char32_t code)
{
    switch (QChar::script(code)) {
    case QChar::Script_Arabic: case QChar::Script_Syriac: case QChar::Script_Nko: case QChar::Script_Mandaic:
    case QChar::Script_Mongolian: case QChar::Script_PhagsPa: case QChar::Script_Manichaean:
    case QChar::Script_PsalterPahlavi: case QChar::Script_Sogdian: case QChar::Script_HanifiRohingya:
    case QChar::Script_Adlam: case QChar::Script_Chorasmian: case QChar::Script_OldUyghur:
    case QChar::Script_Devanagari: case QChar::Script_Bengali: case QChar::Script_Gurmukhi:
    case QChar::Script_Gujarati: case QChar::Script_Oriya: case QChar::Script_Tamil: case QChar::Script_Telugu:
    case QChar::Script_Kannada: case QChar::Script_Malayalam: case QChar::Script_Sinhala:
    case QChar::Script_Tibetan: case QChar::Script_Myanmar: case QChar::Script_Khmer: case QChar::Script_TaiTham:
    case QChar::Script_Balinese: case QChar::Script_Javanese: case QChar::Script_Sundanese:
    case QChar::Script_Batak: case QChar::Script_Buginese: case QChar::Script_Lepcha: case QChar::Script_Limbu:
    case QChar::Script_Chakma: case QChar::Script_Brahmi: case QChar::Script_Kharoshthi: case QChar::Script_Sharada:
    case QChar::Script_Takri: case QChar::Script_Kaithi: case QChar::Script_Grantha: case QChar::Script_Tirhuta:
    case QChar::Script_Siddham: case QChar::Script_Modi: case QChar::Script_Khudawadi: case QChar::Script_Khojki:
    case QChar::Script_Newa: case QChar::Script_Dogra: case QChar::Script_Saurashtra:
    case QChar::Script_MeeteiMayek: case QChar::Script_Ahom: case QChar::Script_ZanabazarSquare:
    case QChar::Script_Soyombo: case QChar::Script_Bhaiksuki: case QChar::Script_Marchen:
    case QChar::Script_MasaramGondi: case QChar::Script_GunjalaGondi: case QChar::Script_DivesAkuru:
    case QChar::Script_Nandinagari: case QChar::Script_Cham: case QChar::Script_Rejang: case QChar::Script_Tagalog:
    case QChar::Script_Hanunoo: case QChar::Script_Buhid: case QChar::Script_Tagbanwa:
        return true;
    default:
        return false;
    }
}

bool isRegionalIndicator(char32_t code)
{
    return code >= 0x1f1e6 && code <= 0x1f1ff;
}

// The code point that ends at `at`, and the one that starts there.
char32_t codePointBefore(QStringView text, qsizetype at)
{
    const QChar c = text.at(at - 1);
    if (c.isLowSurrogate() && at >= 2 && text.at(at - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(at - 2), c);
    return c.unicode();
}

char32_t codePointAt(QStringView text, qsizetype at)
{
    const QChar c = text.at(at);
    if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(at + 1));
    return c.unicode();
}

// The places of a stretch of a line where a segment may end, read once for the stretch.
class Places {
public:
    // For the positions from `from` to `to` of `text`.
    Places(QStringView text, qsizetype from, qsizetype to)
        : text_(text), clustersStart_(std::max<qsizetype>(0, from - clusterReach)),
          clustersEnd_(std::min(text.size(), to + clusterReach))
    {
    }

    // Between two grapheme clusters: the arrows, Delete and the shaping of the text see no cut.
    bool isBetweenClusters(qsizetype at) const
    {
        if (at <= 0 || at >= text_.size()) return false;
        // ASCII forms no cluster of more than one character but CR LF, which no line holds.
        if (text_.at(at - 1).unicode() < 0x80 && text_.at(at).unicode() < 0x80)
            return text_.at(at - 1) != u'\r' || text_.at(at) != u'\n';
        if (text_.at(at).isLowSurrogate()) return false;
        const char32_t before = codePointBefore(text_, at);
        if (isRegionalIndicator(before) && isRegionalIndicator(codePointAt(text_, at))) {
            // Flags are pairs of regional indicators, counted from the first of the run.
            qsizetype run = 0;
            for (qsizetype i = at; i >= 2 && isRegionalIndicator(codePointBefore(text_, i)); i -= 2) ++run;
            return run % 2 == 0;
        }
        // Read only where a place beyond ASCII is asked about: most places never are.
        if (!clusters_)
            clusters_.emplace(QTextBoundaryFinder::Grapheme, text_.mid(clustersStart_, clustersEnd_ - clustersStart_));
        clusters_->setPosition(at - clustersStart_);
        return clusters_->isAtBoundary();
    }

    // A cut here changes nothing shown or coloured.
    bool isPlace(qsizetype at) const
    {
        if (!isBetweenClusters(at)) return false;
        if (shapesWithNeighbours(codePointBefore(text_, at)) && shapesWithNeighbours(codePointAt(text_, at)))
            return false;
        if (!SQLHighlighter::isNameUnit(text_.at(at - 1).unicode()) || !SQLHighlighter::isNameUnit(text_.at(at).unicode()))
            return true;
        if (at < nameReach || text_.size() - at < nameReach) return false;
        const QStringView around = text_.mid(at - nameReach, 2 * nameReach);
        return std::all_of(around.begin(), around.end(), [](QChar c) { return SQLHighlighter::isNameUnit(c.unicode()); });
    }

    // A place where Qt's word moves stop whether or not the line is cut there: a word or a run of
    // separators starts, after white space or after the other kind.
    bool keepsWordsWhole(qsizetype at) const
    {
        const line_words::Kind before = line_words::kindOf(text_.at(at - 1).unicode());
        const line_words::Kind after = line_words::kindOf(text_.at(at).unicode());
        return after != line_words::Kind::space && before != after;
    }

private:
    QStringView text_;
    qsizetype clustersStart_;
    qsizetype clustersEnd_;
    mutable std::optional<QTextBoundaryFinder> clusters_;
};

// A segment of `text` starting at `start`: where the next segment starts. Nearest to the wanted
// length first, the shorter side before the longer.
qsizetype nextCut(QStringView text, qsizetype start)
{
    const qsizetype wanted = start + LineSegments::segmentLength;
    const Places places(text, wanted - farReach, wanted + farReach);
    const auto nearest = [wanted](qsizetype reach, const auto &accept) -> qsizetype {
        for (qsizetype at = wanted; at > wanted - reach; --at)
            if (accept(at)) return at;
        for (qsizetype at = wanted + 1; at <= wanted + reach; ++at)
            if (accept(at)) return at;
        return -1;
    };
    const auto place = [&](qsizetype at) { return places.isPlace(at); };
    if (const qsizetype at = nearest(searchReach, [&](qsizetype at) { return place(at) && places.keepsWordsWhole(at); });
        at >= 0)
        return at;
    if (const qsizetype at = nearest(searchReach, place); at >= 0) return at;
    if (const qsizetype at = nearest(farReach, place); at >= 0) return at;
    // A long run of a joining script: at least whole clusters, and where it can, not where a
    // virama joins two letters into a conjunct.
    if (const qsizetype at = nearest(farReach,
                                     [&](qsizetype at) {
                                         return places.isBetweenClusters(at)
                                                && QChar::combiningClass(codePointBefore(text, at)) != viramaClass;
                                     });
        at >= 0)
        return at;
    if (const qsizetype at = nearest(farReach, [&](qsizetype at) { return places.isBetweenClusters(at); }); at >= 0)
        return at;
    // A run of combining characters, say: the text stays exact, only its look suffers.
    qsizetype at = wanted;
    while (text.at(at).isLowSurrogate()) --at;
    return at;
}

// Whether the cut between two blocks may stay: both sides hold text, and the place holds, judged
// on the characters around it.
bool mayStayApart(const QString &before, const QString &after)
{
    if (before.isEmpty() || after.isEmpty()) return false;
    const qsizetype reach = std::max(nameReach, clusterReach) + 1;
    const qsizetype left = std::min(before.size(), reach);
    const QString around = before.right(left) + after.left(reach);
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
    return Places(text, at, at).isPlace(at);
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
