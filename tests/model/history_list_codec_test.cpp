/*
 * Tests the JSON codec for SQL history lists and the reference-date helpers it relies on. Encoding
 * is checked against one fixed compact spelling, and by round trips that must give back equal
 * entries, dates included. Decoding must accept integer and exponent dates and unknown keys. It
 * must reject the whole list when any element lacks a key or holds a value of the wrong type.
 * Dates are seconds from the start of 2001 UTC, as the ReferenceDate test pins down.
 */
#include "model/history_list_codec.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace velmora;

namespace {

// The same id is spelled inside element(), so expectedEntry() equals what element() decodes to.
const char *const entryId = "4B1C2D3E-4F50-4617-8293-A4B5C6D7E8F9";

// Every occurrence of `replace` is swapped for `with`. The cases pick substrings that occur once,
// such as a key with its quotes and colon.
QByteArray element(const QByteArray &replace = {}, const QByteArray &with = {})
{
    QByteArray object = R"j({"connectionName":"Local MySQL","database":"shop","detail":"Query completed (3 rows)",)j"
                        R"j("executedAt":787654321.123456,"id":"4B1C2D3E-4F50-4617-8293-A4B5C6D7E8F9",)j"
                        R"j("sql":"SELECT * FROM t","succeeded":true})j";
    if (!replace.isEmpty()) object.replace(replace, with);
    return object;
}

SQLHistoryEntry expectedEntry()
{
    return {*Uuid::parse(entryId), 787654321.123456, "Local MySQL", "shop", "SELECT * FROM t", true,
            "Query completed (3 rows)"};
}

// Only the date and the outcome vary; the detail follows the outcome so failed entries differ in
// text too.
SQLHistoryEntry entryAt(double executedAt, bool succeeded = true)
{
    SQLHistoryEntry entry;
    entry.executedAt = executedAt;
    entry.connectionName = "c";
    entry.sql = "SELECT 1";
    entry.succeeded = succeeded;
    entry.detail = succeeded ? "Query completed (1 rows)" : "Table 'x' doesn't exist";
    return entry;
}

} // namespace

TEST(HistoryListCodec, WritesCompactJsonWithReferenceDateSeconds)
{
    // Keys come out sorted by name with no spaces, and the date keeps its six fractional digits.
    EXPECT_EQ(encodeHistoryList({expectedEntry()}), "[" + element() + "]");
}

