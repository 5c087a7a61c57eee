/*
 * Colours SQL keywords one line at a time. forEachKeyword cuts a line into runs of name units and
 * looks each run of up to eight ASCII letters up in a sorted keyword table. highlightBlock either
 * applies the keyword format or, while deferring, tags the block with an UncolouredLine marker and
 * pulls the sweep cursor back to the earliest marked block. colourMarkedLines later walks forward
 * from the sweep cursor, colours marked blocks within a time budget and clears sweepActive_ once
 * it passes the last block.
 */
#include "main_window/sql_highlighter.h"

#include "widgets/colour_scheme.h"
#include "wire/ascii_case.h"

#include <QElapsedTimer>
#include <QTextCharFormat>
#include <QTextDocument>

#include <algorithm>
#include <array>
#include <string_view>

namespace velmora {
namespace {

// Marks a line whose colours are still to be worked out. The block's user state would do too,
// but QSyntaxHighlighter goes on to the next line whenever a line's state changes, which would
// turn colouring one line into colouring every marked line after it.
class UncolouredLine : public QTextBlockUserData {};

// The coloured keywords, sorted.
constexpr std::array<std::string_view, 35> keywords{
    "ALTER",  "AND",     "AS",   "BY",    "CREATE", "DATABASE", "DELETE", "DESCRIBE", "DISTINCT",
    "DROP",   "EXPLAIN", "FROM", "GROUP", "IN",     "INNER",    "INSERT", "JOIN",     "LEFT",
    "LIKE",   "LIMIT",   "NOT",  "NULL",  "ON",     "OR",       "ORDER",  "OUTER",    "RIGHT",
    "SELECT", "SET",     "SHOW", "TABLE", "UPDATE", "USE",      "VALUES", "WHERE",
};
constexpr std::size_t longestKeyword = std::size_t(SQLHighlighter::longestKeyword);

// These compile-time checks ensure binary_search is valid on the table and that every keyword fits
// the upper buffer.
static_assert(std::is_sorted(keywords.begin(), keywords.end()));
static_assert(std::all_of(keywords.begin(), keywords.end(), [](std::string_view k) { return k.size() <= longestKeyword; }));

// Calls `found(start, length)` for every whole word of the line that is a coloured keyword.
template <typename Found>
void forEachKeyword(QStringView line, Found &&found)
{
    const qsizetype n = line.size();
    const char16_t *s = line.utf16();
    qsizetype i = 0;
    while (i < n) {
        if (!SQLHighlighter::isNameUnit(s[i])) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        bool letters = true;
        // The buffer is written only while letters holds, and that requires k below
        // longestKeyword, so no write ever goes past its eight characters.
        char upper[longestKeyword];
        for (; i < n && SQLHighlighter::isNameUnit(s[i]); ++i) {
            const char16_t c = s[i];
            const qsizetype k = i - start;
            // letters turns false at the first non-letter or at the ninth unit, as in "select2" or
            // the nine-letter "databases", and such a run is skipped whole. The loop still
            // consumes the whole run, so the scan resumes after it.
            letters = letters && k < qsizetype(longestKeyword)
                      && ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'));
            if (letters) upper[k] = asciiUpper(static_cast<char>(c));
        }
        // The run is upper-cased before the lookup, so "Select" is looked up as "SELECT" and
        // matches.
        if (letters
            && std::binary_search(keywords.begin(), keywords.end(), std::string_view(upper, std::size_t(i - start))))
            found(start, i - start);
    }
}

} // namespace

SQLHighlighter::SQLHighlighter(QTextDocument *document) : QSyntaxHighlighter(document), sweep_(document) {}

QList<std::pair<qsizetype, qsizetype>> SQLHighlighter::keywordRanges(QStringView line)
{
    QList<std::pair<qsizetype, qsizetype>> ranges;
    forEachKeyword(line, [&](qsizetype start, qsizetype length) { ranges.append({start, length}); });
    return ranges;
}

QColor SQLHighlighter::keywordColour()
{
    return systemBlue();
}

bool SQLHighlighter::isMarked(const QTextBlock &block)
{
    return dynamic_cast<UncolouredLine *>(block.userData()) != nullptr;
}

void SQLHighlighter::colourIfMarked(const QTextBlock &block)
{
    if (isMarked(block)) rehighlightBlock(block);
}

bool SQLHighlighter::colourMarkedLines(int budgetMs)
{
    if (!sweepActive_) return false;
    QElapsedTimer clock;
    clock.start();
    QTextBlock block = document()->findBlock(sweep_.position());
    int sinceCheck = 0;
    while (block.isValid()) {
        colourIfMarked(block);
        block = block.next();
        // Reading the clock costs more than skipping a coloured line.
        if (++sinceCheck == 64) {
            sinceCheck = 0;
            // The clock is read only every 64 blocks, so a slice can run past budgetMs by up to 63
            // blocks' worth of colouring.
            if (clock.elapsed() >= budgetMs) break;
        }
    }
    // Every marked line lies at or after the sweep position, because marking an earlier line moves
    // the sweep back. Reaching the end therefore leaves nothing marked.
    if (!block.isValid()) {
        sweepActive_ = false;
        return false;
    }
    sweep_.setPosition(block.position());
    return true;
}

void SQLHighlighter::highlightBlock(const QString &text)
{
    if (deferring_) {
        if (!isMarked(currentBlock())) setCurrentBlockUserData(new UncolouredLine);
        // A line is marked at most once. The sweep starts at this line if no sweep is active, or
        // moves back to it if it lies before the current position.
        if (!sweepActive_ || currentBlock().position() < sweep_.position()) {
            sweep_.setPosition(currentBlock().position());
            sweepActive_ = true;
        }
        return;
    }
    // Removing the marker makes isMarked false, so a later sweep or colourIfMarked skips this
    // line.
    if (currentBlockUserData()) setCurrentBlockUserData(nullptr);

    // Built once, at the first coloured line, and reused for the rest of the program's run.
    static const QTextCharFormat keyword = [] {
        QTextCharFormat format;
        format.setForeground(keywordColour());
        return format;
    }();
    forEachKeyword(text, [&](qsizetype start, qsizetype length) { setFormat(int(start), int(length), keyword); });
}

} // namespace velmora
