#include "model/settings_store.h"

#include "model/ini_document.h"
#include "model/settings_queue.h"

#include "file_size_limit.h"
#include "support/qstring_printer.h"
#include "support/scratch_settings.h"
#include "support/write_result_printer.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <future>
#include <optional>
#include <string>

using namespace velmora;

namespace {

const QString listKey = QStringLiteral("Velmora.savedQueries.v1");

// Writes the store's file by hand, the way another process (or an older version) left it.
void writeStoreFile(const QByteArray &contents)
{
    const QString path = SettingsStore::filePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

// The store file's permission bits in octal ("0600"), or "missing".
std::string storeFileMode()
{
    struct stat status {};
    if (::stat(QFile::encodeName(SettingsStore::filePath()).constData(), &status) != 0) return "missing";
    char octal[8];
    std::snprintf(octal, sizeof octal, "%04o", unsigned(status.st_mode & 07777));
    return octal;
}

QByteArray storeFile()
{
    QFile file(SettingsStore::filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The application's default QSettings names the same file, so settings written either way meet;
// checked under the binary's own scratch folder, as the default path is resolved once per
// process.
TEST(SettingsStore, IsTheApplicationsDefaultSettingsFile)
{
    const QSettings defaults(QStringLiteral("Velmora"), QStringLiteral("Velmora"));
    EXPECT_EQ(defaults.fileName(), SettingsStore::filePath());
    EXPECT_TRUE(SettingsStore::filePath().endsWith(QStringLiteral("/Velmora/Velmora.conf")));
}

TEST(SettingsStore, FollowsTheConfigFolderOfTheMoment)
{
    QString first;
    {
        test::ScratchSettings scratch;
        first = SettingsStore::filePath();
        EXPECT_EQ(first, scratch.configHome() + QStringLiteral("/Velmora/Velmora.conf"));
        ASSERT_TRUE(SettingsStore::writeData(listKey, "[]"));
    }
    test::ScratchSettings other;
    EXPECT_NE(SettingsStore::filePath(), first);
    EXPECT_FALSE(SettingsStore::readData(listKey).has_value());
}

TEST(SettingsStore, DataValuesRoundTripAndReachTheDisk)
{
    test::ScratchSettings scratch;
    EXPECT_FALSE(SettingsStore::readData(listKey).has_value());

    const QByteArray bytes("[{\"id\":\"0F3A\",\"name\":\"caf\xc3\xa9 \\\"x\\\"\"}]");
    ASSERT_TRUE(SettingsStore::writeData(listKey, bytes));
    EXPECT_EQ(SettingsStore::readData(listKey), bytes);
    EXPECT_TRUE(storeFile().contains("Velmora.savedQueries.v1=\"@ByteArray("));

    // An empty data value is still a data value.
    ASSERT_TRUE(SettingsStore::writeData(listKey, QByteArray()));
    EXPECT_EQ(SettingsStore::readData(listKey), QByteArray());
}

TEST(SettingsStore, RemoveLeavesTheKeyAbsent)
{
    test::ScratchSettings scratch;
    ASSERT_TRUE(SettingsStore::writeData(listKey, "[]"));
    ASSERT_TRUE(SettingsStore::remove(listKey));
    EXPECT_FALSE(SettingsStore::readData(listKey).has_value());
    EXPECT_FALSE(storeFile().contains("savedQueries"));
    EXPECT_TRUE(SettingsStore::remove(listKey)); // removing an absent key is no fault
}

// Only a byte array is a data value: the same JSON as text, cached or read back from the disk,
// and text that the INI reader splits into a list at its commas are all absent.
TEST(SettingsStore, OtherValuesAreNotDataValues)
{
    struct Case {
        const char *name;
        QByteArray file;
        bool isData;
    };
    const Case cases[] = {
        {"byte array", "[General]\nk=@ByteArray([])\n", true},
        {"byte array with commas", "[General]\nk=\"@ByteArray([1,2])\"\n", true},
        {"quoted text", "[General]\nk=\"[1,2]\"\n", false},
        {"plain text", "[General]\nk=[]\n", false},
        {"text split at commas", "[General]\nk=[1,2]\n", false},
        {"number", "[General]\nk=42\n", false},
        {"empty", "[General]\nk=\n", false},
        {"variant", "[General]\nk=@Variant(\\0\\0\\0\\x2\\0\\0\\0*)\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchSettings scratch;
        writeStoreFile(c.file);
        EXPECT_EQ(SettingsStore::readData(QStringLiteral("k")).has_value(), c.isData);
    }

    test::ScratchSettings scratch;
    ASSERT_TRUE(SettingsStore::setValue(listKey, QStringLiteral("[]")));
    EXPECT_FALSE(SettingsStore::readData(listKey).has_value());
}

// A write that does not reach the disk says so, naming the file; the settings layer gives no
// system reason of its own. Tests run as root, so the folder cannot be read-only: either it
// would have to be made inside a regular file, or a file-size limit stops the rewrite.
TEST(SettingsStore, WritesThatCannotReachTheDiskSayWhichFile)
{
    enum class Block { folderInsideAFile, fileSizeLimit };
    struct Case {
        const char *name;
        Block block;
        std::function<WriteResult()> write;
    };
    const Case cases[] = {
        {"a value, no folder", Block::folderInsideAFile,
         [] { return SettingsStore::setValue(QStringLiteral("preferences.tabWidth"), 4); }},
        {"a data value, no folder", Block::folderInsideAFile, [] { return SettingsStore::writeData(listKey, "[]"); }},
        {"a data value, the file cannot grow", Block::fileSizeLimit,
         [] { return SettingsStore::writeData(listKey, "[]"); }},
        {"a removal, the file cannot be rewritten", Block::fileSizeLimit, [] { return SettingsStore::remove(listKey); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchSettings scratch;
        ASSERT_TRUE(SettingsStore::writeData(listKey, "[\"kept\"]"));
        ASSERT_TRUE(SettingsStore::setValue(QStringLiteral("other"), QStringLiteral("also kept")));
        const QByteArray before = storeFile();
        WriteResult written;
        QString file = SettingsStore::filePath();
        if (c.block == Block::folderInsideAFile) {
            file = scratch.blockWrites();
            written = c.write();
            scratch.unblockWrites();
        } else {
            test::FileSizeLimit limit(8);
            written = c.write();
        }
        EXPECT_EQ(written, WriteResult::failure(file + QStringLiteral(" cannot be written")));
        EXPECT_EQ(storeFile(), before);
    }
}

// The file holds the history and the saved queries: only its owner may read it, however the
// write came about and whatever the process's umask would have given a new file.
TEST(SettingsStore, TheFileIsTheUsersAlone)
{
    struct Case {
        const char *name;
        int modeBefore; // -1: no file yet
        std::function<WriteResult()> write;
    };
    const Case cases[] = {
        {"first value", -1, [] { return SettingsStore::setValue(QStringLiteral("preferences.tabWidth"), 4); }},
        {"first data value", -1, [] { return SettingsStore::writeData(listKey, "[\"SELECT 1\"]"); }},
        {"rewrite of a private file", 0600, [] { return SettingsStore::writeData(listKey, "[\"SELECT 2\"]"); }},
        {"readable by everyone", 0644, [] { return SettingsStore::writeData(listKey, "[\"SELECT 3\"]"); }},
        {"writable by everyone", 0666, [] { return SettingsStore::setValue(QStringLiteral("other"), 1); }},
        {"removal from a file readable by the group", 0640, [] { return SettingsStore::remove(listKey); }},
    };
    const mode_t umaskBefore = ::umask(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchSettings scratch;
        if (c.modeBefore >= 0) {
            writeStoreFile("[General]\nVelmora.savedQueries.v1=@ByteArray([])\n");
            ASSERT_EQ(::chmod(QFile::encodeName(SettingsStore::filePath()).constData(), mode_t(c.modeBefore)), 0);
        }
        ASSERT_TRUE(c.write());
        EXPECT_EQ(storeFileMode(), "0600");
        // And again: a later write keeps it so.
        ASSERT_TRUE(SettingsStore::writeData(QStringLiteral("again"), "[]"));
        EXPECT_EQ(storeFileMode(), "0600");
    }
    ::umask(umaskBefore);

    // Removing from a store that has no file makes none.
    test::ScratchSettings empty;
    ASSERT_TRUE(SettingsStore::remove(listKey));
    EXPECT_EQ(storeFileMode(), "missing");
}

// A hand edit left the file's last line open. A key stored after it is read back from the disk
// by this program and by QSettings alike, and the line keeps the value it held.
TEST(SettingsStore, AKeyStoredAfterALineLeftOpenIsReadBack)
{
    struct Case {
        const char *name;
        QByteArray file;
        QString appearance; // what every reader finds in the open line
    };
    const Case cases[] = {
        {"a quote never closed", "[General]\npreferences.appearance=\"dark\n", QStringLiteral("dark\n")},
        {"a backslash at the end", "[General]\npreferences.appearance=dark\\", QStringLiteral("dark")},
        {"a backslash and a line break at the end", "[General]\npreferences.appearance=dark\\\n",
         QStringLiteral("dark")},
    };
    const QString appearance = QStringLiteral("preferences.appearance");
    const QString tabWidth = QStringLiteral("preferences.tabWidth");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchSettings scratch;
        writeStoreFile(c.file);
        ASSERT_TRUE(SettingsStore::setValue(tabWidth, 2));

        const IniDocument disk(storeFile());
        const QSettings reference(SettingsStore::filePath(), QSettings::IniFormat);
        EXPECT_EQ(disk.value(tabWidth), QVariant(QStringLiteral("2"))) << storeFile().toStdString();
        EXPECT_EQ(reference.value(tabWidth), QVariant(QStringLiteral("2")));
        EXPECT_EQ(disk.value(appearance), QVariant(c.appearance));
        EXPECT_EQ(reference.value(appearance), QVariant(c.appearance));
        EXPECT_EQ(SettingsStore::value(appearance), QVariant(c.appearance));
    }
}

// A value that did not reach the disk is gone from the process too: reads give what the disk
// holds, and a later write of another key writes the disk's value, not the lost one.
TEST(SettingsStore, AValueThatWasNotWrittenIsNeitherReadNorWrittenLater)
{
    test::ScratchSettings scratch;
    const QString key = QStringLiteral("preferences.tabWidth");
    ASSERT_TRUE(SettingsStore::setValue(key, 2));
    EXPECT_EQ(SettingsStore::value(key).toInt(), 2);

    QObject context;
    std::optional<WriteResult> reported;
    {
        test::FileSizeLimit limit(8);
        SettingsQueue::setValue(key, 8, &context, [&reported](WriteResult written) { reported = written; });
        test::settleSettings();
    }
    ASSERT_TRUE(reported.has_value());
    EXPECT_EQ(*reported, WriteResult::failure(SettingsStore::filePath() + QStringLiteral(" cannot be written")));
    EXPECT_EQ(SettingsStore::value(key).toInt(), 2);

    ASSERT_TRUE(SettingsStore::setValue(QStringLiteral("other"), 1));
    EXPECT_TRUE(storeFile().contains("preferences.tabWidth=2\n")) << storeFile().toStdString();
    EXPECT_EQ(SettingsStore::value(key).toInt(), 2);
}

// Two quick changes of one key: the earlier one reaching the disk never brings its value back
// over the later one.
TEST(SettingsStore, TheLastValueSetIsReadWhileAnEarlierOneIsWritten)
{
    test::ScratchSettings scratch;
    const QString key = QStringLiteral("preferences.tabWidth");
    ASSERT_TRUE(SettingsStore::setValue(key, 2));
    EXPECT_EQ(SettingsStore::value(key).toInt(), 2);

    std::promise<void> reached;
    std::promise<void> release;
    SettingsQueue::setValue(key, 4, nullptr, nullptr);
    // Holds the settings thread after the first write and before the second.
    SettingsQueue::run(
        SettingsStore::filePath(),
        [&reached, &release] {
            reached.set_value();
            release.get_future().wait();
        },
        nullptr, nullptr);
    SettingsQueue::setValue(key, 8, nullptr, nullptr);
    EXPECT_EQ(SettingsStore::value(key).toInt(), 8);

    reached.get_future().wait();
    EXPECT_TRUE(storeFile().contains("preferences.tabWidth=4\n")) << storeFile().toStdString();
    EXPECT_EQ(SettingsStore::value(key).toInt(), 8);

    release.set_value();
    test::settleSettings();
    EXPECT_TRUE(storeFile().contains("preferences.tabWidth=8\n")) << storeFile().toStdString();
    EXPECT_EQ(SettingsStore::value(key).toInt(), 8);
}

// Without the change lock another instance may be changing the same key: the write is not made,
// and says so as any write that fails does.
TEST(SettingsStore, AWriteThatCannotTakeTheChangeLockIsNotMade)
{
    struct Case {
        const char *name;
        std::function<WriteResult()> write;
    };
    const Case cases[] = {
        {"a value", [] { return SettingsStore::setValue(QStringLiteral("preferences.tabWidth"), 8); }},
        {"a data value", [] { return SettingsStore::writeData(listKey, "[\"new\"]"); }},
        {"a removal", [] { return SettingsStore::remove(listKey); }},
        {"a value on the settings thread",
         [] {
             QObject context;
             WriteResult reported;
             SettingsQueue::setValue(QStringLiteral("preferences.tabWidth"), 8, &context,
                                     [&reported](WriteResult written) { reported = written; });
             test::settleSettings();
             return reported;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchSettings scratch;
        ASSERT_TRUE(SettingsStore::writeData(listKey, "[\"kept\"]"));
        const QByteArray before = storeFile();
        // Something else at the lock's path: no lock can be taken there.
        const QString lock = SettingsStore::filePath() + QStringLiteral(".changes.lock");
        ASSERT_TRUE(QFile::remove(lock));
        ASSERT_TRUE(QDir().mkdir(lock));

        EXPECT_EQ(c.write(), WriteResult::failure(SettingsStore::filePath() + QStringLiteral(" cannot be written")));
        EXPECT_EQ(storeFile(), before);
        EXPECT_EQ(SettingsStore::readData(listKey), QByteArray("[\"kept\"]"));
    }
}
