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
#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <vector>

using namespace velmora;

namespace {

class AtomicFileWriterTest : public ::testing::Test, protected test::ScratchFiles {};

mode_t modeOf(const QString &file)
{
    struct stat info {};
    EXPECT_EQ(stat(QFile::encodeName(file).constData(), &info), 0);
    return info.st_mode & 07777;
}

// One entry of a POSIX ACL as the kernel keeps it in the system.posix_acl_* attributes.
struct AclEntry {
    enum Tag : std::uint16_t { owner = 0x01, user = 0x02, owningGroup = 0x04, group = 0x08, mask = 0x10, other = 0x20 };
    Tag tag;
    std::uint16_t permissions;     // 4 read, 2 write, 1 execute
    std::uint32_t id = 0xFFFFFFFF; // a user's or group's number; none for the other tags
};

// Gives `folder` a default ACL, as `setfacl -d -m` does; the entries in ascending tag order.
// Returns errno, ENOTSUP where the file system keeps no ACLs.
int setDefaultAcl(const QString &folder, const std::vector<AclEntry> &entries)
{
    std::vector<std::uint8_t> value(4);
    const std::uint32_t version = 2;
    std::memcpy(value.data(), &version, 4);
    for (const AclEntry &entry : entries) {
        std::uint8_t bytes[8];
        const std::uint16_t tag = entry.tag;
        std::memcpy(bytes, &tag, 2);
        std::memcpy(bytes + 2, &entry.permissions, 2);
        std::memcpy(bytes + 4, &entry.id, 4);
        value.insert(value.end(), bytes, bytes + 8);
    }
    const QByteArray name = QFile::encodeName(folder);
    return ::setxattr(name.constData(), "system.posix_acl_default", value.data(), value.size(), 0) == 0 ? 0 : errno;
}

// A file's own ACL as stored, empty when it has none beyond its mode.
QByteArray accessAcl(const QString &file)
{
    const QByteArray name = QFile::encodeName(file);
    char value[1024];
    const ssize_t size = ::getxattr(name.constData(), "system.posix_acl_access", value, sizeof value);
    return size > 0 ? QByteArray(value, size) : QByteArray();
}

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
        {"a private file replaced under a umask that takes the owner's write", 0200, 0600, 0600},
        {"a file only its group may read", 0, 0640, 0640},
        {"a new file under a umask of 0", 0, std::nullopt, 0666},
        {"a new file under a umask of 022", 022, std::nullopt, 0644},
        {"a new file under a umask of 077", 077, std::nullopt, 0600},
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

// A folder's default ACL takes the umask's place for the files made in it: a new file the writer
// puts there ends with the mode and the ACL that any new file gets there (what `touch` makes),
// and is still the owner's alone while it is written.
TEST_F(AtomicFileWriterTest, ANewFileGetsTheModeAndACLItsFoldersDefaultACLGivesNewFiles)
{
    using Tag = AclEntry::Tag;
    struct Case {
        const char *name;
        std::vector<AclEntry> acl;
        mode_t final;
    };
    const Case cases[] = {
        {"u::rw,g::r,o::- (others get nothing whatever the umask)",
         {{Tag::owner, 6}, {Tag::owningGroup, 4}, {Tag::other, 0}},
         0640},
        {"u::rw,u:65534:rw,g::-,m::r,o::- (a named user, whose reach the mask bounds)",
         {{Tag::owner, 6}, {Tag::user, 6, 65534}, {Tag::owningGroup, 0}, {Tag::mask, 4}, {Tag::other, 0}},
         0640},
        {"u::rw,g::rw,o::rw (wider than the umask)", {{Tag::owner, 6}, {Tag::owningGroup, 6}, {Tag::other, 6}}, 0666},
    };
    const mode_t before = ::umask(022);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const int error = setDefaultAcl(folder.path(), c.acl);
        if (error == ENOTSUP) {
            ::umask(before);
            GTEST_SKIP() << "the file system of " << folder.path().toStdString() << " keeps no ACLs";
        }
        ASSERT_EQ(error, 0) << std::strerror(error);
        const QString touched = folder.filePath(QStringLiteral("touched"));
        const int made = ::open(QFile::encodeName(touched).constData(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        ASSERT_GE(made, 0);
        ::close(made);
        EXPECT_EQ(modeOf(touched), c.final);

        const QString dump = folder.filePath(QStringLiteral("dump.sql"));
        AtomicFileWriter writer(dump, ".sql.tmp");
        ASSERT_TRUE(writer.open());
        ASSERT_TRUE(writer.write("private"));
        EXPECT_EQ(modeOf(writer.temporaryPath()), 0600u);
        ASSERT_TRUE(writer.commit()) << writer.result().reason.toStdString();
        EXPECT_EQ(modeOf(dump), c.final);
        EXPECT_EQ(accessAcl(dump), accessAcl(touched));
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{"dump.sql", "touched"}));
    }
    ::umask(before);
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
