// The SQL file import without a server, and against the scripted server, which records every
// statement that reaches it: files the import refuses before anything is sent (a FIFO, a device,
// a folder, a checksum file that is one or is too large), and a file that a writer changes while
// it is imported.
#include "model/database_model.h"
#include "model/profile_list_codec.h"
#include "model/settings_store.h"
#include "support/closed_port.h"
#include "support/fake_mysql_server.h"
#include "support/qstring_printer.h"
#include "support/scratch_files.h"
#include "support/scratch_settings.h"
#include "support/scripted_file_chooser.h"
#include "transfer/backup/velmora_backup_integrity.h"
#include "transfer/dialog/transfer_controller.h"
#include "transfer/import/sql_import_run.h"
#include "wire/native_mysql_runner.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

// The server's side of an import into "shop": it answers every statement with OK and records it,
// and holds its answer to `gateStatement`, the first time it comes, until the test opens the
// gate; it refuses
// `refusedStatement`. The import's questions about the session's SQL mode are answered with
// `sqlMode` (none: a result without a row), and every answer reports `status` as the server's
// status flags; those questions are counted apart from the file's statements.
class RecordingServer {
public:
    explicit RecordingServer(std::string gateStatement = {}, std::optional<std::string> sqlMode = std::string(),
                             std::uint16_t status = 0x0002, std::string refusedStatement = {})
        : gateStatement_(std::move(gateStatement)), sqlMode_(std::move(sqlMode)), status_(status),
          refusedStatement_(std::move(refusedStatement)), server_([this](FakeSession &s) { serve(s); })
    {
    }

    std::int64_t port() const { return server_.port(); }
    bool reachedGate() const { return reachedGate_; }
    void openGate() { gate_.set_value(); }
    int modeQuestions() const { return modeQuestions_; }

    // The statements the import sent, once its session is gone.
    std::vector<std::string> statements()
    {
        EXPECT_EQ(server_.finish(), "");
        const std::lock_guard<std::mutex> lock(mutex_);
        return statements_;
    }

private:
    void serve(FakeSession &s)
    {
        s.acceptLogin();
        s.expectQuery("USE `shop`");
        s.ok();
        for (;;) {
            std::string sql;
            try {
                sql = s.expectQuery();
            } catch (const FakeServerFailure &) {
                return; // the import closed its session; a statement missing from the record says otherwise
            }
            if (sql == gateStatement_ && !reachedGate_) {
                reachedGate_ = true;
                require(gateOpened_.wait_for(std::chrono::seconds(30)) == std::future_status::ready,
                        "the test never opened the gate");
            }
            if (sql == sessionModeQuestion) {
                ++modeQuestions_;
                s.columns({"@@SESSION.sql_mode"});
                if (sqlMode_) s.row({*sqlMode_});
                s.sendPacket(eofPacket(0, status_));
                continue;
            }
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                statements_.push_back(sql);
            }
            if (sql == refusedStatement_)
                s.err(1064, "42000", "refused");
            else
                s.sendPacket(okPacket(0, 0, status_, 0));
        }
    }

    std::string gateStatement_;
    std::optional<std::string> sqlMode_;
    std::uint16_t status_;
    std::string refusedStatement_;
    std::promise<void> gate_;
    std::shared_future<void> gateOpened_ = gate_.get_future().share();
    std::atomic<bool> reachedGate_ = false;
    std::atomic<int> modeQuestions_ = 0;
    std::mutex mutex_;
    std::vector<std::string> statements_;
    FakeMySQLServer server_; // last: its thread runs serve() on the members above
};

class ImportFileTest : public ::testing::Test, protected ScratchFiles {
protected:
    ScratchSettings settings;
    ConnectionProfile profile;
    std::unique_ptr<DatabaseModel> model;
    FileChooserAnswers answers;
    std::unique_ptr<TransferController> controller;

    void TearDown() override
    {
        controller.reset();
        NativeMySQLRunner::disconnect(profile.id);
    }

