/*
 * Tests ByteCursor, the reader for protocol packets, and le32. Each case runs one reader on a
 * fresh cursor and checks both its result and where the offset ends up, for good input and for
 * reads past the end, which throw MySQLWireError with a fixed message. A negative take or start
 * offset is checked as well, as is le32's cut to four little-endian bytes.
 */
#include "wire/byte_cursor.h"
#include "wire/wire_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace velmora;

namespace {

// Each reader's result rendered as text, so one table can hold every reader.
using Read = std::function<std::string(ByteCursor &)>;

// An absent optional, which the length-encoded readers return for the NULL marker, prints as none
// so it cannot be taken for an empty string.
std::string show(std::optional<std::int64_t> v) { return v ? std::to_string(*v) : "none"; }
std::string show(std::optional<std::string> v) { return v ? "'" + *v + "'" : "none"; }

// take2 reports only how many bytes it got, since the table compares text.
const Read take2 = [](ByteCursor &c) { const ByteView b = c.take(2); return std::to_string(b.size()); };
const Read u8 = [](ByteCursor &c) { return std::to_string(c.u8()); };
const Read u16 = [](ByteCursor &c) { return std::to_string(c.u16()); };
const Read u32 = [](ByteCursor &c) { return std::to_string(c.u32()); };
const Read nul = [](ByteCursor &c) { return "'" + c.nulString() + "'"; };
const Read lenInt = [](ByteCursor &c) { return show(c.lenInt()); };
const Read lenString = [](ByteCursor &c) { return show(c.lenString()); };

struct Case {
    const char *name;
    Bytes input;
    Read read;
    std::string expected;     // the value, or the error message
    // Where the cursor must stand after the read, or after the throw in the failing cases.
    std::int64_t offsetAfter;
};

} // namespace

TEST(ByteCursor, ReadersDecodeTheProtocolsIntegersAndStrings)
{
    // Length-encoded integers: a first byte below 0xFB is the value itself; 0xFC, 0xFD and 0xFE
    // take 2, 3 and 8 little-endian bytes after it, so {0xFC, 0x01, 0x02} reads 0x0201 = 513.
    const Case cases[] = {
        {"take exactly the rest", {1, 2}, take2, "2", 2},
        {"u8", {0xFE}, u8, "254", 1},
        {"u16 little-endian", {0x34, 0x12}, u16, "4660", 2},
        {"u32 little-endian, top bit set", {0x01, 0x00, 0x00, 0x80}, u32, "2147483649", 4},
        {"nul string", {'a', 'b', 0, 'z'}, nul, "'ab'", 3},
        {"nul string at once", {0, 'z'}, nul, "''", 1},
        {"nul string repairs bad UTF-8", {'a', 0xFF, 0}, nul, "'a\xEF\xBF\xBD'", 3},
        {"lenInt one byte", {0xFA}, lenInt, "250", 1},
        {"lenInt NULL marker", {0xFB, 9}, lenInt, "none", 1},
        {"lenInt 2 bytes", {0xFC, 0x01, 0x02}, lenInt, "513", 3},
        {"lenInt 3 bytes", {0xFD, 0x01, 0x02, 0x03}, lenInt, "197121", 4},
        {"lenInt 8 bytes", {0xFE, 1, 0, 0, 0, 0, 0, 0, 0x7F}, lenInt, "9151314442816847873", 9},
        {"lenInt 0xFF reads as 255", {0xFF}, lenInt, "255", 1},
        {"lenString", {3, 'a', 'b', 'c', 'd'}, lenString, "'abc'", 4},
        {"lenString empty", {0}, lenString, "''", 1},
        {"lenString NULL", {0xFB}, lenString, "none", 1},
        {"lenString repairs bad UTF-8", {2, 0xC3, 0x28}, lenString, "'\xEF\xBF\xBD('", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ByteCursor cursor(c.input);
        EXPECT_EQ(c.read(cursor), c.expected);
        EXPECT_EQ(cursor.offset(), c.offsetAfter);
    }
}

TEST(ByteCursor, ReadsPastTheEndFailWithOneMessage)
{
    // A fixed-size read that cannot be met leaves the offset where it was, a string without a
    // terminator stops at the end of the input, and a length prefix is consumed before its body
    // fails.
    const Case cases[] = {
        {"take one byte more", {1}, take2, "Malformed MySQL packet", 0},
        {"u8 of nothing", {}, u8, "Malformed MySQL packet", 0},
        {"u16 of one byte", {1}, u16, "Malformed MySQL packet", 0},
        {"u32 of three bytes", {1, 2, 3}, u32, "Malformed MySQL packet", 0},
        {"nul string without terminator", {'a', 'b'}, nul, "Unterminated server string", 2},
        {"nul string of nothing", {}, nul, "Unterminated server string", 0},
        {"lenInt 2-byte form cut short", {0xFC, 1}, lenInt, "Malformed MySQL packet", 1},
        {"lenInt 8-byte form with its top bit set", {0xFE, 0, 0, 0, 0, 0, 0, 0, 0x80}, lenInt, "Field too large", 9},
        {"lenString longer than the payload", {5, 'a'}, lenString, "Malformed MySQL packet", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ByteCursor cursor(c.input);
        try {
            c.read(cursor);
            ADD_FAILURE() << "no error";
        } catch (const MySQLWireError &e) {
            EXPECT_EQ(e.message, c.expected);
            // The message is both a field and what() returns, so both are compared.
            EXPECT_STREQ(e.what(), c.expected.c_str());
        }
        EXPECT_EQ(cursor.offset(), c.offsetAfter);
    }
}

TEST(ByteCursor, NegativeTakeFailsAndLeavesTheOffset)
{
    const Bytes bytes{1, 2, 3};
    ByteCursor cursor(bytes, 1);
    // A negative count throws before the offset moves, while take(0) is allowed and returns
    // nothing.
    EXPECT_THROW(cursor.take(-1), MySQLWireError);
    EXPECT_EQ(cursor.offset(), 1);
    EXPECT_EQ(cursor.take(0).size(), 0u);
    EXPECT_EQ(cursor.remaining(), 2u);
    EXPECT_EQ(ByteCursor(bytes, -1).remaining(), 0u); // a cursor before its start has nothing to read
    EXPECT_THROW(ByteCursor(bytes, -1).u8(), MySQLWireError);
}

TEST(ByteCursor, Le32KeepsTheLow32BitsLeastSignificantFirst)
{
    // 0x0008A205 comes out as 05 A2 08 00; bits above the low 32, as in 0x1000000FF, are dropped,
    // and -1 gives four 0xFF bytes.
    EXPECT_EQ(le32(0x0008A205), (std::array<std::uint8_t, 4>{0x05, 0xA2, 0x08, 0x00}));
    EXPECT_EQ(le32(0x1'0000'00FFLL), (std::array<std::uint8_t, 4>{0xFF, 0, 0, 0}));
    EXPECT_EQ(le32(-1), (std::array<std::uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
}
