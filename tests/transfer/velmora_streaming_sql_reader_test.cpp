#include "transfer/import/velmora_streaming_sql_reader.h"
#include "transfer/velmora_transfer_error.h"

#include "support/scratch_files.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdint>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace velmora {

inline void PrintTo(const VelmoraStreamingSQLReader::Entry &entry, std::ostream *out)
{
    *out << "line " << entry.line << ": \"" << entry.sql << '"';
}

namespace {

using Entry = VelmoraStreamingSQLReader::Entry;

struct Outcome {
    std::vector<Entry> entries;
    std::string error; // the message the reading ended with, if any
};

class StreamingSQLReaderTest : public ::testing::Test, protected test::ScratchFiles {
protected:
    std::string write(const std::string &bytes)
    {
        put("script.sql", QByteArray(bytes.data(), qsizetype(bytes.size())));
        return path("script.sql").toStdString();
    }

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
// byte scan and character by character.
TEST_F(StreamingSQLReaderTest, StatementsLinesAndFailuresAgreeForEveryChunkSize)
{
    struct Case {
        const char *name;
        std::string input;
        std::vector<Entry> entries;
        std::string error;
    };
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
        {"directive with a dotless i", "del\xC4\xB1miter //\nSELECT 1//\n", {{"SELECT 1", 2}}, ""},
        {"tab after the keyword is text", "DELIMITER\t$$\nSELECT 1;\n", {{"DELIMITER\t$$\nSELECT 1", 1}}, ""},
        {"directive inside an unfinished statement is text",
         "SELECT 1\nDELIMITER $$\n;\n",
         {{"SELECT 1\nDELIMITER $$", 1}},
         ""},
        {"delimiter starting with a comment sign", "DELIMITER #x\nSELECT 1#x\n;\n", {{"SELECT 1\n;", 2}}, ""},
        {"delimiter starting with dashes",
         "DELIMITER --\nSELECT 1-- \nSELECT 2--x\n",
         {{"SELECT 1\nSELECT 2", 2}, {"x", 3}},
         ""},
        {"delimiter beyond ASCII",
         "DELIMITER \xC2\xA7\nSELECT '\xC3\xA9'\xC2\xA7 SELECT 2\xC2\xA7\xCC\x81x\xC2\xA7\n",
         {{"SELECT '\xC3\xA9'", 2}, {"SELECT 2\xC2\xA7\xCC\x81x", 2}},
         ""},
        {"last line without line feed", "SELECT 9", {{"SELECT 9", 1}}, ""},
        {"line comment on the last line", "SELECT 1;\nSELECT 2 -- end", {{"SELECT 1", 1}, {"SELECT 2", 2}}, ""},
        {"CR LF line ends",
         "SELECT 1;\r\nSELECT\r\n 2;\r\n# c\r\n\r\nSELECT 3 --\r\n;\r\n",
         {{"SELECT 1", 1}, {"SELECT\r\n 2", 2}, {"SELECT 3", 6}},
         ""},
        {"byte order mark", "\xEF\xBB\xBFSELECT 1;\n", {{"SELECT 1", 1}}, ""},
        {"byte order mark alone", "\xEF\xBB\xBF", {}, ""},
        {"mark on the delimiter", "SELECT 1;\xCC\x81 SELECT 2;\n", {{"SELECT 1;\xCC\x81 SELECT 2", 1}}, ""},
        {"mark on a quote", "SELECT '\xCC\x81 a;\n", {{"SELECT '\xCC\x81 a", 1}}, ""},
        {"prepended sign before a quote", "SELECT \xD8\x80'a;\n", {{"SELECT \xD8\x80'a", 1}}, ""},
        {"white space beyond ASCII before a statement", "\xE3\x80\x80\n\xC2\xA0SELECT 1;\n", {{"SELECT 1", 2}}, ""},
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
        {"directive value holding white space", "DELIMITER $$ -- x\n", {}, "Invalid DELIMITER at line 1"},
        {"directive value holding white space beyond ASCII",
         "SELECT 1;\nDELIMITER a\xE3\x80\x80"
         "b\n",
         {{"SELECT 1", 1}},
         "Invalid DELIMITER at line 2"},
    };
    struct Reading {
        std::size_t chunk;
        bool characters;
    };
    const Reading readings[] = {
        {VelmoraStreamingSQLReader::defaultChunkSize, false}, {1, false}, {2, false}, {3, false}, {7, false},
        {VelmoraStreamingSQLReader::defaultChunkSize, true},  {2, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = write(c.input);
        for (const Reading &reading : readings) {
            if (c.input.size() > 100000 && reading.chunk < 7) continue;
            SCOPED_TRACE("chunk " + std::to_string(reading.chunk) + (reading.characters ? ", by characters" : ""));
            const Outcome outcome = readAll(file, {reading.chunk, reading.characters});
            EXPECT_EQ(outcome.entries, c.entries);
            EXPECT_EQ(outcome.error, c.error);
        }
    }
}

// A file of several chunks whose first chunk ends inside a two-byte character, the second inside
// CR LF and the third inside a two-character delimiter.
TEST_F(StreamingSQLReaderTest, ChunkEndsInsideCharactersLineEndsAndDelimiters)
{
    const std::size_t chunk = VelmoraStreamingSQLReader::defaultChunkSize;
    std::string input = "DELIMITER ;;\r\nSELECT '";
    input += repeat('a', chunk - 1 - input.size()) + "\xC3\xA9';;\r\nSELECT '";
    input += repeat('b', 2 * chunk - 1 - input.size()) + "\r\n';;\r\nSELECT '";
    input += repeat('c', 3 * chunk - 2 - input.size()) + "';;\r\n";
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
    EXPECT_EQ(reader.bytesRead(), std::int64_t(input.size()));
}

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
    struct Case {
        const char *name;
        std::string bytes;
        std::function<void(const QString &)> change; // after the opening, before the first read
        std::vector<Entry> entries;
        std::string error;
    };
    const auto append = [](const char *bytes) {
        return [bytes](const QString &file) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::Append));
            ASSERT_GT(f.write(bytes), 0);
        };
    };
    const std::string changed = "The file changed while it was read";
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
            EXPECT_LE(reader.bytesRead(), std::int64_t(c.bytes.size()));
        }
    }
}

TEST_F(StreamingSQLReaderTest, FileSystemFailuresCarryTheSystemsReason)
{
    try {
        VelmoraStreamingSQLReader reader(path("missing.sql").toStdString());
        FAIL() << "opened a missing file";
    } catch (const std::system_error &error) {
        EXPECT_STREQ(error.what(), "No such file or directory");
    }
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
