// "Verify Restored Database…" against the scripted server, which shows exactly what reached it:
// runs that must send nothing (an empty manifest, another database, a changed dump, a routine
// kind that is no SQL keyword), the counts the server may write, and the panel.
#include "model/database_model.h"
#include "model/profile_list_codec.h"
#include "model/settings_store.h"
#include "operation_log.h"
#include "support/fake_mysql_server.h"
#include "support/qstring_printer.h"
#include "support/scratch_files.h"
#include "support/scratch_settings.h"
#include "support/scripted_file_chooser.h"
#include "transfer/backup/velmora_backup_integrity.h"
#include "transfer/backup/velmora_backup_manifest.h"
#include "transfer/dialog/transfer_controller.h"
#include "wire/native_mysql_runner.h"
#include "wire/sql_quoting.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

using Manifest = VelmoraBackupManifest;

// A statement the script expects and the result set it answers with.
struct Exchange {
    // The text the script expects to receive verbatim, in order after the session's USE.
    std::string sql;
    // Sent back as a one-column result named "value". An empty vector means a result with no rows.
    std::vector<Row> rows;
};

class RestoreValidationTest : public ::testing::Test, protected ScratchFiles {
protected:
    ScratchSettings settings;
    ConnectionProfile profile;
    std::unique_ptr<DatabaseModel> model;
    FileChooserAnswers answers;

    // A model whose only, selected profile points at `port`.
    void makeModel(std::int64_t port)
    {
        profile.name = "Fake";
        profile.port = port;
        SettingsStore::writeData(DatabaseModel::storageKey, *encodeProfileList({profile}));
        model = std::make_unique<DatabaseModel>();
    }

    // Closes the session on the profile so the next case's model starts without one.
    void TearDown() override { NativeMySQLRunner::disconnect(profile.id); }

    // A dialog on `database` whose open panel answers with `dump`.
    std::unique_ptr<TransferController> dialog(const QString &database, const QString &dump)
    {
        // The chooser is given after toOpen is set, and it is built from answers, where the tests
        // also read back the titles asked.
        auto controller = std::make_unique<TransferController>(*model);
        controller->setDatabase(database);
        answers.toOpen = dump;
        controller->setFileChooser(std::make_unique<ScriptedFileChooser>(answers));
        return controller;
    }

    // The server's side: the session opens in `database`, the statements come in this order, and
    // the test's closing "SELECT 1" must be the next thing sent, so nothing else was.
    static FakeMySQLServer::Script script(const std::string &database, std::vector<Exchange> exchanges)
    {
        // The lambda captures by value, so the script outlives this call. The login is accepted,
        // the USE gets an OK, and each exchange is answered in order before the closing SELECT 1.
        return [database, exchanges](FakeSession &s) {
            s.acceptLogin();
            s.expectQuery("USE " + quoteIdentifier(database));
            s.ok();
            for (const Exchange &e : exchanges) {
                s.expectQuery(e.sql);
                s.resultSet({"value"}, e.rows);
            }
            // If the controller sent anything the script did not list, this expectation fails, and
            // the tests expect server.finish() to return an empty string only when it did not.
            s.expectQuery("SELECT 1");
            s.resultSet({"1"}, {{"1"}});
        };
    }

    // Sends the closing statement, which the script takes only when it is next.
    static void closeTheScript(TransferController &controller)
    {
        // Sent through the controller and waited for, so the closing statement reaches the server
        // before the session is closed.
        QCoro::Task<QueryResult> last = controller.execute("SELECT 1");
        EXPECT_NO_THROW(QCoro::waitFor(last));
    }
};

