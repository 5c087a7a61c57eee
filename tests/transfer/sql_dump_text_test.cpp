// The dump's own lines and the statements that read one table, as pure text: comment escaping,
// the header, the block lines, the value expressions and the choice of the ordering key.
#include "model/strict_number.h"
#include "transfer/export/sql_dump_text.h"
#include "transfer/export/table_row_select.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

TEST(SqlDumpText, CommentTextCannotEndOrHideTheLine)
{
    // Each case pairs a name for the failure trace with an input text and the exact comment text
    // it must yield.
    struct Case {
        const char *name;
        std::string text;
        std::string comment;
    };
    const Case cases[] = {
        {"plain names stay", "items", "items"},
        {"UTF-8 letters stay", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"line feed", "a\nDROP DATABASE x;", "a\\nDROP DATABASE x;"},
        {"carriage return and tab", "a\rb\tc", "a\\rb\\tc"},
        {"backslash doubles, so every escape reads one way", "a\\nb", "a\\\\nb"},
        {"other C0 controls and DEL", std::string("a\0b\x1B\x7F", 5), "a\\u{0}b\\u{1B}\\u{7F}"},
        {"next line U+0085", "a\xC2\x85z", "a\\u{85}z"},
        {"line and paragraph separators", "a\xE2\x80\xA8z\xE2\x80\xA9", "a\\u{2028}z\\u{2029}"},
        {"bytes that are not UTF-8", "a\x85\xFFz", "a\\x{85}\\x{FF}z"},
        {"a real replacement character stays", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
    };
    // SCOPED_TRACE adds the case name to any failure, since every case in the loop fails at the
    // same line.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SqlDumpText::commentText(c.text), c.comment);
    }
}

