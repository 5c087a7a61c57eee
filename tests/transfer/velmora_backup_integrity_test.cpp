// The checksum file beside a dump: the digest itself, a file that sha256sum accepts, and a check
// that tolerates what people do to such files but names every way it can fail.
#include "transfer/backup/velmora_backup_integrity.h"

#include "support/qstring_printer.h"
#include "support/scratch_files.h"
#include "transfer/velmora_transfer_error.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <stop_token>
#include <string>
#include <system_error>

using namespace velmora;

namespace {

// Tests VelmoraBackupIntegrity, which writes and checks a `<dump>.sha256` file beside a dump.
// digest hashes a dump in chunks, createSidecar writes the digest, two spaces, the dump's name and
// a line feed, and verify reads that file back and compares it with a fresh digest. The fixture
// borrows put, contents, entries, path and the scratch folder from test::ScratchFiles, and
// compares results with the real sha256sum tool. Each verify failure is turned into its message
// text so that cases compare strings. The background forms return QFutures that carry the same
// values and exception types, and accept a stop token.
constexpr char kEmptyDigest[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
// Together with kEmptyDigest, this is the SHA-256 of a known input, as the "abc" case of the first
// test shows, so the digest is checked without coreutils.
constexpr char kAbcDigest[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// More than three chunks with a ragged end, every byte value many times over.
QByteArray largeDump()
{
    // 3 chunks plus 7 bytes, so the last chunk read is partial and any bug at chunk boundaries or
    // in the tail shows up in the digest.
    QByteArray bytes(3 * int(VelmoraBackupIntegrity::chunkBytes) + 7, '\0');
    // 131 is odd, so i * 131 runs through all 256 low-byte values in each 256 positions, and
    // adding i / 977 shifts the pattern so that chunks do not repeat each other.
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 131 + i / 977) & 0xff);
    return bytes;
}

class BackupIntegrityTest : public ::testing::Test, protected test::ScratchFiles {
protected:
    // Every verify and createSidecar call in these tests goes through this path, and the checksum
    // file name is derived from it.
    QString dump() const { return path(QStringLiteral("shop.sql")); }

    // What coreutils says of the checksum files `names`, run in the scratch folder.
    QString sha256sum(const QStringList &arguments) const
    {
        QProcess process;
        process.setWorkingDirectory(dir.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("sha256sum"), arguments);
        // The marker text makes the EXPECT_EQ that follows fail with a readable value instead of
        // an empty string when the tool is missing or hangs past 60 seconds.
        if (!process.waitForFinished(60000)) return QStringLiteral("<sha256sum did not run>");
        const QString output = QString::fromUtf8(process.readAll());
        // MergedChannels puts sha256sum's complaints into the output, and the prefix keeps a
        // nonzero exit from matching any expected text.
        return process.exitCode() == 0 ? output : QStringLiteral("<failed> ") + output;
    }

    // The text of the error that verify() throws, or "<verified>".
    std::string verifyFailure()
    {
        try {
            // Only the static verify is called here, so a passing case leaves the files exactly as
            // they were put.
            VelmoraBackupIntegrity::verify(dump());
        } catch (const std::exception &error) {
            return error.what();
        }
        return "<verified>";
    }
};

} // namespace

