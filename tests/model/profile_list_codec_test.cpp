/*
 * Checks the JSON codec for connection-profile lists on four points. It checks the exact compact
 * form the encoder writes, and that decoding that output gives the same profiles back. It checks
 * which harmless variations a reader still accepts, and that any fault anywhere makes decoding
 * return no list at all. Most inputs start from element(), one well-formed object, with a single
 * substring swapped to vary or spoil it.
 */
#include "model/profile_list_codec.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace velmora;

namespace {

// Its callers pass only well-formed identifiers, since the parsed value is taken without a check.
Uuid id(const char *text)
{
    return *Uuid::parse(text);
}

// The same identifier element() holds, so a decoded element compares equal to a profile built from
// it.
const char *const firstId = "0F3A2B4C-5D6E-4F70-8192-A3B4C5D6E7F8";

// One well-formed element, for the failure table to spoil.
QByteArray element(const QByteArray &replace = {}, const QByteArray &with = {})
{
    QByteArray object = R"({"id":"0F3A2B4C-5D6E-4F70-8192-A3B4C5D6E7F8","name":"Local MySQL","host":"127.0.0.1",)"
                        R"("port":3306,"username":"root","database":"shop"})";
    // QByteArray::replace swaps every occurrence: the white-space row thus pads each comma, while
    // the other targets, such as 3306 or "shop", occur only once.
    if (!replace.isEmpty()) object.replace(replace, with);
    return object;
}

} // namespace

TEST(ProfileListCodec, WritesCompactJsonWithUpperCaseIdsAndIntegerPorts)
{
    const std::vector<ConnectionProfile> profiles = {
        {id("0f3a2b4c-5d6e-4f70-8192-a3b4c5d6e7f8"), "Local MySQL", "127.0.0.1", 3306, "root", ""},
    };
    // Keys come out in alphabetical order with no spaces, the lower-case identifier is written
    // upper-case, and an empty database stays an empty string; an empty list encodes as [].
    EXPECT_EQ(encodeProfileList(profiles),
              QByteArray(R"([{"database":"","host":"127.0.0.1","id":"0F3A2B4C-5D6E-4F70-8192-A3B4C5D6E7F8",)"
                         R"("name":"Local MySQL","port":3306,"username":"root"}])"));
    EXPECT_EQ(encodeProfileList({}), QByteArray("[]"));
}

TEST(ProfileListCodec, RoundTrips)
{
    struct Case {
        const char *name;
        std::vector<ConnectionProfile> profiles;
    };
    // Covers kept order, JSON escapes, multi-byte UTF-8, and a NUL kept by giving std::string its
    // length of 10. It also covers ports at both ends of int64, which the codec carries through
    // unchanged.
    const Case cases[] = {
        {"empty list", {}},
        {"default profile", {ConnectionProfile()}},
        {"two in order",
         {{id(firstId), "A", "localhost", 3307, "app", "shop"}, {Uuid::random(), "B", "::1", 13306, "root", ""}}},
        {"awkward text",
         {{Uuid::random(), "quote \" backslash \\ slash / tab \t newline \n", "h\xc3\xb6st", 1, "\xe2\x82\xac\xf0\x9f\x94\x91",
           std::string("nul\0inside", 10)}}},
        {"extreme ports",
         {{Uuid::random(), "max", "h", std::numeric_limits<std::int64_t>::max(), "u", ""},
          {Uuid::random(), "min", "h", std::numeric_limits<std::int64_t>::min(), "u", ""},
          {Uuid::random(), "zero", "h", 0, "u", ""}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = encodeProfileList(c.profiles);
        // Asserted so that a failed encode stops the row before *bytes is read.
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(decodeProfileList(*bytes), c.profiles);
    }
}

TEST(ProfileListCodec, ReadsWhatAnyWriterMayProduce)
{
    const ConnectionProfile expected{id(firstId), "Local MySQL", "127.0.0.1", 3306, "root", "shop"};
    struct Case {
        const char *name;
        QByteArray json;
    };
    const Case cases[] = {
        {"as written", "[" + element() + "]"},
        {"lower-case identifier", "[" + element("0F3A2B4C-5D6E-4F70-8192-A3B4C5D6E7F8", "0f3a2b4c-5d6e-4f70-8192-a3b4c5d6e7f8") + "]"},
        {"extra key", "[" + element("\"port\"", "\"password\":\"x\",\"port\"") + "]"},
        {"port with a zero fraction", "[" + element("3306", "3306.0") + "]"},
        {"port with an exponent", "[" + element("3306", "3.306e3") + "]"},
        {"white space", " [ " + element(",", " ,\n ") + " ] \n"},
        {"escaped text", "[" + element("\"shop\"", "\"\\u0073h\\u006fp\"") + "]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decodeProfileList(c.json);
        ASSERT_TRUE(decoded.has_value());
        ASSERT_EQ(decoded->size(), 1u);
        EXPECT_EQ(decoded->front(), expected);
    }
}

TEST(ProfileListCodec, OneBadElementLosesTheWholeList)
{
    struct Case {
        const char *name;
        QByteArray json;
    };
    // Every row must yield no list. The rows cover wrong top-level shapes, a renamed key, and a
    // port that is fractional, text, Boolean or beyond 64 bits. They also cover a wrong-typed
    // field and a bad identifier. The last row shows that a valid first element is not kept
    // either.
    const Case cases[] = {
        {"empty bytes", ""},
        {"not JSON", "not json"},
        {"truncated", "[" + element().left(40)},
        {"trailing garbage", "[" + element() + "]x"},
        {"an object", element()},
        {"null", "null"},
        {"element not an object", "[" + element() + ",[]]"},
        {"missing id", "[" + element("\"id\":", "\"ident\":") + "]"},
        {"missing name", "[" + element("\"name\":", "\"nom\":") + "]"},
        {"missing host", "[" + element("\"host\":", "\"hostname\":") + "]"},
        {"missing port", "[" + element("\"port\":", "\"portnumber\":") + "]"},
        {"missing username", "[" + element("\"username\":", "\"user\":") + "]"},
        {"missing database", "[" + element("\"database\":", "\"schema\":") + "]"},
        {"fractional port", "[" + element("3306", "3306.5") + "]"},
        {"textual port", "[" + element("3306", "\"3306\"") + "]"},
        {"port beyond 64 bits", "[" + element("3306", "1e20") + "]"},
        {"Boolean port", "[" + element("3306", "true") + "]"},
        {"null database", "[" + element("\"shop\"", "null") + "]"},
        {"numeric name", "[" + element("\"Local MySQL\"", "7") + "]"},
        {"malformed identifier", "[" + element("A3B4C5D6E7F8", "A3B4C5D6E7FZ") + "]"},
        {"short identifier", "[" + element("A3B4C5D6E7F8", "A3B4C5D6E7F") + "]"},
        {"good then bad", "[" + element() + "," + element("3306", "3306.5") + "]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decodeProfileList(c.json).has_value());
    }
}
