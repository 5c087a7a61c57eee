#include "model/secret_redaction.h"

#include "model/sql_scanner.h"
#include "wire/ascii_case.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace velmora {

namespace {

enum class TokenKind { word, string, quotedIdentifier, punctuation, delimiter };

struct Token {
    TokenKind kind;
    std::size_t begin;
    std::size_t end;
};

// The server's reading of the text: bytes, the quoting rules of the default SQL mode (backslash
// escapes and doubled quotes in strings, doubled backticks in identifiers), N'…', X'…' and B'…'
// as one literal, and the contents of /*! … */ as statement text. Anything left unterminated runs
// to the end of the text.
constexpr SQLScanner::Options scannerOptions{
    .lineEnds = SQLScanner::LineEnds::lineFeed,
    .executableComments = SQLScanner::ExecutableComments::statementText,
    .literalPrefixes = true,
    .directives = SQLScanner::Directives::none,
};

// The tokens the server's parser would see: white space, comments and the markers of executable
// comments dropped.
std::vector<Token> readTokens(std::string_view sql)
{
    std::vector<Token> out;
    using SQLScanner::Kind;
    SQLScanner::Scanner<char> scanner(
        sql, scannerOptions, {.delimiter = ";"},
        {Kind::word, Kind::number, Kind::string, Kind::quotedIdentifier, Kind::delimiter, Kind::punctuation});
    while (const SQLScanner::Token *token = scanner.next()) {
        TokenKind kind;
        switch (token->kind) {
        case SQLScanner::Kind::word:
        case SQLScanner::Kind::number:
            kind = TokenKind::word;
            break;
        case SQLScanner::Kind::string:
            kind = TokenKind::string;
            break;
        case SQLScanner::Kind::quotedIdentifier:
            kind = TokenKind::quotedIdentifier;
            break;
        case SQLScanner::Kind::delimiter:
            kind = TokenKind::delimiter;
            break;
        case SQLScanner::Kind::punctuation:
            kind = TokenKind::punctuation;
            break;
        default:
            continue;  // not asked for
        }
        out.push_back({kind, token->begin, token->end});
    }
    return out;
}

struct Span {
    std::size_t begin;
    std::size_t end;
};

// Finds the password literals of one statement, given as tokens [first, last).
class Matcher {
public:
    Matcher(std::string_view sql, const std::vector<Token> &tokens, std::vector<Span> &spans)
        : sql_(sql), tokens_(tokens), spans_(spans)
    {
    }

    void statement(std::size_t first, std::size_t last)
    {
        first_ = first;
        last_ = last;
        const bool setPassword = isWord(first, "SET") && isWord(first + 1, "PASSWORD");
        const bool startReplication = isWord(first, "START");
        const bool serverOptions = (isWord(first, "CREATE") || isWord(first, "ALTER")) && isWord(first + 1, "SERVER");
        if (setPassword) setPasswordClause(first + 2);

        for (std::size_t i = first; i < last; ++i) {
            if (isWord(i, "IDENTIFIED")) {
                identifiedClause(i + 1);
            } else if (isWord(i, "PASSWORD") || isWord(i, "OLD_PASSWORD")) {
                functionCall(i);
                if (startReplication && isPunctuation(i + 1, '=')) redactLiteral(i + 2);
                if (serverOptions) redactLiteral(i + 1);
            } else if (isWord(i, "MASTER_PASSWORD") || isWord(i, "SOURCE_PASSWORD")) {
                if (isPunctuation(i + 1, '=')) redactLiteral(i + 2);
            }
        }
    }

private:
    std::string_view text(std::size_t i) const { return sql_.substr(tokens_[i].begin, tokens_[i].end - tokens_[i].begin); }

    bool isKind(std::size_t i, TokenKind kind) const { return i < last_ && tokens_[i].kind == kind; }

    bool isWord(std::size_t i, std::string_view keyword) const
    {
        if (!isKind(i, TokenKind::word)) return false;
        const std::string_view word = text(i);
        return equalsIgnoringAsciiCase(word, keyword);
    }

    bool isPunctuation(std::size_t i, char c) const { return isKind(i, TokenKind::punctuation) && sql_[tokens_[i].begin] == c; }

    // A literal starting at token i: an optional _charset introducer, then one or more string
    // tokens, which the server joins into one value. Returns the index after it.
    std::optional<std::size_t> literalEnd(std::size_t i) const
    {
        if (isKind(i, TokenKind::word) && text(i).starts_with('_') && isKind(i + 1, TokenKind::string)) ++i;
        if (!isKind(i, TokenKind::string)) return std::nullopt;
        while (isKind(i, TokenKind::string)) ++i;
        return i;
    }

    // Redacts the literal at token i if there is one; returns the index after it.
    std::optional<std::size_t> redactLiteral(std::size_t i)
    {
        const auto end = literalEnd(i);
        if (!end) return std::nullopt;
        if (tokens_[i].kind == TokenKind::word) ++i; // the introducer stays
        spans_.push_back({tokens_[i].begin, tokens_[*end - 1].end});
        return end;
    }

    // PASSWORD('…') or OLD_PASSWORD('…') at token i; returns the index after the call.
    std::optional<std::size_t> functionCall(std::size_t i)
    {
        if (!isPunctuation(i + 1, '(')) return std::nullopt;
        const auto end = redactLiteral(i + 2);
        if (!end) return std::nullopt;
        return isPunctuation(*end, ')') ? *end + 1 : *end;
    }

