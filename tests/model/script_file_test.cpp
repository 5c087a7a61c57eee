// Reading and writing SQL script files: strict UTF-8 in, atomic UTF-8 out, and every failure
// leaves the destination as it was with no temporary file beside it.
#include "model/script_file.h"

#include "file_size_limit.h"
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

#include <fcntl.h>
#include <optional>

using namespace velmora;

namespace {

// The text of the script as load() reads it, or none.
std::optional<QString> loadedText(const QString &path)
{
    std::optional<ScriptFile::Script> script = ScriptFile::load(path);
    if (!script) return std::nullopt;
    return script->text;
}

class ScriptFileTest : public ::testing::Test, protected test::ScratchFiles {};

} // namespace

TEST_F(ScriptFileTest, ReadsUtf8Text)
{
    const struct {
        const char *name;
        QByteArray bytes;
        QString expected;
    } cases[] = {
        {"plain", "SELECT 1;\n", "SELECT 1;\n"},
        {"empty", "", ""},
        {"multi-byte", "SELECT 'caf\xc3\xa9 \xf0\x9f\x98\x80';",
         QString::fromUtf8("SELECT 'caf\xc3\xa9 \xf0\x9f\x98\x80';")},
        {"byte order mark dropped", "\xef\xbb\xbfSELECT 1", "SELECT 1"},
        {"NUL kept", QByteArray("a\0b", 3), QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"))},
        {"line endings kept", "a\r\nb\rc\n", "a\r\nb\rc\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        put("script.sql", c.bytes);
        EXPECT_EQ(loadedText(path("script.sql")), c.expected);
    }
    // A link to a script reads as the script.
    ASSERT_TRUE(QFile::link(path("script.sql"), path("link.sql")));
    EXPECT_EQ(loadedText(path("link.sql")), QStringLiteral("a\r\nb\rc\n"));
}

TEST_F(ScriptFileTest, RefusesWhatIsNotUtf8TextInAFile)
{
    ASSERT_EQ(mkfifo(QFile::encodeName(path("pipe")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path("zero.sql")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    {
        // Sparse: the limit plus one byte costs no disk.
        QFile big(path("big.sql"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(ScriptFile::maxBytes + 1));
    }
    const struct {
        const char *name;
        std::optional<QByteArray> bytes; // written to the file first, if given
        const char *file;
    } cases[] = {
        {"invalid byte", QByteArray("SELECT 1 \xff"), "bad.sql"},
        {"Latin-1 text", QByteArray("SELECT 'caf\xe9'"), "bad.sql"},
        {"sequence cut off at the end", QByteArray("SELECT '\xc3"), "bad.sql"},
        {"overlong form", QByteArray("\xc0\xaf"), "bad.sql"},
        {"encoded surrogate", QByteArray("\xed\xa0\x80"), "bad.sql"},
        {"beyond U+10FFFF", QByteArray("\xf4\x90\x80\x80"), "bad.sql"},
        {"missing file", std::nullopt, "missing.sql"},
        {"folder", std::nullopt, "folder"},
        {"FIFO", std::nullopt, "pipe"},
        {"link to /dev/zero", std::nullopt, "zero.sql"},
        {"larger than the limit", std::nullopt, "big.sql"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bytes) put(c.file, *c.bytes);
        EXPECT_EQ(loadedText(path(c.file)), std::nullopt);
    }
}

TEST_F(ScriptFileTest, WritesUtf8AndReplacesAtOnce)
{
    const QString text = QString::fromUtf8("SELECT 'caf\xc3\xa9';\n");
    EXPECT_EQ(ScriptFile::write(path("new.sql"), text), WriteResult::success());
    EXPECT_EQ(contents("new.sql"), "SELECT 'caf\xc3\xa9';\n");

    // Replacing a file keeps its group and permissions, and a shorter text leaves nothing of the
    // longer one.
    put("old.sql", "SELECT 'a much longer old text';\n");
    const QByteArray old = QFile::encodeName(path("old.sql"));
    const struct group *adm = getgrnam("adm");
    ASSERT_NE(adm, nullptr);
    ASSERT_EQ(chown(old.constData(), geteuid(), adm->gr_gid), 0);
    ASSERT_EQ(chmod(old.constData(), 0640), 0);
    EXPECT_EQ(ScriptFile::write(path("old.sql"), "SELECT 2"), WriteResult::success());
    EXPECT_EQ(contents("old.sql"), "SELECT 2");
    struct stat info {};
    ASSERT_EQ(stat(old.constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(info.st_gid, adm->gr_gid);
    EXPECT_EQ(entries(), (QStringList{"new.sql", "old.sql"}));
}

// A file's version tells any change of its bytes, whatever its size and modification time say.
TEST_F(ScriptFileTest, AFileHasChangedWhenItHoldsOtherBytes)
{
    const ScriptFile::Version written = ScriptFile::versionOf(QString::fromUtf8("SELECT 'caf\xc3\xa9';\n"));
    const QByteArray name = QFile::encodeName(path("script.sql"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const struct {
        const char *name;
        std::optional<QByteArray> bytes; // none: no file
        bool sameTime;                   // given the modification time of the file written first
        const char *at;
        bool changed;
    } cases[] = {
        {"the same bytes, written again", "SELECT 'caf\xc3\xa9';\n", false, "script.sql", false},
        {"as many other bytes, at the same time", "SELECT 'cafe!';\n", true, "script.sql", true},
        {"one byte more", "SELECT 'caf\xc3\xa9';\n\n", false, "script.sql", true},
        {"one byte less", "SELECT 'caf\xc3\xa9';", false, "script.sql", true},
        {"a byte order mark before the same text", "\xEF\xBB\xBFSELECT 'caf\xc3\xa9';\n", false, "script.sql", true},
        {"no file there", std::nullopt, false, "script.sql", false},
        {"a folder there", std::nullopt, false, "folder", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path("script.sql"));
        ASSERT_EQ(ScriptFile::write(path("script.sql"), QString::fromUtf8("SELECT 'caf\xc3\xa9';\n")),
                  WriteResult::success());
        struct stat first {};
        ASSERT_EQ(::stat(name.constData(), &first), 0);
        QFile::remove(path("script.sql"));
        if (c.bytes) put("script.sql", *c.bytes);
        if (c.sameTime) {
            const struct timespec times[2] = {first.st_atim, first.st_mtim};
            ASSERT_EQ(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
        }
        EXPECT_EQ(ScriptFile::changedSince(path(c.at), written), c.changed);
    }

    // What was read is the version of the bytes read, byte order mark included.
    put("script.sql", "\xEF\xBB\xBFSELECT 1");
    const std::optional<ScriptFile::Script> script = ScriptFile::load(path("script.sql"));
    ASSERT_TRUE(script.has_value());
    EXPECT_EQ(script->text, "SELECT 1");
    EXPECT_FALSE(ScriptFile::changedSince(path("script.sql"), script->version));
    EXPECT_NE(script->version, ScriptFile::versionOf("SELECT 1"));
}

TEST_F(ScriptFileTest, AFailedWriteLeavesTheOldFileAndNoTemporaryFile)
{
    put("plain-file", "not a folder");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const struct {
        const char *name;
        const char *destination;
        const char *error;
    } cases[] = {
        // Root writes anywhere, so the folder is made unusable instead of read-only.
        {"parent is a regular file", "plain-file/query.sql", "Not a directory"},
        {"missing folder", "missing/query.sql", "No such file or directory"},
        {"destination is a folder", "folder", "Filename refers to a directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScriptFile::write(path(c.destination), "SELECT 1"), WriteResult::failure(QString::fromUtf8(c.error)));
        EXPECT_EQ(entries(), (QStringList{"folder", "plain-file"}));
        EXPECT_EQ(contents("plain-file"), "not a folder");
    }
}

TEST_F(ScriptFileTest, AWriteThatFailsHalfwayLeavesTheOldFileAndNoTemporaryFile)
{
    put("script.sql", "SELECT 'old';\n");
    const QString text(64 * 1024, QLatin1Char('x')); // larger than any write buffer
    WriteResult written;
    {
        test::FileSizeLimit limit(1024);
        written = ScriptFile::write(path("script.sql"), text);
    }
    EXPECT_EQ(written, WriteResult::failure("File too large"));
    EXPECT_EQ(contents("script.sql"), "SELECT 'old';\n");
    EXPECT_EQ(entries(), QStringList{"script.sql"});

    // A text small enough for any write buffer: Qt's own buffered flush would commit it cut
    // short, leaving "SELE" in place of the old file.
    {
        test::FileSizeLimit limit(4);
        written = ScriptFile::write(path("script.sql"), "SELECT 'new';\n");
    }
    EXPECT_EQ(written, WriteResult::failure("File too large"));
    EXPECT_EQ(contents("script.sql"), "SELECT 'old';\n");
    EXPECT_EQ(entries(), QStringList{"script.sql"});
}
