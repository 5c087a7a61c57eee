#include "model/sql_formatter.h"

#include <QSet>
#include <QString>

#include <gtest/gtest.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>

#include <array>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using velmora::SQLFormatter::uppercaseKeywords;

// Failure output with marks, line ends and other invisible code units spelled out.
std::string escaped(const QString &text)
{
    std::string out;
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'\r') {
            out += "\\r";
        } else if (c == u'\n') {
            out += "\\n";
        } else if (c == u'\t') {
            out += "\\t";
        } else if (c == u'\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04X", unsigned(c));
            out += buffer;
        }
    }
    return out;
}

struct Case {
    const char *name;
    const char16_t *input;
    const char16_t *expected;
};

const Case cases[] = {
    {"empty text", u"", u""},
    {"literal and comment keep their case",
     u"select id from t where name = 'select' -- order by x",
     u"SELECT id FROM t WHERE name = 'select' -- order by x"},
    {"keywords as column names", u"select count, key, index from t", u"SELECT COUNT, KEY, INDEX FROM t"},
    {"keyword after a dot", u"select t.order from t", u"SELECT t.ORDER FROM t"},
    {"backticked names untouched", u"select `select`, `order` from `from`", u"SELECT `select`, `order` FROM `from`"},
    {"mixed case normalised", u"Select * FrOm t", u"SELECT * FROM t"},
    {"words containing keywords", u"selected order_id _select select1", u"selected order_id _select select1"},
    {"dollar inside a word", u"select a$from, from$ from t", u"SELECT a$from, from$ FROM t"},
    {"dollar never starts a word", u"$select", u"$SELECT"},
    {"digit never starts a word", u"1select 2from", u"1SELECT 2FROM"},
    {"underscore starts a word", u"_ from", u"_ FROM"},
    {"every keyword of the set",
     u"auto_increment current_timestamp recursive references transaction",
     u"AUTO_INCREMENT CURRENT_TIMESTAMP RECURSIVE REFERENCES TRANSACTION"},
    {"near misses stay", u"current timestamp natural rename descr", u"current timestamp natural rename descr"},

    {"a--b is an expression", u"select a--b from t", u"SELECT a--b FROM t"},
    {"5--3 is an expression", u"select 5--3 from t", u"SELECT 5--3 FROM t"},
    {"--- before a word is no comment", u"select 1 ---from", u"SELECT 1 ---FROM"},
    {"-- at the very end", u"select --", u"SELECT --"},
    {"-- before a space", u"select -- from\nfrom", u"SELECT -- from\nFROM"},
    {"-- before a tab", u"select --\tfrom\nfrom", u"SELECT --\tfrom\nFROM"},
    {"-- before a line feed ends at once", u"select --\nfrom", u"SELECT --\nFROM"},
    {"-- before a no-break space", u"select --\u00A0from\nfrom", u"SELECT --\u00A0from\nFROM"},
    {"-- before an ideographic space", u"select --\u3000from", u"SELECT --\u3000from"},
    {"# directly after a word", u"select#from select\nselect", u"SELECT#from select\nSELECT"},
    {"# after a space", u"select 1 # from\nfrom", u"SELECT 1 # from\nFROM"},

    {"doubled single quote", u"select 'it''s from' from t", u"SELECT 'it''s from' FROM t"},
    {"backslash-escaped single quote", u"select 'a\\'b from' from t", u"SELECT 'a\\'b from' FROM t"},
    {"backslash before a double quote", u"select \"a\\\" from\" from t", u"SELECT \"a\\\" from\" FROM t"},
    {"doubled double quote", u"select \"a\"\"from\" from t", u"SELECT \"a\"\"from\" FROM t"},
    {"double quote inside single quotes", u"select 'a\"from' from", u"SELECT 'a\"from' FROM"},
    {"escaped backslash closes normally", u"select 'a\\\\' from", u"SELECT 'a\\\\' FROM"},
    {"backslash inside backticks has no effect", u"select `a\\` from t", u"SELECT `a\\` FROM t"},
    {"doubled backtick", u"select `a``from` from t", u"SELECT `a``from` FROM t"},
    {"block comment", u"select /* from */ from t", u"SELECT /* from */ FROM t"},
    {"block comments do not nest", u"/* /* from */ from */", u"/* /* from */ FROM */"},
    {"slash star slash is still open", u"/*/ from", u"/*/ from"},
    {"division is no comment", u"select a/b from", u"SELECT a/b FROM"},

    {"unterminated single quote", u"select 'abc from t", u"SELECT 'abc from t"},
    {"unterminated double quote", u"select \"abc from t", u"SELECT \"abc from t"},
    {"unterminated backtick", u"select `abc from t", u"SELECT `abc from t"},
    {"unterminated block comment", u"select /* abc from t", u"SELECT /* abc from t"},
    {"backslash at the very end of a literal", u"select 'a\\", u"SELECT 'a\\"},
    {"line comment to the end", u"select # from t", u"SELECT # from t"},

    {"CR LF outside comments", u"select\r\nfrom\r\nt", u"SELECT\r\nFROM\r\nt"},
    {"CR LF does not end a line comment",
     u"select 1 -- note\r\nfrom t\r\nwhere x\nselect",
     u"SELECT 1 -- note\r\nfrom t\r\nwhere x\nSELECT"},
    {"CR LF does not end a hash comment", u"select # note\r\nfrom t", u"SELECT # note\r\nfrom t"},
    {"-- before CR LF opens a comment", u"select --\r\nfrom\nfrom", u"SELECT --\r\nfrom\nFROM"},
    {"lone CR does not end a line comment", u"# a\rselect\nselect", u"# a\rselect\nSELECT"},

    {"combining mark makes another word", u"select\u0301 from t", u"select\u0301 FROM t"},
    {"combining mark inside a word", u"sele\u0301ct from", u"sele\u0301ct FROM"},
    {"mark on a quote keeps the literal open", u"select 'a'\u0301 from' from", u"SELECT 'a'\u0301 from' FROM"},
    {"mark on a dash is no comment", u"select -\u0301- from", u"SELECT -\u0301- FROM"},
    {"mark on the second dash is no comment", u"select --\u0301 from", u"SELECT --\u0301 FROM"},
    {"mark after -- and a space still opens the comment", u"select -- \u0301from", u"SELECT -- \u0301from"},
    {"mark on a backslash escapes nothing", u"select '\\\u0301' from", u"SELECT '\\\u0301' FROM"},
    {"mark on an underscore starts no word", u"_\u0301select", u"_\u0301SELECT"},
    {"mark on a dollar ends the word", u"select$\u0301from", u"SELECT$\u0301FROM"},
    {"mark on a line feed's neighbour", u"# a\n\u0301select", u"# a\n\u0301SELECT"},
    {"mark at the start is a character of its own", u"\u0301select", u"\u0301SELECT"},
    {"Cyrillic word", u"select выбрать from т", u"SELECT выбрать FROM т"},
    {"Cyrillic letters glue onto a keyword", u"selectы from", u"selectы FROM"},
    {"CJK identifiers", u"select 名前 from 表 where 名前='x'", u"SELECT 名前 FROM 表 WHERE 名前='x'"},
    {"sharp s word", u"select straße from t", u"SELECT straße FROM t"},
    {"long s spells a keyword", u"ſelect 1", u"SELECT 1"},
    {"ligature spells a keyword", u"limit 1 oﬀset 2", u"LIMIT 1 OFFSET 2"},
    {"dotless i spells a keyword", u"lımıt 1", u"LIMIT 1"},
    {"Kelvin sign is no K", u"\u212Aey", u"\u212Aey"},
    {"Arabic-Indic digit inside a word", u"select\u0661 from", u"select\u0661 FROM"},
    {"Arabic-Indic digit starts no word", u"\u0661select", u"\u0661SELECT"},
    {"Devanagari digit inside a word", u"from\u0967 from", u"from\u0967 FROM"},
    {"letter number starts a word", u"\u216Bselect", u"\u216Bselect"},
    {"circled letter is alphabetic", u"\u24B6select from", u"\u24B6select FROM"},
    {"lone spacing mark is alphabetic", u"\n\u0903select", u"\n\u0903select"},
    {"emoji is no letter", u"😀select 😀", u"😀SELECT 😀"},
    {"emoji inside a literal", u"select '😀' from", u"SELECT '😀' FROM"},
    {"prepended mark joins the next character", u"\u0600select", u"\u0600select"},
};

