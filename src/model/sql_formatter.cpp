#include "model/sql_formatter.h"

#include <QLatin1String>
#include <QStringView>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

namespace velmora::SQLFormatter {
namespace {

constexpr std::array<std::string_view, 85> keywordList{
    "SELECT",   "FROM",      "WHERE",      "INSERT",    "INTO",          "VALUES",   "UPDATE",
    "DELETE",   "CREATE",    "ALTER",      "DROP",      "TABLE",         "DATABASE", "SCHEMA",
    "USE",      "SHOW",      "DESCRIBE",   "EXPLAIN",   "JOIN",          "INNER",    "LEFT",
    "RIGHT",    "FULL",      "OUTER",      "ON",        "AS",            "AND",      "OR",
    "NOT",      "NULL",      "IS",         "IN",        "BETWEEN",       "LIKE",     "ORDER",
    "BY",       "GROUP",     "HAVING",     "LIMIT",     "OFFSET",        "ASC",      "DESC",
    "DISTINCT", "ALL",       "PRIMARY",    "KEY",       "FOREIGN",       "REFERENCES", "INDEX",
    "UNIQUE",   "DEFAULT",   "AUTO_INCREMENT", "IF",    "EXISTS",        "CASCADE",  "RESTRICT",
    "SET",      "BEGIN",     "COMMIT",     "ROLLBACK",  "TRANSACTION",   "UNION",    "CASE",
    "WHEN",     "THEN",      "ELSE",       "END",       "TRUE",          "FALSE",    "COUNT",
    "SUM",      "AVG",       "MIN",        "MAX",       "WITH",          "RECURSIVE", "TRUNCATE",
    "REPLACE",  "VIEW",      "PROCEDURE",  "FUNCTION",  "TRIGGER",       "GRANT",    "REVOKE",
    "CURRENT_TIMESTAMP",
};

constexpr std::size_t longestKeyword = 17;

constexpr std::uint32_t hashKeyword(std::string_view word)
{
    std::uint32_t h = 2166136261u;  // FNV-1a
    for (char c : word) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

// Open addressing in a table three times the size of the set, built by the compiler: a lookup
// hashes the word once and compares one or two slots, with no allocation and no locking.
struct KeywordSet {
    static constexpr std::size_t mask = 255;
    std::array<std::string_view, mask + 1> entries{};

    constexpr bool contains(std::string_view word) const
    {
        for (std::size_t i = hashKeyword(word) & mask;; i = (i + 1) & mask) {
            if (entries[i].empty())
                return false;
            if (entries[i] == word)
                return true;
        }
    }
};

constexpr KeywordSet buildKeywords()
{
    KeywordSet set;
    for (std::string_view word : keywordList) {
        std::size_t i = hashKeyword(word) & KeywordSet::mask;
        while (!set.entries[i].empty())
            i = (i + 1) & KeywordSet::mask;
        set.entries[i] = word;
    }
    return set;
}

constexpr KeywordSet keywords = buildKeywords();

constexpr bool keywordListIsSound()
{
    for (std::size_t i = 0; i < keywordList.size(); ++i) {
        const std::string_view word = keywordList[i];
        if (word.empty() || word.size() > longestKeyword || !keywords.contains(word))
            return false;
        for (char c : word) {
            if (!((c >= 'A' && c <= 'Z') || c == '_'))
                return false;
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (keywordList[j] == word)
                return false;
        }
    }
    return true;
}
static_assert(keywordListIsSound());

// Character classes of the ASCII range; only letters and digits there carry the Unicode
// alphabetic and numeric properties.
enum AsciiClass : std::uint8_t { Letter = 1, Number = 2 };

constexpr std::array<std::uint8_t, 128> asciiClasses = [] {
    std::array<std::uint8_t, 128> table{};
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] = Letter;
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = Letter;
    for (int c = '0'; c <= '9'; ++c)
        table[c] = Number;
    return table;
}();

// A character's class is the class of its first code point: combining marks do not change what
// their base is, and a carriage return with its line feed is white space like the return alone.
// ICU answers for the rest because Qt has no query for the alphabetic property (letters plus
// letter numbers and the Other_Alphabetic marks and symbols).
bool isLetter(char32_t cp)
{
    return cp < 0x80 ? (asciiClasses[cp] & Letter) != 0 : u_isUAlphabetic(static_cast<UChar32>(cp));
}

bool isNumber(char32_t cp)
{
    return cp < 0x80 ? (asciiClasses[cp] & Number) != 0
                     : u_getIntPropertyValue(static_cast<UChar32>(cp), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isWhiteSpace(char32_t cp)
{
    return cp < 0x80 ? (cp == u' ' || (cp >= u'\t' && cp <= u'\r')) : u_isUWhiteSpace(static_cast<UChar32>(cp));
}

// Code units between any two of which the break rules always break, except in CR LF: everything
// below U+0300, Greek, Cyrillic without its combining marks, kana without the voicing marks, CJK
// ideographs and Hangul syllables. Each is of break class Other, Control, CR, LF, LV or LVT, takes
// part in no emoji or conjunct sequence, and none joins a following one (a syllable joins only
// jamo). None is a surrogate.
constexpr bool isPlainBreakClass(char16_t c)
{
    return c < 0x300 || (c >= 0x370 && c < 0x483) || (c >= 0x48A && c < 0x530) || (c >= 0x3041 && c < 0x3097)
        || (c >= 0x30A1 && c < 0x30FB) || (c >= 0x4E00 && c < 0xA000) || (c >= 0xAC00 && c < 0xD7A4);
}

// Extended grapheme clusters of a text, found without segmenting all of it.
//
// A plain code unit other than CR followed by the end or by another plain one is a character of
// its own; that covers nearly every character of real SQL, comments and names in the common
// scripts included. ICU's character break iterator (root rules, no locale tailoring) decides
// everywhere else.
//
// QTextBoundaryFinder is not used: Qt tailors grapheme breaks by script run, so in "$/\u0903" the
// slash and the sign are two characters and in "a/\u0903" one; a character's class would then
// depend on text far before it, and no local shortcut could agree with it.
class Clusters {
public:
    Clusters(const char16_t *text, qsizetype size) : s_(text), n_(size) {}

    // The end of the character that starts at `i`, which must be a character boundary below the
    // size of the text.
    qsizetype end(qsizetype i)
    {
        const char16_t c = s_[i];
        if (c == u'\r')
            return i + 1 < n_ && s_[i + 1] == u'\n' ? i + 2 : i + 1;
        if (isPlainBreakClass(c) && (i + 1 == n_ || isPlainBreakClass(s_[i + 1])))
            return i + 1;
        return following(i);
    }

    // Whether the character at `at` is exactly the single code unit `c`.
    bool isChar(qsizetype at, char16_t c) { return at < n_ && s_[at] == c && end(at) == at + 1; }

    char32_t firstCodePoint(qsizetype i) const
    {
        const char16_t c = s_[i];
        if (QChar::isHighSurrogate(c) && i + 1 < n_ && QChar::isLowSurrogate(s_[i + 1]))
            return QChar::surrogateToUcs4(c, s_[i + 1]);
        return c;
    }

private:
    // ICU counts in 32 bits, so the iterator sees a window of the text that starts at a character
    // boundary. The break rules look back only within a character, never across a boundary, so
    // the window's breaks are the whole text's; a break found at the window's end might not be
    // one, and the window moves up to the query.
    static constexpr qsizetype maxWindow = qsizetype(1) << 30;

    qsizetype following(qsizetype i)
    {
        for (;;) {
            if (!iterator_ || i < windowStart_ || i >= windowEnd_)
                openWindow(i);
            if (!iterator_)
                return codePointEnd(i);
            const int32_t next = ubrk_following(iterator_.get(), int32_t(i - windowStart_));
            const qsizetype end = next == UBRK_DONE ? windowEnd_ : windowStart_ + next;
            if (end < windowEnd_ || windowEnd_ == n_ || i == windowStart_)
                return end;
            windowEnd_ = windowStart_;  // reopen at `i`
        }
    }

    void openWindow(qsizetype start)
    {
        windowStart_ = start;
        windowEnd_ = start + std::min(n_ - start, maxWindow);
        const auto *text = reinterpret_cast<const UChar *>(s_ + start);
        const auto length = int32_t(windowEnd_ - start);
        UErrorCode status = U_ZERO_ERROR;
        if (iterator_) {
            ubrk_setText(iterator_.get(), text, length, &status);
        } else {
            iterator_.reset(ubrk_open(UBRK_CHARACTER, "", text, length, &status));
        }
        if (U_FAILURE(status))
            iterator_.reset();
    }

    // Without ICU's break data (never on a working install) each code point stands alone: the
    // text still comes out whole, only marks are no longer glued to their bases.
    qsizetype codePointEnd(qsizetype i) const
    {
        return firstCodePoint(i) > 0xFFFF ? i + 2 : i + 1;
    }

    struct CloseIterator {
        void operator()(UBreakIterator *iterator) const { ubrk_close(iterator); }
    };

    const char16_t *s_;
    qsizetype n_;
    qsizetype windowStart_ = 0;
    qsizetype windowEnd_ = 0;
    std::unique_ptr<UBreakIterator, CloseIterator> iterator_;
};

}  // namespace

QString uppercaseKeywords(const QString &sql)
{
    enum class State { normal, singleQuote, doubleQuote, backtick, lineComment, blockComment };

    const char16_t *s = QStringView(sql).utf16();
    const qsizetype n = sql.size();
    Clusters clusters(s, n);

    // Most of the text comes out as it went in: the output is built only from the first keyword
    // that changes, by copying the stretches between replaced words.
    QString out;
    qsizetype copied = 0;
    auto replaceWord = [&](qsizetype from, qsizetype to, auto replacement) {
        if (copied == 0)
            out.reserve(n + 16);
        out.append(QStringView(s + copied, from - copied));
        out.append(replacement);
        copied = to;
    };

    State state = State::normal;
    qsizetype i = 0;
    while (i < n) {
        const qsizetype e = clusters.end(i);
        // The rules compare whole characters, so a character of several code units (a base with
        // marks, CR LF, a surrogate pair) matches none of the ASCII punctuation below.
        const char16_t c = e == i + 1 ? s[i] : u'\0';

        switch (state) {
        case State::normal:
            switch (c) {
            case u'\'':
                state = State::singleQuote;
                i = e;
                continue;
            case u'"':
                state = State::doubleQuote;
                i = e;
                continue;
            case u'`':
                state = State::backtick;
                i = e;
                continue;
            case u'-':
                // MySQL's rule: "--" opens a comment only before white space or the end, so
                // a--b and 5--3 stay expressions.
                if (clusters.isChar(e, u'-') && (e + 1 == n || isWhiteSpace(clusters.firstCodePoint(e + 1)))) {
                    state = State::lineComment;
                    i = e + 1;
                    continue;
                }
                i = e;
                continue;
            case u'#':
                state = State::lineComment;
                i = e;
                continue;
            case u'/':
                if (clusters.isChar(e, u'*')) {
                    state = State::blockComment;
                    i = e + 1;
                    continue;
                }
                i = e;
                continue;
            default:
                break;
            }
            if (c != u'_' && !isLetter(clusters.firstCodePoint(i))) {
                i = e;
                continue;
            }
            {
                // The word: the longest run of letters, numbers, "_" and "$".
                bool ascii = e == i + 1 && s[i] < 0x80;
                qsizetype j = e;
                while (j < n) {
                    const char16_t d = s[j];
                    const bool alone = j + 1 == n || s[j + 1] < 0x300;
                    if (d < 0x80) {
                        if (asciiClasses[d] != 0) {
                            if (alone) {
                                ++j;
                            } else {
                                const qsizetype end = clusters.end(j);
                                ascii = ascii && end == j + 1;
                                j = end;
                            }
                            continue;
                        }
                        if ((d == u'_' || d == u'$') && (alone || clusters.end(j) == j + 1)) {
                            ++j;
                            continue;
                        }
                        break;
                    }
                    const char32_t cp = clusters.firstCodePoint(j);
                    if (!isLetter(cp) && !isNumber(cp))
                        break;
                    ascii = false;
                    j = clusters.end(j);
                }

                const qsizetype length = j - i;
                if (ascii) {
                    if (length <= qsizetype(longestKeyword)) {
                        char upper[longestKeyword];
                        bool changed = false;
                        for (qsizetype k = 0; k < length; ++k) {
                            const char16_t ch = s[i + k];
                            const bool lower = ch >= u'a' && ch <= u'z';
                            changed |= lower;
                            upper[k] = static_cast<char>(lower ? ch - (u'a' - u'A') : ch);
                        }
                        if (changed && keywords.contains(std::string_view(upper, size_t(length))))
                            replaceWord(i, j, QLatin1String(upper, length));
                    }
                } else {
                    // Full case mapping can turn other letters into an ASCII keyword: the long s
                    // in "ſelect" or the ligature in "oﬀset".
                    const QString word = QString::fromRawData(reinterpret_cast<const QChar *>(s + i), length);
                    const QString upper = word.toUpper();
                    if (upper.size() <= qsizetype(longestKeyword)) {
                        char latin[longestKeyword];
                        bool isAscii = true;
                        for (qsizetype k = 0; k < upper.size() && isAscii; ++k) {
                            const char16_t ch = upper.at(k).unicode();
                            isAscii = ch < 0x80;
                            latin[k] = static_cast<char>(ch);
                        }
                        if (isAscii && keywords.contains(std::string_view(latin, size_t(upper.size()))))
                            replaceWord(i, j, QStringView(upper));
                    }
                }
                i = j;
            }
            continue;

        case State::singleQuote:
        case State::doubleQuote: {
            const char16_t quote = state == State::singleQuote ? u'\'' : u'"';
            if (c == u'\\') {
                // The escaped character is copied whatever it is, a quote included.
                i = e < n ? clusters.end(e) : e;
            } else if (c == quote) {
                if (clusters.isChar(e, quote)) {
                    i = e + 1;
                } else {
                    state = State::normal;
                    i = e;
                }
            } else {
                i = e;
            }
            continue;
        }

        case State::backtick:
            // No backslash escape here: only a doubled backtick stays inside the name.
            if (c == u'`') {
                if (clusters.isChar(e, u'`')) {
                    i = e + 1;
                } else {
                    state = State::normal;
                    i = e;
                }
            } else {
                i = e;
            }
            continue;

        case State::lineComment:
            // Only a lone line feed ends the comment; CR LF is one character and not a line feed.
            if (c == u'\n')
                state = State::normal;
            i = e;
            continue;

        case State::blockComment:
            if (c == u'*' && clusters.isChar(e, u'/')) {
                state = State::normal;
                i = e + 1;
            } else {
                i = e;
            }
            continue;
        }
    }

    if (copied == 0)
        return sql;
    out.append(QStringView(s + copied, n - copied));
    return out;
}

}  // namespace velmora::SQLFormatter