TEST_F(BackupIntegrityTest, DigestIsSha256OfTheWholeFile)
{
    const QByteArray large = largeDump();
    put(QStringLiteral("large.bin"), large);
    const QString coreutils = sha256sum({QStringLiteral("large.bin")});
    const struct {
        const char *name;
        QByteArray bytes;
        std::string expected;
    } cases[] = {
        {"empty", "", kEmptyDigest},
        {"abc", "abc", kAbcDigest},
        {"beyond one chunk", large, coreutils.left(64).toStdString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        put(QStringLiteral("d.bin"), c.bytes);
        EXPECT_EQ(VelmoraBackupIntegrity::digest(path(QStringLiteral("d.bin"))), c.expected);
    }
    // 64 hex digits, two spaces, the 9 characters of "large.bin" and a line feed, which proves the
    // left(64) used for the expected digest took the whole hash.
    EXPECT_EQ(coreutils.size(), 64 + 2 + 9 + 1) << coreutils.toStdString();
}

TEST_F(BackupIntegrityTest, Sha256sumAcceptsTheChecksumFiles)
{
    const struct {
        const char *name;
        QString dumpName;
        QByteArray bytes;
    } cases[] = {
        {"empty dump", QStringLiteral("empty.sql"), ""},
        {"dump of several chunks", QStringLiteral("large.sql"), largeDump()},
        {"name with spaces and no extension", QStringLiteral("shop backup"), "SELECT 1;\n"},
        {"name beyond ASCII", QStringLiteral("caf\u00e9.sql"), "INSERT INTO t VALUES (1);\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        put(c.dumpName, c.bytes);
        // ASSERT stops this test at the first case that throws, because the file checks that
        // follow would be meaningless without a checksum file.
        ASSERT_NO_THROW(VelmoraBackupIntegrity::createSidecar(path(c.dumpName)));
        const QString sidecarName = c.dumpName + QStringLiteral(".sha256");
        EXPECT_EQ(VelmoraBackupIntegrity::sidecar(path(c.dumpName)), path(sidecarName));
        EXPECT_EQ(contents(sidecarName),
                  QByteArray::fromStdString(VelmoraBackupIntegrity::digest(path(c.dumpName))) + "  "
                      + c.dumpName.toUtf8() + "\n");
        // --strict makes sha256sum fail on any line it cannot parse, so an "OK" here means the
        // written line is in exactly its format, including names with spaces or non-ASCII UTF-8.
        EXPECT_EQ(sha256sum({QStringLiteral("--strict"), QStringLiteral("-c"), sidecarName}), c.dumpName + ": OK\n");
        EXPECT_NO_THROW(VelmoraBackupIntegrity::verify(path(c.dumpName)));
    }
    // An empty dump still gets a full line, with the known empty-input digest.
    EXPECT_EQ(contents(QStringLiteral("empty.sql.sha256")), QByteArray(kEmptyDigest) + "  empty.sql\n");
}

TEST_F(BackupIntegrityTest, WritingAgainReplacesTheChecksumFile)
{
    put(QStringLiteral("shop.sql"), "abc");
    put(QStringLiteral("shop.sql.sha256"), "stale");
    EXPECT_TRUE(VelmoraBackupIntegrity::hasSidecar(dump()));
    ASSERT_NO_THROW(VelmoraBackupIntegrity::createSidecar(dump()));
    EXPECT_EQ(contents(QStringLiteral("shop.sql.sha256")), QByteArray(kAbcDigest) + "  shop.sql\n");
    // Replacing the stale file leaves no temporary file behind in the folder.
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("shop.sql"), QStringLiteral("shop.sql.sha256")}));

    // A dump that cannot be read leaves the checksum file as it was.
    ASSERT_TRUE(QFile::remove(dump()));
    // The digest is computed before anything is written, so a missing dump throws
    // std::system_error and the previous checksum file survives unchanged.
    EXPECT_THROW(VelmoraBackupIntegrity::createSidecar(dump()), std::system_error);
    EXPECT_EQ(contents(QStringLiteral("shop.sql.sha256")), QByteArray(kAbcDigest) + "  shop.sql\n");
}

TEST_F(BackupIntegrityTest, VerifiesTheForgivingFormsOfTheLine)
{
    // All of these cases use the "abc" dump, so only the way the line is written varies: letter
    // case, a missing or different name, a '*' marker, CRLF, a byte order mark, and Unicode
    // spaces.
    const QByteArray upper = QByteArray(kAbcDigest).toUpper();
    const struct {
        const char *name;
        QByteArray sidecar;
    } cases[] = {
        {"as written", QByteArray(kAbcDigest) + "  shop.sql\n"},
        {"upper-case digits", upper + "  shop.sql\n"},
        {"mixed case", QByteArray(kAbcDigest).left(32) + upper.mid(32) + "  shop.sql\n"},
        {"digits alone", QByteArray(kAbcDigest)},
        {"digits and a line feed", QByteArray(kAbcDigest) + "\n"},
        {"leading blank lines and spaces", "\n\r\n  \t\n  " + QByteArray(kAbcDigest) + "  shop.sql\n"},
        {"another file's name", QByteArray(kAbcDigest) + "  other.sql\n"},
        {"binary-mode marker", QByteArray(kAbcDigest) + " *shop.sql\r\n"},
        {"byte order mark", "\xef\xbb\xbf" + QByteArray(kAbcDigest)},
        {"no-break spaces around", "\xc2\xa0" + QByteArray(kAbcDigest) + "\xe2\x80\x83"},
    };
    put(QStringLiteral("shop.sql"), "abc");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        put(QStringLiteral("shop.sql.sha256"), c.sidecar);
        // The name in the line is not compared with the dump, as the "another file's name" case
        // shows; only the 64 digits matter.
        EXPECT_EQ(verifyFailure(), "<verified>");
    }
    EXPECT_EQ(contents(QStringLiteral("shop.sql")), "abc"); // a check changes nothing
}