// The mariadb client reads a dump as lines: it stops at a raw NUL and drops a raw carriage return
// before a line feed, so the dump's literals hold neither, in the escapes its own mode reads.
TEST(SqlDumpText, LiteralsHoldNoRawNulOrCarriageReturn)
{
    struct Case {
        const char *name;
        std::string text;
        std::string literal;
    };
    // Apostrophes are doubled rather than backslash-escaped, and backslashes are doubled. Only NUL
    // and carriage return become escapes: "a\r\nb\r" turns into 'a\r, a raw line feed, then b\r'.
    // Tab and Control-Z stay raw.
    const Case cases[] = {
        {"plain text", "NO_AUTO_VALUE_ON_ZERO", "'NO_AUTO_VALUE_ON_ZERO'"},
        {"apostrophes double, backslashes double", "it's C:\\", "'it''s C:\\\\'"},
        {"NUL", std::string("a\0b", 3), "'a\\0b'"},
        {"NUL after a backslash", std::string("\\\0", 2), "'\\\\\\0'"},
        {"carriage return and line feed", "a\r\nb\r", "'a\\r\nb\\r'"},
        {"tab and Control-Z stay", "a\tb\x1A", "'a\tb\x1A'"},
        {"UTF-8 stays", "caf\xC3\xA9", "'caf\xC3\xA9'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SqlDumpText::literal(c.text), c.literal);
    }
}

TEST(SqlDumpText, HeaderAndTableLines)
{
    // header takes the database name and Unix seconds and writes the time in UTC with a +0000
    // offset. It then sets session settings that the rest of the dump runs under: utf8mb4 names,
    // the NO_AUTO_VALUE_ON_ZERO mode that each routine block restores, a +00:00 time zone and
    // foreign key checks off. A blank line ends it.
    EXPECT_EQ(SqlDumpText::header("app", 1741107909),
              "-- Velmora native export\n-- Database: app\n-- Generated: 2025-03-04 17:05:09 +0000\n"
              "SET NAMES utf8mb4;\nSET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO';\n"
              "SET SESSION time_zone = '+00:00';\nSET SESSION foreign_key_checks = 0;\n\n");
    // A database name holding a line feed is escaped in the Database comment the way commentText
    // escapes it. Zero seconds still renders a full time stamp.
    EXPECT_TRUE(SqlDumpText::header("a\nb", 0)
                    .starts_with("-- Velmora native export\n-- Database: a\\nb\n-- Generated: 1970-01-01 00:00:00 "
                                 "+0000\nSET NAMES utf8mb4;\n"));

    // Each case holds text already built by a different SqlDumpText call, so the loop below only
    // compares strings.
    struct Case {
        const char *name;
        std::string text;
        std::string expected;
    };
    // tableComment and the view and routine headings quote schema and name in backticks with
    // backticks doubled, then apply comment escaping. The DROP statements keep a raw line feed or
    // carriage return inside the backticks, where the server reads it as part of the name.
    // statement appends ";" and a line feed. viewStandIn writes a view selecting 1 under each
    // column name, and nothing when there are no columns. viewBlock drops that view and runs the
    // real CREATE; an empty CREATE leaves a bare ";".
    const Case cases[] = {
        {"comment names the source", SqlDumpText::tableComment("app", "order`items"),
         "\n-- Table `app`.`order``items`\n"},
        {"comment of a name with a line feed", SqlDumpText::tableComment("app", "x\ny"), "\n-- Table `app`.`x\\ny`\n"},
        {"drop names the table alone", SqlDumpText::dropTable("order`items"), "DROP TABLE IF EXISTS `order``items`;\n"},
        {"drop keeps a line feed quoted", SqlDumpText::dropTable("x\ny"), "DROP TABLE IF EXISTS `x\ny`;\n"},
        {"create", SqlDumpText::statement("CREATE TABLE `t` (\n  `id` int\n)"), "CREATE TABLE `t` (\n  `id` int\n);\n"},
        {"snapshot with a key", SqlDumpText::snapshotComment(2, "PRIMARY"),
         "-- Streamed snapshot: 2 rows; order: PRIMARY\n"},
        {"snapshot without one", SqlDumpText::snapshotComment(0, std::nullopt),
         "-- Streamed snapshot: 0 rows; order: server scan\n"},
        {"snapshot key name escaped", SqlDumpText::snapshotComment(1, "k\nX"),
         "-- Streamed snapshot: 1 rows; order: k\\nX\n"},
        {"insert prefix", SqlDumpText::insertPrefix("items", "`id`, `name`"),
         "INSERT INTO `items` (`id`, `name`) VALUES "},
        {"stand-in with drop", SqlDumpText::viewStandIn("app", "v", {"a", "b`c"}, true),
         "\n-- Stand-in for view `app`.`v`\nDROP VIEW IF EXISTS `v`;\nCREATE VIEW `v` AS SELECT 1 AS `a`, 1 AS "
         "`b``c`;\n"},
        {"stand-in without drop", SqlDumpText::viewStandIn("app", "v", {"a"}, false),
         "\n-- Stand-in for view `app`.`v`\nCREATE VIEW `v` AS SELECT 1 AS `a`;\n"},
        {"no stand-in without columns", SqlDumpText::viewStandIn("app", "v", {}, true), ""},
        {"view replaces its stand-in", SqlDumpText::viewBlock("app", "v", "CREATE VIEW `v` AS select 1"),
         "\n-- View `app`.`v`\nDROP VIEW IF EXISTS `v`;\nCREATE VIEW `v` AS select 1;\n"},
        {"view with an empty CREATE", SqlDumpText::viewBlock("app", "v", ""),
         "\n-- View `app`.`v`\nDROP VIEW IF EXISTS `v`;\n;\n"},
        {"procedure with drop, under its own mode",
         SqlDumpText::routineBlock("app", "PROCEDURE", "p", "CREATE PROCEDURE `p`() BEGIN END", "ANSI_QUOTES", "",
                                   true),
         "\n-- PROCEDURE `app`.`p`\nSET SESSION sql_mode = 'ANSI_QUOTES';\nDELIMITER $$\n"
         "DROP PROCEDURE IF EXISTS `p`$$\nCREATE PROCEDURE `p`() BEGIN END\n$$\nDELIMITER ;\n"
         "SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO';\n"},
        {"function ending in a comment, without drop",
         SqlDumpText::routineBlock("app", "FUNCTION", "f", "CREATE FUNCTION `f`() RETURNS int RETURN 1 -- one", "", "",
                                   false),
         "\n-- FUNCTION `app`.`f`\nSET SESSION sql_mode = '';\nDELIMITER $$\n"
         "CREATE FUNCTION `f`() RETURNS int RETURN 1 -- one\n$$\nDELIMITER ;\n"
         "SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO';\n"},
        {"a body holding the delimiter gets a longer one",
         SqlDumpText::routineBlock("app", "FUNCTION", "f", "CREATE FUNCTION `f`() RETURNS int RETURN `a$$b`", "", "",
                                   false),
         "\n-- FUNCTION `app`.`f`\nSET SESSION sql_mode = '';\nDELIMITER $$$\n"
         "CREATE FUNCTION `f`() RETURNS int RETURN `a$$b`\n$$$\nDELIMITER ;\n"
         "SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO';\n"},
        {"a comment the routine's NO_BACKSLASH_ESCAPES would read otherwise is set again",
         SqlDumpText::routineBlock("app", "PROCEDURE", "p`1",
                                   "CREATE PROCEDURE `p``1`()\n    COMMENT 'a\\\\b'\nBEGIN END",
                                   "STRICT_ALL_TABLES,no_backslash_escapes", "a\\b 'q'\n", false),
         "\n-- PROCEDURE `app`.`p``1`\nSET SESSION sql_mode = 'STRICT_ALL_TABLES,no_backslash_escapes';\nDELIMITER $$\n"
         "CREATE PROCEDURE `p``1`()\n    COMMENT 'a\\\\b'\nBEGIN END\n$$\nDELIMITER ;\n"
         "SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO';\nALTER PROCEDURE `p``1` COMMENT 'a\\\\b ''q''\n';\n"},
        {"a comment set again holds a NUL and a carriage return only as escapes",
         SqlDumpText::routineBlock("app", "FUNCTION", "f",
                                   "CREATE FUNCTION `f`() RETURNS int\n    COMMENT 'a\\0\\r\\n'\nRETURN 1",
                                   "NO_BACKSLASH_ESCAPES", std::string("a\0\r\n", 4), false),
         "\n-- FUNCTION `app`.`f`\nSET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES';\nDELIMITER $$\n"
         "CREATE FUNCTION `f`() RETURNS int\n    COMMENT 'a\\0\\r\\n'\nRETURN 1\n$$\nDELIMITER ;\n"
         "SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO';\nALTER FUNCTION `f` COMMENT 'a\\0\\r\n';\n"},
        {"under another mode the CREATE text keeps the comment",
         SqlDumpText::routineBlock("app", "FUNCTION", "f",
                                   "CREATE FUNCTION `f`() RETURNS int COMMENT 'a\\\\b' RETURN 1",
                                   "ANSI_QUOTES,NO_BACKSLASH_ESCAPES_NOT", "a\\b", false),
         "\n-- FUNCTION `app`.`f`\nSET SESSION sql_mode = 'ANSI_QUOTES,NO_BACKSLASH_ESCAPES_NOT';\nDELIMITER $$\n"
         "CREATE FUNCTION `f`() RETURNS int COMMENT 'a\\\\b' RETURN 1\n$$\nDELIMITER ;\n"
         "SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO';\n"},
        {"trigger with drop", SqlDumpText::triggerBlock("app", "t\r1", "CREATE TRIGGER x", "STRICT_ALL_TABLES", true),
         "\n-- Trigger `app`.`t\\r1`\nSET SESSION sql_mode = 'STRICT_ALL_TABLES';\nDELIMITER $$\n"
         "DROP TRIGGER IF EXISTS `t\r1`$$\nCREATE TRIGGER x\n$$\nDELIMITER ;\n"
         "SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO';\n"},
        {"a trigger named with dollars", SqlDumpText::triggerBlock("app", "$$$", "CREATE TRIGGER `$$$` x", "", true),
         "\n-- Trigger `app`.`$$$`\nSET SESSION sql_mode = '';\nDELIMITER $$$$\n"
         "DROP TRIGGER IF EXISTS `$$$`$$$$\nCREATE TRIGGER `$$$` x\n$$$$\nDELIMITER ;\n"
         "SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO';\n"},
    };
    // Routine and trigger blocks run under the object's own sql_mode and then restore
    // NO_AUTO_VALUE_ON_ZERO. The delimiter starts at $$ and gains a $ until the body and name no
    // longer contain it: a trigger named $$$ gets $$$$. When the mode contains the whole word
    // NO_BACKSLASH_ESCAPES (in any case, but not as part of a longer word), a non-empty comment is
    // set again by ALTER after the mode is restored, as a literal with NUL and CR escaped.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, c.expected);
    }
}

