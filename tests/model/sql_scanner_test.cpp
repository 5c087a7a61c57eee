/*
 * Tests the SQL scanner by running a table of inputs under four option sets and comparing the
 * token spans it returns (kind, text and completeness) with expected lists. Each case is scanned
 * from an exact-size UTF-8 buffer and then checked in four ways: the spans must cover the input,
 * the end state must agree with whether the last span was left open, a scan with fewer wanted
 * kinds must give the same spans of those kinds, and a UTF-16 scan must give the same spans. A
 * second test builds random texts from awkward pieces and requires UTF-8 and UTF-16 scans to cover
 * the text and give equal spans. optionsOf and startOf turn a Case into the scanner's options and
 * starting state.
 */
#include "model/sql_scanner.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace velmora::SQLScanner;

// The four ways Velmora reads SQL.
enum class Reading { formatter, redaction, reader, splitter };

// Only redaction reads executable comments as statement text and accepts prefixed literals. The
// reader and the splitter differ in directive placement, whole line against line start. Only the
// splitter accepts any line end, which is why a lone CR ends a line comment only in splitter
// cases.
Options optionsOf(Reading reading)
{
    // No default label, so a compiler warning can flag a Reading added later without an entry
    // here.
    switch (reading) {
    case Reading::formatter:
        return {.lineEnds = LineEnds::lineFeed};
    case Reading::redaction:
        return {.lineEnds = LineEnds::lineFeed,
                .executableComments = ExecutableComments::statementText,
                .literalPrefixes = true};
    case Reading::reader:
        return {.lineEnds = LineEnds::lineFeed, .directives = Directives::wholeLine};
    case Reading::splitter:
        return {.lineEnds = LineEnds::any, .directives = Directives::lineStart};
    }
    // Reached only for a value outside the enum's named values; it yields default options.
    return {};
}

// Spells each kind for failure output; "?" covers a value no case names.
const char *nameOf(Kind kind)
{
    switch (kind) {
    case Kind::word: return "word";
    case Kind::number: return "number";
    case Kind::string: return "string";
    case Kind::quotedIdentifier: return "quotedIdentifier";
    case Kind::whitespace: return "whitespace";
    case Kind::lineComment: return "lineComment";
    case Kind::blockComment: return "blockComment";
    case Kind::executableComment: return "executableComment";
    case Kind::executableOpen: return "executableOpen";
    case Kind::executableClose: return "executableClose";
    case Kind::delimiter: return "delimiter";
    case Kind::directive: return "directive";
    case Kind::directiveValue: return "directiveValue";
    case Kind::punctuation: return "punctuation";
    }
    return "?";
}

// Keeps one token in the form the test compares. Text from UTF-16 scans is converted to UTF-8 too,
// so the defaulted == compares results from both encodings directly.
struct Span {
    Kind kind;
    std::string text;  // UTF-8
    // False for an unterminated literal or comment, and also for a refused DELIMITER directive or
    // its value, as in the "a value with white space is refused" case.
    bool complete = true;

    bool operator==(const Span &) const = default;
};

// Failure output with line ends and bytes beyond ASCII spelled out.
void PrintTo(const Span &span, std::ostream *os)
{
    *os << nameOf(span.kind) << (span.complete ? "" : " (open)") << " \"";
    for (const unsigned char c : span.text) {
        // A backslash is escaped as \x5C, so a literal backslash can't be mistaken for the start
        // of an escape.
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            *os << char(c);
        } else {
            char buffer[8];
            // "\xFF" takes four characters plus the terminator, which fits in 8.
            std::snprintf(buffer, sizeof buffer, "\\x%02X", unsigned(c));
            *os << buffer;
        }
    }
    *os << '"';
}

// One table row: the reading to use, the input, the spans expected in order, and the state left by
// text before it.
struct Case {
    const char *name;
    Reading reading;
    std::string input;
    std::vector<Span> spans;
    // Together with quote, seeds the state for a line that continues earlier text. For example,
    // Open::quote with '\'' makes "b''c'" a single string span ending at its third quote.
    Open open = Open::nothing;  // what the text before left open
    // Zero when nothing is open.
    char quote = 0;
};