TEST(SQLFormatterTest, UppercasesKeywordsOutsideLiteralsAndComments)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(escaped(uppercaseKeywords(QString::fromUtf16(c.input))), escaped(QString::fromUtf16(c.expected)));
    }
}

TEST(SQLFormatterTest, FormattedTextIsAFixedPoint)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString formatted = QString::fromUtf16(c.expected);
        EXPECT_EQ(escaped(uppercaseKeywords(formatted)), escaped(formatted));
    }
}

const std::array<const char *, 85> keywordList{
    "SELECT", "FROM", "WHERE", "INSERT", "INTO", "VALUES", "UPDATE", "DELETE", "CREATE", "ALTER", "DROP", "TABLE",
    "DATABASE", "SCHEMA", "USE", "SHOW", "DESCRIBE", "EXPLAIN", "JOIN", "INNER", "LEFT", "RIGHT", "FULL", "OUTER",
    "ON", "AS", "AND", "OR", "NOT", "NULL", "IS", "IN", "BETWEEN", "LIKE", "ORDER", "BY", "GROUP", "HAVING",
    "LIMIT", "OFFSET", "ASC", "DESC", "DISTINCT", "ALL", "PRIMARY", "KEY", "FOREIGN", "REFERENCES", "INDEX",
    "UNIQUE", "DEFAULT", "AUTO_INCREMENT", "IF", "EXISTS", "CASCADE", "RESTRICT", "SET", "BEGIN", "COMMIT",
    "ROLLBACK", "TRANSACTION", "UNION", "CASE", "WHEN", "THEN", "ELSE", "END", "TRUE", "FALSE", "COUNT", "SUM",
    "AVG", "MIN", "MAX", "WITH", "RECURSIVE", "TRUNCATE", "REPLACE", "VIEW", "PROCEDURE", "FUNCTION", "TRIGGER",
    "GRANT", "REVOKE", "CURRENT_TIMESTAMP",
};

