/*
 * Builds quoted SQL identifiers and string literals in one pass, doubling each quote character;
 * quoteQualifiedName joins two quoted names with a dot.
 */
#include "wire/sql_quoting.h"

namespace velmora {

std::string quoteIdentifier(std::string_view name)
{
    std::string out;
    out.reserve(name.size() + 2);
    out.push_back('`');
    for (char c : name) {
        // A backtick is doubled, so the name a`b becomes `a``b`.
        if (c == '`') out.push_back('`');
        out.push_back(c);
    }
    out.push_back('`');
    return out;
}

std::string quoteQualifiedName(std::string_view database, std::string_view name)
{
    return quoteIdentifier(database) + "." + quoteIdentifier(name);
}

std::string quoteStringLiteral(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('\'');
    for (char c : text) {
        // Backslashes and apostrophes are doubled in the same pass, so it's becomes 'it''s'.
        if (c == '\\' || c == '\'') out.push_back(c);
        out.push_back(c);
    }
    out.push_back('\'');
    return out;
}

} // namespace velmora