// Builds the scanner's starting state from a case, in either code-unit type.
template <typename Char>
State<Char> startOf(const Case &c)
{
    State<Char> state;
    // The formatter has no delimiter, so ';' is punctuation there. The other readings start with
    // ';' as the delimiter, which a DELIMITER directive can replace, as "$$" does in the reader
    // cases.
    if (c.reading != Reading::formatter)
        state.delimiter = {Char(';')};
    state.open = c.open;
    // The char is widened to the scanner's code unit, so the same case seeds both UTF-8 and UTF-16
    // scans.
    state.quote = Char(c.quote);
    return state;
}

// Everything but white space and punctuation, as the formatter asks for words only.
const KindSet notBlanksOrSigns{Kind::word, Kind::number, Kind::string, Kind::quotedIdentifier, Kind::lineComment,
                               Kind::blockComment, Kind::executableComment, Kind::executableOpen,
                               Kind::executableClose, Kind::delimiter, Kind::directive, Kind::directiveValue};

// The text in a buffer of its exact size, so that reading past its end is caught.
template <typename Char>
std::vector<Char> exactCopy(std::basic_string_view<Char> text)
{
    // A std::string keeps a null after its characters, so a read one past the end would find a
    // valid zero. The vector has no such extra element.
    return std::vector<Char>(text.begin(), text.end());
}

// Scans c.input with its reading's options and start state, collecting tokens until next() returns
// null. If end is given, the final state is stored there. wanted limits which kinds are handed
// out.
std::vector<Span> spansOfUtf8(const Case &c, State<char> *end = nullptr, KindSet wanted = KindSet::all())
{
    const std::vector<char> input = exactCopy<char>(c.input);
    // The view is built over the vector rather than over c.input, so it ends exactly at the
    // buffer's end.
    Scanner<char> scanner(std::string_view(input.data(), input.size()), optionsOf(c.reading), startOf<char>(c),
                          wanted);
    std::vector<Span> spans;
    // text(*token) views the input buffer, so it is copied into a std::string before the vector
    // goes out of scope.
    while (const Token *token = scanner.next())
        spans.push_back({token->kind, std::string(scanner.text(*token)), token->complete});
    // Read only after the last token, so it shows what the whole text left open.
    if (end)
        *end = scanner.state();
    return spans;
}

// QString holds UTF-16 code units, so its buffer is viewed as char16_t and its size counts code
// units, not characters.
std::u16string utf16Of(const QString &text)
{
    return std::u16string(reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size()));
}

// The same loop over char16_t, with every kind wanted and no end state kept. Each span is
// converted back to UTF-8 so it can be compared with the UTF-8 expectations.
std::vector<Span> spansOfUtf16(const Case &c, const std::u16string &text)
{
    const std::vector<char16_t> input = exactCopy<char16_t>(text);
    Scanner<char16_t> scanner(std::u16string_view(input.data(), input.size()), optionsOf(c.reading),
                              startOf<char16_t>(c));
    std::vector<Span> spans;
    while (const Token *token = scanner.next()) {
        const auto text = scanner.text(*token);
        // A span that split a surrogate pair would not convert back to the bytes of the matching
        // UTF-8 span, so the comparison would show it.
        spans.push_back({token->kind, QString::fromUtf16(text.data(), qsizetype(text.size())).toStdString(),
                         token->complete});
    }
    return spans;
}

using K = Kind;