    // A dialog on "shop" whose only profile points at `port`.
    void makeDialog(std::int64_t port)
    {
        profile.name = "Fake";
        profile.port = port;
        SettingsStore::writeData(DatabaseModel::storageKey, *encodeProfileList({profile}));
        model = std::make_unique<DatabaseModel>();
        model->setSelectedID(profile.id);
        controller = std::make_unique<TransferController>(*model);
        controller->setDatabase(QStringLiteral("shop"));
        controller->setFileChooser(std::make_unique<ScriptedFileChooser>(answers));
    }

    void startImport(const QString &name)
    {
        answers.toOpen = path(name);
        controller->chooseImportSource();
        ASSERT_TRUE(controller->showingImportConfirmation());
        // A refused file may end the import before this returns: whether it still runs is not asked.
        controller->confirmImport();
    }

    void awaitEnd() const
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->operationRunning(); }, 60000));
        EXPECT_FALSE(controller->isWorking());
    }

    void makeFifo(const QString &name) const
    {
        ASSERT_EQ(::mkfifo(QFile::encodeName(path(name)).constData(), 0600), 0);
    }

    void link(const QString &target, const QString &name) const { ASSERT_TRUE(QFile::link(target, path(name))); }
};

TEST_F(ImportFileTest, WhatIsNoRegularFileIsRefusedBeforeAnythingIsSent)
{
    // Nothing listens on the profile's port: a statement sent would fail with "Can't connect".
    makeDialog(closedPort());
    const QByteArray digest = QByteArray(64, '0') + "  dump.sql\n";
    makeFifo("pipe.sql");
    link(QStringLiteral("/dev/zero"), QStringLiteral("zero.sql"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.sql")));
    put("piped-checksum.sql", "CREATE TABLE t (id INT);\n");
    makeFifo("piped-checksum.sql.sha256");
    put("zero-checksum.sql", "CREATE TABLE t (id INT);\n");
    link(QStringLiteral("/dev/zero"), QStringLiteral("zero-checksum.sql.sha256"));
    put("large-checksum.sql", "CREATE TABLE t (id INT);\n");
    put("large-checksum.sql.sha256", digest + QByteArray(VelmoraBackupIntegrity::checksumFileMaxBytes, ' '));

    struct Case {
        const char *name;
        const char *file;
        QString status;
    };
    const Case cases[] = {
        {"a FIFO", "pipe.sql", "Import failed: Cannot read \"pipe.sql\": not a regular file"},
        {"a link to /dev/zero", "zero.sql", "Import failed: Cannot read \"zero.sql\": not a regular file"},
        {"a folder", "folder.sql", "Import failed: Cannot read \"folder.sql\": Is a directory"},
        {"a missing file", "missing.sql", "Import failed: Cannot read \"missing.sql\": No such file or directory"},
        {"a checksum file that is a FIFO", "piped-checksum.sql",
         "Import failed: Cannot read \"piped-checksum.sql.sha256\": not a regular file"},
        {"a checksum file that links to /dev/zero", "zero-checksum.sql",
         "Import failed: Cannot read \"zero-checksum.sql.sha256\": not a regular file"},
        {"a checksum file past its size", "large-checksum.sql",
         "Import failed: Cannot read \"large-checksum.sql.sha256\": the file is too large"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startImport(QString::fromUtf8(c.file));
        awaitEnd();
        EXPECT_EQ(controller->status(), c.status);
        EXPECT_EQ(controller->progress(), 0);
    }
}

TEST_F(ImportFileTest, AFileChangedWhileItIsImportedFailsAndItsLastStatementNeverRuns)
{
    // The file holds far more statements than the import reads ahead of the one running, and far
    // more bytes than the reader takes at once (the comments, which send nothing), so its end is
    // read only after the gate, once the test has changed the file.
    constexpr int filler = 5000;
    QByteArray head = "SELECT 'gate';\n";
    for (int i = 0; i < filler; ++i) head += "DO 1;\n";
    for (int i = 0; i < 2000; ++i) head += "# " + QByteArray(200, 'x') + "\n";
    std::vector<std::string> beforeTheEnd{"SELECT 'gate'"};
    beforeTheEnd.insert(beforeTheEnd.end(), filler, "DO 1");

    struct Case {
        const char *name;
        QByteArray tail;                        // the file's last bytes when the import begins
        std::function<void(const QString &)> change; // what the writer does meanwhile
        std::vector<std::string> sentAfterFiller; // the statements sent after the filler
    };
    const auto append = [](const QByteArray &bytes) {
        return [bytes](const QString &file) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::Append));
            ASSERT_EQ(f.write(bytes), bytes.size());
        };
    };
    const Case cases[] = {
        {"still being written: the rest of the last statement arrives", "DELETE FROM t",
         append(" WHERE id = 2;\nDO 2;\n"), {}},
        {"cut short: the last statement loses its condition and its delimiter", "DELETE FROM t WHERE id = 2;\n",
         [](const QString &file) { ASSERT_TRUE(QFile::resize(file, QFile(file).size() - 15)); }, {}},
        {"rewritten at the same size: only its time tells",
         "DELETE FROM t WHERE id = 2;\n",
         [](const QString &file) {
             // An hour back, so that a clock too coarse to see the write cannot hide it.
             struct stat now {};
             ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &now), 0);
             const struct timespec times[2] = {now.st_atim, {now.st_mtim.tv_sec - 3600, now.st_mtim.tv_nsec}};
             ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
         },
         // Whole lines, each with its delimiter, that were there before the change.
         {"DELETE FROM t WHERE id = 2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingServer server("SELECT 'gate'");
        makeDialog(server.port());
        put("growing.sql", head + c.tail);
        startImport(QStringLiteral("growing.sql"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.reachedGate(); }, 20000));
        c.change(path("growing.sql"));
        server.openGate();
        awaitEnd();

        const std::int64_t ran = std::int64_t(beforeTheEnd.size() + c.sentAfterFiller.size());
        EXPECT_EQ(controller->status(), QStringLiteral("Import failed: growing.sql changed while it was imported. %1 "
                                                       "statements ran before the change was found; import the file "
                                                       "again once it is complete.")
                                            .arg(ran));
        controller.reset();
        NativeMySQLRunner::disconnect(profile.id);
        std::vector<std::string> expected = beforeTheEnd;
        expected.insert(expected.end(), c.sentAfterFiller.begin(), c.sentAfterFiller.end());
        EXPECT_EQ(server.statements(), expected);
    }
}

} // namespace

