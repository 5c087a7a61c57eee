/*
 * Implements the scanner declared in sql_scanner.h. next() calls refill(), which fills a fixed
 * batch of spans. For each span, refill() may first pass over blanks and signs, then may try a
 * DELIMITER directive at a line start, and otherwise calls scan(). scan() uses the starts table to
 * pick quoted(), blockComment(), lineComment(), whitespace(), word(), delimiter() or a
 * one-character punctuation span. Every step writes a Token and updates the shared state_
 * (lineStart, statementHasText, open, delimiter), and state_ is what lets a later text carry on
 * where this one stopped.
 */
#include "model/sql_scanner.h"

#include "model/sql_white_space.h"
#include "wire/ascii_case.h"

#include <array>
#include <type_traits>

// The header forces the per-span steps in line; their definitions here say so too.
#define VELMORA_INLINE [[gnu::always_inline]] inline

namespace velmora::SQLScanner {
namespace {

// Marks "no position found" for a marker or a value bound: no index into a text can reach it.
constexpr std::size_t none = std::size_t(-1);

// What an ASCII character can start, so that one dispatch per span picks the rule. Everything
// from PrefixLetter on is part of a word.
enum Start : std::uint8_t {
    // Other is zero, so the value-initialised table leaves every character not assigned below as
    // Other: operators, parentheses and control characters that are not white space.
    Other,
    Space,
    Quote,
    Hash,
    Dash,
    Slash,
    Star,
    PrefixLetter,  // N, X or B: a letter, or the prefix of a literal
    Letter,
    Underscore,
    Dollar,
    // Digit comes after PrefixLetter, so the single test "start >= PrefixLetter" treats letters,
    // "_", "$" and digits all as word characters.
    Digit,
};

// Order matters here: the PrefixLetter loop overwrites Letter for those six letters, and the later
// loops touch only characters that are not letters or digits.
constexpr std::array<Start, 128> starts = [] {
    std::array<Start, 128> table{};
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] = table[c - 'a' + 'A'] = Letter;
    for (int c : {'n', 'x', 'b', 'N', 'X', 'B'})
        table[c] = PrefixLetter;
    for (int c = '0'; c <= '9'; ++c)
        table[c] = Digit;
    for (int c = 0; c < 128; ++c) {
        if (isSqlWhiteSpace(char32_t(c)))
            table[c] = Space;
    }
    for (int c : {'\'', '"', '`'})
        table[c] = Quote;
    table['#'] = Hash;
    table['-'] = Dash;
    table['/'] = Slash;
    table['*'] = Star;
    table['_'] = Underscore;
    table['$'] = Dollar;
    return table;
}();

constexpr bool isDigit(std::uint32_t c)
{
    return c >= '0' && c <= '9';
}

// Every code unit beyond ASCII is part of a name to the server, marks and spaces of other
// scripts included.
constexpr bool isWordUnit(std::uint32_t c)
{
    // Checking c >= 0x80 first means starts is indexed only with values 0 to 127.
    return c >= 0x80 || starts[c] >= PrefixLetter;
}

}  // namespace

template <typename Char>
Scanner<Char>::Scanner(Text text, const Options &options, State<Char> state, KindSet wanted)
    : text_(text), options_(options), wanted_(wanted), state_(std::move(state))
{
}

template <typename Char>
VELMORA_INLINE std::uint32_t Scanner<Char>::unit(std::size_t i) const
{
    // Converting through the unsigned type of Char maps a UTF-8 byte such as 0xC3 to 195, so the
    // ">= 0x80" tests hold for every unit beyond ASCII.
    return static_cast<std::make_unsigned_t<Char>>(text_[i]);
}

template <typename Char>
VELMORA_INLINE bool Scanner<Char>::isChar(std::size_t i, char c) const
{
    // The bounds check makes a lookahead past the end read as false instead of reading outside the
    // text.
    return i < text_.size() && text_[i] == Char(c);
}

