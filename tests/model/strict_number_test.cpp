// The one reader of numbers that come from a server as text: what each form accepts, and that
// nothing non-finite, out of range or padded gets through.
#include "model/strict_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

using namespace velmora;

namespace {

// The same text is read in all three forms. A nullopt means that form must reject the text.
struct Case {
    const char *name;
    const char *text;
    // The unsigned form rejects any sign, so "+5" reads as signed and decimal but not as unsigned.
    std::optional<std::uint64_t> asUnsigned;
    std::optional<std::int64_t> asSigned;
    std::optional<double> asDecimal;
};

// These bounds are used where a case sits exactly on the edge of a 64-bit type.
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::uint64_t uint64Max = std::numeric_limits<std::uint64_t>::max();

// The edge pairs show where each form stops. 9223372036854775808 fits unsigned but not signed.
// 18446744073709551616 fits neither integer form yet is still a finite decimal. 1e400 is well
// formed but overflows a double, so finiteDecimal rejects it like inf and nan. Padding, digit
// grouping, hexadecimal, the word NULL and non-ASCII digits are rejected by every form.
const Case cases[] = {
    {"zero", "0", 0u, 0, 0.0},
    {"leading zeros", "007", 7u, 7, 7.0},
    {"plus sign", "+5", std::nullopt, 5, 5.0},
    {"minus sign", "-3", std::nullopt, -3, -3.0},
    {"largest signed", "9223372036854775807", 9223372036854775807u, int64Max, 9223372036854775807.0},
    {"one past the largest signed", "9223372036854775808", 9223372036854775808u, std::nullopt, 9223372036854775808.0},
    {"smallest signed", "-9223372036854775808", std::nullopt, int64Min, -9223372036854775808.0},
    {"largest unsigned", "18446744073709551615", uint64Max, std::nullopt, 18446744073709551615.0},
    {"one past the largest unsigned", "18446744073709551616", std::nullopt, std::nullopt, 18446744073709551616.0},
    {"fraction", "100.00", std::nullopt, std::nullopt, 100.0},
    {"leading point", ".5", std::nullopt, std::nullopt, 0.5},
    {"trailing point", "5.", std::nullopt, std::nullopt, 5.0},
    {"exponent", "2.5E-4", std::nullopt, std::nullopt, 2.5e-4},
    {"exponent with plus", "1e+3", std::nullopt, std::nullopt, 1000.0},
    {"empty", "", std::nullopt, std::nullopt, std::nullopt},
    {"sign alone", "-", std::nullopt, std::nullopt, std::nullopt},
    {"point alone", ".", std::nullopt, std::nullopt, std::nullopt},
    {"exponent without digits", "1e", std::nullopt, std::nullopt, std::nullopt},
    {"blank before", " 1", std::nullopt, std::nullopt, std::nullopt},
    {"blank after", "1 ", std::nullopt, std::nullopt, std::nullopt},
    {"digit grouping", "1,000", std::nullopt, std::nullopt, std::nullopt},
    {"two signs", "--1", std::nullopt, std::nullopt, std::nullopt},
    {"hexadecimal", "0x10", std::nullopt, std::nullopt, std::nullopt},
    {"SQL NULL", "NULL", std::nullopt, std::nullopt, std::nullopt},
    {"infinity", "inf", std::nullopt, std::nullopt, std::nullopt},
    {"signed infinity", "-Infinity", std::nullopt, std::nullopt, std::nullopt},
    {"not a number", "nan", std::nullopt, std::nullopt, std::nullopt},
    {"beyond a double", "1e400", std::nullopt, std::nullopt, std::nullopt},
    {"non-ASCII digits", "\xd9\xa3", std::nullopt, std::nullopt, std::nullopt},
};

// The integer forms are compared exactly. The decimal form is compared first by presence, then by
// value.
TEST(StrictNumber, EveryFormAcceptsOnlyWhatItSays)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StrictNumber::unsignedInteger(c.text), c.asUnsigned);
        EXPECT_EQ(StrictNumber::signedInteger(c.text), c.asSigned);
        const std::optional<double> decimal = StrictNumber::finiteDecimal(c.text);
        // A presence mismatch returns from the whole test. This means *c.asDecimal is only read
        // when both sides hold a value.
        ASSERT_EQ(decimal.has_value(), c.asDecimal.has_value());
        if (decimal) {
            // Finiteness is checked on its own, apart from the expected value, so a non-finite
            // result could never pass by matching.
            EXPECT_TRUE(std::isfinite(*decimal));
            // EXPECT_DOUBLE_EQ allows a difference of a few units in the last place. This lets
            // "2.5E-4" match 2.5e-4 even if parsing rounds differently from the literal.
            EXPECT_DOUBLE_EQ(*decimal, *c.asDecimal);
        }
    }
}

} // namespace
