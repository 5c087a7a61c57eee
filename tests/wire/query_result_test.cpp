/*
 * Exercises ResultRows, the row store inside QueryResult. It covers rows of different widths,
 * empty cells, reads past a short row's end, cells too wide for 16-bit offsets or larger than a
 * chunk, and a bound on memory. It also checks that copies stay apart once one is changed and that
 * a default QueryResult is empty.
 */
#include "wire/query_result.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(ResultRows, HoldsRowsOfDifferentWidthsAndEmptyCells)
{
    ResultRows rows;
    rows.push_back({"1", "alpha", ""});
    rows.push_back({});
    rows.push_back({"NULL"});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].size(), 3u);
    EXPECT_EQ(rows[0][1], "alpha");
    EXPECT_EQ(rows[0][2], "");
    EXPECT_TRUE(rows[1].empty());
    EXPECT_EQ(rows[2][0], "NULL");
    // Reading a column past a row's end gives an empty cell rather than failing.
    EXPECT_EQ(rows[2][5], ""); // past a short row's end
    EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"1", "alpha", ""}, {}, {"NULL"}}));
    // Only cell text counts: 1 + 5 + 0 for the first row, 0 for the empty one and 4 for "NULL"
    // make 10.
    EXPECT_EQ(rows.textBytes(), 10u);
}

TEST(ResultRows, LargeCellsAndManyRowsSurviveChunking)
{
    ResultRows rows;
    const std::string big(70000, 'b'); // wider than 16-bit cell offsets
    const std::string huge(3 << 20, 'h'); // larger than a chunk
    rows.push_back({"a", big, "c"});
    for (int i = 0; i < 20000; ++i) rows.push_back({std::to_string(i), "row"});
    rows.push_back({huge});
    rows.push_back({"after"});
    ASSERT_EQ(rows.size(), 20003u);
    EXPECT_EQ(rows[0][1], big);
    EXPECT_EQ(rows[0][2], "c");
    // Row 0 is the wide row, so row 12345 is the loop's i = 12344.
    EXPECT_EQ(rows[12345][0], "12344");
    EXPECT_EQ(rows[20001][0].size(), huge.size());
    EXPECT_EQ(rows[20002][0], "after");
    // Storage may exceed the text by at most half of it plus 2 MiB.
    EXPECT_LT(rows.memoryBytes(), rows.textBytes() * 3 / 2 + (1u << 21));
}

TEST(ResultRows, CopiesShareUntilOneIsChanged)
{
    ResultRows original{{"x", "y"}};
    ResultRows copy = original;
    copy.push_back({"z"});
    EXPECT_EQ(original.size(), 1u);
    EXPECT_EQ(copy.size(), 2u);
    EXPECT_EQ(copy[0][1], "y");
    EXPECT_EQ(original[0][0], "x");

    QueryResult result{{"c1", "c2"}, original, "1 row(s)"};
    QueryResult held = result;
    // Clearing one result's rows leaves the copy in held readable.
    result.rows.clear();
    EXPECT_EQ(held.rows[0].toStrings(), (std::vector<std::string>{"x", "y"}));
}

TEST(ResultRows, DefaultResultIsEmpty)
{
    const QueryResult result;
    EXPECT_TRUE(result.columns.empty());
    EXPECT_TRUE(result.rows.empty());
    EXPECT_EQ(result.message, "");
    // An empty store's begin and end iterators compare equal.
    EXPECT_EQ(result.rows.begin(), result.rows.end());
}
