/*
 * Checks that VelmoraSQLImportParser::parse turns a whole SQL script held in one string into its
 * ordered list of statements, and that it refuses broken scripts by throwing VelmoraTransferError
 * with one of four fixed messages. Both tests walk a table of named cases and tag each failure
 * with the case name through SCOPED_TRACE. The splitting cases compare the exact vector returned,
 * so trimming, comment handling and DELIMITER directives all show in the expected text. The
 * refusal cases compare only the message.
 */
#include "transfer/import/velmora_sql_import_parser.h"
#include "transfer/velmora_transfer_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

using Statements = std::vector<std::string>;

// The expected vectors show the delimiter and surrounding ASCII white space dropped, each line
// comment replaced by one line feed, block comments kept, and a last statement without a delimiter
// still returned.
TEST(SQLImportParserTest, SplitsStatements)
{
    // name labels the trace, text is the whole script, and statements is the exact list expected
    // in order; an empty list, as in the comments-only case, means the script yields no statement.
    struct Case {
        const char *name;
        std::string text;
        Statements statements;
    };
    const std::vector<Case> cases = {
        {"no final delimiter", "SELECT 1; SELECT 2", {"SELECT 1", "SELECT 2"}},
        {"procedure in a DELIMITER block",
         "DELIMITER $$\nCREATE PROCEDURE p() BEGIN SELECT 1; END$$\nDELIMITER ;\n",
         {"CREATE PROCEDURE p() BEGIN SELECT 1; END"}},
        {"directive after blanks, lower case, tab",
         "  delimiter\t//\nSELECT 1//\nDELIMITER ;\nSELECT 2;",
         {"SELECT 1", "SELECT 2"}},
        {"a value holding white space beyond ASCII",
         "DELIMITER a\xC2\xA0"
         "b\nSELECT 1a\xC2\xA0"
         "b\nDELIMITER ;",
         {"SELECT 1"}},
        {"a dotless i is no letter of the keyword",
         "del\xC4\xB1miter //\nSELECT 1;",
         {"del\xC4\xB1miter //\nSELECT 1"}},
        {"DELIMITERS is a word", "DELIMITERS x;\n", {"DELIMITERS x"}},
        {"directive after a delimiter on its line is text", "SELECT 1; DELIMITER $$\n;", {"SELECT 1", "DELIMITER $$"}},
        {"quotes hold delimiters",
         "SELECT 'a;b', \"c;d\", `e;f`; SELECT 'it''s', 'a\\'b', `x\\`;",
         {"SELECT 'a;b', \"c;d\", `e;f`", "SELECT 'it''s', 'a\\'b', `x\\`"}},
        {"line comments leave one line break",
         "SELECT 1 # c\nFROM t -- d\r\nWHERE 1--2;",
         {"SELECT 1 \nFROM t \nWHERE 1--2"}},
        {"block comments stay", "/* a; */ SELECT /*!40101 2 */;", {"/* a; */ SELECT /*!40101 2 */"}},
        {"comments only", "-- one\n# two\n", {}},
        {"CR LF splits like LF",
         "DELIMITER $$\r\nSELECT 1$$\r\nDELIMITER ;\r\nSELECT 2 -- c\r\n;\r\n",
         {"SELECT 1", "SELECT 2"}},
        {"lone CR ends a line",
         "SELECT 1 # c\rFROM t;\rDELIMITER //\rSELECT 2//\rDELIMITER ;",
         {"SELECT 1 \nFROM t", "SELECT 2"}},
        // The server reads code points and gives meaning to ASCII only.
        {"mark on the delimiter", "SELECT 1;\xCC\x81 SELECT 2;", {"SELECT 1", "\xCC\x81 SELECT 2"}},
        {"combining acute after a quote",
         "INSERT INTO t VALUES ('\xCC\x81x'), ('after'); SELECT 2",
         {"INSERT INTO t VALUES ('\xCC\x81x'), ('after')", "SELECT 2"}},
        {"dashes before a no-break space are no comment",
         "UPDATE n SET a = a --\xC2\xA0"
         "b + 1;",
         {"UPDATE n SET a = a --\xC2\xA0"
          "b + 1"}},
        {"dashes before a control character begin a comment", "SELECT 1 --\x01x;\n;", {"SELECT 1"}},
        {"no-break space and line separator are text",
         "\xC2\xA0SELECT 1 AS c\xC2\xA0; SELECT 2\xE2\x80\xA8;\v\f\t",
         {"\xC2\xA0SELECT 1 AS c\xC2\xA0", "SELECT 2\xE2\x80\xA8"}},
        {"ill-formed UTF-8", "SELECT '\xFF';", {"SELECT '\xEF\xBF\xBD'"}},
    };
    // Each case runs on its own, so a thrown error in one case does not stop the cases after it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A refusal where a split was expected is caught and reported with its message, rather
        // than escaping as an uncaught exception that would end the whole test.
        try {
            EXPECT_EQ(VelmoraSQLImportParser::parse(c.text), c.statements);
        } catch (const VelmoraTransferError &error) {
            ADD_FAILURE() << error.message;
        }
    }
}

// Every script here must throw. A directive counts as inside a statement even when only a block
// comment, or white space beyond ASCII, comes before it.
TEST(SQLImportParserTest, RefusesBrokenScripts)
{
    struct Case {
        const char *name;
        std::string text;
        std::string error;
    };
    // The messages are compared for exact equality, so any change to the parser's wording must be
    // made here too.
    const std::string unfinished = "DELIMITER directive encountered inside an unfinished statement";
    const std::string invalid = "Invalid DELIMITER directive";
    const std::string open = "SQL file ends inside a quoted string or block comment";
    const std::string notReset = "SQL file ends without resetting DELIMITER to ;";
    const std::vector<Case> cases = {
        {"delimiter not set back", "DELIMITER $$\nCREATE PROCEDURE p() BEGIN SELECT 1; END$$\n", notReset},
        {"directive inside a statement", "SELECT 1\nDELIMITER $$\n", unfinished},
        {"block comment before the directive", "/* c */\nDELIMITER $$\n", unfinished},
        {"block comment on the directive's line", "SELECT 1;\n/* c */ DELIMITER $$\n", unfinished},
        {"white space beyond ASCII before the keyword is text",
         "\xE3\x80\x80"
         "DELIMITER //\nSELECT 1//\nDELIMITER ;",
         unfinished},
        {"keyword alone", "DELIMITER\nSELECT 1;", invalid},
        {"keyword at the end", "SELECT 1;\nDELIMITER", invalid},
        {"value holding white space", "DELIMITER $ $\n", invalid},
        {"open apostrophe", "SELECT 1;\nSELECT 'abc", open},
        {"open block comment", "SELECT 1 /* abc", open},
        {"escaped closing quote", "SELECT 'abc\\'", open},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Reaching the next line means parse returned normally; the statement count shows how
            // the script was split instead of refused.
            const Statements statements = VelmoraSQLImportParser::parse(c.text);
            ADD_FAILURE() << "split into " << statements.size() << " statements";
        } catch (const VelmoraTransferError &error) {
            EXPECT_EQ(error.message, c.error);
        }
    }
}

} // namespace
} // namespace velmora