// Grouped by reading. complete defaults to true, and the last two fields apply only to continued
// lines. For example, in the formatter "a --" ends in a lineComment "--", while "a--b" gives two
// punctuation dashes because no blank follows them.
const Case cases[] = {
    // The keyword formatter: no delimiter, a line feed ends a line comment.
    {"words, numbers and punctuation", Reading::formatter, "select t.a1, 1select from$ _x 42",
     {{K::word, "select"}, {K::whitespace, " "}, {K::word, "t"}, {K::punctuation, "."}, {K::word, "a1"},
      {K::punctuation, ","}, {K::whitespace, " "}, {K::word, "1select"}, {K::whitespace, " "}, {K::word, "from$"},
      {K::whitespace, " "}, {K::word, "_x"}, {K::whitespace, " "}, {K::number, "42"}}},
    {"dollar and digits start names", Reading::formatter, "$a 12b",
     {{K::word, "$a"}, {K::whitespace, " "}, {K::word, "12b"}}},
    {"doubled quotes and backslash escapes", Reading::formatter, R"('it''s' "a\"b" "c""d" 'e\\')",
     {{K::string, "'it''s'"}, {K::whitespace, " "}, {K::string, R"("a\"b")"}, {K::whitespace, " "},
      {K::string, R"("c""d")"}, {K::whitespace, " "}, {K::string, R"('e\\')"}}},
    {"unterminated literal", Reading::formatter, "a 'bc from",
     {{K::word, "a"}, {K::whitespace, " "}, {K::string, "'bc from", false}}},
    {"backslash at the end of a literal", Reading::formatter, "'a\\", {{K::string, "'a\\", false}}},
    {"unterminated block comment", Reading::formatter, "a /* b",
     {{K::word, "a"}, {K::whitespace, " "}, {K::blockComment, "/* b", false}}},
    {"dashes without a following space", Reading::formatter, "a--b -- c",
     {{K::word, "a"}, {K::punctuation, "-"}, {K::punctuation, "-"}, {K::word, "b"}, {K::whitespace, " "},
      {K::lineComment, "-- c"}}},
    {"dashes at the end", Reading::formatter, "a --", {{K::word, "a"}, {K::whitespace, " "}, {K::lineComment, "--"}}},
    {"dashes before a tab and before a line feed", Reading::formatter, "--\tx\n--\ny",
     {{K::lineComment, "--\tx\n"}, {K::lineComment, "--\n"}, {K::word, "y"}}},
    {"dashes before a carriage return, a control character and DEL", Reading::formatter, "--\rx\n--\x01y\n--\x7Fz",
     {{K::lineComment, "--\rx\n"}, {K::lineComment, "--\x01y\n"}, {K::lineComment, "--\x7Fz"}}},
    {"dashes before a no-break space", Reading::formatter, "a --\u00A0b + 1",
     {{K::word, "a"}, {K::whitespace, " "}, {K::punctuation, "-"}, {K::punctuation, "-"}, {K::word, "\u00A0b"},
      {K::whitespace, " "}, {K::punctuation, "+"}, {K::whitespace, " "}, {K::number, "1"}}},
    {"dashes before an ideographic space", Reading::formatter, "--\u3000x\ny",
     {{K::punctuation, "-"}, {K::punctuation, "-"}, {K::word, "\u3000x"}, {K::whitespace, "\n"}, {K::word, "y"}}},
    {"hash comment directly after a word", Reading::formatter, "a#b\nc",
     {{K::word, "a"}, {K::lineComment, "#b\n"}, {K::word, "c"}}},
    {"executable comments are comments", Reading::formatter, "/*!50001 select */ /*M!100400 x*/",
     {{K::executableComment, "/*!50001 select */"}, {K::whitespace, " "}, {K::executableComment, "/*M!100400 x*/"}}},
    {"comments do not nest", Reading::formatter, "/* /* a */ b */",
     {{K::blockComment, "/* /* a */"}, {K::whitespace, " "}, {K::word, "b"}, {K::whitespace, " "},
      {K::punctuation, "*"}, {K::punctuation, "/"}}},
    {"slash star slash stays open", Reading::formatter, "/*/ a", {{K::blockComment, "/*/ a", false}}},
    {"backticks", Reading::formatter, "`a``b` `c\\` d",
     {{K::quotedIdentifier, "`a``b`"}, {K::whitespace, " "}, {K::quotedIdentifier, "`c\\`"}, {K::whitespace, " "},
      {K::word, "d"}}},
    {"unterminated backtick", Reading::formatter, "`a``b", {{K::quotedIdentifier, "`a``b", false}}},
    {"multi-byte UTF-8 in literals and names", Reading::formatter, "'naïve café' `größe` 名前 выбрать 😀",
     {{K::string, "'naïve café'"}, {K::whitespace, " "}, {K::quotedIdentifier, "`größe`"}, {K::whitespace, " "},
      {K::word, "名前"}, {K::whitespace, " "}, {K::word, "выбрать"}, {K::whitespace, " "}, {K::word, "😀"}}},
    {"CR LF is white space and ends a line comment at its line feed", Reading::formatter, "a\r\nb -- c\r\nd\ne",
     {{K::word, "a"}, {K::whitespace, "\r\n"}, {K::word, "b"}, {K::whitespace, " "}, {K::lineComment, "-- c\r\n"},
      {K::word, "d"}, {K::whitespace, "\n"}, {K::word, "e"}}},
    {"lone CR does not end a line comment", Reading::formatter, "# a\rb\nc",
     {{K::lineComment, "# a\rb\n"}, {K::word, "c"}}},
    {"a mark, a vowel sign or a joiner after a quote leaves it a quote", Reading::formatter,
     "'a'\u0301 \"b\"\u093E `c`\u200D",
     {{K::string, "'a'"}, {K::word, "\u0301"}, {K::whitespace, " "}, {K::string, "\"b\""}, {K::word, "\u093E"},
      {K::whitespace, " "}, {K::quotedIdentifier, "`c`"}, {K::word, "\u200D"}}},
    {"a prepend or a joiner before a quote leaves it a quote", Reading::formatter, "\u0600'a' \u200D'b'",
     {{K::word, "\u0600"}, {K::string, "'a'"}, {K::whitespace, " "}, {K::word, "\u200D"}, {K::string, "'b'"}}},
    {"marks are parts of names", Reading::formatter, "-\u0301- e\u0301x _\u0301y",
     {{K::punctuation, "-"}, {K::word, "\u0301"}, {K::punctuation, "-"}, {K::whitespace, " "}, {K::word, "e\u0301x"},
      {K::whitespace, " "}, {K::word, "_\u0301y"}}},
    {"a backslash escapes the character after it", Reading::formatter, "'\\\u0301' x",
     {{K::string, "'\\\u0301'"}, {K::whitespace, " "}, {K::word, "x"}}},
    {"a no-break space and a line separator are parts of names", Reading::formatter, "select\u00A0x c\u2028;",
     {{K::word, "select\u00A0x"}, {K::whitespace, " "}, {K::word, "c\u2028"}, {K::punctuation, ";"}}},
    {"signs and blanks up to the end", Reading::formatter, "a = $b;\n ",
     {{K::word, "a"}, {K::whitespace, " "}, {K::punctuation, "="}, {K::whitespace, " "}, {K::word, "$b"},
      {K::punctuation, ";"}, {K::whitespace, "\n "}}},
    {"ill-formed UTF-8 is part of a name", Reading::formatter, "a\xFF" "b \xFF",
     {{K::word, "a\xFF" "b"}, {K::whitespace, " "}, {K::word, "\xFF"}}},

    // The history's redaction: executable comments are statement text, prefixed literals.
    {"prefixed literals", Reading::redaction, R"(N'a\'b' x'7\' B'1')",
     {{K::string, R"(N'a\'b')"}, {K::whitespace, " "}, {K::string, R"(x'7\')"}, {K::whitespace, " "},
      {K::string, "B'1'"}}},
    {"words may start with digits", Reading::redaction, "1select 2--1 $x _utf8'a'",
     {{K::word, "1select"}, {K::whitespace, " "}, {K::number, "2"}, {K::punctuation, "-"}, {K::punctuation, "-"},
      {K::number, "1"}, {K::whitespace, " "}, {K::word, "$x"}, {K::whitespace, " "}, {K::word, "_utf8"},
      {K::string, "'a'"}}},
    {"dashes before a control character", Reading::redaction, "--\x01x\ny",
     {{K::lineComment, "--\x01x\n"}, {K::word, "y"}}},
    {"executable comment contents are read", Reading::redaction, "/*!50706 BY 'pw' */;x",
     {{K::executableOpen, "/*!50706"}, {K::whitespace, " "}, {K::word, "BY"}, {K::whitespace, " "},
      {K::string, "'pw'"}, {K::whitespace, " "}, {K::executableClose, "*/"}, {K::delimiter, ";"}, {K::word, "x"}}},
    {"MariaDB executable comment", Reading::redaction, "/*M!100400 a*/",
     {{K::executableOpen, "/*M!100400"}, {K::whitespace, " "}, {K::word, "a"}, {K::executableClose, "*/"}}},
    {"star slash outside an executable comment", Reading::redaction, "a*/b",
     {{K::word, "a"}, {K::punctuation, "*"}, {K::punctuation, "/"}, {K::word, "b"}}},
    {"bytes beyond ASCII are word bytes", Reading::redaction, "`größe` é'x' \xFF;",
     {{K::quotedIdentifier, "`größe`"}, {K::whitespace, " "}, {K::word, "é"}, {K::string, "'x'"},
      {K::whitespace, " "}, {K::word, "\xFF"}, {K::delimiter, ";"}}},
    {"CR LF ends a line comment at its line feed", Reading::redaction, "# a\r\nb;",
     {{K::lineComment, "# a\r\n"}, {K::word, "b"}, {K::delimiter, ";"}}},
    {"white-space bytes", Reading::redaction, " \t\r\n\v\f", {{K::whitespace, " \t\r\n\v\f"}}},

    // The statement reader: DELIMITER lines in the reader's form.
    {"delimiter directive", Reading::reader, "DELIMITER $$\nEND$$ 'a$$';\n",
     {{K::directive, "DELIMITER"}, {K::whitespace, " "}, {K::directiveValue, "$$"}, {K::whitespace, "\n"},
      {K::word, "END"}, {K::delimiter, "$$"}, {K::whitespace, " "}, {K::string, "'a$$'"}, {K::punctuation, ";"},
      {K::whitespace, "\n"}}},
    {"lower case, blanks before the value, white space after it", Reading::reader, "  delimiter \t//  \r\nx//",
     {{K::whitespace, "  "}, {K::directive, "delimiter"}, {K::whitespace, " \t"}, {K::directiveValue, "//"},
      {K::whitespace, "  \r\n"}, {K::word, "x"}, {K::delimiter, "//"}}},
    {"the keyword in ASCII letter case only", Reading::reader, "delımıter //",
     {{K::word, "delımıter"}, {K::whitespace, " "}, {K::punctuation, "/"}, {K::punctuation, "/"}}},
    {"a tab after the keyword is statement text", Reading::reader, "DELIMITER\t$$\n",
     {{K::word, "DELIMITER"}, {K::whitespace, "\t"}, {K::word, "$$"}, {K::whitespace, "\n"}}},
    {"a no-break space after the keyword is part of a name", Reading::reader, "DELIMITER\u00A0$$\n;",
     {{K::word, "DELIMITER\u00A0$$"}, {K::whitespace, "\n"}, {K::delimiter, ";"}}},
    {"a value with white space is refused", Reading::reader, "DELIMITER $$ -- x\n;",
     {{K::directive, "DELIMITER", false}, {K::whitespace, " "}, {K::directiveValue, "$$ -- x", false},
      {K::whitespace, "\n"}, {K::delimiter, ";"}}},
    {"a value keeps a no-break space at its end", Reading::reader, "DELIMITER //\u00A0\n",
     {{K::directive, "DELIMITER"}, {K::whitespace, " "}, {K::directiveValue, "//\u00A0"}, {K::whitespace, "\n"}}},
    {"the keyword alone is statement text", Reading::reader, "DELIMITER \n;",
     {{K::word, "DELIMITER"}, {K::whitespace, " \n"}, {K::delimiter, ";"}}},
    {"a directive inside an unfinished statement is statement text", Reading::reader, "SELECT 1\nDELIMITER $$\n",
     {{K::word, "SELECT"}, {K::whitespace, " "}, {K::number, "1"}, {K::whitespace, "\n"}, {K::word, "DELIMITER"},
      {K::whitespace, " "}, {K::word, "$$"}, {K::whitespace, "\n"}}},
    {"a line comment does not make the statement unfinished", Reading::reader, "-- a\nDELIMITER //",
     {{K::lineComment, "-- a\n"}, {K::directive, "DELIMITER"}, {K::whitespace, " "}, {K::directiveValue, "//"}}},
    {"a delimiter next to a mark is still a delimiter", Reading::reader, "DELIMITER $$\n$$\u0301$$",
     {{K::directive, "DELIMITER"}, {K::whitespace, " "}, {K::directiveValue, "$$"}, {K::whitespace, "\n"},
      {K::delimiter, "$$"}, {K::word, "\u0301"}, {K::delimiter, "$$"}}},
    {"a semicolon after a joiner ends the statement", Reading::reader, "a\u200D;b",
     {{K::word, "a\u200D"}, {K::delimiter, ";"}, {K::word, "b"}}},
    {"CR LF ends a line comment, a lone CR does not", Reading::reader, "-- a\r\nb# c\rd\ne",
     {{K::lineComment, "-- a\r\n"}, {K::word, "b"}, {K::lineComment, "# c\rd\n"}, {K::word, "e"}}},
    {"a literal continued from the line before", Reading::reader, "b''c' x;",
     {{K::string, "b''c'"}, {K::whitespace, " "}, {K::word, "x"}, {K::delimiter, ";"}}, Open::quote, '\''},
    {"a block comment continued from the line before", Reading::reader, "a */ b",
     {{K::blockComment, "a */"}, {K::whitespace, " "}, {K::word, "b"}}, Open::blockComment},

    // The statement splitter: any line end, DELIMITER lines in the splitter's form.
    {"directive after blanks, value up to the line end", Reading::splitter, "  delimiter\t//\rx//",
     {{K::whitespace, "  "}, {K::directive, "delimiter"}, {K::whitespace, "\t"}, {K::directiveValue, "//"},
      {K::whitespace, "\r"}, {K::word, "x"}, {K::delimiter, "//"}}},
    {"the keyword alone is refused", Reading::splitter, "DELIMITER\nx",
     {{K::directive, "DELIMITER", false}, {K::whitespace, "\n"}, {K::word, "x"}}},
    {"the keyword at the end of the text", Reading::splitter, "DELIMITER", {{K::directive, "DELIMITER", false}}},
    {"a longer word is no directive", Reading::splitter, "DELIMITERS x",
     {{K::word, "DELIMITERS"}, {K::whitespace, " "}, {K::word, "x"}}},
    {"a value is trimmed of ASCII white space only", Reading::splitter, "DELIMITER \u2028$$\u00A0 \n",
     {{K::directive, "DELIMITER"}, {K::whitespace, " "}, {K::directiveValue, "\u2028$$\u00A0"},
      {K::whitespace, " \n"}}},
    {"a directive after a block comment on its line", Reading::splitter, "/* c */ DELIMITER $$\n",
     {{K::blockComment, "/* c */"}, {K::whitespace, " "}, {K::directive, "DELIMITER"}, {K::whitespace, " "},
      {K::directiveValue, "$$"}, {K::whitespace, "\n"}}},
    {"no directive after a delimiter on the same line", Reading::splitter, "a; DELIMITER $$",
     {{K::word, "a"}, {K::delimiter, ";"}, {K::whitespace, " "}, {K::word, "DELIMITER"}, {K::whitespace, " "},
      {K::word, "$$"}}},
    {"a directive inside an unfinished statement is found", Reading::splitter, "SELECT 1\r\nDELIMITER $$",
     {{K::word, "SELECT"}, {K::whitespace, " "}, {K::number, "1"}, {K::whitespace, "\r\n"}, {K::directive, "DELIMITER"},
      {K::whitespace, " "}, {K::directiveValue, "$$"}}},
    {"a lone CR ends a line comment", Reading::splitter, "# a\rb -- c\r\nd",
     {{K::lineComment, "# a\r"}, {K::word, "b"}, {K::whitespace, " "}, {K::lineComment, "-- c\r\n"}, {K::word, "d"}}},
};