// Builds a Column with generated false. The charset defaults to empty and the byte length to none,
// which is how columnOf reads number and spatial types.
TableRowSelect::Column column(std::string name, std::string type, std::string charset = {},
                             std::optional<std::int64_t> maxBytes = std::nullopt)
{
    return {std::move(name), std::move(type), std::move(charset), maxBytes, false};
}

// valueExpression makes the server render each value as dump text. NULL becomes the word NULL.
// Binary, bit and spatial types become 0x hex. Text in a charset other than utf8mb4 or binary is
// converted to utf8mb4 before QUOTE. float is multiplied by 1e0 so it is quoted as a double, and
// everything else is quoted directly. Type and charset match in any case.
TEST(TableRowSelect, ValueExpressions)
{
    using TableRowSelect::Column;
    struct Case {
        const char *name;
        Column column;
        std::string expression;
    };
    // An empty binary value renders as '' because 0x with no digits is not a value. The six
    // apostrophes are the SQL literal for the two-character text ''.
    const std::string hex = "IF(`c` IS NULL, 'NULL', IF(OCTET_LENGTH(`c`) = 0, '''''', CONCAT('0x', HEX(`c`))))";
    const std::string quoted = "IF(`c` IS NULL, 'NULL', QUOTE(`c`))";
    const std::string converted = "IF(`c` IS NULL, 'NULL', QUOTE(CONVERT(`c` USING utf8mb4)))";
    const std::string viaDouble = "IF(`c` IS NULL, 'NULL', QUOTE(`c` * 1e0))";
    const Case cases[] = {
        {"int", column("c", "int"), quoted},
        {"double", column("c", "double"), quoted},
        {"decimal", column("c", "decimal"), quoted},
        {"float through double", column("c", "float"), viaDouble},
        {"float in capitals", column("c", "FLOAT"), viaDouble},
        {"json", column("c", "json", "utf8mb4"), quoted},
        {"varchar", column("c", "varchar", "utf8mb4"), quoted},
        {"utf8mb4 in capitals", column("c", "text", "UTF8MB4"), quoted},
        {"binary enum", column("c", "enum", "binary"), quoted},
        {"latin1 converted", column("c", "varchar", "latin1"), converted},
        {"big5 enum converted", column("c", "enum", "big5"), converted},
        {"utf8mb3 converted", column("c", "char", "utf8mb3"), converted},
        {"geomcollection, as MySQL 8 has it", column("c", "geomcollection"), hex},
        {"blob in capitals", column("c", "BLOB"), hex},
        {"varbinary", column("c", "varbinary"), hex},
        {"bit", column("c", "bit"), hex},
        {"point", column("c", "point"), hex},
        {"geometry", column("c", "geometry"), hex},
        {"multipolygon", column("c", "multipolygon"), hex},
        {"geometrycollection", column("c", "geometrycollection"), hex},
        {"backtick in the name", column("a`b", "int"), "IF(`a``b` IS NULL, 'NULL', QUOTE(`a``b`))"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TableRowSelect::valueExpression(c.column), c.expression);
    }
    // columnList joins the quoted names with ", " in column order.
    const std::vector<Column> columns = {column("id", "int"), column("img", "blob")};
    EXPECT_EQ(TableRowSelect::columnList(columns), "`id`, `img`");
    // rowSelect wraps all value expressions in one CONCAT, so each result row is a whole tuple
    // such as (1,0x89). An OrderKey adds ORDER BY over its columns, quoted like names. Without one
    // there is no ORDER BY, which snapshotComment reports as server scan.
    EXPECT_EQ(TableRowSelect::rowSelect("app", "t", columns, TableRowSelect::OrderKey{"PRIMARY", {"id", "b`"}}),
              "SELECT CONCAT('(', IF(`id` IS NULL, 'NULL', QUOTE(`id`)), ',', "
              "IF(`img` IS NULL, 'NULL', IF(OCTET_LENGTH(`img`) = 0, '''''', CONCAT('0x', HEX(`img`)))), ')') "
              "FROM `app`.`t` ORDER BY `id`, `b```");
    EXPECT_EQ(TableRowSelect::rowSelect("app", "t", {column("id", "int")}, std::nullopt),
              "SELECT CONCAT('(', IF(`id` IS NULL, 'NULL', QUOTE(`id`)), ')') FROM `app`.`t`");
}

