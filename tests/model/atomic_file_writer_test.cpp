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

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <optional>
#include <pwd.h>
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

// An ACL as the kernel keeps it in an attribute; the entries in ascending tag order.
QByteArray aclValue(const std::vector<AclEntry> &entries)
{
    QByteArray value(4, '\0');
    const std::uint32_t version = 2;
    std::memcpy(value.data(), &version, 4);
    for (const AclEntry &entry : entries) {
        char bytes[8];
        const std::uint16_t tag = entry.tag;
        std::memcpy(bytes, &tag, 2);
        std::memcpy(bytes + 2, &entry.permissions, 2);
        std::memcpy(bytes + 4, &entry.id, 4);
        value.append(bytes, 8);
    }
    return value;
}

// Gives `file` an ACL, as `setfacl -m` does for "system.posix_acl_access" and `setfacl -d -m`
// for "system.posix_acl_default". Returns errno, ENOTSUP where the file system keeps no ACLs.
int setAcl(const QString &file, const char *attribute, const std::vector<AclEntry> &entries)
{
    const QByteArray value = aclValue(entries);
    const QByteArray name = QFile::encodeName(file);
    return ::setxattr(name.constData(), attribute, value.constData(), std::size_t(value.size()), 0) == 0 ? 0 : errno;
}

int setDefaultAcl(const QString &folder, const std::vector<AclEntry> &entries)
{
    return setAcl(folder, "system.posix_acl_default", entries);
}

// A file's own ACL as stored, empty when it has none beyond its mode.
QByteArray accessAcl(const QString &file)
{
    const QByteArray name = QFile::encodeName(file);
    char value[1024];
    const ssize_t size = ::getxattr(name.constData(), "system.posix_acl_access", value, sizeof value);
    return size > 0 ? QByteArray(value, size) : QByteArray();
}

gid_t groupNamed(const char *name)
{
    const struct group *found = ::getgrnam(name);
    EXPECT_NE(found, nullptr) << name;
    return found ? found->gr_gid : 0;
}

uid_t userNamed(const char *name)
{
    const struct passwd *found = ::getpwnam(name);
    EXPECT_NE(found, nullptr) << name;
    return found ? found->pw_uid : 0;
}

// A user and the groups they are in.
struct Identity {
    const char *name;
    uid_t user;
    gid_t group;
    std::vector<gid_t> groups; // besides `group`
};

// The process acts as `who` on every file until this is dropped. Root, who runs the tests,
// reads every file; someone else reads as the file's group, mode and ACL say.
class ActingAs {
public:
    explicit ActingAs(const Identity &who) : user_(::geteuid()), group_(::getegid())
    {
        groups_.resize(std::size_t(::getgroups(0, nullptr)));
        groups_.resize(std::size_t(::getgroups(int(groups_.size()), groups_.data())));
        EXPECT_EQ(::setgroups(who.groups.size(), who.groups.data()), 0);
        EXPECT_EQ(::setegid(who.group), 0);
        EXPECT_EQ(::seteuid(who.user), 0);
    }
    ~ActingAs()
    {
        EXPECT_EQ(::seteuid(user_), 0);
        EXPECT_EQ(::setegid(group_), 0);
        EXPECT_EQ(::setgroups(groups_.size(), groups_.data()), 0);
    }
    ActingAs(const ActingAs &) = delete;
    ActingAs &operator=(const ActingAs &) = delete;

private:
    uid_t user_;
    gid_t group_;
    std::vector<gid_t> groups_;
};

bool readableBy(const Identity &who, const QString &file)
{
    const ActingAs acting(who);
    const int opened = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (opened >= 0) ::close(opened);
    return opened >= 0;
}

gid_t groupOf(const QString &file)
{
    struct stat info {};
    EXPECT_EQ(stat(QFile::encodeName(file).constData(), &info), 0);
    return info.st_gid;
}

