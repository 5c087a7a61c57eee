/*
 * Splits an in-memory SQL script into statements in a single pass of the Splitter state machine.
 * Each character goes to the first state that claims it: an open line comment, then an open block
 * comment, then an open quote; otherwise plain text, which can open one of those states, match the
 * current delimiter, or be copied. Line comments are dropped except for their line end, while
 * block comments are kept. At a line start outside quotes and comments, directive() may take a
 * DELIMITER line and change the delimiter. parse() first repairs ill-formed UTF-8.
 */
#include "transfer/import/velmora_sql_import_parser.h"

#include "transfer/import/sql_script_text.h"
#include "transfer/velmora_transfer_error.h"
#include "wire/ascii_case.h"
#include "wire/utf8.h"

#include <algorithm>

namespace velmora::VelmoraSQLImportParser {
namespace {

using sql_script::isSpace;

class Splitter {
public:
    explicit Splitter(std::string_view text) : s_(text) {}

    std::vector<std::string> run()
    {
        const std::size_t n = s_.size();
        std::size_t i = 0;
        while (i < n) {
            // plainBefore_ stops the spaces before a word from being scanned again. Each leading
            // space leaves lineStart_ set, so without it directive() would run again at every one
            // of them.
            if (lineStart_ && quote_ == 0 && !blockComment_ && !lineComment_ && i >= plainBefore_) {
                if (const std::size_t lineEnd = directive(i); lineEnd != sql_script::npos) {
                    i = lineEnd; // the line end is read as text, and the line start stays
                    continue;
                }
            }
            // CR LF is one line end, taken whole.
            const std::size_t e = s_[i] == '\r' && is(i + 1, '\n') ? i + 2 : i + 1;
            const char c = s_[i];
            const std::string_view character = s_.substr(i, e - i);
            if (lineComment_) {
                if (isLineEnd(i, e)) {
                    lineComment_ = false;
                    // The comment's text is dropped, but its line end is kept as "\n", so the
                    // words around it stay apart and a DELIMITER on the next line is still seen.
                    current_.push_back('\n');
                    lineStart_ = true;
                }
                i = e;
            } else if (blockComment_) {
                if (c == '*' && is(e, '/')) {
                    current_.append("*/");
                    blockComment_ = false;
                    i = e + 1;
                } else {
                    current_.append(character);
                    i = e;
                }
            } else if (quote_ != 0) {
                current_.append(character);
                i = e;
                // The escaped character is copied and can never close the quote; backticks take no
                // backslash escapes.
                if (escaped_) {
                    escaped_ = false;
                } else if (c == '\\' && quote_ != '`') {
                    escaped_ = true;
                } else if (c == quote_) {
                    // A doubled quote, as in 'it''s', is copied whole and the quote stays open.
                    if (is(e, quote_)) {
                        current_.push_back(quote_);
                        i = e + 1;
                    } else {
                        quote_ = 0;
                    }
                }
            } else if (c == '\'' || c == '"' || c == '`') {
                quote_ = c;
                current_.push_back(c);
                lineStart_ = false;
                i = e;
            } else if (c == '#') {
                lineComment_ = true;
                i = e;
            } else if (sql_script::startsDashComment(s_, i)) {
                lineComment_ = true;
                // This skips both dashes; whatever follows them is then read as comment text.
                i = e + 1;
            } else if (c == '/' && is(e, '*')) {
                current_.append("/*");
                blockComment_ = true;
                i = e + 1;
            } else if (s_.compare(i, delimiter_.size(), delimiter_) == 0) {
                emit();
                i += delimiter_.size();
                // Clearing lineStart_ means a DELIMITER written on the same line after a statement
                // is not taken as a directive.
                lineStart_ = false;
            } else {
                current_.append(character);
                if (isLineEnd(i, e))
                    lineStart_ = true;
                else if (!isSpace(c))
                    lineStart_ = false;
                i = e;
            }
        }
        // A line comment left open at the end is accepted; only an open quote or block comment
        // fails.
        if (quote_ != 0 || blockComment_)
            throw VelmoraTransferError("SQL file ends inside a quoted string or block comment");
        if (delimiter_ != ";") throw VelmoraTransferError("SQL file ends without resetting DELIMITER to ;");
        // The last statement needs no delimiter, and emit() drops it when it is blank.
        emit();
        return std::move(statements_);
    }

private:
    bool is(std::size_t at, char c) const { return at < s_.size() && s_[at] == c; }

    bool isLineEnd(std::size_t i, std::size_t e) const
    {
        // A lone CR is a line end; for CR LF, only the CR, whose e is i+2, counts.
        return s_[i] == '\n' || (s_[i] == '\r' && (e == i + 1 || s_[i + 1] == '\n'));
    }

    // Reads a directive at `i`: the position of its line end (or the end of the text), or npos
    // when there is none.
    std::size_t directive(std::size_t i)
    {
        std::size_t j = i;
        while (is(j, ' ') || is(j, '\t')) ++j;
        // From every position up to j the same spaces lead to the same word.
        plainBefore_ = j + 1;
        constexpr std::string_view word = "DELIMITER";
        // When the text ends early, substr gives a shorter view, which cannot equal the word.
        if (!equalsIgnoringAsciiCase(s_.substr(j, word.size()), word)) return sql_script::npos;
        const std::size_t keyword = j + word.size();
        // The keyword must be followed by white space or the end of the text, so "DELIMITERS" is
        // read as plain text.
        if (keyword < s_.size() && !isSpace(s_[keyword])) return sql_script::npos;
        if (!sql_script::isBlank(current_))
            throw VelmoraTransferError("DELIMITER directive encountered inside an unfinished statement");
        std::size_t lineEnd = keyword;
        while (lineEnd < s_.size() && s_[lineEnd] != '\n' && s_[lineEnd] != '\r') ++lineEnd;
        const std::string_view value = sql_script::trimmed(s_.substr(keyword, lineEnd - keyword));
        // A value with white space inside it, such as "$$ x", is refused, and so is an empty one.
        if (value.empty() || std::any_of(value.begin(), value.end(), isSpace))
            throw VelmoraTransferError("Invalid DELIMITER directive");
        delimiter_.assign(value);
        return lineEnd;
    }

    void emit()
    {
        const std::string_view statement = sql_script::trimmed(current_);
        if (!statement.empty()) statements_.emplace_back(statement);
        current_.clear();
    }

    std::string_view s_;
    std::vector<std::string> statements_;
    std::string current_;
    std::string delimiter_ = ";";
    char quote_ = 0;
    bool escaped_ = false;
    bool blockComment_ = false;
    bool lineComment_ = false;
    bool lineStart_ = true;
    std::size_t plainBefore_ = 0; // no directive starts below this position
};

} // namespace

std::vector<std::string> parse(std::string_view sql)
{
    // Valid text is split in place; otherwise the repaired copy lives in this frame while the
    // splitter's views into it are used, and the statements come back as copies.
    if (isValidUtf8(asBytes(sql))) return Splitter(sql).run();
    const std::string repaired = decodeUtf8Lossy(asBytes(sql));
    return Splitter(repaired).run();
}

} // namespace velmora::VelmoraSQLImportParser
