#include "model/sql_scanner.h"

#include <array>
#include <type_traits>

// The header forces the per-span steps in line; their definitions here say so too.
#define VELMORA_INLINE [[gnu::always_inline]] inline

namespace velmora::SQLScanner {
namespace {

constexpr std::size_t none = std::size_t(-1);

// What an ASCII character can start, so that one dispatch per span picks the rule.
enum Start : std::uint8_t {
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
    Digit,
};

constexpr std::array<Start, 128> starts = [] {
    std::array<Start, 128> table{};
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] = table[c - 'a' + 'A'] = Letter;
    for (int c : {'n', 'x', 'b', 'N', 'X', 'B'})
        table[c] = PrefixLetter;
    for (int c = '0'; c <= '9'; ++c)
        table[c] = Digit;
    for (int c : {' ', '\t', '\n', '\v', '\f', '\r'})
        table[c] = Space;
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

// How an ASCII character continues a word in Units::characters.
enum WordPart : std::uint8_t { NoPart, LetterOrDigit, Sign };

constexpr std::array<std::uint8_t, 128> wordParts = [] {
    std::array<std::uint8_t, 128> table{};
    for (std::size_t c = 0; c < table.size(); ++c) {
        if (starts[c] == Letter || starts[c] == PrefixLetter || starts[c] == Digit)
            table[c] = LetterOrDigit;
    }
    table['_'] = Sign;
    table['$'] = Sign;
    return table;
}();

constexpr bool isDigit(std::uint32_t c)
{
    return c >= '0' && c <= '9';
}

constexpr bool isAsciiSpace(std::uint32_t c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr bool isAsciiWordUnit(std::uint32_t c)
{
    return c < 0x80 && starts[c] >= PrefixLetter;
}

}  // namespace

template <typename Char>
Scanner<Char>::Scanner(Text text, const Options &options, State<Char> state, KindSet wanted)
    : text_(text), options_(options), wanted_(wanted), state_(std::move(state)), clusters_(text.data(), text.size())
{
}

template <typename Char>
template <bool characters>
VELMORA_INLINE std::size_t Scanner<Char>::passOverBlanksAndSigns(std::size_t from)
{
    const std::size_t n = text_.size();
    const Char *s = text_.data();
    const bool watch = !state_.delimiter.empty();
    const Char first = watch ? state_.delimiter[0] : Char(0);
    bool sign = false;
    enum { unchanged, set, cleared } lineStart = unchanged;
    std::size_t j = from;
    for (; j < n; ++j) {
        const std::uint32_t u = static_cast<std::make_unsigned_t<Char>>(s[j]);
        // Only characters of one code unit that start nothing: no CR (of CR LF), no "$" where it
        // is part of words, nothing a mark sits on, nothing a delimiter starts with.
        if (u >= 0x80 || u == '\r' || (watch && s[j] == first))
            break;
        const Start start = starts[u];
        const bool blank = start == Space;
        if (!blank && start != Other && !(characters && start == Dollar))
            break;
        if constexpr (characters) {
            if (j + 1 < n && !GraphemeClusters<Char>::joinsNothingBeforeUnit(s[j + 1]))
                break;
        }
        if (!blank) {
            sign = true;
            lineStart = cleared;
        } else if (u == '\n') {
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
    filled_ += wanted_.contains(token.kind);
}

template <typename Char>
template <bool characters>
VELMORA_INLINE std::size_t Scanner<Char>::charEnd(std::size_t i)
{
    if constexpr (characters)
        return clusters_.end(i);
    else
        return i + 1;
}

template <typename Char>
template <bool characters>
VELMORA_INLINE bool Scanner<Char>::isChar(std::size_t i, char c)
{
    if constexpr (characters)
        return clusters_.isChar(i, Char(c));
    else
        return i < text_.size() && text_[i] == Char(c);
}

template <typename Char>
template <bool characters>
VELMORA_INLINE bool Scanner<Char>::isWhiteSpace(std::size_t i)
{
    const std::uint32_t c = clusters_.unit(i);
    if (c < 0x80)
        return isAsciiSpace(c);
    if constexpr (characters)
        return unicode::isWhiteSpace(clusters_.firstCodePoint(i));
    else
        return false;
}

template <typename Char>
bool Scanner<Char>::isLineEnd(std::size_t i, std::size_t e) const
{
    const Char c = text_[i];
    if (c == '\n')
        return true;  // with characters, a line feed after a carriage return is inside that character
    if (c != '\r')
        return false;
    if (e == i + 2)
        return options_.lineEnds != LineEnds::loneLineFeed;  // CR LF, one character
    return options_.lineEnds == LineEnds::any;
}

template <typename Char>
VELMORA_INLINE void Scanner<Char>::statementText()
{
    state_.statementHasText = true;
    state_.lineStart = false;
}

template <typename Char>
template <bool characters>
void Scanner<Char>::scan(std::size_t i, Token &token)
{
    if (state_.open != Open::nothing) {
        const Open open = state_.open;
        state_.open = Open::nothing;
        if (open == Open::quote) {
            const bool escaped = state_.escaped;
            state_.escaped = false;
            return quoted<characters>(token, i, i, char(state_.quote), state_.quoteEscapes, escaped);
        }
        const Kind kind = open == Open::blockComment ? Kind::blockComment : Kind::executableComment;
        return comment<characters>(token, i, i, kind);
    }

    const std::size_t n = text_.size();
    const std::uint32_t u = clusters_.unit(i);
    std::size_t e = i + 1;
    if constexpr (characters) {
        // The rules compare whole characters, so a character of several code units (a base with
        // marks, CR LF, a surrogate pair) matches none of the ASCII signs below.
        if (u >= 0x80 || u == '\r' || (e < n && !clusters_.joinsNothingBefore(e))) {
            e = clusters_.end(i);
            if (e != i + 1 || u >= 0x80)
                return scanCharacter(i, e, token);
        }
    } else if (u >= 0x80) {
        if (delimiter<false>(token, i))
            return;
        return word<false>(token, i, e);
    }

    // Branches in order of frequency rather than one jump table: an indirect jump per span
    // mispredicts far more often in ordinary SQL.
    const Start start = starts[u];
    if (start >= PrefixLetter) {
        if (start == PrefixLetter && options_.literalPrefixes && isChar<characters>(e, '\'')) {
            const bool escapes = (u | 0x20) == 'n';
            return quoted<characters>(token, i, e + 1, '\'', escapes, false);
        }
        if (delimiter<characters>(token, i))
            return;
        if constexpr (characters) {
            if (start == Digit)
                return number(token, i, e);
            if (start != Dollar)
                return word<true>(token, i, e);
        } else {
            return word<false>(token, i, e);
        }
    } else if (start == Space) {
        return whitespace<characters>(token, i);
    } else if (start != Other) {
        if (start == Quote)
            return quoted<characters>(token, i, e, char(u), u != '`', false);
        if (start == Hash)
            return lineComment<characters>(token, i, e);
        if (start == Dash && isChar<characters>(e, '-')) {
            // MySQL's rule: "--" opens a comment only before white space or the end, so a--b
            // and 5--3 stay expressions. The server's test is a byte no higher than a space.
            const std::size_t after = e + 1;
            bool opens = after == n;
            if constexpr (characters)
                opens = opens || isWhiteSpace<characters>(after);
            else
                opens = opens || clusters_.unit(after) <= ' ';
            if (opens)
                return lineComment<characters>(token, i, after);
        }
        if (start == Slash && isChar<characters>(e, '*'))
            return blockComment<characters>(token, i, e + 1);
        if (start == Star && state_.insideExecutableComment && isChar<characters>(e, '/')) {
            state_.insideExecutableComment = false;
            statementText();
            token = {Kind::executableClose, 0, true, i, e + 1};
            return;
        }
        if (delimiter<characters>(token, i))
            return;
    } else if (delimiter<characters>(token, i)) {
        return;
    }
    statementText();
    token = {Kind::punctuation, 0, true, i, e};
}

template <typename Char>
template <bool characters>
VELMORA_INLINE bool Scanner<Char>::delimiter(Token &token, std::size_t i)
{
    if (state_.delimiter.empty() || !delimiterAt<characters>(i))
        return false;
    state_.statementHasText = false;
    state_.lineStart = false;
    token = {Kind::delimiter, 0, true, i, i + state_.delimiter.size()};
    return true;
}

// A character of several code units, or one beyond ASCII: with Units::characters only.
template <typename Char>
void Scanner<Char>::scanCharacter(std::size_t i, std::size_t e, Token &token)
{
    if (delimiter<true>(token, i))
        return;
    if (isWhiteSpace<true>(i))
        return whitespace<true>(token, i);
    const char32_t first = clusters_.firstCodePoint(i);
    if (unicode::isAlphabetic(first))
        return word<true>(token, i, e);
    if (isDigit(first))
        return number(token, i, e);
    statementText();
    token = {Kind::punctuation, 0, true, i, e};
}

template <typename Char>
template <bool characters>
void Scanner<Char>::blockComment(Token &token, std::size_t i, std::size_t body)
{
    std::size_t marker = none;
    if (isChar<characters>(body, '!'))
        marker = body + 1;
    else if (isChar<characters>(body, 'M') && isChar<characters>(body + 1, '!'))
        marker = body + 2;
    if (marker == none)
        return comment<characters>(token, i, body, Kind::blockComment);
    if (options_.executableComments == ExecutableComments::comments)
        return comment<characters>(token, i, body, Kind::executableComment);
    std::size_t j = marker;
    while (j < text_.size() && isDigit(clusters_.unit(j)) && charEnd<characters>(j) == j + 1)
        ++j;
    state_.insideExecutableComment = true;
    statementText();
    token = {Kind::executableOpen, 0, true, i, j};
}

template <typename Char>
template <bool characters>
void Scanner<Char>::quoted(Token &token, std::size_t begin, std::size_t from, char quote, bool escapes, bool escaped)
{
    statementText();
    const Kind kind = quote == '`' ? Kind::quotedIdentifier : Kind::string;
    const std::size_t n = text_.size();
    std::size_t j = from;
    if (escaped && j < n)
        j = charEnd<characters>(j);
    while (j < n) {
        const std::size_t e = charEnd<characters>(j);
        const std::uint32_t c = e == j + 1 ? clusters_.unit(j) : 0;
        if (escapes && c == '\\') {
            // The escaped character stays in the literal whatever it is, a quote included.
            if (e == n) {
                state_.escaped = true;
                j = n;
                break;
            }
            j = charEnd<characters>(e);
        } else if (c == std::uint32_t(quote)) {
            if (!isChar<characters>(e, quote)) {
                token = {kind, quote, true, begin, e};
                return;
            }
            j = e + 1;  // a doubled quote stays inside
        } else {
            j = e;
        }
    }
    state_.open = Open::quote;
    state_.quote = Char(quote);
    state_.quoteEscapes = escapes;
    token = {kind, quote, false, begin, n};
}

template <typename Char>
template <bool characters>
void Scanner<Char>::comment(Token &token, std::size_t begin, std::size_t from, Kind kind)
{
    state_.statementHasText = true;  // a block comment stays in the statement but leaves the line start
    const std::size_t n = text_.size();
    for (std::size_t j = from; j < n;) {
        const std::size_t e = charEnd<characters>(j);
        if (e == j + 1 && text_[j] == '*' && isChar<characters>(e, '/')) {
            token = {kind, 0, true, begin, e + 1};
            return;
        }
        j = e;
    }
    state_.open = kind == Kind::blockComment ? Open::blockComment : Open::executableComment;
    token = {kind, 0, false, begin, n};
}

// A line feed or carriage return always starts a character of its own, except the line feed of
// CR LF, so the line end is found by code units without walking the characters.
template <typename Char>
template <bool characters>
void Scanner<Char>::lineComment(Token &token, std::size_t begin, std::size_t from)
{
    const std::size_t n = text_.size();
    const LineEnds ends = options_.lineEnds;
    for (std::size_t j = from; j < n; ++j) {
        const Char c = text_[j];
        if (c == '\n') {
            if (characters && ends == LineEnds::loneLineFeed && text_[j - 1] == '\r')
                continue;
            state_.lineStart = true;
            token = {Kind::lineComment, 0, true, begin, j + 1};
            return;
        }
        if (c == '\r' && ends == LineEnds::any) {
            state_.lineStart = true;
            token = {Kind::lineComment, 0, true, begin, j + 1 < n && text_[j + 1] == '\n' ? j + 2 : j + 1};
            return;
        }
    }
    token = {Kind::lineComment, 0, true, begin, n};
}

template <typename Char>
template <bool characters>
VELMORA_INLINE void Scanner<Char>::whitespace(Token &token, std::size_t i)
{
    const std::size_t n = text_.size();
    bool lineEnd = false;
    std::size_t j = i;
    while (j < n) {
        const std::uint32_t c = clusters_.unit(j);
        std::size_t e = j + 1;
        if (c < 0x80) {
            if (!isAsciiSpace(c))
                break;
            if (characters && (c == '\r' || (e < n && !clusters_.joinsNothingBefore(e))))
                e = clusters_.end(j);
            if (c == '\n' || c == '\r')
                lineEnd = lineEnd || isLineEnd(j, e);
        } else if (!isWhiteSpace<characters>(j)) {
            break;
        } else {
            e = clusters_.end(j);
        }
        j = e;
    }
    if (lineEnd)
        state_.lineStart = true;
    token = {Kind::whitespace, 0, true, i, j};
}

template <typename Char>
VELMORA_INLINE bool Scanner<Char>::delimiterStarts(std::size_t j)
{
    const auto &d = state_.delimiter;
    return !d.empty() && text_[j] == d[0] && delimiterAt<true>(j);
}

// The end of the word that runs on from `j`: the longest run of letters, numbers, "_" and "$".
template <typename Char>
VELMORA_INLINE std::size_t Scanner<Char>::wordEnd(std::size_t j, bool watch)
{
    const std::size_t n = text_.size();
    const Char *s = text_.data();
    while (j < n) {
        if (watch && delimiterStarts(j))
            break;
        const std::uint32_t d = static_cast<std::make_unsigned_t<Char>>(s[j]);
        if (d < 0x80) {
            const bool alone = j + 1 == n || GraphemeClusters<Char>::joinsNothingBeforeUnit(s[j + 1]);
            const std::uint8_t part = wordParts[d];
            if (part == LetterOrDigit) {
                j = alone ? j + 1 : clusters_.end(j);
                continue;
            }
            if (part == Sign && (alone || clusters_.end(j) == j + 1)) {
                ++j;
                continue;
            }
            break;
        }
        const char32_t cp = clusters_.firstCodePoint(j);
        if (!unicode::isAlphabetic(cp) && !unicode::isNumeric(cp))
            break;
        j = clusters_.end(j);
    }
    return j;
}

template <typename Char>
template <bool characters>
VELMORA_INLINE void Scanner<Char>::word(Token &token, std::size_t i, std::size_t e)
{
    statementText();
    const std::size_t n = text_.size();
    // A delimiter such as "$$" or "//" ends a word or number where it begins: END$$ is a word
    // and a delimiter.
    const bool watch = !state_.delimiter.empty();
    if constexpr (!characters) {
        bool digits = isDigit(clusters_.unit(i));
        std::size_t j = e;
        for (; j < n; ++j) {
            const std::uint32_t c = clusters_.unit(j);
            if (!(c >= 0x80 || isAsciiWordUnit(c)))
                break;
            if (watch && text_[j] == state_.delimiter[0] && delimiterAt<false>(j))
                break;
            digits = digits && isDigit(c);
        }
        token = {digits ? Kind::number : Kind::word, 0, true, i, j};
    } else {
        token = {Kind::word, 0, true, i, wordEnd(e, watch)};
    }
}

template <typename Char>
void Scanner<Char>::number(Token &token, std::size_t i, std::size_t e)
{
    statementText();
    const std::size_t n = text_.size();
    std::size_t j = e;
    while (j < n && isDigit(clusters_.unit(j)) && !delimiterStarts(j))
        j = j + 1 == n || clusters_.joinsNothingBefore(j + 1) ? j + 1 : clusters_.end(j);
    token = {Kind::number, 0, true, i, j};
}

template <typename Char>
template <bool characters>
bool Scanner<Char>::delimiterAt(std::size_t i)
{
    const auto &d = state_.delimiter;
    if (d.empty() || d.size() > text_.size() - i || text_.substr(i, d.size()) != d)
        return false;
    if constexpr (characters) {
        // "$$" is no delimiter in "$$\u0301": the mark makes its own character of the last "$".
        std::size_t j = i;
        while (j < i + d.size())
            j = clusters_.end(j);
        return j == i + d.size();
    }
    return true;
}

template <typename Char>
template <bool characters>
bool Scanner<Char>::directive(std::size_t i)
{
    const std::size_t n = text_.size();
    if ((clusters_.unit(i) | 0x20) != 'd')
        return false;
    std::size_t j = i;
    for (const char letter : std::string_view("DELIMITER")) {
        if (j >= n)
            return false;
        const std::size_t e = charEnd<characters>(j);
        char32_t upper;
        if constexpr (characters) {
            const auto cp = clusters_.codePoint(j);
            if (j + cp.length != e)
                return false;
            upper = unicode::simpleUppercase(cp.value);
        } else {
            const std::uint32_t u = clusters_.unit(j);
            upper = u >= 'a' && u <= 'z' ? u - ('a' - 'A') : u;
        }
        if (upper != char32_t(letter))
            return false;
        j = e;
    }

    std::size_t valueBegin = none;
    std::size_t valueEnd = none;
    if (options_.directives == Directives::wholeLine) {
        if (state_.statementHasText || !isChar<characters>(j, ' '))
            return false;
        for (std::size_t m = j + 1; m < n;) {
            const std::size_t e = charEnd<characters>(m);
            if (isLineEnd(m, e))
                break;
            if (!isWhiteSpace<characters>(m))
                valueEnd = e;
            m = e;
        }
        if (valueEnd == none)
            return false;  // the line, trimmed, is the keyword alone
        valueBegin = j + 1;
        while (isChar<characters>(valueBegin, ' ') || isChar<characters>(valueBegin, '\t'))
            ++valueBegin;
    } else {
        if (j < n && !isWhiteSpace<characters>(j))
            return false;
        for (std::size_t m = j; m < n;) {
            const std::size_t e = charEnd<characters>(m);
            if (isLineEnd(m, e))
                break;
            if (!isWhiteSpace<characters>(m)) {
                if (valueBegin == none)
                    valueBegin = m;
                valueEnd = e;
            }
            m = e;
        }
    }

    bool usable = valueBegin != none;
    for (std::size_t m = valueBegin; usable && m < valueEnd; m = charEnd<characters>(m))
        usable = !isWhiteSpace<characters>(m);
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
    if (options_.units == Units::characters)
        fill<true>();
    else
        fill<false>();
}

template <typename Char>
template <bool characters>
void Scanner<Char>::fill()
{
    const std::size_t n = text_.size();
    const bool directives = options_.directives != Directives::none;
    // A consumer that wants words (the formatter) would otherwise pay a span for every blank and
    // comma between them: runs of those are passed over here, keeping the state they set.
    const bool passOver = !directives && !wanted_.contains(Kind::whitespace) && !wanted_.contains(Kind::punctuation);
    const KindSet wanted = wanted_;
    std::size_t pos = pos_;
    std::size_t filled = 0;
    while (filled < batch && pos < n) {
        if (passOver && state_.open == Open::nothing) {
            pos = passOverBlanksAndSigns<characters>(pos);
            if (pos == n)
                break;
        }
        if (directives && state_.lineStart && state_.open == Open::nothing && !state_.insideExecutableComment) {
            if (filled + 3 > batch)
                break;  // a directive takes up to three spans
            filled_ = filled;
            if (directive<characters>(pos)) {
                pos = pos_;
                filled = filled_;
                continue;
            }
        }
        Token &token = buffer_[filled];
        scan<characters>(pos, token);
        pos = token.end;
        filled += wanted.contains(token.kind);
    }
    pos_ = pos;
    filled_ = filled;
}

template class Scanner<char>;
template class Scanner<char16_t>;

}  // namespace velmora::SQLScanner

#undef VELMORA_INLINE
