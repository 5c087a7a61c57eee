// "Verify Backup…" as the dialog's operation, without a server: the panel, the dialog state of
// each outcome (a FIFO refused unread among them), a Cancel pressed while the check waits to run,
// and a Cancel while a huge dump is being hashed, which ends the hashing of the verification, of
// the import's checksum check and of the restore validation's alike.
#include "model/database_model.h"
#include "operation_log.h"
#include "support/qstring_printer.h"
#include "support/scratch_files.h"
#include "support/scratch_settings.h"
#include "support/scripted_file_chooser.h"
#include "transfer/backup/velmora_backup_integrity.h"
#include "transfer/backup/velmora_backup_manifest.h"
#include "transfer/dialog/transfer_controller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <utility>

using namespace velmora;
using namespace velmora::test;

namespace {

// Members are built in declaration order, so `model` exists before `controller` is built from it,
// and `controller` is destroyed before `model` and `answers`.
class BackupCheckTest : public ::testing::Test, protected ScratchFiles {
protected:
    ScratchSettings settings;
    DatabaseModel model;
    // The scripted chooser is built over these answers. A test sets `toOpen` to pick a file or
    // resets it to cancel the panel, and reads `asked` for each prompt shown.
    FileChooserAnswers answers;
    TransferController controller{model};

    void SetUp() override
    {
        controller.setFileChooser(std::make_unique<ScriptedFileChooser>(answers));
        // What an earlier operation left: the check writes neither the report nor, until it
        // ends, the status.
        controller.setStatus(QStringLiteral("Import completed"));
        // Progress and the last report are preset so a test can tell whether the check touched
        // them. The report must still read the same after every outcome, and the status must stay
        // "Import completed" until the check ends.
        controller.setProgress(0.5);
        controller.setLastVerificationReport(QStringLiteral("PASS: 3 objects checked."));
    }
};

// Four dumps, one per outcome. Each goes through the same panel and must end with exactly one
// status, its own progress values and its own ending.
TEST_F(BackupCheckTest, EachOutcomeEndsTheOperationWithItsStatus)
{
    put(QStringLiteral("shop.sql"), "CREATE TABLE orders (id INT);\n");
    VelmoraBackupIntegrity::createSidecar(path(QStringLiteral("shop.sql")));
    put(QStringLiteral("changed.sql"), "CREATE TABLE orders (id INT);\n");
    VelmoraBackupIntegrity::createSidecar(path(QStringLiteral("changed.sql")));
    // changed.sql got its checksum file from the INT text and is now rewritten as BIGINT, so its
    // contents no longer match the recorded digest.
    put(QStringLiteral("changed.sql"), "CREATE TABLE orders (id BIGINT);\n");
    put(QStringLiteral("bare.sql"), "");
    // A FIFO nothing writes to, with a checksum file beside it: the check never opens it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe.sql"))).constData(), 0600), 0);
    // The line has the form "<64 hex digits>  <name>". Its digest is never compared, because the
    // FIFO is refused as not a regular file before any read.
    put(QStringLiteral("pipe.sql.sha256"), QByteArray(64, '0') + "  pipe.sql\n");

    using Ending = TransferProgress::Ending;
    struct Case {
        const char *name;
        const char *dump;
        QString status;
        // Every progress value reported during the operation. Only the verified case reaches 1;
        // every failure stops at 0.
        std::vector<double> progress;
        Ending ending;
    };
    const Case cases[] = {
        {"verified", "shop.sql", "Verified SHA-256: shop.sql", {0, 1}, Ending::completed},
        {"changed after its checksum file", "changed.sql",
         "Verification failed: SHA-256 mismatch: backup contents have changed", {0}, Ending::failed},
        {"without a checksum file", "bare.sql", "Verification failed: No checksum file found: bare.sql.sha256", {0},
         Ending::failed},
        {"a FIFO", "pipe.sql", "Verification failed: Cannot read \"pipe.sql\": not a regular file", {0},
         Ending::failed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answers.toOpen = path(QString::fromUtf8(c.dump));
        // A fresh log for each case records only that case's statuses and progress.
        // `answers.asked` keeps growing, so `takeFirst` consumes just this case's prompt.
        OperationLog log(controller);
        controller.chooseBackupToVerify();
        ASSERT_TRUE(log.waitEnded());
        EXPECT_EQ(answers.asked.takeFirst(), QStringLiteral("open: Verify SQL Backup"));
        EXPECT_EQ(log.statuses, QStringList{c.status});
        EXPECT_EQ(log.progress, c.progress);
        EXPECT_EQ(controller.ending(), c.ending);
        EXPECT_FALSE(controller.isWorking());
        EXPECT_FALSE(controller.operationTask());
        EXPECT_EQ(controller.lastVerificationReport(), QStringLiteral("PASS: 3 objects checked."));
    }
    // A check reads and never writes.
    EXPECT_EQ(contents(QStringLiteral("changed.sql")), "CREATE TABLE orders (id BIGINT);\n");
}

TEST_F(BackupCheckTest, ACancelledPanelChangesNothing)
{
    // With no file to open, the chooser answers as a cancelled panel: nothing starts, nothing is
    // reported and the status is left alone.
    answers.toOpen.reset();
    OperationLog log(controller);
    controller.chooseBackupToVerify();
    EXPECT_EQ(answers.asked, QStringList{"open: Verify SQL Backup"});
    EXPECT_FALSE(controller.operationTask());
    EXPECT_FALSE(controller.operationRunning());
    EXPECT_TRUE(log.statuses.isEmpty());
    EXPECT_TRUE(log.progress.empty());
    EXPECT_EQ(controller.status(), QStringLiteral("Import completed"));
}

TEST_F(BackupCheckTest, ACancelWhileTheCheckWaitsToRunEndsItBeforeAnyRead)
{
    put(QStringLiteral("shop.sql"), "abc");
    VelmoraBackupIntegrity::createSidecar(path(QStringLiteral("shop.sql")));
    answers.toOpen = path(QStringLiteral("shop.sql"));
    OperationLog log(controller);

    // The check waits behind a job that holds the thread pool's only thread until the test lets it go.
    QThreadPool &pool = *QThreadPool::globalInstance();
    // The pool's thread count is saved so `Release` can restore it for later tests.
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(1);
    std::promise<void> gate;
    // The blocking job holds a copy of this shared future and waits on it until `gate` is set.
    std::shared_future<void> opened = gate.get_future().share();
    // Releases the gate at most once, since `std::exchange` makes any later call a no-op. Its
    // destructor also releases the gate if an ASSERT returns early, then waits for the pool to
    // drain and restores its thread count.
    struct Release {
        std::promise<void> &gate;
        QThreadPool &pool;
        int threads;
        bool released = false;
        void operator()()
        {
            if (!std::exchange(released, true)) gate.set_value();
        }
        ~Release()
        {
            (*this)();
            pool.waitForDone();
            pool.setMaxThreadCount(threads);
        }
    } release{gate, pool, threads};
    // This job takes the pool's only thread, so the check started below can only be queued.
    pool.start([opened] { opened.wait(); });

    controller.chooseBackupToVerify();
    EXPECT_TRUE(controller.isWorking());
    EXPECT_TRUE(controller.operationTask());
    // The check is queued but not running: progress is 0 and the status from the earlier operation
    // still stands.
    EXPECT_EQ(controller.progress(), 0);
    EXPECT_EQ(controller.status(), QStringLiteral("Import completed"));
    controller.cancel();
    // The cancel shows at once, before the queued check has had a chance to run.
    EXPECT_EQ(controller.status(), QStringLiteral("Cancelling after current statement…"));

    // Freeing the thread lets the queued check start. It sees the cancel and ends stopped, with
    // progress still 0.
    release();
    ASSERT_TRUE(log.waitEnded());
    EXPECT_EQ(controller.status(), QStringLiteral("Verification cancelled"));
    EXPECT_EQ(controller.ending(), TransferProgress::Ending::stopped);
    EXPECT_EQ(controller.progress(), 0);
    EXPECT_FALSE(controller.isWorking());
    EXPECT_FALSE(controller.operationTask());
}

// Whether this process holds `file` open and has read into it: the hashing is under way.
bool beingRead(const QString &file)
{
    // The canonical path resolves symlinks, so it can be compared with the link targets of the
    // /proc/self/fd entries.
    const QString target = QFileInfo(file).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // Each entry of /proc/self/fd is a link named by a descriptor number. System, Files and Dirs
    // together list the entries whatever their links point at.
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files | QDir::Dirs)) {
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() != target) continue;
        QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly)) continue;
        // A descriptor's fdinfo holds a "pos:" line with its file offset. Above 0 means reading
        // has begun, while a descriptor that is open but unread still shows 0.
        for (const QByteArray &line : info.readAll().split('\n'))
            if (line.startsWith("pos:") && line.mid(4).trimmed().toLongLong() > 0) return true;
    }
    // Also false once every descriptor on the file is closed, which is what the end of the
    // huge-dump test relies on.
    return false;
}

