/*
 * Implements the byte-level text tests that the statement reader and the splitter share, each
 * reading only ASCII signs and ASCII white space.
 */
#include "transfer/import/sql_script_text.h"

namespace velmora::sql_script {

std::string_view trimmed(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size() && isSpace(text[begin])) ++begin;
    std::size_t end = text.size();
    while (end > begin && isSpace(text[end - 1])) --end;
    // For an all-blank text, begin and end both reach size, which gives an empty view.
    return text.substr(begin, end - begin);
}

bool isBlank(std::string_view text)
{
    for (const char c : text)
        if (!isSpace(c)) return false;
    return true;
}

bool startsDashComment(std::string_view text, std::size_t at)
{
    if (at + 1 >= text.size() || text[at] != '-' || text[at + 1] != '-') return false;
    // Two dashes that end the text still open a comment, as in a final line "--".
    if (at + 2 == text.size()) return true;
    // The byte is widened through unsigned char, so a UTF-8 byte such as 0xC2 becomes 194 rather
    // than a negative code point.
    return opensDashComment(char32_t(static_cast<unsigned char>(text[at + 2])));
}

bool opensExecutableComment(std::string_view text, std::size_t at)
{
    const std::string_view rest = text.substr(at);
    return rest.starts_with("/*!") || rest.starts_with("/*M!");
}

} // namespace velmora::sql_script
