#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

// The one reader of numbers that arrive as text from a server (row estimates, session ids,
// status counters). Strict everywhere: no blanks around the number, no digit grouping, no
// hexadecimal, nothing after it; a value outside the type's range does not parse rather than
// being clamped or wrapped.
namespace StrictNumber {

// Decimal digits only: no sign.
std::optional<std::uint64_t> unsignedInteger(std::string_view text);
// An optional "+" or "-", then decimal digits.
std::optional<std::int64_t> signedInteger(std::string_view text);
// An optional sign, digits with an optional fraction (".5" and "5." count), and an optional
// exponent ("1e3", "2.5E-4"). Only finite values: "inf", "nan" and numbers beyond a double's
// range do not parse, so nothing non-finite reaches a sum, a rate or a chart.
std::optional<double> finiteDecimal(std::string_view text);

} // namespace StrictNumber

} // namespace velmora
