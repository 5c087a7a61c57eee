/*
 * Tests VelmoraStreamingSQLReader, which reads an SQL file in chunks and returns one Entry per
 * nextStatement call, holding the statement text and the line it starts on, then std::nullopt at
 * the end. The fixture writes each input to a scratch file, and readAll drains a reader, keeping
 * the entries returned before any VelmoraTransferError along with that error's message. Most cases
 * are replayed over several chunk sizes, and with the byte-by-byte flag, so the outcome must not
 * depend on where a chunk ends. Other tests cover the Quoting options, the pause a reader makes
 * until setQuoting when it follows the session, mayChangeQuoting, bytesRead, files changed after
 * opening, and system errors.
 */
#include "transfer/import/velmora_streaming_sql_reader.h"
#include "transfer/velmora_transfer_error.h"

#include "support/scratch_files.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace velmora {

// Lets gtest print an Entry in failure messages as its line and text. It sits in namespace
// velmora, the namespace that encloses Entry, so that argument-dependent lookup finds it.
inline void PrintTo(const VelmoraStreamingSQLReader::Entry &entry, std::ostream *out)
{
    *out << "line " << entry.line << ": \"" << entry.sql << '"';
}

namespace {

using Entry = VelmoraStreamingSQLReader::Entry;

// entries holds what was returned before the reading stopped; error stays empty when the file was
// read to its end.
struct Outcome {
    std::vector<Entry> entries;
    std::string error; // the message the reading ended with, if any
};

class StreamingSQLReaderTest : public ::testing::Test, protected test::ScratchFiles {
protected:
    // Every call overwrites the same script.sql in the scratch directory, so each write replaces
    // the previous case's input. The path is returned as std::string for the reader's constructor.
    std::string write(const std::string &bytes)
    {
        put("script.sql", QByteArray(bytes.data(), qsizetype(bytes.size())));
        return path("script.sql").toStdString();
    }