namespace {

// The session's reading of quoted text is asked for before the first statement: backslashes as
// the server's status flags say, double quotes as its SQL mode says (a MySQL 8 server spells out
// the modes a combination mode stands for).
TEST_F(ImportFileTest, QuotedTextIsReadAsTheSessionsStatusAndModeSay)
{
    struct Case {
        const char *name;
        std::string sqlMode;
        std::uint16_t status;
        QByteArray file;
        std::vector<std::string> sent;
    };
    const std::uint16_t autocommit = 0x0002;
    const std::uint16_t noBackslashEscapes = autocommit | QueryResult::noBackslashEscapes;
    const QByteArray backslashes = "INSERT INTO t VALUES ('C:\\'), (\"D:\\\");\nSELECT 'it''s';\n";
    const Case cases[] = {
        {"the default mode",
         "",
         autocommit,
         "SELECT 'a\\';', \"b\\\";\";\nSELECT 2;\n",
         {"SELECT 'a\\';', \"b\\\";\"", "SELECT 2"}},
        {"NO_BACKSLASH_ESCAPES",
         "STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES",
         noBackslashEscapes,
         backslashes,
         {"INSERT INTO t VALUES ('C:\\'), (\"D:\\\")", "SELECT 'it''s'"}},
        {"the status flag decides for backslashes",
         "",
         noBackslashEscapes,
         backslashes,
         {"INSERT INTO t VALUES ('C:\\'), (\"D:\\\")", "SELECT 'it''s'"}},
        {"ANSI_QUOTES",
         "ANSI_QUOTES",
         autocommit,
         "SELECT \"a\\\", 'b\\'';\nSELECT `c\\`;\n",
         {"SELECT \"a\\\", 'b\\''", "SELECT `c\\`"}},
        {"ANSI as a MySQL 8 server spells it out",
         "REAL_AS_FLOAT,PIPES_AS_CONCAT,ANSI_QUOTES,IGNORE_SPACE,ONLY_FULL_GROUP_BY,ANSI",
         autocommit,
         "SELECT \"a\\\";\n",
         {"SELECT \"a\\\""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The file ends with a statement the server refuses: a completed import would reload the
        // main window's database list, on a second connection this server does not serve.
        RecordingServer server({}, c.sqlMode, c.status, "SELECT 'end'");
        makeDialog(server.port());
        put("quoted.sql", c.file + "SELECT 'end';\n");
        startImport(QStringLiteral("quoted.sql"));
        awaitEnd();
        EXPECT_TRUE(controller->status().startsWith(
            QStringLiteral("Import failed: Statement %1, line ").arg(c.sent.size() + 1)))
            << controller->status().toStdString();
        controller.reset();
        NativeMySQLRunner::disconnect(profile.id);
        EXPECT_EQ(server.modeQuestions(), 1);
        std::vector<std::string> sent = c.sent;
        sent.push_back("SELECT 'end'");
        EXPECT_EQ(server.statements(), sent);
    }
}

// A session that answers the question about its SQL mode without a row has not told how it reads
// quoted text: the import fails before the statement it would have read next, and names it.
TEST_F(ImportFileTest, ASessionThatDoesNotTellItsSQLModeFailsTheImportAtThatStatement)
{
    RecordingServer server({}, std::nullopt);
    makeDialog(server.port());
    put("modes.sql", "SELECT 1;\n");
    startImport(QStringLiteral("modes.sql"));
    awaitEnd();
    EXPECT_EQ(controller->status(), QStringLiteral("Import failed: Statement 1, line 1: The server did not say which "
                                                   "SQL mode the session is in."));
    EXPECT_EQ(controller->ending(), TransferProgress::Ending::failed);
    controller.reset();
    NativeMySQLRunner::disconnect(profile.id);
    EXPECT_EQ(server.modeQuestions(), 1);
    EXPECT_EQ(server.statements(), std::vector<std::string>{});
}

// A stop requested while the import waits for the server is seen before anything more is sent,
// also when it comes before the next read has begun (which then ends at once, having read nothing):
// the import ends, and ends cancelled.
TEST_F(ImportFileTest, AStopBeforeTheNextReadEndsTheImport)
{
    struct Case {
        const char *name;
        std::string gate;
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"while the statement that names the SQL mode runs",
         "SET SESSION sql_mode = ''",
         {"CREATE TABLE t (id INT)", "SET SESSION sql_mode = ''"}},
        {"while the session's SQL mode is asked, before the first read", std::string(sessionModeQuestion), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingServer server(c.gate);
        makeDialog(server.port());
        put("modes.sql", "CREATE TABLE t (id INT);\nSET SESSION sql_mode = '';\nINSERT INTO t VALUES (1);\n");
        startImport(QStringLiteral("modes.sql"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.reachedGate(); }, 20000));
        controller->cancel();
        server.openGate();
        awaitEnd();

        EXPECT_EQ(controller->status(),
                  QStringLiteral("Import cancelled; previously executed statements may remain applied"));
        controller.reset();
        NativeMySQLRunner::disconnect(profile.id);
        EXPECT_EQ(server.modeQuestions(), 1);
        EXPECT_EQ(server.statements(), c.sent);
    }
}

// The session is asked for its SQL mode only in front of a statement: a file of line comments
// needs no server, and a server that cannot be reached fails the first statement.
TEST_F(ImportFileTest, TheSessionIsOpenedOnlyForAStatement)
{
    makeDialog(closedPort());
    put("comments.sql", "-- nothing\n# to run\n\n");
    startImport(QStringLiteral("comments.sql"));
    awaitEnd();
    EXPECT_EQ(controller->status(), QStringLiteral("Import complete: 0 statements. Use Verify Restored Database to "
                                                   "compare with the export manifest."));

    put("one.sql", "-- one statement\n\n  SELECT 1;\n");
    startImport(QStringLiteral("one.sql"));
    awaitEnd();
    EXPECT_TRUE(controller->status().startsWith(QStringLiteral("Import failed: Statement 1, line 3: ")))
        << controller->status().toStdString();
}

} // namespace