// Everyone whose reading the tests below look at: the user daemon in each mix of the groups the
// files use, and nobody.
std::vector<Identity> readers()
{
    const uid_t daemon = userNamed("daemon");
    const gid_t daemonGroup = groupNamed("daemon");
    const gid_t adm = groupNamed("adm");
    const gid_t users = groupNamed("users");
    const gid_t nogroup = groupNamed("nogroup");
    return {
        {"daemon, in none of the files' groups", daemon, daemonGroup, {}},
        {"daemon, in adm", daemon, daemonGroup, {adm}},
        {"daemon, in users", daemon, daemonGroup, {users}},
        {"daemon, in nogroup", daemon, daemonGroup, {nogroup}},
        {"daemon, in adm and users", daemon, daemonGroup, {adm, users}},
        {"daemon, in nogroup and users", daemon, daemonGroup, {nogroup, users}},
        {"nobody, in nogroup", userNamed("nobody"), nogroup, {}},
    };
}

// A replacement as one of the tests below sets it up: the old file's mode, group and own ACL,
// and the folder's default ACL.
struct Replaced {
    const char *name;
    mode_t mode;
    std::vector<AclEntry> acl;       // the old file's own; none when empty
    std::vector<AclEntry> folderAcl; // the folder's default; none when empty
    mode_t expectedMode;             // for the test whose writer cannot keep the group
    std::vector<AclEntry> expectedAcl;
};

// Makes the old file "old" in `folder`, readable and writable by root, in group adm.
void makeOldFile(const QString &folder, const Replaced &c, mode_t folderMode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), folderMode), 0);
    const QString old = folder + QStringLiteral("/old");
    QFile file(old);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write("the old text"), 12);
    file.close();
    const QByteArray name = QFile::encodeName(old);
    ASSERT_EQ(::chown(name.constData(), 0, groupNamed("adm")), 0);
    ASSERT_EQ(::chmod(name.constData(), c.mode), 0);
    if (!c.acl.empty()) {
        ASSERT_EQ(setAcl(old, "system.posix_acl_access", c.acl), 0);
    }
    // Given after the old file was made, which therefore has none of it.
    if (!c.folderAcl.empty()) {
        ASSERT_EQ(setDefaultAcl(folder, c.folderAcl), 0);
    }
    ASSERT_EQ(accessAcl(old).isEmpty(), c.acl.empty());
}

// Whether ACLs can be set in a fresh folder where the tests make theirs.
bool foldersKeepAcls()
{
    QTemporaryDir probe;
    return probe.isValid()
           && setDefaultAcl(probe.path(), {{AclEntry::owner, 6}, {AclEntry::owningGroup, 4}, {AclEntry::other, 0}})
                  != ENOTSUP;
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

// A file that replaces another lets in exactly whom the old one let in: it keeps the old file's
// group, mode and own ACL, and takes nothing from its folder's default ACL. While it is written
// it lets in no one.
TEST_F(AtomicFileWriterTest, AReplacedFileKeepsItsGroupAndItsOwnACL)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file a group of another user's";
    if (!foldersKeepAcls()) GTEST_SKIP() << "the file system of " << QDir::tempPath().toStdString() << " keeps no ACLs";
    using Tag = AclEntry::Tag;
    const std::uint32_t daemon = userNamed("daemon");
    const std::uint32_t users = groupNamed("users");
    const std::vector<AclEntry> letsDaemonIn = {
        {Tag::owner, 6}, {Tag::user, 6, daemon}, {Tag::owningGroup, 4}, {Tag::mask, 6}, {Tag::other, 0}};
    const Replaced cases[] = {
        {"a file its group reads (0640)", 0640, {}, {}, 0, {}},
        {"a file its group reads, in a folder whose default ACL lets daemon in", 0640, {}, letsDaemonIn, 0, {}},
        {"an own ACL that keeps daemon out while everyone else reads, in that folder",
         0,
         {{Tag::owner, 6}, {Tag::user, 0, daemon}, {Tag::owningGroup, 4}, {Tag::mask, 4}, {Tag::other, 4}},
         letsDaemonIn,
         0,
         {}},
        {"an own ACL that lets daemon read and users write",
         0,
         {{Tag::owner, 6},
          {Tag::user, 4, daemon},
          {Tag::owningGroup, 0},
          {Tag::group, 6, users},
          {Tag::mask, 6},
          {Tag::other, 0}},
         {},
         0,
         {}},
    };
    for (const Replaced &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        ASSERT_NO_FATAL_FAILURE(makeOldFile(folder.path(), c, 0755));
        const QString old = folder.filePath(QStringLiteral("old"));
        const mode_t mode = modeOf(old);
        const QByteArray acl = accessAcl(old);
        std::vector<bool> before;
        for (const Identity &reader : readers()) before.push_back(readableBy(reader, old));
        ASSERT_TRUE(std::find(before.begin(), before.end(), true) != before.end()) << "someone must read the old file";

        AtomicFileWriter writer(old);
        ASSERT_TRUE(writer.open());
        ASSERT_TRUE(writer.write("the new text"));
        for (const Identity &reader : readers())
            EXPECT_FALSE(readableBy(reader, writer.temporaryPath())) << reader.name << " reads it while it is written";
        ASSERT_TRUE(writer.commit()) << writer.result().reason.toStdString();

        EXPECT_EQ(test::fileBytes(old), "the new text");
        EXPECT_EQ(groupOf(old), groupNamed("adm"));
        EXPECT_EQ(modeOf(old), mode);
        EXPECT_EQ(accessAcl(old), acl);
        std::size_t i = 0;
        for (const Identity &reader : readers()) EXPECT_EQ(readableBy(reader, old), bool(before[i++])) << reader.name;
    }
}