TEST(SQLFormatterTest, RecognisesEachKeywordInAnyCase)
{
    for (const char *keyword : keywordList) {
        SCOPED_TRACE(keyword);
        const QString upper = QString::fromLatin1(keyword);
        QString mixed = upper.toLower();
        mixed[0] = mixed[0].toUpper();
        EXPECT_EQ(uppercaseKeywords(upper.toLower()), upper);
        EXPECT_EQ(uppercaseKeywords(mixed + QLatin1String(" x")), upper + QLatin1String(" x"));
        EXPECT_EQ(uppercaseKeywords(upper), upper);
        EXPECT_EQ(uppercaseKeywords(QLatin1String("x") + upper.toLower()), QLatin1String("x") + upper.toLower());
    }
}

// The rules applied literally: the whole text split into grapheme clusters first, each cluster
// classified by its first code point, every comparison made on whole clusters. The formatter must
// give the same answer however it gets there.
char32_t firstCodePoint(QStringView ch)
{
    if (ch.size() > 1 && ch[0].isHighSurrogate() && ch[1].isLowSurrogate())
        return QChar::surrogateToUcs4(ch[0], ch[1]);
    return ch[0].unicode();
}

bool isLetter(QStringView ch) { return u_isUAlphabetic(UChar32(firstCodePoint(ch))); }
bool isNumber(QStringView ch) { return u_getIntPropertyValue(UChar32(firstCodePoint(ch)), UCHAR_NUMERIC_TYPE) != U_NT_NONE; }
bool isWhiteSpace(QStringView ch) { return u_isUWhiteSpace(UChar32(firstCodePoint(ch))); }

QString referenceFormat(const QString &text)
{
    static const QSet<QString> keywords = [] {
        QSet<QString> set;
        for (const char *keyword : keywordList)
            set.insert(QString::fromLatin1(keyword));
        return set;
    }();

    struct CloseBreaks {
        void operator()(UBreakIterator *breaks) const { ubrk_close(breaks); }
    };
    static const std::unique_ptr<UBreakIterator, CloseBreaks> breaks = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UBreakIterator, CloseBreaks> iterator(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
        EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
        return iterator;
    }();
    UErrorCode status = U_ZERO_ERROR;
    ubrk_setText(breaks.get(), reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    std::vector<QStringView> chars;
    for (int32_t from = ubrk_first(breaks.get()), to; (to = ubrk_next(breaks.get())) != UBRK_DONE; from = to)
        chars.push_back(QStringView(text).mid(from, to - from));

    enum class State { normal, singleQuote, doubleQuote, backtick, lineComment, blockComment };
    State state = State::normal;
    QString out;
    const std::size_t n = chars.size();
    std::size_t i = 0;
    auto is = [&](std::size_t at, QStringView ch) { return at < n && chars[at] == ch; };
    while (i < n) {
        const QStringView ch = chars[i];
        switch (state) {
        case State::normal:
            if (ch == u"'") {
                out += ch, ++i, state = State::singleQuote;
            } else if (ch == u"\"") {
                out += ch, ++i, state = State::doubleQuote;
            } else if (ch == u"`") {
                out += ch, ++i, state = State::backtick;
            } else if (ch == u"-" && is(i + 1, u"-") && (i + 2 == n || isWhiteSpace(chars[i + 2]))) {
                out += u"--", i += 2, state = State::lineComment;
            } else if (ch == u"#") {
                out += ch, ++i, state = State::lineComment;
            } else if (ch == u"/" && is(i + 1, u"*")) {
                out += u"/*", i += 2, state = State::blockComment;
            } else if (isLetter(ch) || ch == u"_") {
                QString word;
                while (i < n && (isLetter(chars[i]) || isNumber(chars[i]) || chars[i] == u"_" || chars[i] == u"$"))
                    word += chars[i++];
                const QString upper = word.toUpper();
                out += keywords.contains(upper) ? upper : word;
            } else {
                out += ch, ++i;
            }
            break;
        case State::singleQuote:
        case State::doubleQuote: {
            const QStringView quote = state == State::singleQuote ? QStringView(u"'") : QStringView(u"\"");
            out += ch, ++i;
            if (ch == u"\\" && i < n)
                out += chars[i++];
            else if (ch == quote && is(i, quote))
                out += chars[i++];
            else if (ch == quote)
                state = State::normal;
            break;
        }
        case State::backtick:
            out += ch, ++i;
            if (ch == u"`" && is(i, u"`"))
                out += chars[i++];
            else if (ch == u"`")
                state = State::normal;
            break;
        case State::lineComment:
            out += ch, ++i;
            if (ch == u"\n")
                state = State::normal;
            break;
        case State::blockComment:
            out += ch, ++i;
            if (ch == u"*" && is(i, u"/"))
                out += chars[i++], state = State::normal;
            break;
        }
    }
    return out;
}

TEST(SQLFormatterTest, ReferenceAgreesWithTheTable)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(escaped(referenceFormat(QString::fromUtf16(c.input))), escaped(QString::fromUtf16(c.expected)));
    }
}

