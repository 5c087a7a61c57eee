// A database's way out and back in through the dialog's own buttons, as a person goes: export
// it, verify the dump, drop the database and create it empty, import the dump, and validate the
// restore against the dump's manifest.
#include "model/database_model.h"
#include "model/profile_list_codec.h"
#include "model/settings_store.h"
#include "support/fixture_profile.h"
#include "support/qstring_printer.h"
#include "support/scratch_files.h"
#include "support/scratch_settings.h"
#include "support/scripted_file_chooser.h"
#include "transfer/dialog/transfer_controller.h"
#include "transfer/dialog/velmora_database_transfer_view.h"
#include "wire/native_mysql_runner.h"

#include <QCheckBox>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace velmora;

namespace {

using test::admin;

// Each test gets its own settings scratch space, a database name unique to the run and the fixture
// profile. The inherited ScratchFiles supplies path(), which places the dump and its sidecar
// files.
class TransferRoundTrip : public ::testing::Test, protected test::ScratchFiles {
protected:
    test::ScratchSettings settings;
    // The first eight characters of a random UUID keep this run's database apart from any other
    // run on the same server, for example vm_round_1a2b3c4d.
    const std::string name = "vm_round_" + Uuid::random().toString().substr(0, 8);
    ConnectionProfile profile = test::fixtureProfile("Fixture");

    // The profile's session is closed before the drop. The drop uses IF EXISTS, so it cleans up
    // whether the test failed before creating the database, after dropping it, or after importing
    // it again.
    void TearDown() override
    {
        NativeMySQLRunner::disconnect(profile.id);
        admin("DROP DATABASE IF EXISTS " + quoteIdentifier(name));
    }

    // CHECKSUM TABLE answers with one row per table named, and the checksum is in the second
    // column. The checksums are joined with a space in the order the statement names the tables,
    // customers then orders, so two calls compare equal only when both tables hold the same data.
    std::string checksums() const
    {
        const QueryResult sums = admin("CHECKSUM TABLE " + quoteIdentifier(name) + ".`customers`, "
                                       + quoteIdentifier(name) + ".`orders`");
        std::string text;
        for (const ResultRow row : sums.rows) text += std::string(row[1]) + " ";
        return text;
    }
};

// Looks up a named descendant of any widget, including the import confirmation box. When nothing
// matches, a non-fatal failure names the missing object, so the log shows which widget was absent.
template <typename T>
T *child(const QWidget &parent, const char *objectName)
{
    T *found = parent.findChild<T *>(QLatin1String(objectName));
    if (!found) ADD_FAILURE() << "no " << objectName;
    return found;
}

// This waits up to 60 seconds for the operation, the table listing and the database listing to all
// be idle. It returns false on timeout, and every caller asserts on that result.
bool settled(const TransferController &c)
{
    return QTest::qWaitFor(
        [&] { return !c.operationRunning() && !c.loadingTables() && !c.loadingDatabases(); }, 60000);
}

} // namespace

