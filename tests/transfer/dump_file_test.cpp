// The file a dump is written to: the export's face of the atomic file writer, with its failures
// thrown, its own temporary name and a large buffer.
#include "transfer/export/dump_file.h"

#include "model/file_size_limit.h"
#include "model/folder_sync_failure.h"
#include "support/qstring_printer.h"
#include "support/scratch_files.h"
#include "transfer/velmora_transfer_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;

namespace {

// The fixture's destination is app.sql in the scratch folder. Most tests check that folder's
// entries and contents after placing or discarding.
class DumpFileTest : public ::testing::Test, protected test::ScratchFiles {
protected:
    QString dump() const { return path(QStringLiteral("app.sql")); }

    // Returns the permission bits including setuid, setgid and sticky, or 0 when stat fails, so a
    // missing file compares as mode 0.
    mode_t permissions(const QString &name) const
    {
        struct stat info {};
        if (::stat(QFile::encodeName(path(name)).constData(), &info) != 0) return 0;
        return info.st_mode & 07777;
    }
};

// The text of what `step` throws, or "<no failure>".
template <typename Step>
std::string failureOf(Step step)
{
    // Only VelmoraTransferError is turned into text. Any other exception leaves this helper and
    // fails the test instead of reading as a failure message.
    try {
        step();
    } catch (const VelmoraTransferError &error) {
        return error.what();
    }
    return "<no failure>";
}

} // namespace

TEST_F(DumpFileTest, WritesThroughAHiddenTemporaryFileBesideTheDestination)
{
    DumpFile file(dump());
    // The temporary must sit in the destination's own folder, so that place() only has to rename
    // it within one folder.
    const QFileInfo temporary(file.temporaryPath());
    EXPECT_EQ(temporary.absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    // The expected name is hidden (leading dot), an upper-case version-4 UUID, then the
    // destination's ".sql" followed by ".tmp".
    const QRegularExpression name(
        QStringLiteral("^\\.[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\.sql\\.tmp$"));
    EXPECT_TRUE(name.match(temporary.fileName()).hasMatch()) << temporary.fileName().toStdString();
    // Constructing the DumpFile already creates the temporary, while app.sql itself does not exist
    // until place().
    EXPECT_EQ(entries(), QStringList{temporary.fileName()}) << "nothing at the destination yet";

    // Lines that stay in the buffer, and one larger than the buffer.
    QByteArray expected;
    // 20000 short lines, each well under bufferBytes, are appended one by one, and every byte is
    // mirrored into expected to compare after placing.
    for (int i = 0; i < 20000; ++i) {
        const std::string line = "INSERT INTO `t` VALUES (" + std::to_string(i) + ");\n";
        file.append(line);
        expected += QByteArray::fromStdString(line);
    }
    // One chunk 7 bytes larger than the whole buffer must still arrive intact and in order between
    // the buffered lines and the final one.
    const std::string large(DumpFile::bufferBytes + 7, 'x');
    file.append(large);
    expected += QByteArray::fromStdString(large);
    file.append("-- end\n");
    expected += "-- end\n";
    // After place() only app.sql remains in the folder, holding exactly the appended bytes.
    file.place();

    EXPECT_EQ(contents(QStringLiteral("app.sql")), expected);
    EXPECT_EQ(entries(), QStringList{QStringLiteral("app.sql")});
    // The export discards on every way out, a placed dump included.
    file.discard();
    // A second discard after place() must also leave the placed dump untouched, so discard can be
    // called any number of times.
    file.discard();
    EXPECT_EQ(contents(QStringLiteral("app.sql")), expected);
}

TEST_F(DumpFileTest, ADumpThatReplacesAFileKeepsItsGroupItsPermissionsAndItsLink)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("elsewhere")));
    // The test needs the "adm" group to exist, and the chown below needs the running user to be
    // allowed to hand its file to that group.
    const struct group *adm = ::getgrnam("adm");
    ASSERT_NE(adm, nullptr);
    const struct {
        const char *name;
        const char *file; // what holds the older dump
        const char *link; // the destination, a link to `file`; empty when the file is the destination
        mode_t mode;
    } cases[] = {
        {"a private dump", "app.sql", "", 0600},
        {"a link beside the dump", "app.sql", "link.sql", 0640},
        {"a link into another folder", "elsewhere/app.sql", "link.sql", 0600},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = QString::fromUtf8(c.file);
        const QString link = QString::fromUtf8(c.link);
        put(file, "an older dump");
        ASSERT_EQ(::chown(QFile::encodeName(path(file)).constData(), ::geteuid(), adm->gr_gid), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path(file)).constData(), c.mode), 0);
        // QFile::link makes a symbolic link at the destination that points at the older dump.
        if (!link.isEmpty()) {
            ASSERT_TRUE(QFile::link(path(file), path(link)));
        }

        {
            // The inner scope destroys the DumpFile before the checks, so whatever its destructor
            // does has already happened.
            DumpFile dumpFile(path(link.isEmpty() ? file : link));
            dumpFile.append("the new dump");
            dumpFile.place();
        }

        // The new bytes must land in the link's target, so the checks below look at file and not
        // at link.
        EXPECT_EQ(contents(file), "the new dump");
        EXPECT_EQ(permissions(file), c.mode);
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path(file)).constData(), &info), 0);
        EXPECT_EQ(info.st_gid, adm->gr_gid);
        if (!link.isEmpty()) {
            EXPECT_TRUE(QFileInfo(path(link)).isSymLink());
            // The link must still be a link and must still resolve to the file that was replaced.
            EXPECT_EQ(QFileInfo(path(link)).symLinkTarget(), QFileInfo(path(file)).canonicalFilePath());
        }
        // No temporary file left in either folder.
        EXPECT_TRUE(QDir(path(QStringLiteral("elsewhere")))
                        .entryList(QDir::Files | QDir::Hidden)
                        .filter(QStringLiteral(".tmp"))
                        .isEmpty());
        EXPECT_TRUE(entries().filter(QStringLiteral(".tmp")).isEmpty());

        // Removing both names lets the next case create them afresh with its own mode and layout.
        QFile::remove(path(file));
        if (!link.isEmpty()) QFile::remove(path(link));
    }
}

