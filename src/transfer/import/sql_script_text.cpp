#include "transfer/import/sql_script_text.h"

#include "wire/utf8.h"

namespace velmora::sql_script {
namespace {

char32_t codePointAt(std::string_view text, std::size_t at)
{
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) return c;
    return decodeUtf8CodePoint(asBytes(text.substr(at))).value;
}

// The start of the code point that ends at `end`.
std::size_t codePointStartBefore(std::string_view text, std::size_t end)
{
    std::size_t at = end - 1;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
}

} // namespace

bool isWhiteSpaceAt(std::string_view text, std::size_t at)
{
    return unicode::isWhiteSpace(codePointAt(text, at));
}

std::string_view trimmed(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size() && isWhiteSpaceAt(text, begin))
        begin += decodeUtf8CodePoint(asBytes(text.substr(begin))).length;
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t start = codePointStartBefore(text, end);
        if (!isWhiteSpaceAt(text, start)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool isBlank(std::string_view text)
{
    return trimmed(text).empty();
}

bool holdsWhiteSpace(std::string_view text)
{
    GraphemeClusters<char> characters(text.data(), text.size());
    for (std::size_t at = 0; at < text.size(); at = characters.end(at))
        if (isWhiteSpaceAt(text, at)) return true;
    return false;
}

std::size_t keywordEnd(GraphemeClusters<char> &characters, std::string_view text, std::size_t at)
{
    for (const char letter : std::string_view("DELIMITER")) {
        if (at >= text.size()) return npos;
        const auto c = static_cast<unsigned char>(text[at]);
        // The dotless i is the one letter beyond ASCII whose upper case is a letter of the word.
        if (c >= 0x80 ? c != 0xC4 : (c & ~0x20) != letter) return npos;
        const auto cp = decodeUtf8CodePoint(asBytes(text.substr(at)));
        if (unicode::simpleUppercase(cp.value) != char32_t(letter)) return npos;
        const std::size_t end = characters.end(at);
        if (end != at + cp.length) return npos;
        at = end;
    }
    return at;
}

bool delimiterAt(GraphemeClusters<char> &characters, std::string_view text, std::size_t at, std::string_view delimiter)
{
    if (text.size() - at < delimiter.size() || text.compare(at, delimiter.size(), delimiter) != 0) return false;
    std::size_t end = at;
    while (end < at + delimiter.size()) end = characters.end(end);
    return end == at + delimiter.size();
}

} // namespace velmora::sql_script