TEST(HistoryListCodec, RoundTripsEveryDateExactly)
{
    struct Case {
        const char *name;
        std::vector<SQLHistoryEntry> entries;
    };
    // The dates cover zero, a negative value (-978307200.25 is a quarter second before the Unix
    // epoch), the largest double and values that need many significant digits. Each must be
    // printed with enough digits to parse back to the same double. "awkward text" holds UTF-8, a
    // backtick, a backslash, an emoji and a 3-byte detail with an embedded NUL.
    const Case cases[] = {
        {"empty list", {}},
        {"now", {SQLHistoryEntry()}},
        {"the reference date", {entryAt(0)}},
        {"whole seconds", {entryAt(700000000)}},
        {"shortest digits", {entryAt(0.1), entryAt(712345678.9012345)}},
        {"tiny fraction", {entryAt(1.5e-7)}},
        {"before 2001", {entryAt(-978307200.25)}},
        {"largest double", {entryAt(std::numeric_limits<double>::max())}},
        {"failed entry", {entryAt(1, false)}},
        {"awkward text",
         {{Uuid::random(), 5, "n\xc3\xa4me", "d`b", "SELECT '\\n' -- \xf0\x9f\x98\x80\n", false, std::string("a\0b", 3)}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = encodeHistoryList(c.entries);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(decodeHistoryList(*bytes), c.entries);
    }
}

// A date with no JSON spelling must not replace a readable stored list with an unreadable one.
TEST(HistoryListCodec, UnwritableDatesFailTheWholeEncoding)
{
    // A NaN in the second entry fails the whole encoding, not just that entry.
    EXPECT_FALSE(encodeHistoryList({entryAt(1), entryAt(std::nan(""))}).has_value());
    EXPECT_FALSE(encodeHistoryList({entryAt(std::numeric_limits<double>::infinity())}).has_value());
}

TEST(HistoryListCodec, ReadsWhatAnyWriterMayProduce)
{
    struct Case {
        const char *name;
        QByteArray json;
        double executedAt;
    };
    // An integer date decodes to the same double, as does the exponent spelling of the written
    // value; an extra "password" key is ignored.
    const Case cases[] = {
        {"as written", "[" + element() + "]", 787654321.123456},
        {"integer date", "[" + element("787654321.123456", "787654321") + "]", 787654321},
        {"exponent date", "[" + element("787654321.123456", "7.87654321123456e8") + "]", 787654321.123456},
        {"extra key", "[" + element("\"id\"", "\"password\":\"pw\",\"id\"") + "]", 787654321.123456},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = decodeHistoryList(c.json);
        ASSERT_TRUE(decoded.has_value());
        ASSERT_EQ(decoded->size(), 1u);
        SQLHistoryEntry expected = expectedEntry();
        expected.executedAt = c.executedAt;
        EXPECT_EQ(decoded->front(), expected);
    }
}

TEST(HistoryListCodec, OneBadElementLosesTheWholeList)
{
    struct Case {
        const char *name;
        QByteArray json;
    };
    // A lone object outside an array fails, and so does "1e400", which overflows a double.
    // Renaming a key's spelling, for instance "id" to "ID", counts as a missing key.
    const Case cases[] = {
        {"empty bytes", ""},
        {"an object", element()},
        {"number out of range", "[" + element("787654321.123456", "1e400") + "]"},
        {"date as text", "[" + element("787654321.123456", "\"2025-12-14T10:00:00Z\"") + "]"},
        {"null date", "[" + element("787654321.123456", "null") + "]"},
        {"success as text", "[" + element("\"succeeded\":true", "\"succeeded\":\"true\"") + "]"},
        {"success as number", "[" + element("\"succeeded\":true", "\"succeeded\":1") + "]"},
        {"missing id", "[" + element("\"id\":", "\"ID\":") + "]"},
        {"missing executedAt", "[" + element("\"executedAt\":", "\"date\":") + "]"},
        {"missing connectionName", "[" + element("\"connectionName\":", "\"connection\":") + "]"},
        {"missing database", "[" + element("\"database\":", "\"db\":") + "]"},
        {"missing sql", "[" + element("\"sql\":", "\"query\":") + "]"},
        {"missing succeeded", "[" + element("\"succeeded\":", "\"ok\":") + "]"},
        {"missing detail", "[" + element("\"detail\":", "\"message\":") + "]"},
        {"good then bad", "[" + element() + "," + element("\"detail\":", "\"message\":") + "]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decodeHistoryList(c.json).has_value());
    }
}

TEST(ReferenceDate, CountsSecondsFromTheStartOf2001Utc)
{
    using namespace std::chrono;
    // Unix second 978307200 is 2001-01-01 00:00 UTC, the zero of the reference scale.
    const auto start2001 = system_clock::time_point(seconds(978307200));
    EXPECT_EQ(referenceSeconds(start2001), 0.0);
    EXPECT_EQ(referenceSeconds(start2001 + milliseconds(1500)), 1.5);
    EXPECT_EQ(referenceSeconds(start2001 - hours(24)), -86400.0);

    const double before = referenceSecondsNow();
    // A default-constructed entry is stamped with the current time; five seconds allows for a slow
    // run.
    EXPECT_NEAR(SQLHistoryEntry().executedAt, before, 5.0);

    EXPECT_EQ(dateTimeFromReferenceSeconds(0), QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()));
    // 86400.25 reference seconds is (978307200 + 86400) * 1000 + 250 ms after the Unix epoch: one
    // day and a quarter second into 2001.
    EXPECT_EQ(dateTimeFromReferenceSeconds(86400.25).toMSecsSinceEpoch(), (978307200LL + 86400) * 1000 + 250);
    // 1e300 seconds lies beyond what QDateTime can hold, so the result is invalid.
    EXPECT_FALSE(dateTimeFromReferenceSeconds(1e300).isValid());
}