template <typename Char>
VELMORA_INLINE bool Scanner<Char>::isWhiteSpace(std::size_t i) const
{
    return isSqlWhiteSpace(char32_t(unit(i)));
}

template <typename Char>
bool Scanner<Char>::isLineEnd(std::size_t i) const
{
    const Char c = text_[i];
    // Reads without a bounds check; each caller passes an index already known to be below the
    // text's size.
    return c == '\n' || (c == '\r' && options_.lineEnds == LineEnds::any);
}

template <typename Char>
VELMORA_INLINE std::size_t Scanner<Char>::passOverBlanksAndSigns(std::size_t from)
{
    const std::size_t n = text_.size();
    const Char *s = text_.data();
    const bool watch = !state_.delimiter.empty();
    // Stops at any unit equal to the delimiter's first unit, whether or not the whole delimiter
    // follows there; scan() makes the full comparison.
    const Char first = watch ? state_.delimiter[0] : Char(0);
    const bool carriageReturnEnds = options_.lineEnds == LineEnds::any;
    bool sign = false;
    // Three values, so that a run of spaces and tabs alone leaves lineStart as it was.
    enum { unchanged, set, cleared } lineStart = unchanged;
    std::size_t j = from;
    for (; j < n; ++j) {
        const std::uint32_t u = unit(j);
        // Only characters that start nothing: no word, quote or comment, nothing a delimiter
        // starts with.
        if (u >= 0x80 || (watch && s[j] == first))
            break;
        const Start start = starts[u];
        const bool blank = start == Space;
        if (!blank && start != Other)
            break;
        if (!blank) {
            sign = true;
            lineStart = cleared;
        } else if (u == '\n' || (u == '\r' && carriageReturnEnds)) {
            lineStart = set;
        }
    }
    if (sign)
        state_.statementHasText = true;
    if (lineStart != unchanged)
        state_.lineStart = lineStart == set;
    return j;
}

template <typename Char>
void Scanner<Char>::add(const Token &token)
{
    buffer_[filled_] = token;
    // The slot is always written, but the count moves only for a wanted kind, so an unwanted span
    // is overwritten by the next one.
    filled_ += wanted_.contains(token.kind);
}

template <typename Char>
VELMORA_INLINE void Scanner<Char>::statementText()
{
    state_.statementHasText = true;
    state_.lineStart = false;
}

template <typename Char>
void Scanner<Char>::scan(std::size_t i, Token &token)
{
    // A span left open by the previous text goes on from position i, so its begin and its body
    // start are the same.
    if (state_.open != Open::nothing) {
        const Open open = state_.open;
        state_.open = Open::nothing;
        if (open == Open::quote) {
            const bool escaped = state_.escaped;
            state_.escaped = false;
            // A backslash that ended the previous text makes quoted() skip the first unit here,
            // because that unit is the escaped one.
            return quoted(token, i, i, char(state_.quote), state_.quoteEscapes, escaped);
        }
        const Kind kind = open == Open::blockComment ? Kind::blockComment : Kind::executableComment;
        return comment(token, i, i, kind);
    }

    const std::size_t n = text_.size();
    const std::uint32_t u = unit(i);
    const std::size_t e = i + 1;
    if (u >= 0x80) {
        if (delimiter(token, i))
            return;
        return word(token, i);
    }

    // Branches in order of frequency rather than one jump table: an indirect jump per span
    // mispredicts far more often in ordinary SQL.
    const Start start = starts[u];
    if (start >= PrefixLetter) {
        // (u | 0x20) gives the lower-case ASCII letter. For X, 0x58 | 0x20 is 'x', not 'n', so a
        // backslash escapes only in N'…'.
        if (start == PrefixLetter && options_.literalPrefixes && isChar(e, '\'')) {
            const bool escapes = (u | 0x20) == 'n';
            return quoted(token, i, e + 1, '\'', escapes, false);
        }
        // The delimiter is tested before the word, so a delimiter that starts with a letter or a
        // unit beyond ASCII is still found.
        if (delimiter(token, i))
            return;
        return word(token, i);
    }
    if (start == Space)
        return whitespace(token, i);
    if (start != Other) {
        if (start == Quote)
            return quoted(token, i, e, char(u), u != '`', false);
        if (start == Hash)
            return lineComment(token, i, e);
        if (start == Dash && isChar(e, '-')) {
            // The server's rule: "--" opens a comment only before a space, a control character
            // or the end, so a--b, 5--3 and a --<no-break space>b stay expressions.
            const std::size_t after = e + 1;
            // A "--" that closes the text also opens a comment.
            if (after == n || opensDashComment(char32_t(unit(after))))
                return lineComment(token, i, after);
        }
        if (start == Slash && isChar(e, '*'))
            return blockComment(token, i, e + 1);
        if (start == Star && state_.insideExecutableComment && isChar(e, '/')) {
            state_.insideExecutableComment = false;
            statementText();
            token = {Kind::executableClose, 0, true, i, e + 1};
            return;
        }
    }
    // Punctuation characters such as ";" or a lone "/" may begin the delimiter.
    if (delimiter(token, i))
        return;
    statementText();
    token = {Kind::punctuation, 0, true, i, e};
}

