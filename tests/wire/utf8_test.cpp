#include "wire/utf8.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

struct Case {
    const char *name;
    std::string input;
    std::string decoded;
};

} // namespace

// Ill-formed input becomes U+FFFD per maximal ill-formed subsequence, never an error.
TEST(Utf8, DecodingReplacesEachIllFormedSubsequenceOnce)
{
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
        EXPECT_EQ(isValidUtf8(asBytes(c.input)), c.input == c.decoded);
        EXPECT_TRUE(isValidUtf8(asBytes(c.decoded)));
    }
}

TEST(Utf8, AsciiCheck)
{
    EXPECT_TRUE(isAscii(asBytes("")));
    EXPECT_TRUE(isAscii(asBytes(std::string(100, 'q'))));
    EXPECT_FALSE(isAscii(asBytes(std::string(17, 'q') + "\xC3\xA9")));
}