    // A new password literal at token i, with the old one that MySQL's REPLACE clause names.
    std::optional<std::size_t> passwordValue(std::size_t i)
    {
        auto end = redactLiteral(i);
        if (!end) end = isWord(i, "PASSWORD") || isWord(i, "OLD_PASSWORD") ? functionCall(i) : std::nullopt;
        if (!end) return std::nullopt;
        if (isWord(*end, "REPLACE")) {
            if (const auto old = redactLiteral(*end + 1)) return old;
        }
        return end;
    }

    // After IDENTIFIED: BY [PASSWORD] '…', or WITH|VIA <plugin> [BY|AS|USING '…'], the latter
    // repeated after each OR.
    void identifiedClause(std::size_t i)
    {
        if (isWord(i, "BY")) {
            if (isWord(i + 1, "PASSWORD") && literalEnd(i + 2)) ++i;
            passwordValue(i + 1);
            return;
        }
        if (!isWord(i, "WITH") && !isWord(i, "VIA")) return;
        for (++i; i < last_;) {
            ++i; // the plugin's name, bare, quoted or in backticks
            if (isWord(i, "BY") || isWord(i, "AS") || isWord(i, "USING")) {
                const auto end = passwordValue(i + 1);
                if (!end) return;
                i = *end;
            }
            if (!isWord(i, "OR")) return;
            ++i;
        }
    }

    // After SET PASSWORD: [FOR <user>] = '…'. The user may be written with string literals
    // ('u'@'h'), which are not secrets, so everything up to the = is passed over.
    void setPasswordClause(std::size_t i)
    {
        if (isWord(i, "FOR")) {
            while (i < last_ && !isPunctuation(i, '=')) ++i;
        } else if (isPunctuation(i, ':')) {
            ++i; // :=
        }
        if (isPunctuation(i, '=')) passwordValue(i + 1);
    }

    std::string_view sql_;
    const std::vector<Token> &tokens_;
    std::vector<Span> &spans_;
    std::size_t first_ = 0;
    std::size_t last_ = 0;
};

// The password literals of `sql`, in order and never overlapping.
std::vector<Span> secretSpans(std::string_view sql)
{
    const std::vector<Token> tokens = readTokens(sql);
    std::vector<Span> spans;
    Matcher matcher(sql, tokens, spans);
    std::size_t first = 0;
    for (std::size_t i = 0; i <= tokens.size(); ++i) {
        const bool boundary = i == tokens.size() || tokens[i].kind == TokenKind::delimiter;
        if (!boundary) continue;
        matcher.statement(first, i);
        first = i + 1;
    }
    return spans;
}

// `text` with every span replaced by '<secret>'; spans may come in any order and overlap (two
// rules may name the same literal: USING PASSWORD('…') is also a PASSWORD call).
std::string replaceSpans(std::string_view text, std::vector<Span> spans)
{
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.begin < b.begin; });
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (const Span &span : spans) {
        if (span.end <= copied) continue;
        if (span.begin >= copied) {
            out.append(text.substr(copied, span.begin - copied));
            out.append("'<secret>'");
        }
        copied = span.end; // an overlapping span widens the one already replaced
    }
    out.append(text.substr(copied));
    return out;
}

// Every place where `text` holds `needle`.
std::vector<std::size_t> occurrences(std::string_view text, std::string_view needle)
{
    std::vector<std::size_t> found;
    if (needle.empty()) return found;
    for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1))
        found.push_back(at);
    return found;
}

} // namespace

std::string redactSecrets(std::string_view sql)
{
    return replaceSpans(sql, secretSpans(sql));
}

std::string redactSecretsInMessage(std::string_view message, std::string_view sql)
{
    const std::vector<Span> secrets = secretSpans(sql);
    std::vector<Span> marks;

    // The message's quoted part: from its first quote to its last, the quotes the message itself
    // put around the fragment of the statement excluded. A literal cut short by the message runs
    // to the end of the fragment, as an unterminated literal of the statement would.
    const std::size_t open = message.find('\'');
    const std::size_t close = message.rfind('\'');
    if (open != std::string_view::npos && close > open + 1) {
        const std::size_t start = open + 1;
        const std::string_view fragment = message.substr(start, close - start);
        // The fragment read on its own: the clause that names the password is in it.
        for (const Span &span : secretSpans(fragment)) marks.push_back({start + span.begin, start + span.end});
        // The fragment found in the statement: a password whose clause began before the point
        // the quote starts at, or which the quote cuts short. Fragments start where a token
        // does, so only literals whose opening quote is in the fragment are taken.
        for (const std::size_t at : occurrences(sql, fragment)) {
            for (const Span &secret : secrets) {
                if (secret.begin < at || secret.begin >= at + fragment.size()) continue;
                marks.push_back({start + secret.begin - at, start + std::min(secret.end, at + fragment.size()) - at});
            }
        }
    }

    // A password the message repeats anywhere else, as written or in the message's own quotes.
    for (const Span &secret : secrets) {
        const std::string_view literal = sql.substr(secret.begin, secret.end - secret.begin);
        if (literal.size() <= 2) continue; // an empty password gives nothing away
        std::vector<std::string> forms{std::string(literal)};
        const char quote = literal.front();
        if (quote == '"' && literal.back() == quote)
            forms.push_back("'" + std::string(literal.substr(1, literal.size() - 2)) + "'");
        for (const std::string &form : forms)
            for (const std::size_t at : occurrences(message, form)) marks.push_back({at, at + form.size()});
    }
    return replaceSpans(message, std::move(marks));
}

} // namespace velmora
