/*
 * Tests the SQL keyword upper-casing against a hand-written table of cases, checks that its output
 * is left unchanged by a second pass, and checks each keyword in several spellings. A reference
 * formatter, written as a plain six-state scanner over UTF-16 units, is first checked against the
 * same table and then used as the oracle for text built around every code point of three ranges
 * and for seeded random text made of pieces. It is through the reference that the formatter is
 * held to the rules far beyond the table. The cases array and keywordList are shared by several
 * tests, and the reference takes its keyword set from keywordList. All failures print through
 * escaped, so invisible units can be seen.
 */
#include "model/sql_formatter.h"

#include <QSet>
#include <QString>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using velmora::SQLFormatter::uppercaseKeywords;

// Failure output with marks, line ends and other invisible code units spelled out.
std::string escaped(const QString &text)
{
    // Builds an ASCII rendering one UTF-16 unit at a time, so two texts that differ only in
    // invisible units still print differently.
    std::string out;
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        // Line ends and the tab get two-character escapes; the backslash is doubled, so a real
        // line feed ("\n") and the text backslash-n ("\\n") never print the same.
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

// One table row: the name goes to SCOPED_TRACE, and input and expected are null-terminated UTF-16
// literals read through QString::fromUtf16.
struct Case {
    const char *name;
    const char16_t *input;
    const char16_t *expected;
};

// What the server reads decides: a word is a name unless the server would read the same bytes as
// the keyword, and a quote, dash or comment sign is one whatever stands next to it.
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
    {"dollar starts a name", u"select $select from $from", u"SELECT $select FROM $from"},
    {"digit starts a name", u"select 1select from 2from", u"SELECT 1select FROM 2from"},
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
    {"-- before a carriage return", u"select --\rfrom\nfrom", u"SELECT --\rfrom\nFROM"},
    {"-- before a control character", u"select --\u0001from\nfrom", u"SELECT --\u0001from\nFROM"},
    {"-- before DEL", u"select --\u007Ffrom\nfrom", u"SELECT --\u007Ffrom\nFROM"},
    {"-- before a no-break space is no comment", u"update n set a = a --\u00A0b + 1 where id = 1",
     u"UPDATE n SET a = a --\u00A0b + 1 WHERE id = 1"},
    {"-- before an ideographic space is no comment", u"select --\u3000x from", u"SELECT --\u3000x FROM"},
    {"-- before U+0085 is no comment", u"select --\u0085x from", u"SELECT --\u0085x FROM"},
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
    {"CR LF ends a line comment at its line feed",
     u"select 1 -- note\r\nfrom t\r\nwhere x\nselect",
     u"SELECT 1 -- note\r\nFROM t\r\nWHERE x\nSELECT"},
    {"CR LF ends a hash comment", u"select # note\r\nfrom t", u"SELECT # note\r\nFROM t"},
    {"-- before CR LF opens a comment", u"select --\r\nfrom\nfrom", u"SELECT --\r\nFROM\nFROM"},
    {"lone CR does not end a line comment", u"# a\rselect\nselect", u"# a\rselect\nSELECT"},

    {"combining mark after a quote closes the literal", u"select 'a'\u0301 from' from",
     u"SELECT 'a'\u0301 FROM' from"},
    {"vowel sign after a quote closes the literal", u"select 'a'\u093E, 'select' from t",
     u"SELECT 'a'\u093E, 'select' FROM t"},
    {"prepend before a quote opens the literal", u"select \u0600'select' from t", u"SELECT \u0600'select' FROM t"},
    {"joiner after a quote closes the literal", u"select 'a'\u200D, 'select' from t",
     u"SELECT 'a'\u200D, 'select' FROM t"},
    {"joiner before a quote opens the literal", u"select \u200D'select' from t", u"SELECT \u200D'select' FROM t"},
    {"mark after a backtick", u"select `a`\u0301, `select` from t", u"SELECT `a`\u0301, `select` FROM t"},
    {"mark after a block comment", u"/* select */\u0301 from", u"/* select */\u0301 FROM"},
    {"mark after # still a comment", u"#\u0301 select\nselect", u"#\u0301 select\nSELECT"},
    {"mark on a dash", u"select -\u0301- from", u"SELECT -\u0301- FROM"},
    {"mark after -- is no comment", u"select --\u0301 from", u"SELECT --\u0301 FROM"},
    {"mark after -- and a space still opens the comment", u"select -- \u0301from", u"SELECT -- \u0301from"},
    {"backslash escapes the mark after it", u"select '\\\u0301' from", u"SELECT '\\\u0301' FROM"},
    {"combining mark glues onto a keyword", u"select\u0301 from t", u"select\u0301 FROM t"},
    {"combining mark inside a word", u"sele\u0301ct from", u"sele\u0301ct FROM"},
    {"mark on an underscore", u"_\u0301select from", u"_\u0301select FROM"},
    {"mark on a dollar", u"select$\u0301from from", u"select$\u0301from FROM"},
    {"mark after a line feed", u"# a\n\u0301select from", u"# a\n\u0301select FROM"},
    {"mark at the start", u"\u0301select from", u"\u0301select FROM"},
    {"no-break space inside a name", u"select\u00A0from from t", u"select\u00A0from FROM t"},
    {"no-break space at the end of a name", u"select c\u00A0 from t", u"SELECT c\u00A0 FROM t"},
    {"line separator inside a name", u"select 1 as a\u2028from t", u"SELECT 1 AS a\u2028from t"},
    {"ideographic space separates nothing", u"select\u3000from t", u"select\u3000from t"},
    {"Cyrillic word", u"select выбрать from т", u"SELECT выбрать FROM т"},
    {"Cyrillic letters glue onto a keyword", u"selectы from", u"selectы FROM"},
    {"CJK identifiers", u"select 名前 from 表 where 名前='x'", u"SELECT 名前 FROM 表 WHERE 名前='x'"},
    {"sharp s word", u"select straße from t", u"SELECT straße FROM t"},
    {"long s spells no keyword", u"ſelect 1", u"ſelect 1"},
    {"ligature spells no keyword", u"limit 1 oﬀset 2", u"LIMIT 1 oﬀset 2"},
    {"dotless i spells no keyword", u"lımıt 1", u"lımıt 1"},
    {"Kelvin sign is no K", u"\u212Aey", u"\u212Aey"},
    {"Arabic-Indic digit inside a word", u"select\u0661 from", u"select\u0661 FROM"},
    {"Arabic-Indic digit glues onto a keyword", u"\u0661select from", u"\u0661select FROM"},
    {"Devanagari digit inside a word", u"from\u0967 from", u"from\u0967 FROM"},
    {"letter number glues onto a keyword", u"\u216Bselect", u"\u216Bselect"},
    {"circled letter glues onto a keyword", u"\u24B6select from", u"\u24B6select FROM"},
    {"lone spacing mark glues onto a keyword", u"\n\u0903select", u"\n\u0903select"},
    {"emoji glues onto a keyword", u"😀select 😀 from", u"😀select 😀 FROM"},
    {"emoji inside a literal", u"select '😀' from", u"SELECT '😀' FROM"},
    {"prepended mark glues onto a keyword", u"\u0600select", u"\u0600select"},
    {"lone surrogates are parts of names", u"\xD800" u"select \xDC00" u"from from",
     u"\xD800" u"select \xDC00" u"from FROM"},
};