template <typename Char>
VELMORA_INLINE bool Scanner<Char>::delimiter(Token &token, std::size_t i)
{
    if (state_.delimiter.empty() || !delimiterAt(i))
        return false;
    // A delimiter ends the statement, so the next statement starts with no text.
    state_.statementHasText = false;
    state_.lineStart = false;
    token = {Kind::delimiter, 0, true, i, i + state_.delimiter.size()};
    return true;
}

template <typename Char>
bool Scanner<Char>::delimiterAt(std::size_t i) const
{
    const auto &d = state_.delimiter;
    // The size check comes before substr so the comparison never goes out of range; comparing the
    // first unit is a cheap filter before the full comparison.
    return !d.empty() && d.size() <= text_.size() - i && text_[i] == d[0] && text_.substr(i, d.size()) == d;
}

template <typename Char>
void Scanner<Char>::blockComment(Token &token, std::size_t i, std::size_t body)
{
    std::size_t marker = none;
    if (isChar(body, '!'))
        marker = body + 1;
    else if (isChar(body, 'M') && isChar(body + 1, '!'))
        marker = body + 2;
    if (marker == none)
        return comment(token, i, body, Kind::blockComment);
    if (options_.executableComments == ExecutableComments::comments)
        return comment(token, i, body, Kind::executableComment);
    std::size_t j = marker;
    while (j < text_.size() && isDigit(unit(j)))
        ++j;
    state_.insideExecutableComment = true;
    statementText();
    token = {Kind::executableOpen, 0, true, i, j};
}

template <typename Char>
void Scanner<Char>::quoted(Token &token, std::size_t begin, std::size_t from, char quote, bool escapes, bool escaped)
{
    statementText();
    const Kind kind = quote == '`' ? Kind::quotedIdentifier : Kind::string;
    const std::size_t n = text_.size();
    std::size_t j = from;
    if (escaped && j < n)
        ++j;
    while (j < n) {
        const Char c = text_[j];
        if (escapes && c == '\\') {
            // The escaped character stays in the literal whatever it is, a quote included; the
            // rest of a character beyond ASCII is never a quote or a backslash.
            if (j + 1 == n) {
                state_.escaped = true;
                j = n;
                break;
            }
            j += 2;
        } else if (c == Char(quote)) {
            if (!isChar(j + 1, quote)) {
                // The span runs through the closing quote. In 'it''s' the doubled quote is passed
                // over, and the span ends at the last quote.
                token = {kind, quote, true, begin, j + 1};
                return;
            }
            j += 2;  // a doubled quote stays inside
        } else {
            ++j;
        }
    }
    // At the end of the text the literal stays open, so the next text goes on with the same quote
    // and the same escape rule.
    state_.open = Open::quote;
    state_.quote = Char(quote);
    state_.quoteEscapes = escapes;
    token = {kind, quote, false, begin, n};
}