// A writer may be open for minutes (a large export). Whom the new file lets in is what the old
// file lets in as the new one takes its place: a mode, a group or an ACL the owner changed
// meanwhile holds for the new file, an entry taken off the old file's ACL is not granted again,
// and a file removed or made meanwhile counts as it is then.
TEST_F(AtomicFileWriterTest, TheOldFilesAccessIsReadWhenTheNewFileTakesItsPlace)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file a group of another user's";
    const bool acls = foldersKeepAcls();
    using Tag = AclEntry::Tag;
    const gid_t adm = groupNamed("adm");
    const gid_t users = groupNamed("users");
    const std::uint32_t daemon = userNamed("daemon");
    const std::vector<AclEntry> daemonReads = {
        {Tag::owner, 6}, {Tag::user, 4, daemon}, {Tag::owningGroup, 4}, {Tag::mask, 4}, {Tag::other, 0}};
    const Identity daemonAlone{"daemon, in none of the files' groups", daemon, groupNamed("daemon"), {}};
    const auto name = [](const QString &file) { return QFile::encodeName(file); };
    const struct Case {
        const char *name;
        bool old;                  // whether the old file is there when writing starts
        std::vector<AclEntry> acl; // the old file's own ACL then; none when empty
        std::function<void(const QString &old)> meanwhile;
        mode_t mode;
        gid_t group;
        std::vector<AclEntry> expectedAcl; // none when empty
        bool daemonReads;
    } cases[] = {
        {"its mode narrowed",
         true,
         {},
         [&](const QString &old) { ASSERT_EQ(::chmod(name(old).constData(), 0600), 0); },
         0600,
         adm,
         {},
         false},
        {"another group",
         true,
         {},
         [&](const QString &old) { ASSERT_EQ(::chown(name(old).constData(), uid_t(-1), users), 0); },
         0640,
         users,
         {},
         false},
        {"daemon taken off its ACL",
         true,
         daemonReads,
         [&](const QString &old) {
             ASSERT_EQ(
                 setAcl(old, "system.posix_acl_access", {{Tag::owner, 6}, {Tag::owningGroup, 4}, {Tag::other, 0}}), 0);
         },
         0640,
         adm,
         {},
         false},
        {"daemon put on its ACL",
         true,
         {},
         [&](const QString &old) { ASSERT_EQ(setAcl(old, "system.posix_acl_access", daemonReads), 0); },
         0640,
         adm,
         daemonReads,
         true},
        {"removed: a new file",
         true,
         {},
         [&](const QString &old) { ASSERT_TRUE(QFile::remove(old)); },
         0644,
         0,
         {},
         true},
        {"made, private to its group",
         false,
         {},
         [&](const QString &old) {
             QFile file(old);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             ASSERT_EQ(::chown(name(old).constData(), 0, adm), 0);
             ASSERT_EQ(::chmod(name(old).constData(), 0640), 0);
         },
         0640,
         adm,
         {},
         false},
    };
    const mode_t umask = ::umask(022);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!acls && (!c.acl.empty() || !c.expectedAcl.empty())) continue; // no ACLs where the tests run
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        ASSERT_EQ(::chmod(name(folder.path()).constData(), 0755), 0);
        const QString old = folder.filePath(QStringLiteral("old"));
        if (c.old) {
            ASSERT_NO_FATAL_FAILURE(makeOldFile(folder.path(), {c.name, 0640, c.acl, {}, 0, {}}, 0755));
        }

        AtomicFileWriter writer(old);
        ASSERT_TRUE(writer.open());
        ASSERT_TRUE(writer.write("the new text"));
        ASSERT_NO_FATAL_FAILURE(c.meanwhile(old));
        EXPECT_FALSE(readableBy(daemonAlone, writer.temporaryPath())) << "daemon reads it while it is written";
        ASSERT_TRUE(writer.commit()) << writer.result().reason.toStdString();

        EXPECT_EQ(test::fileBytes(old), "the new text");
        EXPECT_EQ(modeOf(old), c.mode);
        EXPECT_EQ(groupOf(old), c.group);
        EXPECT_EQ(accessAcl(old), c.expectedAcl.empty() ? QByteArray() : aclValue(c.expectedAcl));
        EXPECT_EQ(readableBy(daemonAlone, old), c.daemonReads);
    }
    ::umask(umask);
}