// Checks every table case against its expected spans and against properties that must hold for any
// scan.
TEST(SQLScannerTest, SpansOfEachReading)
{
    for (const Case &c : cases) {
        // Each failure is labelled with the case name.
        SCOPED_TRACE(c.name);
        // Receives the scanner's state after the last token.
        State<char> end;
        const std::vector<Span> spans = spansOfUtf8(c, &end);
        EXPECT_EQ(spans, c.spans);

        std::string joined;
        for (const Span &span : spans) {
            // An empty span would mean the scanner handed out a token without advancing.
            EXPECT_FALSE(span.text.empty());
            joined += span.text;
        }
        // The spans must be contiguous, with no gaps and no overlap; joined in order, they
        // reproduce the input byte for byte.
        EXPECT_EQ(joined, c.input) << "the spans must cover the text";
        // A refused directive also ends incomplete without leaving anything open. For example, the
        // splitter's lone "DELIMITER" at the end of the text gives an incomplete directive while
        // the end state stays Open::nothing, so these two kinds are excluded here.
        const bool leftOpen = !spans.empty() && !spans.back().complete && spans.back().kind != Kind::directiveValue
            && spans.back().kind != Kind::directive;
        // Either an open construct or a pending escape in the end state must match an incomplete
        // last span, as in "'a\\", which ends inside a literal just after a backslash.
        EXPECT_EQ(end.open != Open::nothing || end.escaped, leftOpen);

        // Asking for fewer kinds hands out the same spans of those kinds.
        std::vector<Span> some;
        // Expected spans filtered to the wanted kinds, in their original order.
        for (const Span &span : c.spans) {
            if (notBlanksOrSigns.contains(span.kind))
                some.push_back(span);
        }
        // Dropping whitespace and punctuation from the output must not move any boundary. For
        // example, "a--b" still gives the word "b" rather than a comment.
        EXPECT_EQ(spansOfUtf8(c, nullptr, notBlanksOrSigns), some) << "fewer kinds";

        // The same text in UTF-16 reads the same, as long as it is well-formed.
        const QString utf16 = QString::fromUtf8(c.input.data(), qsizetype(c.input.size()));
        // Ill-formed input such as "\xFF" changes when converted to QString, so only inputs that
        // survive the round trip are also scanned as UTF-16.
        if (utf16.toStdString() == c.input) {
            EXPECT_EQ(spansOfUtf16(c, utf16Of(utf16)), c.spans) << "UTF-16";
        }
    }
}