TEST_F(RestoreValidationTest, RunsThatSendNothing)
{
    // A dump whose checksum file still matches, and one changed after it was written.
    put(QStringLiteral("kept.sql"), "CREATE TABLE orders (id INT);\n");
    // kept.sql has a matching sidecar. changed.sql's sidecar is made over its first contents,
    // which are then replaced. bare.sql has no checksum sidecar.
    VelmoraBackupIntegrity::createSidecar(path(QStringLiteral("kept.sql")));
    put(QStringLiteral("changed.sql"), "CREATE TABLE orders (id INT);\n");
    VelmoraBackupIntegrity::createSidecar(path(QStringLiteral("changed.sql")));
    put(QStringLiteral("changed.sql"), "CREATE TABLE orders (id BIGINT);\n");
    put(QStringLiteral("bare.sql"), "");

    struct Case {
        const char *name;
        const char *dump;
        std::optional<Manifest> manifest;
        std::string database;
        QStringList statuses;
        double progress;
        QString report;
    };
    // The expected report for runs that fail before any object is checked: they clear the stale
    // report set below instead of keeping it.
    const QString empty;
    // The "bare.sql" cases show no checksum line, so that step runs only when a checksum sidecar
    // exists. The letter-case case fails before the checksum line although kept.sql has one, so
    // the database name is compared first and case-sensitively.
    const Case cases[] = {
        {"an empty manifest passes",
         "kept.sql",
         Manifest("shop", {}, {}, {}, {}),
         "shop",
         {"Verifying SQL checksum…", "Restore validation passed"},
         1,
         "PASS: 0 objects checked. Counts and object existence match the manifest."},
        {"a manifest of another letter case",
         "kept.sql",
         Manifest("shop", {{"orders", 3}}, {"v"}, {}, {}),
         "Shop",
         {"Validation failed: Manifest is for database shop, but Shop is selected."},
         0,
         empty},
        {"a dump changed after its checksum file",
         "changed.sql",
         Manifest("shop", {{"orders", 3}}, {}, {}, {}),
         "shop",
         {"Verifying SQL checksum…", "Validation failed: SHA-256 mismatch: backup contents have changed"},
         0,
         empty},
        {"no manifest",
         "bare.sql",
         std::nullopt,
         "shop",
         {"Validation failed: No .manifest.json sidecar found. Export a backup with Phase 12 first."},
         0,
         empty},
        {"routine kinds that are no keyword",
         "bare.sql",
         Manifest("shop", {}, {}, {},
                  {{"e", "EVENT"}, {"x", "PROCEDURE `shop`.`p`; DROP DATABASE shop; --"}, {"t", "TABLE"}, {"p", ""}}),
         "shop",
         {"Validating EVENT e", "Validating PROCEDURE `shop`.`p`; DROP DATABASE shop; -- x", "Validating TABLE t",
          "Validating  p", "Restore validation found 4 problems"},
         1,
         "FAILED: 4 mismatches:\n"
         "EVENT e: Unsupported routine kind\n"
         "PROCEDURE `shop`.`p`; DROP DATABASE shop; -- x: Unsupported routine kind\n"
         "TABLE t: Unsupported routine kind\n"
         " p: Unsupported routine kind"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dump = path(QString::fromUtf8(c.dump));
        // The manifest sidecar from an earlier case is removed first, and a new one is written
        // only when the case has one.
        QFile::remove(Manifest::sidecarURL(dump));
        if (c.manifest) c.manifest->write(dump);
        // A script with no exchanges: after the USE, the closing SELECT 1 must be the next
        // statement, so the run itself may send nothing.
        FakeMySQLServer server(script(c.database, {}));
        makeModel(server.port());
        const std::unique_ptr<TransferController> controller = dialog(QString::fromStdString(c.database), dump);
        // Progress starts at 0.5 and a stale report is set, so each case shows what its run
        // resets: early failures end at 0, and the report is replaced.
        controller->setProgress(0.5);
        controller->setLastVerificationReport(QStringLiteral("the last run's report"));
        OperationLog log(*controller);

        controller->chooseBackupToValidate();
        ASSERT_TRUE(log.waitEnded());
        EXPECT_EQ(answers.asked.takeFirst(), QStringLiteral("open: Select Exported SQL Backup to Validate"));
        EXPECT_EQ(log.statuses, c.statuses);
        EXPECT_EQ(controller->progress(), c.progress);
        EXPECT_EQ(controller->lastVerificationReport(), c.report);
        EXPECT_FALSE(controller->isWorking());
        EXPECT_FALSE(controller->operationTask());
        // Closing the script, then the session, lets finish() judge the whole conversation.
        closeTheScript(*controller);
        NativeMySQLRunner::disconnect(profile.id);
        EXPECT_EQ(server.finish(), "");
    }
}

TEST_F(RestoreValidationTest, FilesThatAreNoRegularFilesAreRefusedAndNothingIsSent)
{
    const Manifest manifest("shop", {{"orders", 3}}, {}, {}, {});
    const QByteArray line = QByteArray(64, '0') + "  dump.sql\n";
    const auto fifo = [&](const QString &name) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(path(name)).constData(), 0600), 0);
    };
    // A FIFO as the dump, its manifest and checksum file beside it.
    fifo(QStringLiteral("pipe.sql"));
    manifest.write(path(QStringLiteral("pipe.sql")));
    // The checksum sidecar is a regular file here, so the refusal in this case is for the FIFO
    // dump itself.
    put(QStringLiteral("pipe.sql.sha256"), line);
    // A dump whose checksum file links to /dev/zero.
    put(QStringLiteral("zero.sql"), "");
    manifest.write(path(QStringLiteral("zero.sql")));
    // The sidecar is a symbolic link to a character device, and it must be refused as not a
    // regular file rather than read.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path(QStringLiteral("zero.sql.sha256"))));
    // A dump whose manifest is a FIFO.
    put(QStringLiteral("piped.sql"), "");
    // In this case the manifest is the FIFO. Its failure shows no checksum line, so the manifest
    // is read before the checksum step.
    fifo(QStringLiteral("piped.sql.manifest.json"));

    struct Case {
        const char *name;
        const char *dump;
        QStringList statuses;
    };
    const Case cases[] = {
        {"the dump is a FIFO",
         "pipe.sql",
         {"Verifying SQL checksum…", "Validation failed: Cannot read \"pipe.sql\": not a regular file"}},
        {"the checksum file links to /dev/zero",
         "zero.sql",
         {"Verifying SQL checksum…", "Validation failed: Cannot read \"zero.sql.sha256\": not a regular file"}},
        {"the manifest is a FIFO",
         "piped.sql",
         {"Validation failed: Cannot read \"piped.sql.manifest.json\": not a regular file"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No exchange is scripted, so any statement sent for these refused files would break the
        // closing SELECT 1.
        FakeMySQLServer server(script("shop", {}));
        makeModel(server.port());
        const std::unique_ptr<TransferController> controller =
            dialog(QStringLiteral("shop"), path(QString::fromUtf8(c.dump)));
        OperationLog log(*controller);
        controller->chooseBackupToValidate();
        ASSERT_TRUE(log.waitEnded());
        EXPECT_EQ(log.statuses, c.statuses);
        // Progress stays at 0 in every refused case.
        EXPECT_EQ(controller->progress(), 0);
        closeTheScript(*controller);
        NativeMySQLRunner::disconnect(profile.id);
        EXPECT_EQ(server.finish(), "");
    }
}

TEST_F(RestoreValidationTest, OnlyProcedureAndFunctionReachTheServerInAnyLetterCase)
{
    put(QStringLiteral("shop.sql"), "");
    // Kinds match PROCEDURE or FUNCTION in any letter case but exactly otherwise: "EVENT" and
    // "PROCEDURE " with a trailing space are refused without a statement.
    Manifest("shop", {}, {}, {},
             {{"a", "procedure"}, {"b", "EVENT"}, {"c", "Function"}, {"d`e", "FUNCTION"}, {"f", "PROCEDURE "}})
        .write(path(QStringLiteral("shop.sql")));
    // The statements always use the upper-case keyword whatever the manifest's spelling, and quote
    // a backtick in a name by doubling it, as in `d``e`.
    FakeMySQLServer server(script("shop", {{"SHOW CREATE PROCEDURE `shop`.`a`", {{"a"}}},
                                           {"SHOW CREATE FUNCTION `shop`.`c`", {{"c"}}},
                                           {"SHOW CREATE FUNCTION `shop`.`d``e`", {{"d`e"}}}}));
    makeModel(server.port());
    const std::unique_ptr<TransferController> controller = dialog(QStringLiteral("shop"), path(QStringLiteral("shop.sql")));
    OperationLog log(*controller);

    controller->chooseBackupToValidate();
    ASSERT_TRUE(log.waitEnded());
    // The kind is shown as the manifest spells it.
    EXPECT_EQ(log.statuses, (QStringList{"Validating procedure a", "Validating EVENT b", "Validating Function c",
                                         "Validating FUNCTION d`e", "Validating PROCEDURE  f",
                                         "Restore validation found 2 problems"}));
    EXPECT_EQ(controller->lastVerificationReport(), QStringLiteral("FAILED: 2 mismatches:\n"
                                                                   "EVENT b: Unsupported routine kind\n"
                                                                   "PROCEDURE  f: Unsupported routine kind"));
    // A refused kind is still an object checked.
    EXPECT_EQ(log.progress, (std::vector<double>{0, 0.2, 0.4, 0.6, 0.8, 1, 1}));
    closeTheScript(*controller);
    NativeMySQLRunner::disconnect(profile.id);
    EXPECT_EQ(server.finish(), "");
}

TEST_F(RestoreValidationTest, OnlyAWholeSignedDecimalIsACount)
{
    struct Case {
        const char *table;
        std::optional<std::int64_t> rows;
        std::vector<Row> reply;
        const char *problem; // nullptr: passes
    };
    // The cases cover a leading plus accepted, a leading minus read but mismatching, a blank, a
    // decimal point, a bare sign, two signs and 2^63 all unreadable. The largest int64 is
    // accepted, and with two rows only the first row's value counts.
    const Case cases[] = {
        {"fewer", 120, {{"118"}}, "fewer: expected 120, found 118 rows"},
        {"null", 0, {{std::nullopt}}, "null: count unavailable"},
        {"no_row", 0, {}, "no_row: count unavailable"},
        {"plus", 7, {{"+7"}}, nullptr},
        {"minus", 3, {{"-3"}}, "minus: expected 3, found -3 rows"},
        {"blank", 5, {{" 5"}}, "blank: count unavailable"},
        {"decimal", 1, {{"1.0"}}, "decimal: count unavailable"},
        {"sign_only", 0, {{"-"}}, "sign_only: count unavailable"},
        {"two_signs", 4, {{"+-4"}}, "two_signs: count unavailable"},
        {"too_large", 0, {{"9223372036854775808"}}, "too_large: count unavailable"},
        {"largest", std::nullopt, {{"9223372036854775807"}}, nullptr},
        {"structure_only", std::nullopt, {{"0"}}, nullptr},
        {"more", 1, {{"2"}, {"1"}}, "more: expected 1, found 2 rows"},
    };
    // Progress starts at 0 and rises by 1/13 only for a readable count. The readable ones are
    // fewer, plus, minus, largest, structure_only and more, giving 1/13 through 6/13 before the
    // final 1.
    std::vector<Manifest::Table> tables;
    std::vector<Exchange> exchanges;
    QStringList problems;
    std::vector<double> progress{0};
    int counted = 0;
    for (const Case &c : cases) {
        tables.push_back({c.table, c.rows});
        // Each table is counted with database and table both quoted in backticks.
        exchanges.push_back({"SELECT COUNT(*) FROM `shop`.`" + std::string(c.table) + "`", c.reply});
        // Ten cases produce a problem, so the expected report begins "FAILED: 10 mismatches" and
        // the status reads "found 10 problems".
        if (c.problem) problems << QString::fromUtf8(c.problem);
        // An unreadable count leaves the progress where it was.
        if (!c.problem || !QByteArray(c.problem).endsWith("count unavailable"))
            progress.push_back(double(++counted) / std::size(cases));
    }
    progress.push_back(1);
    put(QStringLiteral("shop.sql"), "");
    Manifest("shop", tables, {}, {}, {}).write(path(QStringLiteral("shop.sql")));
    FakeMySQLServer server(script("shop", exchanges));
    makeModel(server.port());
    const std::unique_ptr<TransferController> controller = dialog(QStringLiteral("shop"), path(QStringLiteral("shop.sql")));
    OperationLog log(*controller);

    controller->chooseBackupToValidate();
    ASSERT_TRUE(log.waitEnded());
    EXPECT_EQ(controller->lastVerificationReport(),
              QStringLiteral("FAILED: %1 mismatches:\n").arg(problems.size()) + problems.join(QLatin1Char('\n')));
    EXPECT_EQ(controller->status(), QStringLiteral("Restore validation found %1 problems").arg(problems.size()));
    EXPECT_EQ(log.progress, progress);
    closeTheScript(*controller);
    NativeMySQLRunner::disconnect(profile.id);
    EXPECT_EQ(server.finish(), "");
}

TEST_F(RestoreValidationTest, ACancelledPanelStartsNothing)
{
    // Port 0 with no server: the run below is expected never to start, so nothing connects.
    makeModel(0);
    const std::unique_ptr<TransferController> controller = dialog(QStringLiteral("shop"), QString());
    // Clearing toOpen makes the panel answer as if cancelled.
    answers.toOpen.reset();
    controller->setLastVerificationReport(QStringLiteral("the last run's report"));
    OperationLog log(*controller);

    controller->chooseBackupToValidate();
    EXPECT_EQ(answers.asked, QStringList{"open: Select Exported SQL Backup to Validate"});
    EXPECT_FALSE(controller->operationRunning());
    EXPECT_FALSE(controller->operationTask());
    EXPECT_TRUE(log.statuses.isEmpty());
    EXPECT_TRUE(log.progress.empty());
    // A cancelled panel emits no status or progress and keeps the previous report.
    EXPECT_EQ(controller->lastVerificationReport(), QStringLiteral("the last run's report"));

    // Without a panel to ask, nothing is asked either.
    controller->setFileChooser(nullptr);
    controller->chooseBackupToValidate();
    EXPECT_EQ(answers.asked.size(), 1);
    EXPECT_FALSE(controller->operationTask());
}

// Names come from the manifest and the dialog, and are shown as written: a "%1" in one is never
// taken for a place of the line it is shown in.
TEST_F(RestoreValidationTest, NamesHoldingPlaceMarkersAreShownAsWritten)
{
    // With no selected profile, each object fails with "No MySQL connection selected". The
    // routine-kind case still gets "Unsupported routine kind", so the kind is refused before the
    // connection is looked for.
    makeModel(0);
    model->setSelectedID(std::nullopt);
    struct Case {
        const char *name;
        Manifest manifest;
        const char *database;
        QStringList statuses;
        QString report;
    };
    const Case cases[] = {
        {"a table",
         Manifest("s%1", {{"t%2x%1", 3}}, {}, {}, {}),
         "s%1",
         {"Validating table t%2x%1", "Restore validation found 1 problems"},
         "FAILED: 1 mismatches:\nt%2x%1: No MySQL connection selected"},
        {"a view",
         Manifest("shop", {}, {"v%1%2"}, {}, {}),
         "shop",
         {"Validating view v%1%2", "Restore validation found 1 problems"},
         "FAILED: 1 mismatches:\nView v%1%2: No MySQL connection selected"},
        {"a trigger",
         Manifest("shop", {}, {}, {"g%3%1"}, {}),
         "shop",
         {"Validating trigger g%3%1", "Restore validation found 1 problems"},
         "FAILED: 1 mismatches:\nTrigger g%3%1: No MySQL connection selected"},
        {"a procedure",
         Manifest("shop", {}, {}, {}, {{"p%2", "PROCEDURE"}}),
         "shop",
         {"Validating PROCEDURE p%2", "Restore validation found 1 problems"},
         "FAILED: 1 mismatches:\nPROCEDURE p%2: No MySQL connection selected"},
        {"a routine kind that is no keyword",
         Manifest("shop", {}, {}, {}, {{"e%1", "EV%2"}}),
         "shop",
         {"Validating EV%2 e%1", "Restore validation found 1 problems"},
         "FAILED: 1 mismatches:\nEV%2 e%1: Unsupported routine kind"},
        {"another database",
         Manifest("s%2", {{"t", 1}}, {}, {}, {}),
         "shop%1",
         {"Validation failed: Manifest is for database s%2, but shop%1 is selected."},
         QString()},
    };
    // One dump is reused, and each case's manifest write replaces the previous sidecar.
    put(QStringLiteral("shop.sql"), "");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.manifest.write(path(QStringLiteral("shop.sql")));
        // The database name may hold markers such as "%1", and the mismatch line must show both
        // names as written.
        const std::unique_ptr<TransferController> controller = dialog(QString::fromUtf8(c.database),
                                                                      path(QStringLiteral("shop.sql")));
        OperationLog log(*controller);

        controller->chooseBackupToValidate();
        ASSERT_TRUE(log.waitEnded());
        EXPECT_EQ(log.statuses, c.statuses);
        EXPECT_EQ(controller->lastVerificationReport(), c.report);
    }
}

