// "Verify Restored Database…" against the real server: what it reports for tables, views,
// triggers and routines that are there or missing, a dump still matching its checksum file, and a
// Cancel in the middle of the tables.
#include "model/database_model.h"
#include "model/profile_list_codec.h"
#include "model/settings_store.h"
#include "operation_log.h"
#include "support/fixture_profile.h"
#include "support/qstring_printer.h"
#include "support/scratch_files.h"
#include "support/scratch_settings.h"
#include "support/scripted_file_chooser.h"
#include "transfer/backup/velmora_backup_integrity.h"
#include "transfer/backup/velmora_backup_manifest.h"
#include "transfer/dialog/transfer_controller.h"
#include "wire/native_mysql_runner.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

using Manifest = VelmoraBackupManifest;

// A fresh database is created per test in SetUp and dropped in TearDown. The controller is set on
// that database, and its open panel answers from answers.
class RestoreValidationOnServer : public ::testing::Test, protected ScratchFiles {
protected:
    ScratchSettings settings;
    ConnectionProfile profile = fixtureProfile("Fixture");
    // Tests run in parallel processes against one server: every database name is unique.
    const std::string database = "vm_rv_" + Uuid::random().toString().substr(0, 8);
    // db is the quoted identifier, pasted into every statement so that the generated name is
    // always quoted.
    const std::string db = quoteIdentifier(database);
    std::unique_ptr<DatabaseModel> model;
    std::unique_ptr<TransferController> controller;
    FileChooserAnswers answers;

    // The profile list is stored before the model is built, and the database is created before the
    // controller is set on it.
    void SetUp() override
    {
        SettingsStore::writeData(DatabaseModel::storageKey, *encodeProfileList({profile}));
        model = std::make_unique<DatabaseModel>();
        admin("CREATE DATABASE " + db);
        controller = std::make_unique<TransferController>(*model);
        controller->setDatabase(QString::fromStdString(database));
        controller->setFileChooser(std::make_unique<ScriptedFileChooser>(answers));
    }

    void TearDown() override
    {
        // The profile's session is closed before the database is dropped.
        NativeMySQLRunner::disconnect(profile.id);
        admin("DROP DATABASE IF EXISTS " + db);
    }

    // A table of `rows` rows.
    void table(const std::string &name, int rows)
    {
        admin("CREATE TABLE " + db + "." + quoteIdentifier(name) + " (id INT)");
        // seq_1_to_N is MariaDB's Sequence engine table yielding 1 to N, so the table gets exactly
        // N rows. Zero rows skips the insert altogether.
        if (rows > 0)
            admin("INSERT INTO " + db + "." + quoteIdentifier(name) + " SELECT seq FROM " + db + ".seq_1_to_"
                  + std::to_string(rows));
    }

    // Writes the manifest beside the dump (an empty one unless the test wrote it) and validates
    // against it through the panel.
    void validate(const Manifest &manifest, OperationLog &log)
    {
        // An empty backup.sql is written only when missing, so a dump and checksum sidecar the
        // test made itself are kept.
        if (!QFile::exists(path(QStringLiteral("backup.sql")))) put(QStringLiteral("backup.sql"), "");
        manifest.write(path(QStringLiteral("backup.sql")));
        answers.toOpen = path(QStringLiteral("backup.sql"));
        // The scripted panel answers with toOpen, and the run starts from that answer.
        controller->chooseBackupToValidate();
        ASSERT_TRUE(log.waitEnded());
        // Once ended, the controller must neither be working nor still hold the operation's task.
        EXPECT_FALSE(controller->isWorking());
        EXPECT_FALSE(controller->operationTask());
    }
};