TEST_F(TransferRoundTrip, ExportVerifyImportAndValidateThroughTheDialog)
{
    // The quoted name is used in every statement below, so the test database is qualified
    // everywhere and the admin session's current database never matters.
    const std::string db = quoteIdentifier(name);
    admin("CREATE DATABASE " + db);
    admin("CREATE TABLE " + db + ".customers (id INT PRIMARY KEY, name VARCHAR(40), note TEXT) ENGINE=InnoDB");
    admin("CREATE TABLE " + db + ".orders (id INT PRIMARY KEY, customer INT, total DECIMAL(10,2), "
          "placed DATETIME) ENGINE=InnoDB");
    // The rows cover a doubled single quote, a NULL, a non-ASCII letter and a backslash, and the
    // dump must carry each of them back unchanged. Three customers plus two orders make the 5 rows
    // the export status reports.
    admin("INSERT INTO " + db + ".customers VALUES (1,'Ada','it''s'),(2,'Ben',NULL),(3,'Zoë','a\\\\b')");
    admin("INSERT INTO " + db + ".orders VALUES (1,1,12.50,'2026-01-02 03:04:05'),(2,3,7.25,NULL)");
    // Besides the two tables, the database gets one view, two routines and one trigger, so the
    // dump has to carry every kind of object the ticked options ask for.
    admin("CREATE VIEW " + db + ".big_orders AS SELECT * FROM " + db + ".orders WHERE total > 10");
    // Inside the routine, the unqualified name orders resolves to the routine's own database.
    // After the restore, each call inserts the next id, which is max(id) + 1.
    admin("CREATE PROCEDURE " + db + ".add_order(IN amount DECIMAL(10,2)) INSERT INTO orders (id, customer, total) "
          "SELECT COALESCE(MAX(id), 0) + 1, 1, amount FROM orders");
    admin("CREATE FUNCTION " + db + ".order_count() RETURNS INT READS SQL DATA RETURN (SELECT COUNT(*) FROM orders)");
    admin("CREATE TRIGGER " + db + ".orders_check BEFORE INSERT ON " + db
          + ".orders FOR EACH ROW SET NEW.total = GREATEST(NEW.total, 0)");
    // The checksums are taken before any export, so they can be compared with the same tables
    // after the drop and import.
    const std::string before = checksums();

    // The profile list must be stored before DatabaseModel is constructed, so the model finds the
    // profile when setSelectedID names it.
    SettingsStore::writeData(DatabaseModel::storageKey, *encodeProfileList({profile}));
    DatabaseModel model;
    model.setSelectedID(profile.id);
    model.setSelectedDatabase(QString::fromStdString(name));
    // The model's selected database is the test database, so the dialog opens on it and lists its
    // tables and views.
    VelmoraDatabaseTransferView dialog(model);
    TransferController &c = dialog.controller();
    test::FileChooserAnswers answers;
    // The answers struct is filled in step by step below, after the chooser has been installed:
    // first the export destination, then the file to open.
    c.setFileChooser(std::make_unique<test::ScriptedFileChooser>(answers));
    dialog.show();
    // Showing the dialog starts the listings, and the lists are checked only once the listings
    // have settled.
    ASSERT_TRUE(settled(c));
    EXPECT_EQ(c.availableTables(), (QStringList{"customers", "orders"}));
    EXPECT_EQ(c.availableViews(), (QStringList{"big_orders"}));

    // Export, with DROP, triggers and routines ticked.
    for (const char *option : {"includeDropToggle", "includeTriggersToggle", "includeRoutinesToggle"})
        child<QCheckBox>(dialog, option)->click();
    // The dump goes into the scratch directory. Its .sha256 and .manifest.json sidecars are
    // written next to it, under the same name with a suffix added.
    const QString dump = path(QStringLiteral("backup.sql"));
    answers.destination = dump;
    auto *primary = child<QPushButton>(dialog, "primaryButton");
    EXPECT_EQ(primary->text(), "Export SQL…");
    // The export is asked for a save destination, which the scripted chooser answers with the dump
    // path.
    primary->click();
    ASSERT_TRUE(settled(c));
    EXPECT_EQ(c.status(), "Export complete and SHA-256 verified: 2 tables, 1 views, 5 rows");
    EXPECT_TRUE(QFile::exists(dump + ".sha256"));
    EXPECT_TRUE(QFile::exists(dump + ".manifest.json"));

    // Verify the dump against its checksum file.
    answers.toOpen = dump;
    // Verification asks for a file to open, which the scripted chooser answers with
    // answers.toOpen, the dump just written.
    child<QPushButton>(dialog, "verifyBackupButton")->click();
    ASSERT_TRUE(settled(c));
    EXPECT_EQ(c.status(), "Verified SHA-256: backup.sql");

    // The database is lost and made again, empty.
    admin("DROP DATABASE " + db);
    // The database is created again with the same name and no objects, so the import has to bring
    // every table, view, routine and trigger back.
    admin("CREATE DATABASE " + db);

    // Import the dump into it, confirming in the dialog's box.
    child<QAbstractButton>(dialog, "importModeButton")->click();
    // The primary button's label follows the mode, and the same button now starts the import.
    EXPECT_EQ(primary->text(), "Import SQL…");
    // The click does not import straight away. It raises the confirmation box, and the import
    // starts only from that box's confirm button.
    primary->click();
    auto *confirmation = dialog.findChild<QMessageBox *>(QStringLiteral("importConfirmation"));
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(confirmation->text(), QStringLiteral("Import SQL into %1?").arg(QString::fromStdString(name)));
    child<QPushButton>(*confirmation, "confirmImportButton")->click();
    ASSERT_TRUE(settled(c));
    EXPECT_TRUE(c.status().startsWith("Import complete: ")) << c.status().toStdString();
    // Matching checksums show that the data came back byte for byte, including the quote, the NULL
    // and the backslash.
    EXPECT_EQ(checksums(), before);

    // Validate the restore against the manifest.
    child<QPushButton>(dialog, "verifyRestoredButton")->click();
    // Restore validation reads the manifest that sits beside the dump, which the export wrote.
    ASSERT_TRUE(settled(c));
    EXPECT_EQ(c.status(), "Restore validation passed");
    EXPECT_TRUE(c.lastVerificationReport().startsWith("PASS: 6 objects checked."))
        << c.lastVerificationReport().toStdString();

    // What the restore brought back works: the routines and the trigger.
    admin("CALL " + db + ".add_order(-4)");
    // Trace of the expected values: the call inserts id 3, so order_count() returns 3. The
    // restored trigger raises the -4 to GREATEST(-4, 0), which is 0.00.
    const QueryResult restored = admin("SELECT " + db + ".order_count(), total FROM " + db + ".orders WHERE id = 3");
    ASSERT_FALSE(restored.rows.empty());
    EXPECT_EQ(std::string(restored.rows[0][0]), "3");
    EXPECT_EQ(std::string(restored.rows[0][1]), "0.00") << "the trigger raised the negative total";
}