// The comparison goes through escaped on both sides, so a mismatch in a mark or line end shows in
// the failure message.
TEST(SQLFormatterTest, UppercasesKeywordsOutsideLiteralsAndComments)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(escaped(uppercaseKeywords(QString::fromUtf16(c.input))), escaped(QString::fromUtf16(c.expected)));
    }
}

// Each expected output is fed back in and must come out unchanged; for example "SELECT id FROM t"
// stays as it is, and a lower-case word left inside a comment or literal must not be upper-cased
// on the second pass.
TEST(SQLFormatterTest, FormattedTextIsAFixedPoint)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString formatted = QString::fromUtf16(c.expected);
        EXPECT_EQ(escaped(uppercaseKeywords(formatted)), escaped(formatted));
    }
}

// The keywords the reference treats as keywords; RecognisesEachKeywordInAnyCase checks each one
// against the formatter too.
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
    // For each keyword, four spellings are tried, e.g. for SELECT: "select", "Select x", "SELECT"
    // and "xselect".
    for (const char *keyword : keywordList) {
        SCOPED_TRACE(keyword);
        const QString upper = QString::fromLatin1(keyword);
        QString mixed = upper.toLower();
        // Upper-cases only the first unit, giving "Select"; every entry is at least two letters
        // long, so index 0 exists.
        mixed[0] = mixed[0].toUpper();
        EXPECT_EQ(uppercaseKeywords(upper.toLower()), upper);
        // The trailing " x" shows that a space ends the word: "Select x" becomes "SELECT x" and x
        // is left alone.
        EXPECT_EQ(uppercaseKeywords(mixed + QLatin1String(" x")), upper + QLatin1String(" x"));
        EXPECT_EQ(uppercaseKeywords(upper), upper);
        // A leading name unit makes one longer word, so "xselect" is not a keyword and keeps its
        // case.
        EXPECT_EQ(uppercaseKeywords(QLatin1String("x") + upper.toLower()), QLatin1String("x") + upper.toLower());
    }
}

