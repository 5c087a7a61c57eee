// Opening a file the user chose: only a regular file (or a link to one) opens, nothing else
// blocks or is read, and a change to the file after it was opened shows.
#include "model/regular_file.h"

#include "support/scratch_files.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;

namespace {

// ScratchFiles supplies put, path, dir, and the other file helpers used below.
class RegularFileTest : public ::testing::Test, protected test::ScratchFiles {};

TEST_F(RegularFileTest, OnlyARegularFileOrALinkToOneOpens)
{
    // The ten bytes "SELECT 1;" plus a newline give the size 10 expected of every case that opens,
    // and its first byte 'S' is read back.
    put("dump.sql", "SELECT 1;\n");
    ASSERT_TRUE(QFile::link(path("dump.sql"), path("link.sql")));
    // A FIFO that nobody writes to: a blocking open for reading would wait for a writer and hang
    // the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.sql")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(path("pipe.sql"), path("pipe-link.sql")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    // A symbolic link to a character device.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path("zero.sql")));
    put("locked.sql", "SELECT 1;\n");
    // Mode 0200: the owner may write but not read.
    ASSERT_TRUE(QFile::setPermissions(path("locked.sql"), QFileDevice::WriteOwner));
    // This makes the expectation for locked.sql depend on the effective user.
    const bool asRoot = ::geteuid() == 0; // root reads a file whatever its permissions

    struct Case {
        const char *name;
        QString path;
        // The non-empty texts are the C library's strerror messages.
        std::string reason; // empty when it opens
        std::int64_t size;
    };
    const Case cases[] = {
        {"a regular file", path("dump.sql"), "", 10},
        {"a link to a regular file", path("link.sql"), "", 10},
        {"a FIFO, which nothing writes to", path("pipe.sql"), "not a regular file", 0},
        {"a link to a FIFO", path("pipe-link.sql"), "not a regular file", 0},
        {"/dev/zero", QStringLiteral("/dev/zero"), "not a regular file", 0},
        {"a link to /dev/zero", path("zero.sql"), "not a regular file", 0},
        {"a folder", path("folder"), "Is a directory", 0},
        {"a missing file", path("missing.sql"), "No such file or directory", 0},
        {"a file without read permission", path("locked.sql"), asRoot ? "" : "Permission denied", 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each file is opened on construction and then read only through its accessors.
        const RegularFile file(c.path);
        EXPECT_EQ(file.isOpen(), c.reason.empty());
        EXPECT_EQ(file.reason(), c.reason);
        // A refused file has no descriptor to read, so the remaining checks apply only to opened
        // ones.
        if (!file.isOpen()) continue;
        EXPECT_EQ(file.size(), c.size);
        char byte = 0;
        // Reading the raw descriptor shows that it starts at the first byte.
        EXPECT_EQ(::read(file.descriptor(), &byte, 1), 1);
        EXPECT_EQ(byte, 'S');
        // Reads block again as on any file.
        EXPECT_EQ(::fcntl(file.descriptor(), F_GETFL) & O_NONBLOCK, 0);
    }
}

// Each RegularFile records the file's state when it is opened; a change made later through another
// handle must be reported.
TEST_F(RegularFileTest, TellsAChangeOfSizeOrTimeSinceItWasOpened)
{
    put("dump.sql", "SELECT 1;\n");
    const RegularFile untouched(path("dump.sql"));
    EXPECT_FALSE(untouched.changedSinceOpened());

    // Opened before the append, so size still reports the 10 bytes seen at opening even though the
    // file now holds 20.
    const RegularFile grown(path("dump.sql"));
    QFile file(path("dump.sql"));
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_EQ(file.write("SELECT 2;\n"), 10);
    file.close();
    EXPECT_TRUE(grown.changedSinceOpened());
    EXPECT_EQ(grown.size(), 10);

    const RegularFile touched(path("dump.sql"));
    // times[0] is the access time, left as it is by UTIME_OMIT; times[1] sets the modification
    // time to one second after the epoch.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path("dump.sql")).constData(), times, 0), 0);
    // touched was opened when the file held 20 bytes; afterward only the modification time
    // changed.
    EXPECT_TRUE(touched.changedSinceOpened());
}

} // namespace
