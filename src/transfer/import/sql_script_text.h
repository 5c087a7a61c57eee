#pragma once

#include "model/sql_white_space.h"

#include <cstddef>
#include <string_view>

// What the statement reader and the statement splitter read as the server does. The server reads
// SQL text one code point at a time and gives meaning only to ASCII: quotes, comment signs and
// delimiters are the ASCII bytes themselves, whatever follows them (a combining mark included),
// and white space is ASCII white space: a no-break space or a line separator is part of a word.
// In UTF-8 an ASCII byte is always a code point of its own, so these tests work on bytes.
namespace velmora::sql_script {

inline constexpr std::size_t npos = std::string_view::npos;

// Space, tab, line feed, vertical tab, form feed and carriage return.
constexpr bool isSpace(char c)
{
    return isSqlWhiteSpace(char32_t(static_cast<unsigned char>(c)));
}

// The text without the ASCII white space at either end.
std::string_view trimmed(std::string_view text);

// Whether the text holds nothing but ASCII white space.
bool isBlank(std::string_view text);

// Whether "--" at `at` starts a comment: the server wants a space or a control character after
// the two dashes, or the end of the text.
bool startsDashComment(std::string_view text, std::size_t at);

// Whether "/*" at `at` opens a comment whose text the server runs, "/*!" and "/*M!" (the
// versioned executable comments), rather than one it skips.
bool opensExecutableComment(std::string_view text, std::size_t at);

} // namespace velmora::sql_script