// The rules applied literally, one UTF-16 unit at a time in the six states: only ASCII takes part
// (no code point beyond ASCII has a unit that is ASCII), every other unit belongs to a name, and a
// word is a keyword only when its ASCII upper-case form is. The formatter must give the same answer
// however it gets there.
bool isNameUnit(char16_t c)
{
    // Every unit at or above 0x80, including both surrogate halves, counts as part of a name. So
    // "selecté" is one word that is no keyword, and "é" never separates a keyword from what
    // follows it.
    return c >= 0x80 || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
        || c == u'$';
}

// Copies the text unit by unit into out, switching state at quotes and comment signs; it replaces
// only whole words read in the normal state.
QString referenceFormat(const QString &text)
{
    // Built once, on the first call, from keywordList.
    static const QSet<QString> keywords = [] {
        QSet<QString> set;
        for (const char *keyword : keywordList)
            set.insert(QString::fromLatin1(keyword));
        return set;
    }();

    enum class State { normal, singleQuote, doubleQuote, backtick, lineComment, blockComment };
    State state = State::normal;
    QString out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Lookahead past the end reads 0, which matches no quote, dash, star or slash, so checks such
    // as at(i + 1) == u'*' are false at the end of the text.
    auto at = [&](qsizetype k) { return k < n ? text.at(k).unicode() : char16_t(0); };
    while (i < n) {
        const char16_t ch = text.at(i).unicode();
        switch (state) {
        case State::normal:
            if (ch == u'\'') {
                out += ch, ++i, state = State::singleQuote;
            } else if (ch == u'"') {
                out += ch, ++i, state = State::doubleQuote;
            } else if (ch == u'`') {
                out += ch, ++i, state = State::backtick;
            } else if (ch == u'-' && at(i + 1) == u'-' && (i + 2 == n || at(i + 2) <= u' ' || at(i + 2) == 0x7F)) {
                out += u"--", i += 2, state = State::lineComment;
            } else if (ch == u'#') {
                out += ch, ++i, state = State::lineComment;
            } else if (ch == u'/' && at(i + 1) == u'*') {
                out += u"/*", i += 2, state = State::blockComment;
            } else if (isNameUnit(ch)) {
                // A word is the longest run of name units; nothing before it is checked, because
                // the previous unit was not a name unit, or it would already have been taken into
                // a word.
                QString word;
                while (i < n && isNameUnit(at(i)))
                    word += text.at(i++);
                // The ASCII test is what keeps "ſelect" and "oﬀset" unchanged: QString::toUpper
                // turns ſ into S and ﬀ into FF, which would spell SELECT and OFFSET.
                bool ascii = true;
                for (QChar c : word)
                    ascii = ascii && c.unicode() < 0x80;
                const QString upper = word.toUpper();
                out += ascii && keywords.contains(upper) ? upper : word;
            } else {
                // Blanks, operators and any other ASCII sign are copied one unit at a time.
                out += ch, ++i;
            }
            break;
        case State::singleQuote:
        case State::doubleQuote: {
            // Single- and double-quoted literals follow the same rules and differ only in the unit
            // that closes them.
            const char16_t quote = state == State::singleQuote ? u'\'' : u'"';
            out += ch, ++i;
            // A backslash takes the next unit with it whatever that unit is, so "\'" does not
            // close the literal. If the backslash is the last unit, the literal stays open to the
            // end.
            if (ch == u'\\' && i < n)
                out += text.at(i++);
            else if (ch == quote && at(i) == quote)
                out += text.at(i++);
            else if (ch == quote)
                state = State::normal;
            break;
        }
        // In backticks, a backslash escapes nothing; only a doubled backtick stays inside.
        case State::backtick:
            out += ch, ++i;
            if (ch == u'`' && at(i) == u'`')
                out += text.at(i++);
            else if (ch == u'`')
                state = State::normal;
            break;
        case State::lineComment:
            out += ch, ++i;
            // Only a line feed ends a line comment; a lone CR does not, and in CR LF it is the LF
            // that ends it.
            if (ch == u'\n')
                state = State::normal;
            break;
        case State::blockComment:
            out += ch, ++i;
            if (ch == u'*' && at(i) == u'/')
                out += text.at(i++), state = State::normal;
            break;
        }
    }
    // A literal or comment that is never closed simply runs to the end, copied as it stands.
    return out;
}