    // Reads until nextStatement returns std::nullopt, then calls it once more to check that the
    // end stays the end. An exception ends the loop but keeps the entries gathered so far, which
    // lets a case expect both statements and an error. close() runs on both paths.
    static Outcome readAll(const std::string &file, const VelmoraStreamingSQLReader::Options &options)
    {
        Outcome outcome;
        VelmoraStreamingSQLReader reader(file, options);
        try {
            while (std::optional<Entry> entry = reader.nextStatement()) outcome.entries.push_back(*entry);
            EXPECT_EQ(reader.nextStatement(), std::nullopt) << "a second call after the end";
        } catch (const VelmoraTransferError &error) {
            outcome.error = error.message;
        }
        reader.close();
        return outcome;
    }
};

std::string repeat(char c, std::size_t count)
{
    return std::string(count, c);
}

// Every case is read with the full chunk and with chunks of a few bytes, which put a chunk's end
// inside every multi-byte character, CR LF pair and delimiter of the input, and both with the
// fast scan and byte by byte.
TEST_F(StreamingSQLReaderTest, StatementsLinesAndFailuresAgreeForEveryChunkSize)
{
    // line counts from 1 and is the line where the statement's first text stands. For example, "#
    // c\n\n  SELECT 1;" gives 3, since the comment and the blank line are skipped. An empty error
    // means the reading must end without one.
    struct Case {
        const char *name;
        std::string input;
        std::vector<Entry> entries;
        std::string error;
    };
    // 1 << 20 is 1,048,576 bytes, far longer than the default chunk, so a single statement and
    // line must be carried across many chunks.
    const std::string longValue = repeat('x', 1 << 20);
    const std::vector<Case> cases = {
        {"one statement per line", "SELECT 1;\nSELECT 2;\n", {{"SELECT 1", 1}, {"SELECT 2", 2}}, ""},
        {"two statements on one line", "SELECT 1; SELECT 2;", {{"SELECT 1", 1}, {"SELECT 2", 1}}, ""},
        {"empty file", "", {}, ""},
        {"only white space and line comments", "  \n# one\n-- two\n;\n\t\n", {}, ""},
        {"delimiter inside quotes",
         "SELECT 'a;b';\nSELECT \"c;d\", `e;f`;\n",
         {{"SELECT 'a;b'", 1}, {"SELECT \"c;d\", `e;f`", 2}},
         ""},
        {"doubled and escaped quotes",
         "SELECT 'it''s';\nSELECT 'a\\'b';\nSELECT \"q\"\"r\\\"\";\n",
         {{"SELECT 'it''s'", 1}, {"SELECT 'a\\'b'", 2}, {"SELECT \"q\"\"r\\\"\"", 3}},
         ""},
        {"backslash ordinary inside backticks",
         "SELECT `a\\`;\nSELECT 2;\n",
         {{"SELECT `a\\`", 1}, {"SELECT 2", 2}},
         ""},
        {"line comment before the delimiter line", "SELECT 1 -- note\n;\n", {{"SELECT 1", 1}}, ""},
        {"dashes without white space", "SELECT 1--2;\n", {{"SELECT 1--2", 1}}, ""},
        {"line comment keeps one line break", "SELECT 1 # why\nFROM t;\n", {{"SELECT 1 \nFROM t", 1}}, ""},
        {"statement after comment and blank lines", "# c\n\n  SELECT 1;\n", {{"SELECT 1", 3}}, ""},
        {"block comment starts a statement",
         "SELECT 1;\n/* c;\n */ SELECT 2;\n",
         {{"SELECT 1", 1}, {"/* c;\n */ SELECT 2", 2}},
         ""},
        {"quoted value over two lines", "INSERT INTO t VALUES ('a\nb');\n", {{"INSERT INTO t VALUES ('a\nb')", 1}}, ""},
        {"procedure in a DELIMITER block",
         "DELIMITER $$\nCREATE PROCEDURE p() BEGIN SELECT 1; END$$\nDELIMITER ;\nSELECT 2;\n",
         {{"CREATE PROCEDURE p() BEGIN SELECT 1; END", 2}, {"SELECT 2", 4}},
         ""},
        {"directive in lower case", "delimiter //\nSELECT 1//\n", {{"SELECT 1", 2}}, ""},
        {"a dotless i is no letter of the keyword",
         "del\xC4\xB1miter //\nSELECT 1;\n",
         {{"del\xC4\xB1miter //\nSELECT 1", 1}},
         ""},
        {"directive inside an unfinished statement is text",
         "SELECT 1\nDELIMITER $$\n;\n",
         {{"SELECT 1\nDELIMITER $$", 1}},
         ""},
        {"delimiter starting with a comment sign", "DELIMITER #x\nSELECT 1#x\n;\n", {{"SELECT 1\n;", 2}}, ""},
        {"delimiter starting with dashes",
         "DELIMITER --\nSELECT 1-- \nSELECT 2--x\n",
         {{"SELECT 1\nSELECT 2", 2}, {"x", 3}},
         ""},
        {"delimiter beyond ASCII, a mark after it",
         "DELIMITER \xC2\xA7\nSELECT '\xC3\xA9'\xC2\xA7 SELECT 2\xC2\xA7\xCC\x81x\xC2\xA7\n",
         {{"SELECT '\xC3\xA9'", 2}, {"SELECT 2", 2}, {"\xCC\x81x", 2}},
         ""},
        {"last line without line feed", "SELECT 9", {{"SELECT 9", 1}}, ""},
        {"line comment on the last line", "SELECT 1;\nSELECT 2 -- end", {{"SELECT 1", 1}, {"SELECT 2", 2}}, ""},
        {"CR LF line ends",
         "SELECT 1;\r\nSELECT\r\n 2;\r\n# c\r\n\r\nSELECT 3 --\r\n;\r\n",
         {{"SELECT 1", 1}, {"SELECT\r\n 2", 2}, {"SELECT 3", 6}},
         ""},
        {"byte order mark", "\xEF\xBB\xBFSELECT 1;\n", {{"SELECT 1", 1}}, ""},
        {"byte order mark alone", "\xEF\xBB\xBF", {}, ""},
        // The server reads code points and gives meaning to ASCII only.
        {"mark on the delimiter", "SELECT 1;\xCC\x81 SELECT 2;\n", {{"SELECT 1", 1}, {"\xCC\x81 SELECT 2", 1}}, ""},
        {"combining acute after a quote",
         "INSERT INTO t VALUES (1,'\xCC\x81x'),(2,'after');\nSELECT 2;\n",
         {{"INSERT INTO t VALUES (1,'\xCC\x81x'),(2,'after')", 1}, {"SELECT 2", 2}},
         ""},
        {"vowel sign after a quote",
         "SELECT '\xE0\xA4\xBF';\nSELECT 2;\n",
         {{"SELECT '\xE0\xA4\xBF'", 1}, {"SELECT 2", 2}},
         ""},
        {"zero width joiner around a quote",
         "SELECT 'a\xE2\x80\x8D'\xE2\x80\x8D;\n",
         {{"SELECT 'a\xE2\x80\x8D'\xE2\x80\x8D", 1}},
         ""},
        {"prepended sign before a quote", "SELECT \xD8\x80'a';\n", {{"SELECT \xD8\x80'a'", 1}}, ""},
        {"dashes before a no-break space are no comment",
         "UPDATE n SET a = a --\xC2\xA0"
         "b + 1;\n",
         {{"UPDATE n SET a = a --\xC2\xA0"
           "b + 1",
           1}},
         ""},
        {"dashes before a control character begin a comment", "SELECT 1 --\x01x;\n;\n", {{"SELECT 1", 1}}, ""},
        {"dashes at the end of the file", "SELECT 1 --", {{"SELECT 1", 1}}, ""},
        {"no-break space and line separator are text",
         "\xC2\xA0SELECT 1 AS c\xC2\xA0;\nSELECT 2\xE2\x80\xA8;\n\xE3\x80\x80\n;\n",
         {{"\xC2\xA0SELECT 1 AS c\xC2\xA0", 1}, {"SELECT 2\xE2\x80\xA8", 2}, {"\xE3\x80\x80", 3}},
         ""},
        {"a mark on a space makes no white space", "SELECT 1 \xCC\x81;\n", {{"SELECT 1 \xCC\x81", 1}}, ""},
        {"ASCII white space around statements", "\v\f SELECT 1\t\v\f\r;\n", {{"SELECT 1", 1}}, ""},
        {"line of a megabyte",
         "SELECT '" + longValue + "';\nSELECT 2;\n",
         {{"SELECT '" + longValue + "'", 1}, {"SELECT 2", 2}},
         ""},
        {"unterminated quote after two statements",
         "SELECT 1;\nSELECT 2;\nSELECT 'x\n;\n",
         {{"SELECT 1", 1}, {"SELECT 2", 2}},
         "Unterminated quote or comment near line 4"},
        {"unterminated block comment",
         "SELECT 1;\n/* open\n",
         {{"SELECT 1", 1}},
         "Unterminated quote or comment near line 2"},
        {"escape at the end of the file", "SELECT '\\", {}, "Unterminated quote or comment near line 1"},
        {"invalid UTF-8 after two statements",
         "SELECT 1;\nSELECT 2;\n\n\nSELECT '\xC3\x28';\nSELECT 3;\n",
         {{"SELECT 1", 1}, {"SELECT 2", 2}},
         "Invalid UTF-8 at line 5"},
        {"invalid UTF-8 on the last line",
         "SELECT 1;\nSELECT '\xED\xA0\x80'",
         {{"SELECT 1", 1}},
         "Invalid UTF-8 at end of SQL file"},
        {"statements on the line before invalid UTF-8",
         "SELECT 1; SELECT 2;\n\xFF\n",
         {{"SELECT 1", 1}, {"SELECT 2", 1}},
         "Invalid UTF-8 at line 2"},
        // DELIMITER lines as the mariadb client reads them.
        {"block comment on the line before the directive",
         "/* header */\n\nDELIMITER $$\nSELECT 1$$\n",
         {{"SELECT 1", 4}},
         ""},
        {"comments before the directive", "/* a */ /* b; */ -- c\nDELIMITER //\nSELECT 1//\n", {{"SELECT 1", 3}}, ""},
        {"tab after the keyword", "DELIMITER\t$$\nSELECT 1;\nSELECT 2$$\n", {{"SELECT 1;\nSELECT 2", 2}}, ""},
        {"apostrophes around the value", "DELIMITER '$$'\nSELECT 1$$\n", {{"SELECT 1", 2}}, ""},
        {"double quotes around the value", "DELIMITER \"//\" -- x\nSELECT 1//\n", {{"SELECT 1", 2}}, ""},
        {"backticks around the value", "DELIMITER `;;`\nSELECT 1;;\n", {{"SELECT 1", 2}}, ""},
        {"a quoted value holding a space", "DELIMITER 'a b'\nSELECT 1a b\n", {{"SELECT 1", 2}}, ""},
        {"comment after the value",
         "DELIMITER $$ -- note\nSELECT 1$$\nDELIMITER ; # back\nSELECT 2;\n",
         {{"SELECT 1", 2}, {"SELECT 2", 4}},
         ""},
        {"words after the value", "  delimiter  //  x\r\nSELECT 1//\r\n", {{"SELECT 1", 2}}, ""},
        {"white space beyond ASCII in the value",
         "SELECT 1;\nDELIMITER a\xE3\x80\x80"
         "b\nSELECT 2a\xE3\x80\x80"
         "b\n",
         {{"SELECT 1", 1}, {"SELECT 2", 3}},
         ""},
        {"an executable comment is statement text",
         "/*!40101 SET @x = 1 */\nDELIMITER $$\n;\n",
         {{"/*!40101 SET @x = 1 */\nDELIMITER $$", 1}},
         ""},
        {"a comment still open is no statement start",
         "/* open\nDELIMITER $$\n*/ SELECT 1;\n",
         {{"/* open\nDELIMITER $$\n*/ SELECT 1", 1}},
         ""},
        {"DELIMITERS is a word", "DELIMITERS x;\n", {{"DELIMITERS x", 1}}, ""},
        {"keyword without a value", "SELECT 1;\nDELIMITER\n", {{"SELECT 1", 1}}, "Invalid DELIMITER at line 2"},
        {"keyword and blanks without a value", "DELIMITER \t \r\n", {}, "Invalid DELIMITER at line 1"},
        {"empty quoted value", "DELIMITER ''\n", {}, "Invalid DELIMITER at line 1"},
    };
    // chunk is the number of bytes read from the file at a time; plain is the option the traces
    // label "byte by byte".
    struct Reading {
        std::size_t chunk;
        bool plain;
    };
    // Seven readings per case: five with the fast scan at the default size and at 1, 2, 3 and 7
    // bytes, and two byte by byte. Each must give the same entries, lines and error text.
    const Reading readings[] = {
        {VelmoraStreamingSQLReader::defaultChunkSize, false}, {1, false}, {2, false}, {3, false}, {7, false},
        {VelmoraStreamingSQLReader::defaultChunkSize, true},  {2, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = write(c.input);
        for (const Reading &reading : readings) {
            // Only the megabyte case exceeds 100000 bytes. It skips sizes 1, 2 and 3, which would
            // take hundreds of thousands of reads per pass, while chunks of 7 still end inside its
            // long line.
            if (c.input.size() > 100000 && reading.chunk < 7) continue;
            SCOPED_TRACE("chunk " + std::to_string(reading.chunk) + (reading.plain ? ", byte by byte" : ""));
            // Only the chunk size and the plain flag are given. The quoting is left at its
            // default, under which these cases expect the reader never to pause and backslashes to
            // escape inside quotes.
            const Outcome outcome = readAll(file, {reading.chunk, reading.plain});
            EXPECT_EQ(outcome.entries, c.entries);
            EXPECT_EQ(outcome.error, c.error);
        }
    }
}

// Whether a backslash escapes and what a double quote opens are the session's SQL mode's to say.
TEST_F(StreamingSQLReaderTest, QuotedTextIsReadAsTheSessionReadsIt)
{
    using Quoting = VelmoraStreamingSQLReader::Quoting;
    // The first field says whether a backslash escapes inside quoted text, and the second whether
    // a double quote opens an identifier, as a backtick does, rather than a string. A default
    // Quoting has backslashes escaping and double quotes opening strings.
    const Quoting standard;
    const Quoting noBackslashEscapes{false, false};
    const Quoting ansiQuotes{true, true};
    const Quoting both{false, true};
    struct Case {
        const char *name;
        Quoting quoting;
        std::string input;
        std::vector<Entry> entries;
        std::string error;
    };
    const std::string routine = "DELIMITER ;;\nCREATE FUNCTION f() RETURNS VARCHAR(9) RETURN 'C:\\';;\nDELIMITER ;\n"
                                "SELECT 2;\n";
    const std::string identifier = "CREATE PROCEDURE p() SELECT 1 AS \"a\\\";\nSELECT 'b\\'';\n";
    const std::vector<Case> cases = {
        {"a literal ending in a backslash, backslashes escaping",
         standard,
         routine,
         {},
         "Unterminated quote or comment near line 4"},
        {"a literal ending in a backslash under NO_BACKSLASH_ESCAPES",
         noBackslashEscapes,
         routine,
         {{"CREATE FUNCTION f() RETURNS VARCHAR(9) RETURN 'C:\\'", 2}, {"SELECT 2", 4}},
         ""},
        {"doubled quotes under NO_BACKSLASH_ESCAPES",
         noBackslashEscapes,
         "SELECT 'it''s\\', \"\\\"\"\";\n",
         {{"SELECT 'it''s\\', \"\\\"\"\"", 1}},
         ""},
        {"an identifier ending in a backslash under ANSI_QUOTES",
         ansiQuotes,
         identifier,
         {{"CREATE PROCEDURE p() SELECT 1 AS \"a\\\"", 1}, {"SELECT 'b\\''", 2}},
         ""},
        {"the same text, double quotes quoting text",
         standard,
         identifier,
         {},
         "Unterminated quote or comment near line 2"},
        {"both modes",
         both,
         "SELECT \"a\\\", 'b\\';\nSELECT `c\\`;\n",
         {{"SELECT \"a\\\", 'b\\'", 1}, {"SELECT `c\\`", 2}},
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = write(c.input);
        for (const bool plain : {false, true}) {
            SCOPED_TRACE(plain ? "byte by byte" : "fast scan");
            // Three-byte chunks, both scans, and the case's quoting passed as the third option.
            const Outcome outcome = readAll(file, {3, plain, c.quoting});
            EXPECT_EQ(outcome.entries, c.entries);
            EXPECT_EQ(outcome.error, c.error);
        }
    }
}

// A reader that follows the session stops in front of the first statement, and after each one
// that may change the session's SQL mode, until it is told how the session reads quoted text; it
// reads nothing of the statement in front of it meanwhile, even on the same line.
TEST_F(StreamingSQLReaderTest, AReaderFollowingTheSessionWaitsForItsQuoting)
{
    using Quoting = VelmoraStreamingSQLReader::Quoting;
    // One nextStatement call, the quotingWanted value expected after it, and the quoting to hand
    // over next, if any. An empty entry together with a wanted line means a pause; an empty entry
    // with nothing wanted means the end.
    struct Step {
        std::optional<Entry> entry;         // what nextStatement() returns
        std::optional<std::int64_t> wanted; // quotingWanted() after it
        std::optional<Quoting> answer;      // handed over after it
    };
    struct Case {
        const char *name;
        std::string input;
        std::vector<Step> steps;
    };
    const Quoting standard;
    const Quoting noBackslashEscapes{false, false};
    const Quoting ansiQuotes{true, true};
    const std::vector<Case> cases = {
        {"nothing but comments waits for nothing", "-- a\n# b\n\n", {{std::nullopt, std::nullopt, std::nullopt}}},
        {"the first statement waits, and one that names the mode",
         "# head\n\n  SELECT 1;\nSET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'; -- c\n\n SELECT 'C:\\'; SELECT 3;\n",
         {{std::nullopt, 3, standard},
          {Entry{"SELECT 1", 3}, std::nullopt, std::nullopt},
          {Entry{"SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'", 4}, std::nullopt, std::nullopt},
          {std::nullopt, 6, noBackslashEscapes},
          {Entry{"SELECT 'C:\\'", 6}, std::nullopt, std::nullopt},
          {Entry{"SELECT 3", 6}, std::nullopt, std::nullopt},
          {std::nullopt, std::nullopt, std::nullopt}}},
        {"on one line, an executable comment naming the mode",
         "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='ANSI_QUOTES' */; SELECT \"a\\\"; SELECT 2",
         {{std::nullopt, 1, standard},
          {Entry{"/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='ANSI_QUOTES' */", 1}, std::nullopt, std::nullopt},
          {std::nullopt, 1, ansiQuotes},
          {Entry{"SELECT \"a\\\"", 1}, std::nullopt, std::nullopt},
          {Entry{"SELECT 2", 1}, std::nullopt, std::nullopt},
          {std::nullopt, std::nullopt, std::nullopt}}},
        {"a DELIMITER line between waits for nothing",
         "set @@Sql_Mode := '';\nDELIMITER $$\nSELECT 1$$\n",
         {{std::nullopt, 1, standard},
          {Entry{"set @@Sql_Mode := ''", 1}, std::nullopt, std::nullopt},
          {std::nullopt, 3, standard},
          {Entry{"SELECT 1", 3}, std::nullopt, std::nullopt},
          {std::nullopt, std::nullopt, std::nullopt}}},
        {"the mode named last",
         "SELECT 1;\nSET sql_mode = '';\n-- end\n",
         {{std::nullopt, 1, standard},
          {Entry{"SELECT 1", 1}, std::nullopt, std::nullopt},
          {Entry{"SET sql_mode = ''", 2}, std::nullopt, std::nullopt},
          {std::nullopt, std::nullopt, std::nullopt}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = write(c.input);
        for (const std::size_t chunk : {std::size_t(2), VelmoraStreamingSQLReader::defaultChunkSize}) {
            for (const bool plain : {false, true}) {
                SCOPED_TRACE("chunk " + std::to_string(chunk) + (plain ? ", byte by byte" : ""));
                // std::nullopt as the quoting makes the reader follow the session: it reads no
                // statement until setQuoting answers, and it pauses again after each statement
                // that mayChangeQuoting flags.
                VelmoraStreamingSQLReader reader(file, {chunk, plain, std::nullopt});
                for (std::size_t i = 0; i < c.steps.size(); ++i) {
                    SCOPED_TRACE("step " + std::to_string(i + 1));
                    const Step &step = c.steps[i];
                    // Order matters: quotingWanted is checked after each call, and the answer is
                    // handed over only after the pause has been seen.
                    EXPECT_EQ(reader.nextStatement(), step.entry);
                    EXPECT_EQ(reader.quotingWanted(), step.wanted);
                    if (step.answer) reader.setQuoting(*step.answer);
                }
                // Once the last step is done, the reader must stay at its end.
                EXPECT_EQ(reader.nextStatement(), std::nullopt) << "after the end";
            }
        }
    }
}

// mayChangeQuoting is static and looks only at a statement's text. The cases fit a search for
// sql_mode in any letter case anywhere in the text: @@Session.SQL_Mode counts, while sqlmode, sql
// mode, sql_mod, sql-mode and _mode do not.
TEST_F(StreamingSQLReaderTest, StatementsThatMayChangeTheQuotingNameTheSqlMode)
{
    struct Case {
        const char *name;
        const char *sql;
        bool changes;
    };
    const Case cases[] = {
        {"a SET", "SET SESSION sql_mode = 'ANSI_QUOTES'", true},
        {"a system variable in mixed case", "SET @@Session.SQL_Mode := DEFAULT", true},
        {"an executable comment", "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */", true},
        {"at the very start and end", "sql_mode", true},
        {"another variable", "SET SESSION time_zone = '+00:00'", false},
        {"near misses", "SELECT sqlmode, sql mode, ql_mode, sql_mod, sql-mode", false},
        {"too short", "_mode", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VelmoraStreamingSQLReader::mayChangeQuoting(c.sql), c.changes);
    }
}

// A file of several chunks whose first chunk ends inside a two-byte character, the second inside
// CR LF and the third inside a two-character delimiter.
TEST_F(StreamingSQLReaderTest, ChunkEndsInsideCharactersLineEndsAndDelimiters)
{
    // The offsets below assume the reader's default chunk size, which is what the path-only
    // constructor at the end uses.
    const std::size_t chunk = VelmoraStreamingSQLReader::defaultChunkSize;
    // The opening text is 22 bytes: 12 for the directive, 2 for CR LF and 8 for SELECT and the
    // quote.
    std::string input = "DELIMITER ;;\r\nSELECT '";
    // Padding to chunk - 1 bytes puts the two-byte character at offsets chunk - 1 and chunk, one
    // byte on each side of the first chunk's end. The next paddings do the same for CR LF at 2 *
    // chunk - 1 and, after a closing quote at 3 * chunk - 2, for the ;; delimiter at 3 * chunk -
    // 1.
    input += repeat('a', chunk - 1 - input.size()) + "\xC3\xA9';;\r\nSELECT '";
    input += repeat('b', 2 * chunk - 1 - input.size()) + "\r\n';;\r\nSELECT '";
    input += repeat('c', 3 * chunk - 2 - input.size()) + "';;\r\n";
    // These asserts stop the test if the arithmetic above ever misplaces a split.
    ASSERT_EQ(input.substr(chunk - 1, 2), "\xC3\xA9");
    ASSERT_EQ(input.substr(2 * chunk - 1, 2), "\r\n");
    ASSERT_EQ(input.substr(3 * chunk - 1, 2), ";;");

    VelmoraStreamingSQLReader reader(write(input));
    std::vector<Entry> entries;
    while (std::optional<Entry> entry = reader.nextStatement()) entries.push_back(*entry);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].sql.substr(entries[0].sql.size() - 3), "\xC3\xA9'");
    EXPECT_EQ(entries[1].sql.substr(entries[1].sql.size() - 3), "\r\n'");
    EXPECT_EQ(entries[2].sql.back(), '\'');
    EXPECT_EQ((std::vector<std::int64_t>{entries[0].line, entries[1].line, entries[2].line}),
              (std::vector<std::int64_t>{2, 3, 5}));
    // After the last statement, the whole file has been taken in.
    EXPECT_EQ(reader.bytesRead(), std::int64_t(input.size()));
}

// bytesRead counts bytes taken from the file a chunk at a time, not bytes in returned statements,
// and construction reads nothing. The 20-byte file is read whole by the first call. The
// 100013-byte file stops after one default chunk, since SELECT 1 ends inside it, and reaches its
// full size only once the end is read.
TEST_F(StreamingSQLReaderTest, BytesReadCountsWholeChunksAhead)
{
    const std::string small = "SELECT 1;\nSELECT 2;\n";
    VelmoraStreamingSQLReader whole(write(small));
    EXPECT_EQ(whole.bytesRead(), 0);
    ASSERT_TRUE(whole.nextStatement());
    EXPECT_EQ(whole.bytesRead(), std::int64_t(small.size()));

    const std::string big = "SELECT 1;\n# " + repeat('x', 100000) + "\n";
    VelmoraStreamingSQLReader chunked(write(big));
    ASSERT_TRUE(chunked.nextStatement());
    EXPECT_EQ(chunked.bytesRead(), std::int64_t(VelmoraStreamingSQLReader::defaultChunkSize));
    EXPECT_EQ(chunked.nextStatement(), std::nullopt);
    EXPECT_EQ(chunked.bytesRead(), std::int64_t(big.size()));
}

// A file opened by the caller is read up to the size it had then; a writer that changed it
// meanwhile fails the end of the reading, and what its last line held is never returned.
TEST_F(StreamingSQLReaderTest, AnOpenedFileIsReadUpToItsSizeAndAChangeFailsItsEnd)
{
    // change runs after the reader has opened the file and before its first nextStatement call; it
    // may append or shorten.
    struct Case {
        const char *name;
        std::string bytes;
        std::function<void(const QString &)> change; // after the opening, before the first read
        std::vector<Entry> entries;
        std::string error;
    };
    // Each returned lambda appends the bytes. An ASSERT failing inside it returns from the lambda
    // only, and gtest still records the failure.
    const auto append = [](const char *bytes) {
        return [bytes](const QString &file) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::Append));
            ASSERT_GT(f.write(bytes), 0);
        };
    };
    const std::string changed = "The file changed while it was read";
    // "cut short" removes the last 14 bytes, " WHERE id = 2;", leaving "SELECT 1;\nDELETE FROM t".
    // That undelimited last line is not returned, because the size no longer matches.
    const Case cases[] = {
        {"unchanged", "SELECT 1;\nSELECT 2", [](const QString &) {}, {{"SELECT 1", 1}, {"SELECT 2", 2}}, ""},
        {"the rest of a statement without its delimiter arrives", "SELECT 1;\nDELETE FROM t",
         append(" WHERE id = 2;\n"), {{"SELECT 1", 1}}, changed},
        {"a statement on the last line arrives", "SELECT 1;\n", append("DROP TABLE t;\n"), {{"SELECT 1", 1}}, changed},
        {"cut short", "SELECT 1;\nDELETE FROM t WHERE id = 2;",
         [](const QString &file) { ASSERT_TRUE(QFile::resize(file, QFile(file).size() - 14)); }, {{"SELECT 1", 1}},
         changed},
    };
    for (const std::size_t chunk : {std::size_t(3), VelmoraStreamingSQLReader::defaultChunkSize}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunk));
            write(c.bytes);
            // The reader gets a RegularFile opened before change runs, so the size it reads up to
            // is fixed before the file is altered.
            VelmoraStreamingSQLReader reader(RegularFile(path("script.sql")), {chunk, false});
            c.change(path("script.sql"));
            Outcome outcome;
            try {
                while (std::optional<Entry> entry = reader.nextStatement()) outcome.entries.push_back(*entry);
            } catch (const VelmoraStreamingSQLReader::FileChanged &error) {
                outcome.error = error.message;
            }
            EXPECT_EQ(outcome.entries, c.entries);
            EXPECT_EQ(outcome.error, c.error);
            // Even after an append grows the file, the reader never counts more bytes than the
            // file held when it was opened.
            EXPECT_LE(reader.bytesRead(), std::int64_t(c.bytes.size()));
        }
    }
}

// File system errors come as std::system_error whose what() is the bare system text. A missing
// path throws in the constructor, while a directory is accepted there and fails on the first read.
TEST_F(StreamingSQLReaderTest, FileSystemFailuresCarryTheSystemsReason)
{
    try {
        VelmoraStreamingSQLReader reader(path("missing.sql").toStdString());
        FAIL() << "opened a missing file";
    } catch (const std::system_error &error) {
        EXPECT_STREQ(error.what(), "No such file or directory");
    }
    // dir is the scratch directory provided by test::ScratchFiles.
    VelmoraStreamingSQLReader folder(dir.path().toStdString());
    try {
        folder.nextStatement();
        FAIL() << "read a folder";
    } catch (const std::system_error &error) {
        EXPECT_STREQ(error.what(), "Is a directory");
    }
}

} // namespace
} // namespace velmora
