#pragma once

#include <string>
#include <string_view>

namespace velmora {

// `name` with every backtick doubled: safe for any identifier.
std::string quoteIdentifier(std::string_view name);

// 'text' with backslashes doubled first, then apostrophes doubled: the literal means the same
// text whether or not the server treats backslash as an escape character.
std::string quoteStringLiteral(std::string_view text);

} // namespace velmora
