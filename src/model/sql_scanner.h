#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// The lexer of MySQL text in Velmora: it cuts a text into consecutive spans (every code unit
// belongs to exactly one) and says what each is. The keyword formatter, the password redaction of
// the history and any other code that must tell statement text from literals and comments read
// SQL through it; where their rules differ, an option says which rule applies, so a rule shared by
// two of them is written once. The SQL import's statement reader and splitter (transfer/) follow
// the rules that Directives and LineEnds name but scan on their own: they cut dumps of any size
// into statements at disk speed and want no spans of words and numbers.
//
// The text is read as the server reads its bytes: code unit by code unit, and only ASCII takes
// part in the rules. Every code unit beyond ASCII belongs to a word, whatever the code point it is
// part of: a combining or spacing mark, a prepended mark, a joiner, a no-break space or a line
// separator is an ordinary character of a name, and a quote, dash, backslash or delimiter next to
// one is still itself. Hence:
// - white space is space, tab, LF, VT, FF and CR, and nothing else;
// - "--" opens a comment only before a space, an ASCII control character (U+0000 to U+001F and
//   U+007F) or the end of the text;
// - a word is a run of ASCII letters, digits, "_", "$" and code units beyond ASCII, and may start
//   with a digit ("1a" is a name); a run of digits alone is a number;
// - letter case is ASCII letter case (a DELIMITER directive in any case of its nine ASCII letters).
namespace velmora::SQLScanner {

enum class Kind : std::uint8_t {
    word,               // a bare name or keyword (see above for what a word is)
    number,             // a run of decimal digits; "1.5e3" and "0x1F" come out as several spans
    string,             // '…' or "…" (quote in Token::quote): a doubled quote stays inside, and so does
                        // the character after a backslash; also N'…', X'…', B'…' with literalPrefixes
    quotedIdentifier,   // `…`, a doubled backtick staying inside; a backslash is an ordinary character
    whitespace,         // a run of white-space characters, line ends included
    lineComment,        // "#", or "--" before a space, a control character or the end, up to and
                        // including its line end
    blockComment,       // /* … */; comments do not nest: the first */ closes
    executableComment,  // /*! … */ or /*M! … */ read as one comment
    executableOpen,     // "/*!" or "/*M!" with its version digits, when executable comments are statement text
    executableClose,    // the */ that ends such a comment
    delimiter,          // the current statement delimiter (State::delimiter)
    directive,          // the keyword of a DELIMITER line; white space and its value follow
    directiveValue,     // the value of a DELIMITER line, when it has one
    punctuation,        // any other single ASCII character: operators, parentheses, commas, symbols
};

// Which characters end a line: a line comment runs up to and including one, and one sets the
// line start that DELIMITER directives need.
enum class LineEnds : std::uint8_t {
    // A line feed, alone or as the second half of CR LF; a lone CR ends nothing. The server's
    // rule, so the formatter's and the redaction's; also the statement reader's (it cuts the file
    // at line feeds).
    lineFeed,
    // A line feed, a carriage return, or a CR LF pair as one line end (the statement splitter's).
    any,
};

enum class ExecutableComments : std::uint8_t {
    // /*!…*/ and /*M!…*/ are comments like any other (formatter, reader and splitter: they stay
    // in the statement text as written). Kind::executableComment tells them apart.
    comments,
    // The server executes them, so only their markers are set apart (Kind::executableOpen, with
    // the version digits, and Kind::executableClose) and their contents are scanned as statement
    // text: the redaction finds a password clause inside one.
    statementText,
};

// Recognition of the client-side DELIMITER directive at the start of a line (after any white
// space), outside literals and comments: a Kind::directive span for the keyword, then white space
// and a Kind::directiveValue span. A usable value becomes the new State::delimiter; when the value
// is missing or holds white space, both spans have Token::complete false and the consumer reports
// that in its own words.
enum class Directives : std::uint8_t {
    none,
    // The statement reader's form: only while the statement has no text yet (State::
    // statementHasText; otherwise the line is statement text), the keyword in any letter case
    // followed by exactly one space, and the value is the rest of the line without its trailing
    // white space, after the spaces and tabs that follow (the white space span between holds
    // just those). A line holding just the keyword and white space is statement text.
    wholeLine,
    // The statement splitter's form: also inside an unfinished statement (the splitter refuses
    // it, using State::statementHasText), also after a block comment on the same line, the
    // keyword followed by any white space or the end of the text, and the value is the text up
    // to the line end with white space trimmed from both ends.
    lineStart,
};

struct Options {
    LineEnds lineEnds = LineEnds::lineFeed;
    ExecutableComments executableComments = ExecutableComments::comments;
    // N'…', X'…' and B'…' (any letter case) are one string span, as the server reads them; a
    // backslash escapes nothing in X'…' and B'…'. The redaction needs it (X'7077' is a password
    // too); the formatter, reader and splitter read the letter as a word and the quote after it
    // as a literal.
    bool literalPrefixes = false;
    Directives directives = Directives::none;
};

// The span still open at the end of a text: a literal or quoted identifier, or a comment.
enum class Open : std::uint8_t { nothing, quote, blockComment, executableComment };

// What the scanner carries from one text to the next: a scan started with the state() of the scan
// before it reads on where that one stopped, an open literal or comment included. The statement
// reader scans a file line by line this way. Cut the text only at line ends: the rules look a
// character or two ahead (a doubled quote, "*/", the character after "--").
template <typename Char>
struct State {
    // Empty: no delimiter spans ("" is never a valid delimiter).
    std::basic_string<Char> delimiter;
    Open open = Open::nothing;
    Char quote = 0;                      // of an open literal or quoted identifier
    bool quoteEscapes = true;            // whether a backslash escapes inside it
    bool escaped = false;                // the text ended with an escaping backslash
    bool insideExecutableComment = false;  // ExecutableComments::statementText only
    // No span but white space and comments since the last line end (or the start).
    bool lineStart = true;
    // A span other than white space, a line comment or a directive since the last delimiter.
    bool statementHasText = false;
};

struct Token {
    Kind kind = Kind::punctuation;
    char quote = 0;         // ', " or ` of a string or quoted identifier
    bool complete = true;   // false: the text ended before the span's closing mark, or a directive is unusable
    std::size_t begin = 0;  // code units
    std::size_t end = 0;
};

// The kinds of span a consumer asks for; the scanner still reads the others.
class KindSet {
public:
    constexpr KindSet(std::initializer_list<Kind> kinds)
    {
        for (const Kind kind : kinds)
            bits_ |= std::uint32_t(1) << unsigned(kind);
    }
    static constexpr KindSet all() { return KindSet(~std::uint32_t(0)); }
    constexpr bool contains(Kind kind) const { return (bits_ >> unsigned(kind)) & 1; }

private:
    explicit constexpr KindSet(std::uint32_t bits) : bits_(bits) {}
    std::uint32_t bits_ = 0;
};

// Scans a UTF-8 (`char`) or UTF-16 (`char16_t`) text, which must outlive the scanner; any text is
// accepted, malformed or not. Both read alike: no code unit beyond ASCII is ever an ASCII sign,
// so cutting by bytes or by UTF-16 units gives the same spans.
template <typename Char>
class Scanner {
public:
    using Text = std::basic_string_view<Char>;

