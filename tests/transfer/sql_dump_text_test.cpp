// The dump's own lines and the statements that read one table, as pure text: comment escaping,
// the header, the block lines, the value expressions and the choice of the ordering key.
#include "transfer/sql_dump_text.h"
#include "transfer/table_row_select.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

TEST(SqlDumpText, CommentTextCannotEndOrHideTheLine)
{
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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SqlDumpText::commentText(c.text), c.comment);
    }
}

TEST(SqlDumpText, HeaderAndTableLines)
{
    EXPECT_EQ(SqlDumpText::header("app", 1741107909),
              "-- Velmora native export\n-- Database: app\n-- Generated: 2025-03-04 17:05:09 +0000\n"
              "SET NAMES utf8mb4;\n\n");
    EXPECT_EQ(SqlDumpText::header("a\nb", 0),
              "-- Velmora native export\n-- Database: a\\nb\n-- Generated: 1970-01-01 00:00:00 +0000\n"
              "SET NAMES utf8mb4;\n\n");

    struct Case {
        const char *name;
        std::string text;
        std::string expected;
    };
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
        {"view with drop", SqlDumpText::viewBlock("app", "v", "CREATE VIEW `v` AS select 1", true),
         "\n-- View `app`.`v`\nDROP VIEW IF EXISTS `v`;\nCREATE VIEW `v` AS select 1;\n"},
        {"view with an empty CREATE", SqlDumpText::viewBlock("app", "v", "", false), "\n-- View `app`.`v`\n;\n"},
        {"procedure with drop",
         SqlDumpText::routineBlock("app", "PROCEDURE", "p", "CREATE PROCEDURE `p`() BEGIN END", true),
         "\n-- PROCEDURE `app`.`p`\nDELIMITER $$\nDROP PROCEDURE IF EXISTS `p`$$\nCREATE PROCEDURE `p`() BEGIN END$$\n"
         "DELIMITER ;\n"},
        {"function without drop",
         SqlDumpText::routineBlock("app", "FUNCTION", "f", "CREATE FUNCTION `f`() RETURNS int RETURN 1", false),
         "\n-- FUNCTION `app`.`f`\nDELIMITER $$\nCREATE FUNCTION `f`() RETURNS int RETURN 1$$\nDELIMITER ;\n"},
        {"trigger with drop", SqlDumpText::triggerBlock("app", "t\r1", "CREATE TRIGGER x", true),
         "\n-- Trigger `app`.`t\\r1`\nDELIMITER $$\nDROP TRIGGER IF EXISTS `t\r1`$$\nCREATE TRIGGER x$$\nDELIMITER "
         ";\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text, c.expected);
    }
}

TEST(TableRowSelect, ValueExpressions)
{
    using TableRowSelect::Column;
    struct Case {
        const char *name;
        Column column;
        std::string expression;
    };
    const std::string hex = "IF(`c` IS NULL, 'NULL', IF(OCTET_LENGTH(`c`) = 0, '''''', CONCAT('0x', HEX(`c`))))";
    const std::string quoted = "IF(`c` IS NULL, 'NULL', QUOTE(`c`))";
    const Case cases[] = {
        {"int", {"c", "int"}, quoted},
        {"json", {"c", "json"}, quoted},
        {"varchar", {"c", "varchar"}, quoted},
        {"blob in capitals", {"c", "BLOB"}, hex},
        {"varbinary", {"c", "varbinary"}, hex},
        {"bit", {"c", "bit"}, hex},
        {"point", {"c", "point"}, hex},
        {"geometry", {"c", "geometry"}, hex},
        {"multipolygon", {"c", "multipolygon"}, hex},
        {"geometrycollection", {"c", "geometrycollection"}, hex},
        {"backtick in the name", {"a`b", "int"}, "IF(`a``b` IS NULL, 'NULL', QUOTE(`a``b`))"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TableRowSelect::valueExpression(c.column), c.expression);
    }
    const std::vector<Column> columns = {{"id", "int"}, {"img", "blob"}};
    EXPECT_EQ(TableRowSelect::columnList(columns), "`id`, `img`");
    EXPECT_EQ(TableRowSelect::rowSelect("app", "t", columns, TableRowSelect::OrderKey{"PRIMARY", {"id", "b`"}}),
              "SELECT CONCAT('(', CONCAT_WS(',', IF(`id` IS NULL, 'NULL', QUOTE(`id`)), "
              "IF(`img` IS NULL, 'NULL', IF(OCTET_LENGTH(`img`) = 0, '''''', CONCAT('0x', HEX(`img`))))), ')') "
              "FROM `app`.`t` ORDER BY `id`, `b```");
    EXPECT_EQ(TableRowSelect::rowSelect("app", "t", {{"id", "int"}}, std::nullopt),
              "SELECT CONCAT('(', CONCAT_WS(',', IF(`id` IS NULL, 'NULL', QUOTE(`id`))), ')') FROM `app`.`t`");
}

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
        EXPECT_EQ(TableRowSelect::parseCount(c.text), c.count);
    }
}

} // namespace
