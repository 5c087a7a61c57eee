#pragma once

#include "model/grapheme_clusters.h"

#include <cstddef>
#include <string_view>

// Character tests that the statement reader and the statement splitter share. Texts are
// well-formed UTF-8; positions are byte offsets at code point starts.
namespace velmora::sql_script {

inline constexpr std::size_t npos = std::string_view::npos;

// Whether the code point at `at` has the Unicode White_Space property: for a character (a
// grapheme cluster), whether it is white space, which its first code point decides.
bool isWhiteSpaceAt(std::string_view text, std::size_t at);

// The text without the White_Space code points at either end, line breaks included.
std::string_view trimmed(std::string_view text);

// Whether every code point of the text is white space (the text trims to nothing).
bool isBlank(std::string_view text);

// Whether some character of the text is white space.
bool holdsWhiteSpace(std::string_view text);

// The end of the word DELIMITER, in any letter case, spelled by the characters of `text` that
// start at `at` (a character boundary), or npos. Each letter must be a character of its own
// whose upper case is that letter.
std::size_t keywordEnd(GraphemeClusters<char> &characters, std::string_view text, std::size_t at);

// Whether `text` holds the delimiter at `at` (a character boundary) as whole characters: the
// bytes match and a character ends where the delimiter ends.
bool delimiterAt(GraphemeClusters<char> &characters, std::string_view text, std::size_t at, std::string_view delimiter);

} // namespace velmora::sql_script
