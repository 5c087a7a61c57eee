// The statements of a schema load, built from names that hold quoting characters, and what the
// listing rows become in the schema maps.
#include "model/schema_listing.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace velmora;

// The table statement puts the name in backticks and doubles each backtick. The column statement
// puts it in apostrophes and doubles both apostrophes and backslashes. So "\' OR 1=1 -- " becomes
// '\\'' OR 1=1 -- ', a literal that only closes at the final quote. Inside backticks, apostrophes
// and backslashes stay as they are.
TEST(SchemaListing, NamesCannotChangeTheStatements)
{
    const struct {
        const char *name;
        QString database;
        std::string tables;
        std::string columns;
    } cases[] = {
        {"plain", "shop", "SHOW FULL TABLES FROM `shop`",
         "SELECT TABLE_NAME, COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = 'shop' "
         "ORDER BY TABLE_NAME, ORDINAL_POSITION"},
        {"backtick", "a`b", "SHOW FULL TABLES FROM `a``b`",
         "SELECT TABLE_NAME, COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = 'a`b' "
         "ORDER BY TABLE_NAME, ORDINAL_POSITION"},
        {"apostrophe", "o'k", "SHOW FULL TABLES FROM `o'k`",
         "SELECT TABLE_NAME, COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = 'o''k' "
         "ORDER BY TABLE_NAME, ORDINAL_POSITION"},
        // Doubling apostrophes alone would leave 'x\' here, whose backslash escapes the quote.
        {"trailing backslash", "x\\", "SHOW FULL TABLES FROM `x\\`",
         "SELECT TABLE_NAME, COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = 'x\\\\' "
         "ORDER BY TABLE_NAME, ORDINAL_POSITION"},
        {"backslash before apostrophe", "\\' OR 1=1 -- ", "SHOW FULL TABLES FROM `\\' OR 1=1 -- `",
         "SELECT TABLE_NAME, COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '\\\\'' OR 1=1 -- ' "
         "ORDER BY TABLE_NAME, ORDINAL_POSITION"},
        {"not ASCII", QString::fromUtf8("caf\xc3\xa9"), "SHOW FULL TABLES FROM `caf\xc3\xa9`",
         "SELECT TABLE_NAME, COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = 'caf\xc3\xa9' "
         "ORDER BY TABLE_NAME, ORDINAL_POSITION"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both statements are built from a QString and returned as std::string with the name in
        // UTF-8, as the non-ASCII case shows.
        EXPECT_EQ(SchemaListing::tableListingStatement(c.database), c.tables);
        EXPECT_EQ(SchemaListing::columnListingStatement(c.database), c.columns);
    }
}

TEST(SchemaListing, TablePreview)
{
    // The preview quotes database and table separately with the backtick rule and writes the limit
    // as a plain number.
    EXPECT_EQ(SchemaListing::tablePreviewStatement("shop", "orders", 500), "SELECT * FROM `shop`.`orders` LIMIT 500;");
    EXPECT_EQ(SchemaListing::tablePreviewStatement("a`b", "o'k\\", 100000),
              "SELECT * FROM `a``b`.`o'k\\` LIMIT 100000;");
    // A name that looks like a placeholder stays a name.
    EXPECT_EQ(SchemaListing::tablePreviewStatement("%2", "%1", 7), "SELECT * FROM `%2`.`%1` LIMIT 7;");
}

// A row is a view only when its second cell is exactly "VIEW". Any other kind, a missing second
// cell included, makes it a table. A row with no cells is skipped, cells after the second are
// ignored, and the server's order is kept in both lists.
TEST(SchemaListing, SplitsTablesFromViews)
{
    const struct {
        const char *name;
        ResultRows rows;
        QStringList tables;
        QStringList views;
    } cases[] = {
        {"kinds", {{"orders", "BASE TABLE"}, {"v_orders", "VIEW"}, {"innodb_x", "SYSTEM VIEW"}},
         {"orders", "innodb_x"}, {"v_orders"}},
        {"server order kept", {{"b", "VIEW"}, {"z", "BASE TABLE"}, {"a", "VIEW"}, {"c", "BASE TABLE"}},
         {"z", "c"}, {"b", "a"}},
        {"kind compared exactly", {{"lower", "view"}, {"spaced", "VIEW "}, {"sequence", "SEQUENCE"}},
         {"lower", "spaced", "sequence"}, {}},
        {"one cell is a table", {{"alone"}}, {"alone"}, {}},
        {"no cells is skipped", {{}, {"t", "BASE TABLE"}}, {"t"}, {}},
        {"extra cells ignored", {{"v", "VIEW", "x"}}, {}, {"v"}},
        {"empty", {}, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SchemaListing::Tables split = SchemaListing::splitTableListing(c.rows);
        EXPECT_EQ(split.tables, c.tables);
        EXPECT_EQ(split.views, c.views);
    }
}

// Each row with at least two cells gives its column name bare and as table.column. Duplicates are
// removed, and sorting is by code point, so upper case comes before lower case and "a" before
// "ab".
TEST(SchemaListing, ColumnCompletionsAreUniqueAndSortedByCodePoint)
{
    const QString composed = QString::fromUtf8("caf\xc3\xa9");    // é as one code point
    const QString decomposed = QString::fromUtf8("cafe\xcc\x81"); // e and a combining acute
    const struct {
        const char *name;
        ResultRows rows;
        QStringList expected;
    } cases[] = {
        {"both forms of each name", {{"orders", "id"}, {"orders", "total"}, {"users", "id"}},
         {"id", "orders.id", "orders.total", "total", "users.id"}},
        {"upper case first, prefixes first", {{"t", "ab"}, {"t", "a"}, {"t", "B"}, {"t", "Ab"}},
         {"Ab", "B", "a", "ab", "t.Ab", "t.B", "t.a", "t.ab"}},
        {"short rows skipped", {{"t"}, {}, {"t", "c", "extra"}}, {"c", "t.c"}},
        {"empty", {}, {}},
        // UTF-16 order would put the astral character (a surrogate pair) before U+FF21.
        {"code point order beyond the BMP", {{"t", "\xf0\x9f\x98\x80"}, {"t", "\xef\xbc\xa1"}},
         {QString::fromUtf8("t.\xef\xbc\xa1"), QString::fromUtf8("t.\xf0\x9f\x98\x80"),
          QString::fromUtf8("\xef\xbc\xa1"), QString::fromUtf8("\xf0\x9f\x98\x80")}},
        // Canonically equal names count once, in the form first listed; they sort by the
        // composed form, so the decomposed one sorts as "café", after "cafz".
        {"composition", {{"t", "cafe\xcc\x81"}, {"t", "caf\xc3\xa9"}, {"t", "cafz"}},
         {"cafz", decomposed, "t.cafz", "t." + decomposed}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SchemaListing::columnCompletions(c.rows), c.expected);
    }
    // The two spellings differ as QStrings, so the composition case really depends on canonical
    // equivalence and not on equal strings.
    EXPECT_NE(composed, decomposed);
}
