// CSV bytes of a result, and a file that can only be written whole or not at all.
#include "model/file_size_limit.h"
#include "model/result_csv.h"
#include "support/qstring_printer.h"
#include "support/scratch_files.h"
#include "support/write_result_printer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;

namespace {

class ResultCSVTest : public ::testing::Test, protected test::ScratchFiles {};

// Gives the identity order 0 to n-1, for example {0, 1, 2} for three rows, so write exports every
// row as stored.
std::vector<std::uint32_t> allRows(const QueryResult &result)
{
    std::vector<std::uint32_t> rows(result.rows.size());
    for (std::uint32_t i = 0; i < rows.size(); ++i) rows[i] = i;
    return rows;
}

} // namespace

// Every field is quoted, including plain and empty ones, and every record ends in CRLF; a record
// with no values is a bare CRLF.
TEST(ResultCSVFormat, FieldsAndRecords)
{
    const struct {
        const char *name;
        std::vector<std::string> values;
        const char *record;
    } cases[] = {
        {"plain", {"a", "b"}, "\"a\",\"b\"\r\n"},
        {"comma inside", {"x,y"}, "\"x,y\"\r\n"},
        {"double quote doubled", {"ab\"c"}, "\"ab\"\"c\"\r\n"},
        {"line breaks kept", {"one\r\ntwo\nthree"}, "\"one\r\ntwo\nthree\"\r\n"},
        {"empty cell", {"", "NULL"}, "\"\",\"NULL\"\r\n"},
        {"UTF-8 as it is", {"Zo\xC3\xAB"}, "\"Zo\xC3\xAB\"\r\n"},
        {"no values", {}, "\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResultCSV::csvRecord(c.values), c.record);
    }
    // Each inner quote is doubled and the whole field is then wrapped in quotes: say "hi" becomes
    // "say ""hi""".
    EXPECT_EQ(ResultCSV::csvField("say \"hi\""), "\"say \"\"hi\"\"\"");
}

TEST_F(ResultCSVTest, WritesTheBytesOfASmallResult)
{
    // The column names, the rows, and a third member that is left empty.
    const QueryResult result{{"a", "b"}, ResultRows({{"x,y", "ab\"c"}}), {}};
    ASSERT_EQ(ResultCSV::write(path("out.csv"), result, allRows(result)), WriteResult::success());
    // EF BB BF is the UTF-8 byte order mark, 22 the double quote, 2C the comma and 0D0A the CRLF;
    // fromHex skips the spaces.
    const QByteArray expected = QByteArray::fromHex("EFBBBF"
                                                    "226122 2C 226222 0D0A"
                                                    "22782C7922 2C 2261622222 6322 0D0A");
    // Comparing spaced hex dumps makes any mismatch readable byte by byte.
    EXPECT_EQ(contents("out.csv").toHex(' '), expected.toHex(' '));
    // Only the output is left in the folder.
    EXPECT_EQ(entries(), QStringList{"out.csv"});
}

TEST_F(ResultCSVTest, WritesTheRowsGivenInTheirOrderWithEveryCell)
{
    // The rows differ in length from the two-column header: one has three cells and one has a
    // single cell.
    const QueryResult result{{"id", "name"}, ResultRows({{"1", "a"}, {"2", "b", "extra"}, {"3"}}), {}};
    // Row indices 2 then 1: the third row is written first, and row 0 is left out.
    ASSERT_EQ(ResultCSV::write(path("out.csv"), result, {2, 1}), WriteResult::success());
    // Each row is written with exactly the cells it has, neither padded nor cut to the header's
    // width.
    EXPECT_EQ(contents("out.csv"), "\xEF\xBB\xBF\"id\",\"name\"\r\n\"3\"\r\n\"2\",\"b\",\"extra\"\r\n");

    // No rows: the byte order mark and the header alone, in place of the old file.
    ASSERT_EQ(ResultCSV::write(path("out.csv"), result, {}), WriteResult::success());
    EXPECT_EQ(contents("out.csv"), "\xEF\xBB\xBF\"id\",\"name\"\r\n");
    EXPECT_EQ(entries(), QStringList{"out.csv"});
}

TEST_F(ResultCSVTest, AnExportThatReplacesAFileKeepsItsGroupAndPermissions)
{
    put("out.csv", "an older export");
    const QByteArray old = QFile::encodeName(path("out.csv"));
    // The test needs an "adm" group on the machine and the right to chown a file to it.
    const struct group *adm = getgrnam("adm");
    ASSERT_NE(adm, nullptr);
    // The owner stays the effective user and only the group changes.
    ASSERT_EQ(chown(old.constData(), geteuid(), adm->gr_gid), 0);
    ASSERT_EQ(chmod(old.constData(), 0640), 0);
    const QueryResult result{{"a"}, ResultRows({{"x"}}), {}};
    ASSERT_EQ(ResultCSV::write(path("out.csv"), result, allRows(result)), WriteResult::success());
    EXPECT_EQ(contents("out.csv"), "\xEF\xBB\xBF\"a\"\r\n\"x\"\r\n");
    struct stat info {};
    // stat by path after the write sees whatever file now stands at that path, which is the new
    // export.
    ASSERT_EQ(stat(old.constData(), &info), 0);
    // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(info.st_gid, adm->gr_gid);
    EXPECT_EQ(entries(), QStringList{"out.csv"});
}

TEST_F(ResultCSVTest, AFailedExportLeavesTheDestinationAndNoTemporaryFile)
{
    // A regular file, so using it as a folder in a path fails with ENOTDIR.
    put("plain-file", "not a folder");
    put("old.csv", "old contents");
    std::vector<std::vector<std::string>> many;
    // Each row takes about 47 bytes of CSV, close to 1 MB in all, far past the 64 KiB limit set
    // below.
    for (int i = 0; i < 20000; ++i) many.push_back({std::to_string(i), std::string(40, 'v')});
    const QueryResult result{{"n", "v"}, ResultRows(many), {}};

    // Tests run as root, for whom every folder is writable: the folder is made unusable, or
    // the file-size limit stops the write halfway.
    EXPECT_EQ(ResultCSV::write(path("plain-file/out.csv"), result, allRows(result)),
              WriteResult::failure("Not a directory"));
    WriteResult written;
    {
        // The block limits the file size for this one write only.
        test::FileSizeLimit limit(64 * 1024);
        written = ResultCSV::write(path("old.csv"), result, allRows(result));
    }
    // "File too large" is the strerror text for EFBIG, which a write past the process's file-size
    // limit gets.
    EXPECT_EQ(written, WriteResult::failure("File too large"));
    EXPECT_EQ(contents("old.csv"), "old contents");
    EXPECT_EQ(contents("plain-file"), "not a folder");
    // Neither failure leaves any other file beside the two.
    EXPECT_EQ(entries(), (QStringList{"old.csv", "plain-file"}));
}

// The file is UTF-8 text: a value whose bytes were repaired on arrival is refused, naming its
// column and its row in the order written, and nothing is written. A U+FFFD the server sent is
// an ordinary value, and so are NUL bytes.
TEST_F(ResultCSVTest, AValueThatWasNotUtf8RefusesTheExportAndKeepsTheOldFile)
{
    // Every row holds the UTF-8 bytes of U+FFFD; row 0's copy, and its NUL byte, count as ordinary
    // values.
    QueryResult result{{"id", "data", "shape"},
                       ResultRows({{"1", "\xEF\xBF\xBD", std::string("a\0b", 3)},
                                   {"2",
                                    "\xEF\xBF\xBD"
                                    "x",
                                    "\xEF\xBF\xBD"},
                                   {"3", "plain", "\xEF\xBF\xBD"}}),
                       {}};
    // The pairs are {row, column}: the data cell of row 1, and the shape cells of rows 1 and 2.
    result.repairedCells = {{1, 1}, {1, 2}, {2, 2}};

    // Order {0, 2, 1}: row 0 passes, and the second row written is row 2, whose shape cell is
    // repaired, so the refusal names "row 2". Order {1, 2}: row 1 comes first and its data column
    // precedes shape.
    const struct Case {
        const char *name;
        std::vector<std::uint32_t> rows;
        const char *refusal; // none: written
    } cases[] = {
        {"the first such value in the order given", {0, 2, 1}, "Column shape, row 2: the value is not valid UTF-8"},
        {"the first column of its row", {1, 2}, "Column data, row 1: the value is not valid UTF-8"},
        {"rows without one are written", {0}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The old file is restored for each case, so a refusal can be checked against it.
        put("old.csv", "old contents");
        const WriteResult written = ResultCSV::write(path("old.csv"), result, c.rows);
        if (c.refusal) {
            EXPECT_EQ(written, WriteResult::failure(c.refusal));
            EXPECT_EQ(contents("old.csv"), "old contents");
        } else {
            EXPECT_EQ(written, WriteResult::success());
            // The length 41 is passed because the embedded NUL would otherwise end the literal: 24
            // bytes of mark and header plus 17 for the row.
            EXPECT_EQ(contents("old.csv"), QByteArray("\xEF\xBB\xBF\"id\",\"data\",\"shape\"\r\n"
                                                      "\"1\",\"\xEF\xBF\xBD\",\"a\0b\"\r\n",
                                                      41));
        }
        // Whether the export is refused or written, no other file is left.
        EXPECT_EQ(entries(), QStringList{"old.csv"});
    }
}