// A user may give a file only a group they are in. A replacement whose owner is not in the old
// file's group lets in fewer people than the old file did, never one it kept out: its new group
// gets no more than everyone else and every named group got, and everyone else no more than the
// old group got. Named users keep their entries.
TEST_F(AtomicFileWriterTest, AReplacementThatCannotKeepTheGroupLetsInNoOneTheOldFileKeptOut)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root can act as another user";
    if (!foldersKeepAcls()) GTEST_SKIP() << "the file system of " << QDir::tempPath().toStdString() << " keeps no ACLs";
    using Tag = AclEntry::Tag;
    const std::uint32_t daemon = userNamed("daemon");
    const std::uint32_t users = groupNamed("users");
    const Replaced cases[] = {
        {"a file its group reads (0640)", 0640, {}, {}, 0600, {}},
        {"a file everyone reads (0644)", 0644, {}, {}, 0644, {}},
        {"a file everyone but its group reads (0604)", 0604, {}, {}, 0600, {}},
        {"a file its group writes and everyone reads (0664)", 0664, {}, {}, 0644, {}},
        {"a file its group reads, in a folder whose default ACL lets daemon in",
         0640,
         {},
         {{Tag::owner, 6}, {Tag::user, 6, daemon}, {Tag::owningGroup, 4}, {Tag::mask, 6}, {Tag::other, 0}},
         0600,
         {}},
        {"an own ACL that keeps users out while everyone else reads",
         0,
         {{Tag::owner, 6},
          {Tag::user, 4, daemon},
          {Tag::owningGroup, 4},
          {Tag::group, 0, users},
          {Tag::mask, 4},
          {Tag::other, 4}},
         {},
         0644,
         {{Tag::owner, 6},
          {Tag::user, 4, daemon},
          {Tag::owningGroup, 0},
          {Tag::group, 0, users},
          {Tag::mask, 4},
          {Tag::other, 4}}},
    };
    const Identity writerIdentity{"nobody, in nogroup alone", userNamed("nobody"), groupNamed("nogroup"), {}};
    std::vector<Identity> others = readers();
    std::erase_if(others, [&](const Identity &reader) { return reader.user == writerIdentity.user; });
    for (const Replaced &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        ASSERT_NO_FATAL_FAILURE(makeOldFile(folder.path(), c, 0777));
        const QString old = folder.filePath(QStringLiteral("old"));
        std::vector<bool> before;
        for (const Identity &reader : others) before.push_back(readableBy(reader, old));

        {
            const ActingAs acting(writerIdentity);
            AtomicFileWriter writer(old);
            ASSERT_TRUE(writer.open());
            ASSERT_TRUE(writer.write("the new text"));
            ASSERT_TRUE(writer.commit()) << writer.result().reason.toStdString();
        }

        EXPECT_EQ(groupOf(old), writerIdentity.group);
        EXPECT_EQ(modeOf(old), c.expectedMode);
        EXPECT_EQ(accessAcl(old), c.expectedAcl.empty() ? QByteArray() : aclValue(c.expectedAcl));
        std::size_t i = 0;
        for (const Identity &reader : others) {
            if (!before[i++]) {
                EXPECT_FALSE(readableBy(reader, old)) << reader.name << " was kept out";
            }
        }
    }
}
