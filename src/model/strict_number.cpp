#include "model/strict_number.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace velmora::StrictNumber {
namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Skips a run of digits; returns how many there were.
std::size_t digits(std::string_view text, std::size_t &at)
{
    const std::size_t start = at;
    while (at < text.size() && isDigit(text[at])) ++at;
    return at - start;
}

// from_chars reads a leading "-" but not a "+", and both are allowed here.
std::string_view withoutPlus(std::string_view text)
{
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    return text;
}

template <typename T>
std::optional<T> wholeNumber(std::string_view text)
{
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

std::optional<std::uint64_t> unsignedInteger(std::string_view text)
{
    std::size_t at = 0;
    if (digits(text, at) == 0 || at != text.size()) return std::nullopt;
    return wholeNumber<std::uint64_t>(text);
}

std::optional<std::int64_t> signedInteger(std::string_view text)
{
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (digits(text, at) == 0 || at != text.size()) return std::nullopt;
    return wholeNumber<std::int64_t>(withoutPlus(text));
}

std::optional<double> finiteDecimal(std::string_view text)
{
    // The grammar is checked here, so that from_chars sees nothing it would read in its own
    // way ("inf", "nan", hexadecimal forms).
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    std::size_t mantissa = digits(text, at);
    if (at < text.size() && text[at] == '.') {
        ++at;
        mantissa += digits(text, at);
    }
    if (mantissa == 0) return std::nullopt;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        if (digits(text, at) == 0) return std::nullopt;
    }
    if (at != text.size()) return std::nullopt;
    const std::string_view number = withoutPlus(text);
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // Out of range: beyond a double's range, or so small that it would round to zero.
    if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

} // namespace velmora::StrictNumber