    Scanner(Text text, const Options &options, State<Char> state = {}, KindSet wanted = KindSet::all());

    // The next span of a wanted kind, or null at the end of the text. The span stays valid until
    // the next call.
    const Token *next()
    {
        if (read_ == filled_) {
            refill();
            if (filled_ == 0)
                return nullptr;
        }
        return &buffer_[read_++];
    }

    Text text(const Token &token) const { return text_.substr(token.begin, token.end - token.begin); }

    // The state after the last span, once next() has returned nothing.
    const State<Char> &state() const { return state_; }

private:
    // Spans are found a batch at a time, so that a consumer's loop pays no call per span.
    static constexpr std::size_t batch = 64;

    // The per-span steps are forced in line: a call per span costs more than the span.
    void refill();
    void add(const Token &token);
    [[gnu::always_inline]] std::size_t passOverBlanksAndSigns(std::size_t from);
    [[gnu::always_inline]] void statementText();
    void scan(std::size_t i, Token &token);
    bool directive(std::size_t i);
    void quoted(Token &token, std::size_t begin, std::size_t from, char quote, bool escapes, bool escaped);
    void blockComment(Token &token, std::size_t begin, std::size_t body);
    void comment(Token &token, std::size_t begin, std::size_t from, Kind kind);
    void lineComment(Token &token, std::size_t begin, std::size_t from);
    [[gnu::always_inline]] void whitespace(Token &token, std::size_t i);
    [[gnu::always_inline]] void word(Token &token, std::size_t i);
    [[gnu::always_inline]] bool delimiter(Token &token, std::size_t i);
    bool delimiterAt(std::size_t i) const;
    [[gnu::always_inline]] std::uint32_t unit(std::size_t i) const;
    [[gnu::always_inline]] bool isChar(std::size_t i, char c) const;
    [[gnu::always_inline]] bool isWhiteSpace(std::size_t i) const;
    bool isLineEnd(std::size_t i) const;

    Text text_;
    Options options_;
    KindSet wanted_;
    State<Char> state_;
    std::size_t pos_ = 0;
    std::size_t read_ = 0;
    std::size_t filled_ = 0;
    // A span that is not wanted is written and then overwritten by the next.
    std::array<Token, batch> buffer_;
};

extern template class Scanner<char>;
extern template class Scanner<char16_t>;

}  // namespace velmora::SQLScanner