TEST_F(DumpFileTest, AFolderSyncThatFailsAfterTheRenameStillPlacesTheDump)
{
    put(QStringLiteral("app.sql"), "an older dump");
    // While failure is alive, place() is expected to try exactly one folder sync, report nothing,
    // and leave only the new app.sql.
    test::FolderSyncFailure failure;
    DumpFile file(dump());
    file.append("the new dump");
    // The older dump is gone by then: the export must go on to write the files beside the new one.
    EXPECT_EQ(failureOf([&] { file.place(); }), "<no failure>");
    EXPECT_EQ(test::FolderSyncFailure::attempts(), 1);
    EXPECT_EQ(contents(QStringLiteral("app.sql")), "the new dump");
    EXPECT_EQ(entries(), QStringList{QStringLiteral("app.sql")});
}

TEST_F(DumpFileTest, AWriteThatFailsNamesTheReasonAndLeavesTheOlderDump)
{
    const struct {
        const char *name;
        rlim_t limit;
        std::size_t bytes; // all in one append
        std::string appendFailure;
    } cases[] = {
        {"fails while appending", 1024, DumpFile::bufferBytes + 1, "Cannot write the export file: File too large"},
        {"fails only when the buffer is written out", 4, 100, "<no failure>"},
    };
    // With a 1024-byte limit, appending bufferBytes + 1 bytes at once fails in append(). With a
    // 4-byte limit, 100 bytes stay buffered and fail only in place(). Either way the older dump
    // survives.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        put(QStringLiteral("app.sql"), "an older dump");
        DumpFile file(dump());
        // The limit is set after the DumpFile is constructed, so creating the temporary is not
        // affected by it.
        test::FileSizeLimit limit(c.limit);
        EXPECT_EQ(failureOf([&] { file.append(std::string(c.bytes, 'y')); }), c.appendFailure);
        EXPECT_EQ(failureOf([&] { file.place(); }), "Cannot write the export file: File too large");
        // Discarding after a failed place() must remove the temporary, leaving app.sql as the only
        // entry.
        file.discard();
        EXPECT_EQ(contents(QStringLiteral("app.sql")), "an older dump");
        EXPECT_EQ(entries(), QStringList{QStringLiteral("app.sql")});
    }
}

TEST_F(DumpFileTest, ADestinationThatTakesNoFileFailsBeforeAnythingIsWritten)
{
    // plain-file and folder exist so that the destination can run through a regular file or be a
    // folder itself.
    put(QStringLiteral("plain-file"), "not a folder");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const struct {
        const char *name;
        const char *destination;
    } cases[] = {
        {"a folder that does not exist", "missing/app.sql"},
        {"a path through a file", "plain-file/app.sql"},
        {"a folder", "folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The constructor itself throws the same text in all three cases, before anything is
        // written.
        EXPECT_EQ(failureOf([&] { DumpFile file(path(QString::fromUtf8(c.destination))); }),
                  "Cannot create temporary export file");
        // No temporary may appear in the scratch folder or inside "folder", whose check includes
        // hidden entries.
        EXPECT_EQ(entries(), (QStringList{QStringLiteral("folder"), QStringLiteral("plain-file")}));
        EXPECT_TRUE(
            QDir(path(QStringLiteral("folder"))).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}