TEST_F(RestoreValidationOnServer, ReportsEveryObjectThatIsMissingOrMiscounted)
{
    // Four tables (118, 2, 0 and 1 rows, one name holding a backtick to test quoting), a view, a
    // trigger, a procedure and a function.
    table("items", 118);
    table("orders", 2);
    table("notes", 0);
    table("we`ird", 1);
    admin("CREATE VIEW " + db + ".v_items AS SELECT id FROM " + db + ".items");
    admin("CREATE TRIGGER " + db + ".trg BEFORE INSERT ON " + db + ".orders FOR EACH ROW SET NEW.id = NEW.id");
    admin("CREATE PROCEDURE " + db + ".p() SELECT 1");
    admin("CREATE FUNCTION " + db + ".f() RETURNS INT RETURN 1");

    struct Case {
        const char *name;
        Manifest manifest;
        QString report;
        QString status;
    };
    const std::string qualified = database + ".";
    const QString d = QString::fromStdString(database);
    // The first case counts 4 tables, 1 view, 1 trigger and 2 routines, giving 8 objects. There a
    // lower-case "function" kind is accepted, and a nullopt count (notes) accepts whatever the
    // table holds.
    const Case cases[] = {
        {"everything there",
         Manifest(database, {{"items", 118}, {"orders", 2}, {"notes", std::nullopt}, {"we`ird", 1}}, {"v_items"},
                  {"trg"}, {{"p", "PROCEDURE"}, {"f", "function"}}),
         "PASS: 8 objects checked. Counts and object existence match the manifest.", "Restore validation passed"},
        {"a structure-only table passes with any count, none included",
         Manifest(database, {{"notes", std::nullopt}, {"orders", std::nullopt}}, {}, {}, {}),
         "PASS: 2 objects checked. Counts and object existence match the manifest.", "Restore validation passed"},
        {"one problem keeps the plural words",
         Manifest(database, {{"items", 120}}, {}, {}, {}), "FAILED: 1 mismatches:\nitems: expected 120, found 118 rows",
         "Restore validation found 1 problems"},
        {"missing objects, in check order",
         Manifest(database, {{"items", 120}, {"gone", 0}, {"orders", 2}}, {"v_items", "v_gone"}, {"trg_gone", "trg"},
                  {{"p_gone", "PROCEDURE"}, {"f", "FUNCTION"}, {"e", "EVENT"}}),
         QStringLiteral("FAILED: 6 mismatches:\n"
                        "items: expected 120, found 118 rows\n"
                        "gone: MySQL error: #42S02Table '%1.gone' doesn't exist\n"
                        "View v_gone: MySQL error: #42S02Table '%1.v_gone' doesn't exist\n"
                        "Trigger trg_gone: MySQL error: #HY000Trigger does not exist\n"
                        "PROCEDURE p_gone: MySQL error: #42000PROCEDURE p_gone does not exist\n"
                        "EVENT e: Unsupported routine kind")
             .arg(d),
         "Restore validation found 6 problems"},
    };
    // Every case reuses one controller with a fresh log, so each run must replace the previous
    // run's report and status.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OperationLog log(*controller);
        validate(c.manifest, log);
        // Each run asks the panel once, and its title is recorded.
        EXPECT_EQ(answers.asked.takeFirst(), QStringLiteral("open: Select Exported SQL Backup to Validate"));
        EXPECT_EQ(controller->lastVerificationReport(), c.report);
        EXPECT_EQ(controller->status(), c.status);
        // Progress ends at 1 whether the run passed or found problems.
        EXPECT_EQ(controller->progress(), 1);
    }
}

TEST_F(RestoreValidationOnServer, AMatchingChecksumIsTestedBeforeTheObjects)
{
    table("orders", 2);
    put(QStringLiteral("backup.sql"), "CREATE TABLE orders (id INT);\n");
    // backup.sql gets a matching checksum sidecar, so the checksum step runs and passes before any
    // object is validated.
    VelmoraBackupIntegrity::createSidecar(path(QStringLiteral("backup.sql")));
    OperationLog log(*controller);
    validate(Manifest(database, {{"orders", 2}}, {}, {}, {}), log);
    // The checksum line comes first, then one line per table, then the outcome. Progress is 0 at
    // the start, 1 after the single table, and 1 again at the end.
    EXPECT_EQ(log.statuses,
              (QStringList{"Verifying SQL checksum…", "Validating table orders", "Restore validation passed"}));
    EXPECT_EQ(log.progress, (std::vector<double>{0, 1, 1}));
}

TEST_F(RestoreValidationOnServer, ACancelDuringTheThirdOfFiveTablesEndsBeforeTheFourth)
{
    // Five one-row tables, so each counted table moves progress by 0.2.
    for (const char *name : {"t1", "t2", "t3", "t4", "t5"}) table(name, 1);
    // A report set beforehand must be cleared by the cancelled run.
    controller->setLastVerificationReport(QStringLiteral("the last run's report"));
    OperationLog log(*controller); // first, so it sees each line before the cancel below answers it
    bool cancelled = false;
    // This handler is connected after the log's, so the log has recorded t3's line before cancel()
    // runs here.
    QObject::connect(controller.get(), &TransferController::statusChanged, controller.get(), [&] {
        if (!cancelled && controller->status() == QStringLiteral("Validating table t3")) {
            cancelled = true; // before the cancel's own status line comes back here
            controller->cancel();
        }
    });
    // The third table's count is recorded: it was sent before the cancel was looked at.
    validate(Manifest(database, {{"t1", 1}, {"t2", 1}, {"t3", 1}, {"t4", 1}, {"t5", 1}}, {}, {}, {}), log);
    // No line for t4 or t5 appears: the cancel's own line follows t3, then "Validation cancelled".
    EXPECT_EQ(log.statuses, (QStringList{"Validating table t1", "Validating table t2", "Validating table t3",
                                         "Cancelling after current statement…", "Validation cancelled"}));
    // 0.6 is 3 of 5 tables, since t3's count still arrived after the cancel.
    EXPECT_EQ(controller->progress(), 0.6);
    EXPECT_EQ(log.progress, (std::vector<double>{0, 0.2, 0.4, 0.6}));
    // A cancelled run leaves an empty report, not the previous one.
    EXPECT_EQ(controller->lastVerificationReport(), QString());
}

} // namespace
