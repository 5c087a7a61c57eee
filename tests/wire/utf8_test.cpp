/*
 * Checks the UTF-8 decoder against one table in three ways: the lossy decoder, a walk over single
 * code points that is re-encoded by hand, and the validity check. A further test covers the ASCII
 * check. Each case pairs its input with the expected text, where every ill-formed subsequence
 * reads as U+FFFD, so input is valid exactly when it equals that text.
 */
#include "wire/utf8.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

struct Case {
    const char *name;
    std::string input;
    std::string decoded;
};

// The text again, read one code point at a time.
std::string reencoded(const std::string &input)
{
    std::string out;
    for (std::size_t i = 0; i < input.size();) {
        // The decoder sees only the rest of the input from offset i, and its length must be at
        // least 1 for the loop to end.
        const Utf8CodePoint cp = decodeUtf8CodePoint(asBytes(std::string_view(input).substr(i)));
        const char32_t v = cp.value;
        if (v < 0x80) {
            out += char(v);
        } else if (v < 0x800) {
            out += {char(0xC0 | v >> 6), char(0x80 | (v & 0x3F))};
        } else if (v < 0x10000) {
            out += {char(0xE0 | v >> 12), char(0x80 | (v >> 6 & 0x3F)), char(0x80 | (v & 0x3F))};
        } else {
            out += {char(0xF0 | v >> 18), char(0x80 | (v >> 12 & 0x3F)), char(0x80 | (v >> 6 & 0x3F)),
                    char(0x80 | (v & 0x3F))};
        }
        // Stepping by the decoded length consumes a whole ill-formed subsequence at once, so
        // "\xE2\x82z" yields a single R before the z.
        i += cp.length;
    }
    return out;
}

} // namespace

// Ill-formed input becomes U+FFFD per maximal ill-formed subsequence, never an error.
TEST(Utf8, DecodingReplacesEachIllFormedSubsequenceOnce)
{
    // The UTF-8 form of U+FFFD, the replacement character.
    const std::string R = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"ascii", "plain text 123", "plain text 123"},
        {"two, three and four byte forms", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"stray continuation byte", "a\x80z", "a" + R + "z"},
        {"lone lead byte at the end", "ab\xC3", "ab" + R},
        {"truncated three-byte form is one subsequence", "\xE2\x82z", R + "z"},
        {"overlong two-byte form", "\xC0\xAF", R + R},
        {"overlong three-byte form", "\xE0\x80\xAF", R + R + R},
        {"surrogate", "\xED\xA0\x80", R + R + R},
        {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"0xFF", "\xFF", R},
        {"long ascii run then bad byte", std::string(40, 'x') + "\xFE", std::string(40, 'x') + R},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeUtf8Lossy(asBytes(c.input)), c.decoded);
        EXPECT_EQ(reencoded(c.input), c.decoded);
        // Input counts as valid only when nothing in it was replaced.
        EXPECT_EQ(isValidUtf8(asBytes(c.input)), c.input == c.decoded);
        EXPECT_TRUE(isValidUtf8(asBytes(c.decoded)));
    }
}

TEST(Utf8, AsciiCheck)
{
    EXPECT_TRUE(isAscii(asBytes("")));
    EXPECT_TRUE(isAscii(asBytes(std::string(100, 'q'))));
    // The non-ASCII bytes come after a run of 17 ASCII bytes.
    EXPECT_FALSE(isAscii(asBytes(std::string(17, 'q') + "\xC3\xA9")));
}