template <typename Char>
void Scanner<Char>::comment(Token &token, std::size_t begin, std::size_t from, Kind kind)
{
    state_.statementHasText = true;  // a block comment stays in the statement but leaves the line start
    const std::size_t n = text_.size();
    for (std::size_t j = from; j + 1 < n; ++j) {
        if (text_[j] == '*' && text_[j + 1] == '/') {
            token = {kind, 0, true, begin, j + 2};
            return;
        }
    }
    // Records which kind of comment is open so that scan() continues it with that kind.
    state_.open = kind == Kind::blockComment ? Open::blockComment : Open::executableComment;
    token = {kind, 0, false, begin, n};
}

template <typename Char>
void Scanner<Char>::lineComment(Token &token, std::size_t begin, std::size_t from)
{
    const std::size_t n = text_.size();
    const bool carriageReturnEnds = options_.lineEnds == LineEnds::any;
    for (std::size_t j = from; j < n; ++j) {
        const Char c = text_[j];
        if (c == '\n') {
            // The line end belongs to the comment span and sets lineStart; statementHasText is
            // left unchanged.
            state_.lineStart = true;
            token = {Kind::lineComment, 0, true, begin, j + 1};
            return;
        }
        if (c == '\r' && carriageReturnEnds) {
            state_.lineStart = true;
            // With LineEnds::any, a CR LF pair is taken as one line end, so both units go into the
            // span.
            token = {Kind::lineComment, 0, true, begin, j + 1 < n && text_[j + 1] == '\n' ? j + 2 : j + 1};
            return;
        }
    }
    // Without a line end the comment runs to the end, and nothing is kept open, since texts are
    // cut only at line ends.
    token = {Kind::lineComment, 0, true, begin, n};
}

template <typename Char>
VELMORA_INLINE void Scanner<Char>::whitespace(Token &token, std::size_t i)
{
    const std::size_t n = text_.size();
    bool lineEnd = false;
    std::size_t j = i;
    for (; j < n && isWhiteSpace(j); ++j)
        lineEnd = lineEnd || isLineEnd(j);
    // White space only ever sets lineStart; a span with text clears it elsewhere.
    if (lineEnd)
        state_.lineStart = true;
    token = {Kind::whitespace, 0, true, i, j};
}

template <typename Char>
VELMORA_INLINE void Scanner<Char>::word(Token &token, std::size_t i)
{
    statementText();
    const std::size_t n = text_.size();
    // A delimiter such as "$$" or "//" ends a word or number where it begins: END$$ is a word
    // and a delimiter. The scan does not start a word where a delimiter stands.
    const bool watch = !state_.delimiter.empty();
    // Only a first digit can make a number, so "1a" becomes a word, while "12" stays a number.
    bool digits = isDigit(unit(i));
    std::size_t j = i + 1;
    for (; j < n; ++j) {
        const std::uint32_t c = unit(j);
        if (!isWordUnit(c))
            break;
        if (watch && delimiterAt(j))
            break;
        digits = digits && isDigit(c);
    }
    token = {digits ? Kind::number : Kind::word, 0, true, i, j};
}