TEST_F(RestoreValidationTest, WithoutAConnectionEveryObjectIsAProblem)
{
    // With no profile selected, every object fails in the order tables, views, triggers, routines.
    // Tables appear without a prefix; the others carry "View", "Trigger" or the routine's kind.
    makeModel(0);
    model->setSelectedID(std::nullopt);
    put(QStringLiteral("shop.sql"), "");
    Manifest("shop", {{"orders", 1}}, {"v"}, {"t"}, {{"p", "PROCEDURE"}}).write(path(QStringLiteral("shop.sql")));
    const std::unique_ptr<TransferController> controller = dialog(QStringLiteral("shop"), path(QStringLiteral("shop.sql")));
    OperationLog log(*controller);

    controller->chooseBackupToValidate();
    ASSERT_TRUE(log.waitEnded());
    EXPECT_EQ(controller->lastVerificationReport(), QStringLiteral("FAILED: 4 mismatches:\n"
                                                                   "orders: No MySQL connection selected\n"
                                                                   "View v: No MySQL connection selected\n"
                                                                   "Trigger t: No MySQL connection selected\n"
                                                                   "PROCEDURE p: No MySQL connection selected"));
    EXPECT_EQ(controller->status(), QStringLiteral("Restore validation found 4 problems"));
    // The run still ends at progress 1 with every object a problem.
    EXPECT_EQ(controller->progress(), 1);
}

} // namespace
