// The atomic file writer: the destination holds either its old contents or all of the new ones,
// and no temporary file outlives a write, whatever fails and wherever.
#include "model/atomic_file_writer.h"

#include "file_size_limit.h"
#include "folder_sync_failure.h"
#include "support/qstring_printer.h"
#include "support/scratch_files.h"
#include "support/write_result_printer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

using namespace velmora;

namespace {

class AtomicFileWriterTest : public ::testing::Test, protected test::ScratchFiles {};

} // namespace

TEST_F(AtomicFileWriterTest, WritesThroughAHiddenTemporaryFileBesideTheDestination)
{
    AtomicFileWriter writer(path("out.csv"), ".csv.tmp");
    ASSERT_TRUE(writer.open()) << writer.result().reason.toStdString();
    const QFileInfo temporary(writer.temporaryPath());
    EXPECT_EQ(temporary.absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    const QRegularExpression name(QStringLiteral(
        "^\\.[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\.csv\\.tmp$"));
    EXPECT_TRUE(name.match(temporary.fileName()).hasMatch()) << temporary.fileName().toStdString();
    EXPECT_EQ(entries(), QStringList{temporary.fileName()}) << "nothing at the destination yet";

    // Short writes that stay in the buffer, and one larger than the buffer.
    QByteArray expected;
    for (int i = 0; i < 5000; ++i) {
        const std::string record = "row " + std::to_string(i) + "\r\n";
        ASSERT_TRUE(writer.write(record));
        expected += QByteArray::fromStdString(record);
    }
    const std::string large(300 * 1024, 'x');
    ASSERT_TRUE(writer.write(large));
    expected += QByteArray::fromStdString(large);
    ASSERT_TRUE(writer.write("end"));
    expected += "end";
    ASSERT_TRUE(writer.commit()) << writer.result().reason.toStdString();

    EXPECT_EQ(contents("out.csv"), expected);
    EXPECT_EQ(entries(), QStringList{"out.csv"});
}

TEST_F(AtomicFileWriterTest, ReplacingAFileKeepsItsPermissionsAndItsLink)
{
    put("old.txt", "a much longer old text");
    const QByteArray old = QFile::encodeName(path("old.txt"));
    ASSERT_EQ(chmod(old.constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(path("old.txt"), path("link.txt")));

    AtomicFileWriter writer(path("link.txt"));
    ASSERT_TRUE(writer.open());
    ASSERT_TRUE(writer.write("new"));
    ASSERT_TRUE(writer.commit()) << writer.result().reason.toStdString();

    EXPECT_TRUE(QFileInfo(path("link.txt")).isSymLink());
    EXPECT_EQ(contents("old.txt"), "new");
    struct stat info {};
    ASSERT_EQ(stat(old.constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(), (QStringList{"link.txt", "old.txt"}));
}

// The temporary file is the owner's alone while it is written, whatever the umask, and takes its
// final mode only when it is complete: no one can open a private file's replacement while it is
// readable and keep reading it after.
TEST_F(AtomicFileWriterTest, TheTemporaryFileIsPrivateUntilItIsCompleteThenTakesItsFinalMode)
{
    struct Case {
        const char *name;
        mode_t umask;
        std::optional<mode_t> older; // the mode of the file replaced, if there is one
        mode_t final;
    };
    const Case cases[] = {
        {"a private file replaced under a umask of 0", 0, 0600, 0600},
        {"a file only its group may read", 0, 0640, 0640},
        {"a new file under a umask of 0", 0, std::nullopt, 0666},
        {"a new file under a umask of 022", 022, std::nullopt, 0644},
        {"a new file under a umask of 077", 077, std::nullopt, 0600},
    };
    const auto modeOf = [](const QString &file) {
        struct stat info {};
        EXPECT_EQ(stat(QFile::encodeName(file).constData(), &info), 0);
        return info.st_mode & 07777;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path("dump.sql"));
        if (c.older) {
            put("dump.sql", "older");
            ASSERT_EQ(chmod(QFile::encodeName(path("dump.sql")).constData(), *c.older), 0);
        }
        const mode_t before = ::umask(c.umask);
        AtomicFileWriter writer(path("dump.sql"), ".sql.tmp");
        const bool opened = bool(writer.open());
        ::umask(before);
        ASSERT_TRUE(opened);
        EXPECT_EQ(modeOf(writer.temporaryPath()), 0600u);
        ASSERT_TRUE(writer.write(std::string(200 * 1024, 'x')));
        EXPECT_EQ(modeOf(writer.temporaryPath()), 0600u);
        ASSERT_TRUE(writer.commit()) << writer.result().reason.toStdString();
        EXPECT_EQ(modeOf(path("dump.sql")), c.final);
        EXPECT_EQ(entries(), QStringList{"dump.sql"});
    }
}

TEST_F(AtomicFileWriterTest, EveryBufferSizeWritesTheSameBytes)
{
    const struct {
        const char *name;
        std::size_t bufferBytes;
    } cases[] = {
        {"one byte: every write goes straight out", 1},
        {"smaller than most records", 5},
        {"the default", AtomicFileWriter::defaultBufferBytes},
        {"larger than the whole file", 1 << 20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AtomicFileWriter writer(path("out.csv"), ".csv.tmp", c.bufferBytes);
        ASSERT_TRUE(writer.open());
        QByteArray expected;
        for (const std::string &record : {std::string("a"), std::string("bcd\n"), std::string(70 * 1024, 'l'),
                                          std::string(), std::string("tail")}) {
            ASSERT_TRUE(writer.write(record));
            expected += QByteArray::fromStdString(record);
        }
        ASSERT_TRUE(writer.commit()) << writer.result().reason.toStdString();
        EXPECT_EQ(contents("out.csv"), expected);
        EXPECT_EQ(entries(), QStringList{"out.csv"});
    }
}

TEST_F(AtomicFileWriterTest, AFolderSyncThatFailsAfterTheRenameIsNoFailure)
{
    put("data.csv", "old");
    test::FolderSyncFailure failure;
    AtomicFileWriter writer(path("data.csv"));
    ASSERT_TRUE(writer.open());
    ASSERT_TRUE(writer.write("new"));
    // The old contents are gone by then: reporting a failure would say the write did not happen.
    EXPECT_EQ(writer.commit(), WriteResult::success());
    EXPECT_EQ(writer.result(), WriteResult::success());
    EXPECT_EQ(test::FolderSyncFailure::attempts(), 1);
    EXPECT_EQ(contents("data.csv"), "new");
    EXPECT_EQ(entries(), QStringList{"data.csv"});
}

TEST_F(AtomicFileWriterTest, AFolderThatCannotTakeTheFileLeavesEverythingAsItWas)
{
    put("plain-file", "not a folder");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const struct {
        const char *name;
        const char *destination;
        const char *error;
    } cases[] = {
        // Root writes anywhere, so the folder is made unusable instead of read-only.
        {"parent is a regular file", "plain-file/out.csv", "Not a directory"},
        {"missing folder", "missing/out.csv", "No such file or directory"},
        {"destination is a folder", "folder", "Filename refers to a directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const WriteResult failed = WriteResult::failure(QString::fromUtf8(c.error));
        AtomicFileWriter writer(path(c.destination), ".csv.tmp");
        EXPECT_EQ(writer.open(), failed);
        EXPECT_EQ(writer.result(), failed);
        // The first failure is kept: every later step returns it again.
        EXPECT_EQ(writer.write("x"), failed);
        EXPECT_EQ(writer.commit(), failed);
        EXPECT_EQ(writer.result(), failed);
        EXPECT_EQ(entries(), (QStringList{"folder", "plain-file"}));
        EXPECT_EQ(contents("plain-file"), "not a folder");
    }
}

TEST_F(AtomicFileWriterTest, AWriteThatFailsHalfwayLeavesTheOldFileAndNoTemporaryFile)
{
    const struct {
        const char *name;
        rlim_t limit;
        std::size_t bytes; // all in one write
    } cases[] = {
        {"fails while writing", 1024, 512 * 1024},
        {"fails only when the buffer is written out at commit", 4, 100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        put("data.csv", "old");
        AtomicFileWriter writer(path("data.csv"), ".csv.tmp");
        bool committed = true;
        {
            test::FileSizeLimit limit(c.limit);
            ASSERT_TRUE(writer.open());
            committed = writer.write(std::string(c.bytes, 'y')) && writer.commit();
        }
        EXPECT_FALSE(committed);
        EXPECT_EQ(writer.result(), WriteResult::failure("File too large"));
        EXPECT_EQ(contents("data.csv"), "old");
        EXPECT_EQ(entries(), QStringList{"data.csv"});
    }
}

TEST_F(AtomicFileWriterTest, AWriterDroppedBeforeCommitLeavesNoTrace)
{
    put("data.csv", "old");
    {
        AtomicFileWriter writer(path("data.csv"));
        ASSERT_TRUE(writer.open());
        ASSERT_TRUE(writer.write(std::string(200 * 1024, 'z')));
        EXPECT_EQ(entries().size(), 2);
    }
    EXPECT_EQ(contents("data.csv"), "old");
    EXPECT_EQ(entries(), QStringList{"data.csv"});
}

TEST_F(AtomicFileWriterTest, StepsOutOfOrderFailWithoutTouchingAnything)
{
    put("data.csv", "old");
    AtomicFileWriter writer(path("data.csv"));
    EXPECT_EQ(writer.write("x"), WriteResult::failure("The file is not open"));
    EXPECT_EQ(writer.commit(), WriteResult::failure("The file is not open"));
    EXPECT_EQ(writer.result(), WriteResult::success()) << "nothing was written, so nothing failed";
    ASSERT_TRUE(writer.open());
    EXPECT_EQ(writer.open(), WriteResult::failure("The file is already open"));
    ASSERT_TRUE(writer.write("new"));
    ASSERT_TRUE(writer.commit());
    EXPECT_EQ(writer.open(), WriteResult::failure("The file is already open"));
    EXPECT_EQ(contents("data.csv"), "new");
    EXPECT_EQ(entries(), QStringList{"data.csv"});
}
