#include "model/sql_formatter.h"

#include "model/sql_scanner.h"
#include "wire/ascii_case.h"

#include <QLatin1String>
#include <QStringView>

#include <array>
#include <cstdint>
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

// The slot of a word (never empty): its length and its first two and last two letters, mixed by
// independent multiplications. A hash chained through every letter makes a lookup wait for all of
// them, and the formatter looks its words up one after another.
constexpr std::size_t slotOf(std::string_view word)
{
    const std::size_t n = word.size();
    auto at = [&](std::size_t k) { return std::uint32_t(static_cast<unsigned char>(word[k])); };
    const std::uint32_t mixed = std::uint32_t(n) * 0x9E3779B1u + at(0) * 0x85EBCA77u
        + at(n > 1 ? 1 : 0) * 0xC2B2AE3Du + at(n - 1) * 0x27D4EB2Fu + at(n > 1 ? n - 2 : 0) * 0x165667B1u;
    return mixed >> 24;
}

// Open addressing in a table three times the size of the set, built by the compiler: a lookup
// finds the word's slot once and compares one or two slots, with no allocation and no locking.
struct KeywordSet {
    static constexpr std::size_t mask = 255;
    std::array<std::string_view, mask + 1> entries{};

    constexpr bool contains(std::string_view word) const
    {
        for (std::size_t i = slotOf(word);; i = (i + 1) & mask) {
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
        std::size_t i = slotOf(word);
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

// The formatter reads SQL as the server does (code units, ASCII rules; see the scanner), and only
// a line feed ends a line comment. Executable comments are comments like any other.
constexpr SQLScanner::Options scannerOptions{
    .lineEnds = SQLScanner::LineEnds::lineFeed,
    .executableComments = SQLScanner::ExecutableComments::comments,
    .literalPrefixes = false,
    .directives = SQLScanner::Directives::none,
};

}  // namespace

QString uppercaseKeywords(const QString &sql)
{
    const char16_t *s = QStringView(sql).utf16();
    const qsizetype n = sql.size();
    SQLScanner::Scanner<char16_t> scanner(std::u16string_view(s, std::size_t(n)), scannerOptions, {},
                                          {SQLScanner::Kind::word});

    // Most of the text comes out as it went in: the output is built only from the first keyword
    // that changes, by copying the stretches between replaced words.
    QString out;
    qsizetype copied = 0;
    auto replaceWord = [&](qsizetype from, qsizetype to, QLatin1String replacement) {
        if (copied == 0)
            out.reserve(n + 16);
        out.append(QStringView(s + copied, from - copied));
        out.append(replacement);
        copied = to;
    };

    while (const SQLScanner::Token *token = scanner.next()) {
        const qsizetype i = qsizetype(token->begin);
        const qsizetype length = qsizetype(token->end) - i;
        if (length > qsizetype(longestKeyword))
            continue;
        // The server compares keywords in ASCII letter case, and a word holding anything beyond
        // ASCII is a name to it, however Unicode would case it: "ſelect" and "lımıt" stay.
        char upper[longestKeyword];
        bool ascii = true;
        bool changed = false;
        for (qsizetype k = 0; k < length && ascii; ++k) {
            const char16_t ch = s[i + k];
            ascii = ch < 0x80;
            const char c = asciiUpper(static_cast<char>(ch));
            changed |= c != static_cast<char>(ch);
            upper[k] = c;
        }
        if (ascii && changed && keywords.contains(std::string_view(upper, std::size_t(length))))
            replaceWord(i, i + length, QLatin1String(upper, length));
    }

    if (copied == 0)
        return sql;
    out.append(QStringView(s + copied, n - copied));
    return out;
}

}  // namespace velmora::SQLFormatter