// Every code point before and after the characters the rules look at and letters of the common
// scripts, so any character that joins or splits a cluster where a shortcut assumes otherwise
// shows up.
TEST(SQLFormatterTest, MatchesTheClusterRulesNextToEveryCodePoint)
{
    std::vector<std::pair<char32_t, char32_t>> ranges{{0, 0xFFFF}, {0x1F000, 0x1FFFF}, {0xE0000, 0xE01EF}};
    int failures = 0;
    for (auto [first, last] : ranges) {
        for (char32_t cp = first; cp <= last && failures < 10; ++cp) {
            const QString x = cp > 0xFFFF ? QString::fromUcs4(&cp, 1) : QString(QChar(char16_t(cp)));
            QString text;
            for (const char *part : {"select", "-", "-- from", "\r\nfrom", "'a", "'", "_", "$ `", "` /*", "*/", "\\",
                                     "\"", "жselect ж", "from 名", "select é", "ωfrom ア", "from 한", "from"})
                text += x + QString::fromUtf8(part);
            const QString expected = referenceFormat(text);
            const QString actual = uppercaseKeywords(text);
            if (actual != expected) {
                ++failures;
                ADD_FAILURE() << "U+" << std::hex << unsigned(cp) << ": " << escaped(actual) << " instead of "
                              << escaped(expected);
            }
        }
    }
}

// Pieces around the rules' punctuation and every way characters combine: marks, spacing marks,
// a prepended mark, emoji with joiner and variation selector, regional indicators, Hangul jamo,
// lone surrogates, CR next to LF.
TEST(SQLFormatterTest, MatchesTheClusterRulesOnRandomText)
{
    std::vector<QString> pieces{QChar(0xD800), QChar(0xDC00)};
    for (QStringView piece : std::initializer_list<QStringView>{
             u"select", u"FROM", u"Order", u"by", u"t", u"x1", u"_", u"$", u"1", u"\u0661", u"'", u"\"", u"`",
             u"\\", u"-", u"--", u"#", u"/", u"*", u"/*", u"*/", u" ", u"\t", u"\n", u"\r", u"\r\n", u"\u00A0",
             u"\u3000", u"\u2028", u"é", u"e\u0301", u"\u0301", u"\u0903", u"ß", u"ſ", u"ﬀ", u"ı", u"ж", u"名",
             u"😀", u"\u200D", u"🇩", u"🇪", u"\u0600", u"\uFE0F", u"\u1100", u"\u1161", u"\u11A8", u"\u216B",
             u"\u24B6", u"\u0085", u"\u00AD", u"a", u"=",
         })
        pieces.push_back(piece.toString());
    std::mt19937 random(20240601);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 40);
    int failures = 0;
    for (int round = 0; round < 20000 && failures < 10; ++round) {
        QString text;
        for (int k = length(random); k > 0; --k)
            text += pieces[pick(random)];
        const QString actual = uppercaseKeywords(text);
        const QString expected = referenceFormat(text);
        if (actual != expected) {
            ++failures;
            ADD_FAILURE() << escaped(text) << " gave " << escaped(actual) << " instead of " << escaped(expected);
        } else if (uppercaseKeywords(actual) != actual) {
            ++failures;
            ADD_FAILURE() << escaped(text) << " is no fixed point once formatted: " << escaped(actual);
        }
    }
}

TEST(SQLFormatterTest, UnchangedTextIsReturnedAsIs)
{
    const QString text = QString::fromLatin1("SELECT name FROM `t` WHERE x = 'select'");
    const QString formatted = uppercaseKeywords(text);
    EXPECT_EQ(formatted, text);
    EXPECT_TRUE(formatted.isSharedWith(text));
}

}  // namespace