TEST_F(BackupIntegrityTest, NamesEveryWayACheckFails)
{
    const QByteArray digest(kAbcDigest);
    const std::string invalid = "Invalid SHA-256 checksum file";
    const struct {
        const char *name;
        // A null QByteArray ({}) means no dump file, while "" would still create an empty one;
        // isNull below tells the two apart.
        QByteArray dump; // empty for none at all
        QByteArray sidecar;
        std::string expected;
    } cases[] = {
        {"one byte changed", "abd", digest + "  shop.sql\n", "SHA-256 mismatch: backup contents have changed"},
        {"one byte added", "abc\n", digest + "  shop.sql\n", "SHA-256 mismatch: backup contents have changed"},
        {"63 digits", "abc", digest.left(63) + "\n", invalid},
        {"63 digits and a name", "abc", digest.left(63) + "  shop.sql\n", invalid},
        {"a g among the digits", "abc", digest.left(10) + "g" + digest.mid(11) + "  shop.sql\n", invalid},
        {"a space among the digits", "abc", digest.left(30) + " " + digest.mid(31) + "\n", invalid},
        {"combining mark on the last digit", "abc", digest + "\xcc\x81  shop.sql\n", invalid},
        {"empty checksum file", "abc", "", invalid},
        {"white space only", "abc", " \n\t\n", invalid},
        {"full-width digit", "abc", "\xef\xbc\x90" + digest.mid(1), invalid},
        {"not UTF-8", "abc", digest + "  shop\xff.sql\n",
         "Cannot read \"shop.sql.sha256\": the file is not UTF-8 text"},
        {"dump removed", {}, digest + "  shop.sql\n", "Cannot read \"shop.sql\": No such file or directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing first makes each case start clean, because the "dump removed" case needs the
        // previous case's dump gone; a failed remove is ignored.
        QFile::remove(dump());
        if (!c.dump.isNull()) put(QStringLiteral("shop.sql"), c.dump);
        put(QStringLiteral("shop.sql.sha256"), c.sidecar);
        EXPECT_EQ(verifyFailure(), c.expected);
    }

    ASSERT_TRUE(QFile::remove(path(QStringLiteral("shop.sql.sha256"))));
    put(QStringLiteral("shop.sql"), "abc");
    EXPECT_FALSE(VelmoraBackupIntegrity::hasSidecar(dump()));
    // With no checksum file, the message names the file by its base name only.
    EXPECT_EQ(verifyFailure(), "No checksum file found: shop.sql.sha256");
    // A folder in its place is there, but cannot be read.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("shop.sql.sha256")));
    // hasSidecar reports that something exists at the path, not that it is a readable regular
    // file, so verify must then fail with the folder's own error.
    EXPECT_TRUE(VelmoraBackupIntegrity::hasSidecar(dump()));
    EXPECT_EQ(verifyFailure(), "Cannot read \"shop.sql.sha256\": Is a directory");
}

TEST_F(BackupIntegrityTest, ReadsNothingButRegularFilesAndNoChecksumFilePastItsSize)
{
    const QByteArray line = QByteArray(kAbcDigest) + "  shop.sql\n";
    // How each file is put in place: its bytes, a FIFO nothing writes to, a link to /dev/zero, a
    // folder, or a link to a regular file holding its bytes.
    enum Kind { regular, fifo, zero, folder, link };
    // Anything left at the name by an earlier case is cleared first: a file or link, a folder
    // (rmdir fails harmlessly on non-folders) and a link's target, so any kind can follow any
    // other.
    const auto place = [&](const QString &name, Kind kind, const QByteArray &bytes) {
        QFile::remove(path(name));
        QDir(dir.path()).rmdir(name);
        QFile::remove(path(name + ".target"));
        switch (kind) {
        case regular: put(name, bytes); break;
        // Opening a FIFO that has no writer blocks, so this case only finishes if the file type is
        // checked before the file is read.
        case fifo: ASSERT_EQ(::mkfifo(QFile::encodeName(path(name)).constData(), 0600), 0); break;
        // The link resolves to a character device that never ends; it is refused as not a regular
        // file, rather than read or followed as a link.
        case zero: ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path(name))); break;
        case folder: ASSERT_TRUE(QDir(dir.path()).mkdir(name)); break;
        case link:
            put(name + ".target", bytes);
            ASSERT_TRUE(QFile::link(path(name + ".target"), path(name)));
            break;
        }
    };
    // Case trace: line is 64 + 2 + 8 + 1 = 75 bytes, so padding with limit - 75 + 1 spaces gives
    // limit + 1 bytes, which is refused, while limit - 75 spaces gives exactly limit bytes, which
    // verifies because trailing spaces are tolerated.
    const qsizetype limit = qsizetype(VelmoraBackupIntegrity::checksumFileMaxBytes);
    const struct {
        const char *name;
        Kind dump;
        Kind sidecar;
        QByteArray sidecarBytes;
        std::string expected;
    } cases[] = {
        {"the dump is a FIFO", fifo, regular, line, "Cannot read \"shop.sql\": not a regular file"},
        {"the dump links to /dev/zero", zero, regular, line, "Cannot read \"shop.sql\": not a regular file"},
        {"the dump is a folder", folder, regular, line, "Cannot read \"shop.sql\": Is a directory"},
        {"the checksum file is a FIFO", regular, fifo, {}, "Cannot read \"shop.sql.sha256\": not a regular file"},
        {"the checksum file links to /dev/zero", regular, zero, {},
         "Cannot read \"shop.sql.sha256\": not a regular file"},
        {"the checksum file is one byte past its size", regular, regular,
         line + QByteArray(limit - line.size() + 1, ' '), "Cannot read \"shop.sql.sha256\": the file is too large"},
        {"the checksum file is at its size", regular, regular, line + QByteArray(limit - line.size(), ' '),
         "<verified>"},
        {"both are links to regular files", link, link, line, "<verified>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        place(QStringLiteral("shop.sql"), c.dump, "abc");
        place(QStringLiteral("shop.sql.sha256"), c.sidecar, c.sidecarBytes);
        EXPECT_EQ(verifyFailure(), c.expected);
    }
}