// UTF-8 and UTF-16 are read by their own code units; on any text both must give the same spans.
TEST(SQLScannerTest, Utf8AndUtf16ReadTheSameSpans)
{
    // Delimiters, quotes, comment openers, line ends, non-ASCII blanks, combining marks, joiners,
    // surrogate-pair characters and control bytes. All are well-formed UTF-8, so any concatenation
    // converts to UTF-16 without loss.
    const std::vector<std::string> pieces{
        "select", "DELIMITER", "delimiter", " $$", "$$", "//", ";", "'", "\"", "`", "\\", "-", "--", "#", "/", "*",
        "/*", "*/", "/*!", "/*M!", "!", "M", "1", "x", "N", "_", "$", " ", "\t", "\n", "\r", "\r\n", "\u00A0",
        "\u3000", "é", "e\u0301", "\u0301", "\u0903", "ß", "ж", "名", "😀", "🏻", "\u200D", "🇩", "🇪", "\u0600",
        "\u1100", "\u1161", "\u0661", "\u0085", "\u093E", "\u2028", "\x01", "\x7F",
    };
    // A fixed seed makes every run draw the same texts, so a failure can be reproduced.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    // Up to 30 pieces, including an empty text when it draws 0.
    std::uniform_int_distribution<int> length(0, 30);
    int failures = 0;
    // 4000 texts, each scanned under all four readings, stopping after 10 failures to keep the
    // output short.
    for (int round = 0; round < 4000 && failures < 10; ++round) {
        std::string text;
        for (int k = length(random); k > 0; --k)
            text += pieces[pick(random)];
        const QString utf16 = QString::fromUtf8(text.data(), qsizetype(text.size()));
        for (const Reading reading : {Reading::formatter, Reading::redaction, Reading::reader, Reading::splitter}) {
            // Only the reading and the input matter here; there is no expected list, and nothing
            // is left open from before.
            const Case c{"random", reading, text, {}};
            const std::vector<Span> spans = spansOfUtf8(c);
            std::string joined;
            for (const Span &span : spans)
                joined += span.text;
            // Coverage and UTF-8/UTF-16 agreement are the only checks, since random text has no
            // known spans.
            if (joined != text || spansOfUtf16(c, utf16Of(utf16)) != spans) {
                ++failures;
                // Wrapping the text in a Span routes it through PrintTo, so control bytes and
                // bytes beyond ASCII print as \x escapes; the kind is only a label.
                ADD_FAILURE() << "reading " << int(reading) << ": " << ::testing::PrintToString(Span{Kind::word, text});
            }
        }
    }
}

}  // namespace