TEST_F(BackupCheckTest, ACancelStopsTheHashingOfAHugeDump)
{
    // A terabyte that takes no room: hashed to its end it would take many minutes.
    const QString dump = path(QStringLiteral("huge.sql"));
    {
        QFile file(dump);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Resizing to 2^40 bytes (1,099,511,627,776) leaves a sparse file: it reads back as zeros
        // but uses almost no disk.
        ASSERT_TRUE(file.resize(qint64(1) << 40));
    }
    put(QStringLiteral("huge.sql.sha256"), QByteArray(64, '0') + "  huge.sql\n");
    // A checksum file and a manifest naming "shop", which is also the chosen database, sit beside
    // the dump for all three operations to find.
    controller.setDatabase(QStringLiteral("shop"));
    VelmoraBackupManifest("shop", {}, {}, {}, {}).write(dump);
    answers.toOpen = dump;

    struct Case {
        const char *name;
        std::function<void()> start;
        QString status;
    };
    const Case cases[] = {
        {"Verify Backup", [&] { controller.chooseBackupToVerify(); }, "Verification cancelled"},
        {"the import's checksum check",
         [&] {
             controller.chooseImportSource();
             // The import reads the file only after its confirmation, so both steps are needed to
             // reach the checksum check.
             controller.confirmImport();
         },
         "Import cancelled; previously executed statements may remain applied"},
        {"the restore validation's checksum check", [&] { controller.chooseBackupToValidate(); },
         "Validation cancelled"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OperationLog log(controller);
        c.start();
        ASSERT_TRUE(controller.isWorking());
        // Waiting until the file offset passes 0 makes the cancel land in the middle of hashing,
        // not before it begins.
        ASSERT_TRUE(QTest::qWaitFor([&] { return beingRead(dump); }, 20000));
        controller.cancel();
        ASSERT_TRUE(log.waitEnded());
        EXPECT_EQ(controller.status(), c.status);
        EXPECT_EQ(controller.ending(), TransferProgress::Ending::stopped);
        EXPECT_FALSE(controller.isWorking());
        EXPECT_FALSE(controller.operationTask());
        // After the operation ends, no descriptor on the dump remains: the hashing stopped and
        // closed the file.
        EXPECT_FALSE(beingRead(dump));
    }
}

} // namespace