TEST(TableRowSelect, AByteOfARowBelongsToTheValueAroundIt)
{
    struct Case {
        const char *name;
        std::string tuple;
        std::string marker; // the byte asked about is the first of these
        std::size_t value;
    };
    const Case cases[] = {
        {"the first value", "('a\xFF',NULL)", "\xFF", 0},
        {"after a NULL and a hexadecimal value", "(NULL,0x2C2C,'\xFF')", "\xFF", 2},
        {"commas inside a literal", "('a,b','c,\xFF')", "\xFF", 1},
        {"an escaped apostrophe does not end a literal", "('it\\',s',',\xFF')", "\xFF", 1},
        {"an escaped backslash before the closing apostrophe", "('x\\\\','\xFF')", "\xFF", 1},
        {"an empty binary value", "('',\xFF)", "\xFF", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // find returns the first occurrence of the marker, so each tuple holds the byte asked
        // about exactly once.
        EXPECT_EQ(TableRowSelect::valueIndexAt(c.tuple, c.tuple.find(c.marker)), c.value);
    }
}

// lossyConversionQuery covers only the columns valueExpression converts. For each, it asks whether
// converting to utf8mb4 left fewer characters once every '?' is removed, since a character with no
// utf8mb4 form comes out as '?'. MAX with IFNULL yields 1 or 0 per column, even on an empty table.
TEST(TableRowSelect, ALossyConversionIsTracedToItsColumn)
{
    const std::vector<TableRowSelect::Column> columns = {column("id", "int"), column("u", "varchar", "utf8mb4"),
                                                         column("a", "varchar", "cp1251"), column("b", "blob"),
                                                         column("e", "enum", "latin1")};
    EXPECT_EQ(TableRowSelect::lossyConversionQuery("app", "t", columns),
              "SELECT IFNULL(MAX(CHAR_LENGTH(REPLACE(CONVERT(`a` USING utf8mb4), '?', '')) < "
              "CHAR_LENGTH(REPLACE(`a`, '?', ''))), 0), IFNULL(MAX(CHAR_LENGTH(REPLACE(CONVERT(`e` USING utf8mb4), "
              "'?', '')) < CHAR_LENGTH(REPLACE(`e`, '?', ''))), 0) FROM `app`.`t`");
    // A table with no converted column needs no check, so no query is returned.
    EXPECT_EQ(TableRowSelect::lossyConversionQuery("app", "t", {column("id", "int"), column("u", "text", "utf8mb4")}),
              std::nullopt);
    struct Case {
        const char *name;
        std::vector<std::string> marks;
        std::optional<std::string> column;
    };
    // Marks line up with the converted columns only, here a and e, skipping int, utf8mb4 and blob
    // columns. lossyColumn names the first column whose mark is "1".
    const Case cases[] = {
        {"the first converted column", {"1", "0"}, "a"},
        {"the second converted column", {"0", "1"}, "e"},
        {"both: the first is named", {"1", "1"}, "a"},
        {"none", {"0", "0"}, std::nullopt},
        {"a short row", {"0"}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Builds a one-row QueryResult by hand, so lossyColumn runs without a server.
        QueryResult marks;
        marks.rows.push_back(c.marks);
        EXPECT_EQ(TableRowSelect::lossyColumn(columns, marks), c.column);
    }
    // A result with no row names no column.
    EXPECT_EQ(TableRowSelect::lossyColumn(columns, QueryResult{}), std::nullopt);
}

// columnOf reads a row of name, type, charset, maximum byte length and generated flag. The text
// NULL reads as an empty charset or no length. Missing trailing fields take those same defaults
// with generated false. A row without a type gives no column.
TEST(TableRowSelect, ReadsColumnsAndLeavesGeneratedOnesMarked)
{
    struct Case {
        const char *name;
        std::vector<std::string> row;
        std::optional<TableRowSelect::Column> column;
    };
    const Case cases[] = {
        {"a text column", {"c", "varchar", "latin1", "10", "0"}, TableRowSelect::Column{"c", "varchar", "latin1", 10, false}},
        {"a number has no character set or length", {"n", "int", "NULL", "NULL", "0"},
         TableRowSelect::Column{"n", "int", "", std::nullopt, false}},
        {"a generated column", {"g", "int", "NULL", "NULL", "1"}, TableRowSelect::Column{"g", "int", "", std::nullopt, true}},
        {"a short row of name and type", {"c", "int"}, TableRowSelect::Column{"c", "int", "", std::nullopt, false}},
        {"no type", {"c"}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ResultRows rows(std::vector<std::vector<std::string>>{c.row});
        const std::optional<TableRowSelect::Column> read = TableRowSelect::columnOf(rows[0]);
        // ASSERT ends the test on a mismatch, because the field checks below would otherwise read
        // an empty optional.
        ASSERT_EQ(read.has_value(), c.column.has_value());
        if (!read) continue;
        EXPECT_EQ(read->name, c.column->name);
        EXPECT_EQ(read->dataType, c.column->dataType);
        EXPECT_EQ(read->charset, c.column->charset);
        EXPECT_EQ(read->maxBytes, c.column->maxBytes);
        EXPECT_EQ(read->generated, c.column->generated);
    }
}

// rowMayExceed judges from declared types and lengths alone whether a row could render past the
// limit, so only those tables are measured. A json or point column without a length counts as
// unbounded, while bit does not. Lengths add up across columns: 200 text columns exceed the limit
// where one does not.
TEST(TableRowSelect, OnlyTablesThatCanHoldAnOversizedRowAreMeasured)
{
    // The cases hold for a limit 40 bytes under maxStatementBytes.
    const std::int64_t limit = TableRowSelect::maxStatementBytes - 40;
    struct Case {
        const char *name;
        std::vector<TableRowSelect::Column> columns;
        bool mayExceed;
    };
    const Case cases[] = {
        {"numbers and short texts", {column("id", "int"), column("name", "varchar", "utf8mb4", 160)}, false},
        {"a text", {column("t", "text", "utf8mb4", 65535)}, false},
        {"a long blob", {column("b", "longblob", "", 4294967295)}, true},
        {"a medium text", {column("t", "mediumtext", "utf8mb4", 16777215)}, true},
        {"a json column without a length", {column("j", "json")}, true},
        {"a point", {column("p", "point")}, true},
        {"a bit", {column("b", "bit")}, false},
        {"many texts add up", std::vector<TableRowSelect::Column>(200, column("t", "text", "latin1", 65535)), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TableRowSelect::rowMayExceed(c.columns, limit), c.mayExceed);
    }
}

TEST(TableRowSelect, TheOversizeMessageNamesTableColumnAndLimit)
{
    const std::vector<TableRowSelect::Column> columns = {column("id", "int"), column("b", "longblob"),
                                                         column("s", "varchar", "utf8mb4", 40)};
    // A text value costs 2 for its apostrophes plus its utf8mb4 bytes, plus one byte for each
    // backslash, apostrophe, NUL, Control-Z or carriage return, since twice the length minus the
    // length without those bytes leaves the length plus their count. "it's" takes 2 + 4 + 1 = 7,
    // and NULL takes 4.
    const std::string s = "IF(`s` IS NULL, 4, 2 + 2 * OCTET_LENGTH(CONVERT(`s` USING utf8mb4)) - "
                          "OCTET_LENGTH(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(CONVERT(`s` USING utf8mb4), '\\\\', "
                          "''), '''', ''), CHAR(0 USING utf8mb4), ''), CHAR(26 USING utf8mb4), ''), "
                          "CHAR(13 USING utf8mb4), '')))";
    // A binary value costs 4 as NULL and 2 as ''. Otherwise it costs 0x plus two hex digits per
    // byte, so a 3-byte blob takes 2 + 6 = 8.
    const std::string b = "IF(`b` IS NULL, 4, IF(OCTET_LENGTH(`b`) = 0, 2, 2 * OCTET_LENGTH(`b`) + 2))";
    // renderedSizeQuery returns max_allowed_packet, then the largest size of each column, then the
    // largest row. A row adds 2 for its parentheses and 1 for each comma between values.
    EXPECT_EQ(TableRowSelect::renderedSizeQuery("app", "t", {column("b", "blob"), column("s", "text", "latin1")}),
              "SELECT @@max_allowed_packet, MAX(" + b + "), MAX(" + s + "), MAX(2 + " + b + " + 1 + " + s
                  + ") FROM `app`.`t`");
    struct Case {
        const char *name;
        std::vector<std::string> sizes; // max_allowed_packet, one per column, the row
        std::optional<std::string> message;
    };
    // oversizeMessage reads the first value of the size row as max_allowed_packet. The cap is the
    // smaller of that and the dump's own limit, which is 16777113 bytes for these arguments. A
    // single value over the cap is reported first, naming its column. Otherwise a row over the cap
    // is reported, naming the column with the largest value. A row exactly at 16777113, sizes that
    // do not read as numbers, or a short row give no message.
    const Case cases[] = {
        {"a value over what an INSERT can carry", {"268435456", "3", "18000002", "3", "18000012"},
         "Table t: a value of column b takes 18000002 bytes in the dump, more than the 16777113 bytes a row may take "
         "(each INSERT of the dump must stay under 16 MiB). Backup discarded."},
        {"the server's own limit is lower", {"4194304", "3", "5000002", "3", "5000012"},
         "Table t: a value of column b takes 5000002 bytes in the dump, more than the 4194304 bytes a row may take "
         "(the server's max_allowed_packet). Backup discarded."},
        {"values that fit but a row that does not", {"268435456", "16777000", "9000002", "3", "25777009"},
         "Table t: a row takes 25777009 bytes in the dump, more than the 16777113 bytes a row may take (each INSERT "
         "of the dump must stay under 16 MiB); its largest value is in column id. Backup discarded."},
        {"exactly at the limit", {"268435456", "3", "16777103", "3", "16777113"}, std::nullopt},
        {"sizes that do not read", {"NULL", "3", "5", "3", "NULL"}, std::nullopt},
        {"a short row", {"268435456", "3"}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QueryResult sizes;
        sizes.rows.push_back(c.sizes);
        EXPECT_EQ(TableRowSelect::oversizeMessage("t", columns, 100, sizes), c.message);
    }
}

// chooseOrderKey reads rows of index name, column, position and expression flag. It picks the
// first index whose parts are all plain columns outside the nullable set, keeping its columns in
// row order. One expression part, at any position, rules out the whole index, but a plain column
// named NULL counts. Rows shorter than four fields are skipped.
TEST(TableRowSelect, TheFirstKeyOfPlainNotNullColumnsOrdersTheRows)
{
    struct Case {
        const char *name;
        ResultRows rows;
        std::set<std::string> nullable;
        std::optional<std::string> key;
        std::vector<std::string> columns;
    };
    const Case cases[] = {
        {"primary key first",
         {{"PRIMARY", "a", "1", "0"}, {"PRIMARY", "b", "2", "0"}, {"u", "c", "1", "0"}},
         {},
         "PRIMARY",
         {"a", "b"}},
        {"a nullable column rules a key out", {{"u1", "a", "1", "0"}, {"u2", "b", "1", "0"}}, {"a"}, "u2", {"b"}},
        {"an expression part rules a key out", {{"fx", "NULL", "1", "1"}, {"u", "b", "1", "0"}}, {}, "u", {"b"}},
        {"a column really called NULL is usable", {{"u", "NULL", "1", "0"}}, {}, "u", {"NULL"}},
        {"an expression as the second part", {{"fx", "a", "1", "0"}, {"fx", "NULL", "2", "1"}}, {}, std::nullopt, {}},
        {"short rows are skipped", {{"PRIMARY"}, {"u", "b", "1", "0"}}, {}, "u", {"b"}},
        {"no key", {}, {}, std::nullopt, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TableRowSelect::OrderKey> key = TableRowSelect::chooseOrderKey(c.rows, c.nullable);
        ASSERT_EQ(key.has_value(), c.key.has_value());
        if (key) {
            EXPECT_EQ(key->name, *c.key);
            EXPECT_EQ(key->columns, c.columns);
        }
    }
}

// signedInteger accepts only an optional sign followed by decimal digits that fill the whole text
// and fit in int64. A trailing space, an exponent, a lone sign, empty text or INT64_MAX plus one
// gives no value.
TEST(TableRowSelect, CountsReadOnlyDecimalIntegers)
{
    struct Case {
        const char *text;
        std::optional<std::int64_t> count;
    };
    const Case cases[] = {
        {"0", 0},
        {"1234567", 1234567},
        {"+5", 5},
        {"-3", -3},
        {"9223372036854775807", INT64_MAX},
        {"", std::nullopt},
        {"NULL", std::nullopt},
        {"12 ", std::nullopt},
        {"1e3", std::nullopt},
        {"+", std::nullopt},
        {"9223372036854775808", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StrictNumber::signedInteger(c.text), c.count);
    }
}

} // namespace