template <typename Char>
bool Scanner<Char>::directive(std::size_t i)
{
    const std::size_t n = text_.size();
    std::size_t j = i;
    for (const char letter : std::string_view("DELIMITER")) {
        // Letters are compared in ASCII upper case, and a unit beyond ASCII fails at once, so
        // "delimiter" and "DeLiMiTeR" both match.
        if (j >= n || unit(j) >= 0x80 || asciiUpper(char(unit(j))) != letter)
            return false;
        ++j;
    }

    std::size_t valueBegin = none;
    std::size_t valueEnd = none;
    if (options_.directives == Directives::wholeLine) {
        // The whole-line form needs a statement with no text yet and a single space after the
        // keyword.
        if (state_.statementHasText || !isChar(j, ' '))
            return false;
        // valueEnd follows the last non-blank unit before the line end. For "DELIMITER  $$ \n",
        // valueEnd is 13 and valueBegin moves from 10 to 11, so the value is "$$".
        for (std::size_t m = j + 1; m < n && !isLineEnd(m); ++m) {
            if (!isWhiteSpace(m))
                valueEnd = m + 1;
        }
        if (valueEnd == none)
            return false;  // the line, trimmed, is the keyword alone
        valueBegin = j + 1;
        while (isChar(valueBegin, ' ') || isChar(valueBegin, '\t'))
            ++valueBegin;
    } else {
        // The keyword must be followed by white space or the end of the text, so "DELIMITERS" is a
        // word.
        if (j < n && !isWhiteSpace(j))
            return false;
        for (std::size_t m = j; m < n && !isLineEnd(m); ++m) {
            if (!isWhiteSpace(m)) {
                if (valueBegin == none)
                    valueBegin = m;
                valueEnd = m + 1;
            }
        }
    }

    // A value is usable only if it exists and holds no white space. "DELIMITER a b" gives "a b",
    // which is unusable, and the delimiter stays as it was.
    bool usable = valueBegin != none;
    for (std::size_t m = valueBegin; usable && m < valueEnd; ++m)
        usable = !isWhiteSpace(m);
    // The spans go through add(), so unwanted kinds are dropped; refill() kept three slots free
    // for them.
    add({Kind::directive, 0, usable, i, j});
    pos_ = j;
    if (valueBegin != none) {
        if (valueBegin > j)
            add({Kind::whitespace, 0, true, j, valueBegin});
        add({Kind::directiveValue, 0, usable, valueBegin, valueEnd});
        pos_ = valueEnd;
    }
    if (usable)
        state_.delimiter.assign(text_.substr(valueBegin, valueEnd - valueBegin));
    return true;
}

template <typename Char>
void Scanner<Char>::refill()
{
    read_ = 0;
    filled_ = 0;
    const std::size_t n = text_.size();
    const bool directives = options_.directives != Directives::none;
    // A consumer that wants words (the formatter) would otherwise pay a span for every blank and
    // comma between them: runs of those are passed over here, keeping the state they set.
    const bool passOver = !directives && !wanted_.contains(Kind::whitespace) && !wanted_.contains(Kind::punctuation);
    const KindSet wanted = wanted_;
    std::size_t pos = pos_;
    std::size_t filled = 0;
    while (filled < batch && pos < n) {
        // Only outside open spans: inside a literal or comment, blanks belong to that span.
        if (passOver && state_.open == Open::nothing) {
            pos = passOverBlanksAndSigns(pos);
            if (pos == n)
                break;
        }
        if (directives && state_.lineStart && state_.open == Open::nothing && !state_.insideExecutableComment) {
            if (filled + 3 > batch)
                break;  // a directive takes up to three spans
            // directive() adds spans through filled_, so the local count is stored before the call
            // and read back after it.
            filled_ = filled;
            if (directive(pos)) {
                pos = pos_;
                filled = filled_;
                continue;
            }
        }
        Token &token = buffer_[filled];
        scan(pos, token);
        // Each span begins where the previous one ended, so the spans follow one another and cover
        // the whole text.
        pos = token.end;
        filled += wanted.contains(token.kind);
    }
    pos_ = pos;
    filled_ = filled;
}

// These explicit instantiations match the extern templates in the header; the member definitions
// exist only in this file.
template class Scanner<char>;
template class Scanner<char16_t>;

}  // namespace velmora::SQLScanner

#undef VELMORA_INLINE