TEST_F(BackupIntegrityTest, BackgroundFormsKeepValuesAndErrorTypes)
{
    put(QStringLiteral("shop.sql"), "abc");
    QFuture<std::string> digest = VelmoraBackupIntegrity::digestInBackground(dump());
    // result() blocks until the background digest is done and yields the same hex string as
    // digest().
    EXPECT_EQ(digest.result(), kAbcDigest);

    QFuture<void> created = VelmoraBackupIntegrity::createSidecarInBackground(dump());
    EXPECT_NO_THROW(created.waitForFinished());
    QFuture<void> verified = VelmoraBackupIntegrity::verifyInBackground(dump());
    EXPECT_NO_THROW(verified.waitForFinished());

    put(QStringLiteral("shop.sql"), "abd");
    QFuture<void> mismatch = VelmoraBackupIntegrity::verifyInBackground(dump());
    // waitForFinished rethrows the exception stored in the future, so this catch shows that the
    // type thrown in the background survives as VelmoraTransferError.
    try {
        mismatch.waitForFinished();
        ADD_FAILURE() << "a changed dump verified";
    } catch (const VelmoraTransferError &error) {
        EXPECT_STREQ(error.what(), "SHA-256 mismatch: backup contents have changed");
    }

    // A stop asked for before the first read ends the digest there, and writes no checksum file.
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("shop.sql.sha256"))));
    std::stop_source stop;
    // The stop is requested before the task starts, so the first chunk check sees it and
    // DigestCancelled is thrown before any file is written.
    stop.request_stop();
    QFuture<void> cancelled = VelmoraBackupIntegrity::createSidecarInBackground(dump(), stop.get_token());
    EXPECT_THROW(cancelled.waitForFinished(), VelmoraBackupIntegrity::DigestCancelled);
    EXPECT_FALSE(VelmoraBackupIntegrity::hasSidecar(dump()));
}