// The reference must reproduce the hand-written table before the two tests below use it as the
// oracle.
TEST(SQLFormatterTest, ReferenceAgreesWithTheTable)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(escaped(referenceFormat(QString::fromUtf16(c.input))), escaped(QString::fromUtf16(c.expected)));
    }
}

// Every code point before and after the characters the rules look at and letters of the common
// scripts, so any character that a shortcut takes for a sign, a blank or a separator shows up.
TEST(SQLFormatterTest, MatchesTheServerRulesNextToEveryCodePoint)
{
    // The ranges cover the whole Basic Multilingual Plane, including lone surrogates, a block of
    // emoji and symbols, and the tag and variation-selector range.
    std::vector<std::pair<char32_t, char32_t>> ranges{{0, 0xFFFF}, {0x1F000, 0x1FFFF}, {0xE0000, 0xE01EF}};
    int failures = 0;
    for (auto [first, last] : ranges) {
        // Once 10 failures are reported, each remaining range ends at once, which keeps the output
        // short.
        for (char32_t cp = first; cp <= last && failures < 10; ++cp) {
            // Code points above 0xFFFF become a surrogate pair through fromUcs4; the others, lone
            // surrogates included, become one unit.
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

// Pieces around the rules' punctuation and every way Unicode would join characters to them: marks,
// spacing marks, a prepended mark, emoji with joiner and variation selector, regional indicators,
// Hangul jamo, lone surrogates, CR next to LF, control characters and Unicode spaces.
TEST(SQLFormatterTest, MatchesTheServerRulesOnRandomText)
{
    // The two lone surrogate halves are pieces of their own, so joining pieces can make or break
    // surrogate pairs.
    std::vector<QString> pieces{QChar(0xD800), QChar(0xDC00)};
    for (QStringView piece : std::initializer_list<QStringView>{
             u"select", u"FROM", u"Order", u"by", u"t", u"x1", u"_", u"$", u"1", u"\u0661", u"'", u"\"", u"`",
             u"\\", u"-", u"--", u"#", u"/", u"*", u"/*", u"*/", u" ", u"\t", u"\n", u"\r", u"\r\n", u"\u00A0",
             u"\u3000", u"\u2028", u"é", u"e\u0301", u"\u0301", u"\u0903", u"ß", u"ſ", u"ﬀ", u"ı", u"ж", u"名",
             u"😀", u"\u200D", u"🇩", u"🇪", u"\u0600", u"\uFE0F", u"\u1100", u"\u1161", u"\u11A8", u"\u216B",
             u"\u24B6", u"\u0085", u"\u00AD", u"a", u"=", u"\u0001", u"\u007F", u"\u093E", u"\u2029", u"ſelect",
         })
        pieces.push_back(piece.toString());
    // A fixed seed builds the same texts on every run, so a failure reproduces.
    std::mt19937 random(20240601);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    // From 0 to 40 pieces per text; 0 tests the empty text.
    std::uniform_int_distribution<int> length(0, 40);
    int failures = 0;
    // Stops after 20000 rounds, or earlier once 10 failures are reported.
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

// Text that needs no change must come back sharing the input's data: isSharedWith is true only
// when no new string was built.
TEST(SQLFormatterTest, UnchangedTextIsReturnedAsIs)
{
    const QString text = QString::fromLatin1("SELECT name FROM `t` WHERE x = 'select'");
    const QString formatted = uppercaseKeywords(text);
    EXPECT_EQ(formatted, text);
    EXPECT_TRUE(formatted.isSharedWith(text));
}

}  // namespace
