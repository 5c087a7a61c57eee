#pragma once

#include <string>
#include <string_view>

namespace velmora {

// `name` with every backtick doubled: safe for any identifier.
std::string quoteIdentifier(std::string_view name);

// `database`.`name`: an object named together with its database, both quoted.
std::string quoteQualifiedName(std::string_view database, std::string_view name);

// 'text' with backslashes doubled first, then apostrophes doubled. Under the server's default
// SQL mode the literal means exactly the text; under NO_BACKSLASH_ESCAPES each backslash reads
// twice, but no text can ever end the literal early and change the statement.
std::string quoteStringLiteral(std::string_view text);

} // namespace velmora
