// The export against the real server: the dump's bytes, the checksum file `sha256sum -c` reads,
// the engine check, a folder that takes no files, a cancel that leaves an older dump as it was,
// the export's own session gone afterwards, a round trip of every kind of value and object
// through the mariadb command-line client into another database, and values that cannot be
// written as UTF-8 text.
#include "support/qstring_printer.h"
#include "transfer/backup/velmora_backup_manifest.h"
#include "transfer/export_on_server.h"
#include "wire/native_mysql_runner.h"
#include "wire/wire_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <memory>

using namespace velmora;
using namespace velmora::test;

namespace {

// Adds no members: the tests below run on ExportOnServer's database, dialog and scratch-folder
// helpers under a fixture name of their own.
class SqlExportOnServer : public ExportOnServer {};

TEST_F(SqlExportOnServer, WritesTheDumpByteForByteReplacesAnOlderOneAndEndsItsSession)
{
    // One row holds a blob byte and one holds only NULLs, so the dump must show both a hexadecimal
    // literal (0x7F) and bare NULL in the same column list.
    const std::string db = makeDatabase(
        "items", {"CREATE TABLE items (id int NOT NULL, name varchar(40) DEFAULT NULL, img blob, PRIMARY KEY (id)) "
                  "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
                  "INSERT INTO items VALUES (1, 'pen', 0x7F), (2, NULL, NULL)"});
    // An older dump and manifest sit at the destination first. The exact entry list further down
    // then shows that the export replaced them rather than writing beside them.
    put(QStringLiteral("app.sql"), "an older dump");
    put(QStringLiteral("app.sql.manifest.json"), "{}");
    std::unique_ptr<TransferController> controller = dialogOn(db);
    controller->setIncludeDrop(true);
    // The export's own profile exists only while it runs and is cleared when it ends. It is kept
    // here so the probe at the end can try to use it afterwards.
    std::optional<ConnectionProfile> exportProfile;
    QObject::connect(controller.get(), &TransferController::exportSessionChanged, controller.get(), [&] {
        if (controller->exportSession()) exportProfile = controller->exportSession();
    });

    // Whatever the dialog changes once the export works, the export goes on as it was asked.
    bool changed = false;
    // On the first "Exporting items (1/1)" status, every option and the selected profile are
    // turned off. The `changed` flag makes the handler act only once. The expected dump still
    // holds the DROP line, the structure and the rows, so the export must keep the options it
    // started with.
    QObject::connect(controller.get(), &TransferController::statusChanged, controller.get(), [&] {
        if (changed || controller->status() != QStringLiteral("Exporting items (1/1)")) return;
        changed = true;
        controller->setIncludeDrop(false);
        controller->setExportData(false);
        controller->setExportStructure(false);
        controller->setDatabase(QString());
        model->setSelectedID(std::nullopt);
    });
    ASSERT_TRUE(exportTo(*controller, path(QStringLiteral("app.sql"))));
    EXPECT_TRUE(changed);
    // Exactly one question was put to the file chooser: a save dialog that suggests the database's
    // name with .sql.
    EXPECT_EQ(answers.asked,
              QStringList{QStringLiteral("save: Export MySQL Database as %1.sql").arg(QString::fromStdString(db))});
    EXPECT_EQ(controller->status(), QStringLiteral("Export complete and SHA-256 verified: 1 tables, 0 views, 2 rows"));
    EXPECT_EQ(controller->progress(), 1.0);

    // The CREATE TABLE text comes from the server itself, so the expected dump does not depend on
    // how this server formats it.
    const std::string create = cell("SHOW CREATE TABLE " + quoteIdentifier(db) + ".items");
    // "order: PRIMARY" says the rows were streamed in primary-key order. The Generated line is
    // compared as a placeholder because its time differs on each run.
    const std::string expected = "-- Velmora native export\n-- Database: " + db
                                 + "\n-- Generated: <when>\n"
                                   "SET NAMES utf8mb4;\nSET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO';\n"
                                   "SET SESSION time_zone = '+00:00';\nSET SESSION foreign_key_checks = 0;\n\n"
                                   "\n-- Table `"
                                 + db
                                 + "`.`items`\n"
                                   "DROP TABLE IF EXISTS `items`;\n"
                                 + create
                                 + ";\n"
                                   "-- Streamed snapshot: 2 rows; order: PRIMARY\n"
                                   "INSERT INTO `items` (`id`, `name`, `img`) VALUES ('1','pen',0x7F);\n"
                                   "INSERT INTO `items` (`id`, `name`, `img`) VALUES ('2',NULL,NULL);\n";
    QString dump = QString::fromUtf8(contents(QStringLiteral("app.sql")));
    // MultilineOption lets ^ and $ match at line ends, so the pattern finds the header line
    // anywhere in the dump. The time must be in UTC, as "+0000" shows.
    const QRegularExpression generated(
        QStringLiteral("^-- Generated: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\+0000$"),
        QRegularExpression::MultilineOption);
    // This is checked before the whole-text comparison, so a missing or differently shaped
    // timestamp fails here with the dump printed.
    ASSERT_TRUE(generated.match(dump).hasMatch()) << dump.toStdString();
    dump.replace(generated, QStringLiteral("-- Generated: <when>"));
    EXPECT_EQ(dump.toStdString(), expected);

    // Exactly these three names remain: the dump and its two sidecars. No temporary file is left
    // behind, and no fourth file was added.
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("app.sql"), QStringLiteral("app.sql.manifest.json"),
                                      QStringLiteral("app.sql.sha256")}));
    // sha256sum -c runs in the export folder, so the relative file name written in app.sql.sha256
    // resolves there. Exit code 0 means the digest matches the dump's bytes.
    QProcess check;
    check.setWorkingDirectory(dir.path());
    check.start(QStringLiteral("sha256sum"), {QStringLiteral("-c"), QStringLiteral("app.sql.sha256")});
    ASSERT_TRUE(check.waitForFinished(20000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
    const VelmoraBackupManifest manifest = VelmoraBackupManifest::read(path(QStringLiteral("app.sql")));
    EXPECT_EQ(manifest.database, db);
    ASSERT_EQ(manifest.tables.size(), 1u);
    EXPECT_EQ(manifest.tables[0].rows, 2);

    // The export's own session went with it; the dialog is back on the selected profile.
    ASSERT_TRUE(exportProfile.has_value());
    // The export ran on a profile of its own, with a different id from the one the dialog had
    // selected.
    EXPECT_NE(exportProfile->id, profile.id);
    EXPECT_FALSE(controller->exportSession().has_value());
    EXPECT_TRUE(controller->exportPassword().empty());
    EXPECT_FALSE(controller->isWorking());
    EXPECT_EQ(controller->operationTask(), nullptr);
    // A new query on the export's profile must fail with MySQLWireError. If waitForFinished
    // returns normally, that session was still usable and the test fails.
    QFuture<std::int64_t> probe = NativeMySQLRunner::stream(*exportProfile, db, "", "SELECT 1",
                                                            [](std::string_view) {});
    try {
        probe.waitForFinished();
        ADD_FAILURE() << "the export's session is still open";
    } catch (const MySQLWireError &error) {
        EXPECT_EQ(error.message, "Export session is no longer connected");
    }
}

// With data export on, a MyISAM table fails the export before anything is written. With only
// structure asked for, the same table exports.
TEST_F(SqlExportOnServer, ATableOfAnotherEngineWithDataOnWritesNothing)
{
    const std::string db = makeDatabase("myisam", {"CREATE TABLE m (id int) ENGINE=MyISAM"});
    std::unique_ptr<TransferController> controller = dialogOn(db);
    answers.destination = path(QStringLiteral("app.sql"));
    ASSERT_TRUE(exportTo(*controller, *answers.destination));
    EXPECT_EQ(controller->status(), QStringLiteral("Export failed: Consistent data export requires InnoDB. Table m "
                                                   "uses MyISAM. Export its structure only."));
    EXPECT_TRUE(entries().isEmpty());

    // Structure alone needs no snapshot of the data, and goes out.
    controller->setExportData(false);
    ASSERT_TRUE(exportTo(*controller, *answers.destination));
    // With data off, the summary counts the table but 0 rows. The structure keeps ENGINE=MyISAM as
    // the server reported it.
    EXPECT_EQ(controller->status(), QStringLiteral("Export complete and SHA-256 verified: 1 tables, 0 views, 0 rows"));
    EXPECT_TRUE(contents(QStringLiteral("app.sql")).contains("ENGINE=MyISAM"));
}

TEST_F(SqlExportOnServer, AFolderThatTakesNoNewFileFailsBeforeWritingAnything)
{
    const std::string db = makeDatabase("nofolder", {"CREATE TABLE t (id int PRIMARY KEY)"});
    put(QStringLiteral("plain-file"), "x");
    // The folder is given read and search permission for its owner only, so no file can be created
    // in it.
    QDir(dir.path()).mkdir(QStringLiteral("read-only"));
    QFile::setPermissions(path(QStringLiteral("read-only")), QFile::ReadOwner | QFile::ExeOwner);
    struct Case {
        const char *name;
        QString destination;
    };
    std::vector<Case> cases = {
        {"a folder that does not exist", path(QStringLiteral("missing/app.sql"))},
        {"a path through a file", path(QStringLiteral("plain-file/app.sql"))},
    };
    // A process running as root ignores the permission bits, so the read-only case is only added
    // for other users.
    if (::geteuid() != 0) cases.push_back({"a read-only folder", path(QStringLiteral("read-only/app.sql"))});
    std::unique_ptr<TransferController> controller = dialogOn(db);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answers.destination = c.destination;
        ASSERT_TRUE(exportTo(*controller, c.destination));
        // All three destinations fail with the same status, whether the folder is missing, lies
        // under a plain file or cannot be written.
        EXPECT_EQ(controller->status(), QStringLiteral("Export failed: Cannot create temporary export file"));
        EXPECT_FALSE(controller->isWorking());
    }
    // Only the two prepared entries remain. The read-only folder is empty even of hidden entries,
    // so no temporary file was left there.
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("plain-file"), QStringLiteral("read-only")}));
    EXPECT_TRUE(
        QDir(path(QStringLiteral("read-only"))).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(SqlExportOnServer, ACancelDuringTheSecondViewLeavesTheOlderDumpAsItWas)
{
    const std::string db = makeDatabase("cancel",
                                        {"CREATE TABLE t (id int PRIMARY KEY)", "INSERT INTO t VALUES (1)",
                                         "CREATE VIEW v1 AS SELECT id FROM t", "CREATE VIEW v2 AS SELECT id FROM t"});
    put(QStringLiteral("app.sql"), "an older dump");
    std::unique_ptr<TransferController> controller = dialogOn(db);
    // Both views must be selected by default: the cancel below fires only when the status reaches
    // the second view.
    ASSERT_EQ(controller->selectedViews().size(), 2);
    // The cancel comes after the table and the first view are done. The older dump must still be
    // intact and no sidecar may appear.
    QObject::connect(controller.get(), &TransferController::statusChanged, controller.get(), [&] {
        if (controller->status() == QStringLiteral("Exporting view v2")) controller->cancel();
    });
    answers.destination = path(QStringLiteral("app.sql"));
    ASSERT_TRUE(exportTo(*controller, *answers.destination));
    EXPECT_EQ(controller->status(), QStringLiteral("Export cancelled; no final backup was written"));
    EXPECT_EQ(contents(QStringLiteral("app.sql")), "an older dump");
    EXPECT_EQ(entries(), QStringList{QStringLiteral("app.sql")});
    EXPECT_FALSE(controller->exportSession().has_value());
}

TEST_F(SqlExportOnServer, EveryValueAndObjectRoundTripsIntoAnotherDatabase)
{
    // A table name holding a line feed. The dump's "-- Table" comment must show it escaped as \n,
    // as checked after the export.
    const std::string lineFeedTable = "line\nfeed";
    // Row 1 holds extreme and edge values for each type. Row 2 stores the text 'NULL' and row 3
    // stores a real NULL. The line-feed table is ordered by its unique key by_k. loose has no
    // primary key, its unique key allows NULLs, and it holds a row of NULLs.
    const std::string source = makeDatabase(
        "source",
        {"CREATE TABLE everything (id int NOT NULL PRIMARY KEY, ti tinyint, su smallint unsigned, bi bigint, "
         "de decimal(20,6), fl float, db double, d date, dt datetime(6), ts timestamp NULL DEFAULT NULL, tm time(3), "
         "yr year, u8 varchar(100) CHARACTER SET utf8mb4, l1 varchar(100) CHARACTER SET latin1, vb_empty "
         "varbinary(10), "
         "vb varbinary(10), bl blob, bt bit(5), en enum('a','b c'), st set('x','y'), js json, pt point, "
         "txt text) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
         "INSERT INTO everything VALUES (1, -128, 65535, -9223372036854775808, 12345678901234.123456, 1.5, 0.1, "
         "'2024-02-29', '2024-02-29 23:59:59.123456', '2024-01-01 00:00:01', '-838:59:59.000', 2155, "
         "'caf\xC3\xA9 \xF0\x9F\x98\x80 a''b \\\\ c', 'caf\xC3\xA9', '', 0x00FF7F, 0x0102FF, b'10101', 'b c', 'x,y', "
         "'{\"k\": [1, \"\\\\u00e9\"]}', ST_GeomFromText('POINT(1.5 -2.25)'), CONCAT('line\\nfeed', CHAR(0), CHAR(26), "
         "'end'))",
         "INSERT INTO everything (id, txt) VALUES (2, 'NULL')", "INSERT INTO everything (id) VALUES (3)",
         "CREATE TABLE `line\nfeed` (k varchar(10) NOT NULL, UNIQUE KEY by_k (k)) ENGINE=InnoDB",
         "INSERT INTO `line\nfeed` VALUES ('one'), ('two')",
         "CREATE TABLE loose (a int, b int, UNIQUE KEY ab (a, b)) ENGINE=InnoDB",
         "INSERT INTO loose VALUES (1, 2), (NULL, NULL)", "CREATE VIEW v_texts AS SELECT id, u8 FROM everything",
         "CREATE PROCEDURE p_count(OUT n int) BEGIN SELECT COUNT(*) INTO n FROM everything; END",
         "CREATE FUNCTION f_double(x int) RETURNS int DETERMINISTIC RETURN x * 2",
         "CREATE TRIGGER trg_note BEFORE INSERT ON everything FOR EACH ROW SET NEW.txt = COALESCE(NEW.txt, 'noted')"});
    const std::vector<std::string> tables = {"everything", lineFeedTable, "loose"};
    // CHECKSUM TABLE is taken for each of the three tables. The same list is compared for the
    // source after the export and for the copy after the import.
    auto checksums = [&](const std::string &db) {
        std::vector<std::string> sums;
        for (const std::string &table : tables)
            sums.push_back(cell("CHECKSUM TABLE " + quoteIdentifier(db) + "." + quoteIdentifier(table)));
        return sums;
    };
    const std::vector<std::string> before = checksums(source);

    std::unique_ptr<TransferController> controller = dialogOn(source);
    controller->setIncludeDrop(true);
    controller->setIncludeRoutines(true);
    controller->setIncludeTriggers(true);
    ASSERT_TRUE(exportTo(*controller, path(QStringLiteral("app.sql"))));
    // 7 rows is 3 from everything plus 2 from each of the other two tables. The one view is
    // v_texts.
    ASSERT_EQ(controller->status(), QStringLiteral("Export complete and SHA-256 verified: 3 tables, 1 views, 7 rows"));
    const QByteArray dump = contents(QStringLiteral("app.sql"));
    EXPECT_TRUE(dump.contains("\n-- Table `" + QByteArray::fromStdString(source) + "`.`line\\nfeed`\n"));
    EXPECT_TRUE(dump.contains("-- Streamed snapshot: 2 rows; order: by_k\n"));
    // loose is streamed as the server scans it rather than in an index order. Its row count still
    // appears in this comment line.
    EXPECT_TRUE(dump.contains("-- Streamed snapshot: 2 rows; order: server scan\n"));

    // The copy gets a name built from the fixture's suffix. It is added to `created` along with
    // the source database.
    const std::string target = "vm_ex_copy_" + suffix;
    admin("CREATE DATABASE " + quoteIdentifier(target));
    created.push_back(target);
    // The dump is fed to the mariadb client on standard input. --no-defaults keeps option files
    // out of the connection. The target is named as the default database, so the dump's
    // unqualified names land there.
    QProcess client;
    client.setStandardInputFile(path(QStringLiteral("app.sql")));
    client.start(QStringLiteral("mariadb"),
                 {QStringLiteral("--no-defaults"), QStringLiteral("--protocol=tcp"),
                  QStringLiteral("--host=%1").arg(QString::fromStdString(mariadb().host)),
                  QStringLiteral("--port=%1").arg(mariadb().port),
                  QStringLiteral("--user=%1").arg(QString::fromStdString(mariadb().user)),
                  QStringLiteral("--password=%1").arg(QString::fromStdString(mariadb().password)),
                  QString::fromStdString(target)});
    ASSERT_TRUE(client.waitForFinished(60000));
    ASSERT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();

    // Equal checksums on the copy mean every value survived the text round trip. Equal checksums
    // on the source mean the export changed nothing.
    EXPECT_EQ(checksums(target), before);
    EXPECT_EQ(checksums(source), before);
    const std::string t = quoteIdentifier(target);
    // The routines, the view and the trigger must work in the copy: f_double(21) returns 42, and
    // v_texts sees all 3 rows of everything.
    EXPECT_EQ(cell("SELECT " + t + ".f_double(21)"), "42");
    EXPECT_EQ(cell("SELECT COUNT(*) FROM " + t + ".v_texts"), "3");
    EXPECT_EQ(cell("SELECT ACTION_STATEMENT FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = "
                   + quoteStringLiteral(target)),
              "SET NEW.txt = COALESCE(NEW.txt, 'noted')");
    EXPECT_EQ(
        cell("SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = " + quoteStringLiteral(target)),
        "2");
    // The dump's DROP lines reached only the database it was imported into.
    EXPECT_EQ(
        cell("SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = " + quoteStringLiteral(source)),
        "2");
    // The source still has its view and trigger, so the dump's DROP statements acted only in the
    // import's default database.
    EXPECT_EQ(cell("SELECT COUNT(*) FROM information_schema.VIEWS WHERE TABLE_SCHEMA = " + quoteStringLiteral(source)),
              "1");
    EXPECT_EQ(
        cell("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = " + quoteStringLiteral(source)),
        "1");
    // These cases would look alike if mixed up: the text 'NULL' against a NULL, and an empty
    // varbinary against a NULL. The point must come back with its exact coordinates.
    EXPECT_EQ(cell("SELECT txt FROM " + t + ".everything WHERE id = 2"), "NULL");
    EXPECT_EQ(cell("SELECT txt IS NULL FROM " + t + ".everything WHERE id = 3"), "1");
    EXPECT_EQ(cell("SELECT HEX(vb_empty) FROM " + t + ".everything WHERE id = 1"), "");
    EXPECT_EQ(cell("SELECT vb_empty IS NULL FROM " + t + ".everything WHERE id = 1"), "0");
    EXPECT_EQ(cell("SELECT ST_AsText(pt) FROM " + t + ".everything WHERE id = 1"), "POINT(1.5 -2.25)");
}

TEST_F(SqlExportOnServer, StatusLinesShowNamesAsWrittenAndEachTableEndsBeforeTheNext)
{
    // Names holding place markers of QString::arg, and tables small enough that a stream can end
    // before the export awaits it: a table's late progress must still land before the next starts.
    std::vector<std::string> setup = {"CREATE TABLE `t%2x` (id int PRIMARY KEY)",
                                      "CREATE TABLE `u%1` (id int PRIMARY KEY)", "CREATE VIEW `v%1%2` AS SELECT 1 AS a",
                                      "CREATE FUNCTION `f%3`() RETURNS int RETURN 1"};
    // seq_1_to_1200 is a table of MariaDB's sequence engine that yields 1 to 1200. Here it fills
    // the table with that many rows.
    setup.push_back("INSERT INTO `t%2x` SELECT seq FROM seq_1_to_1200");
    setup.push_back("INSERT INTO `u%1` SELECT seq FROM seq_1_to_500");
    const std::string db = makeDatabase("marks", setup);
    std::unique_ptr<TransferController> controller = dialogOn(db);
    controller->setIncludeRoutines(true);
    // Every status and progress value is recorded in the order its signal arrived.
    QStringList statuses;
    std::vector<double> progress;
    QObject::connect(controller.get(), &TransferController::statusChanged, controller.get(),
                     [&] { statuses.push_back(controller->status()); });
    QObject::connect(controller.get(), &TransferController::progressChanged, controller.get(),
                     [&] { progress.push_back(controller->progress()); });
    ASSERT_TRUE(exportTo(*controller, path(QStringLiteral("app.sql"))));
    // Names are shown literally even where they hold %1, %2 or %3. Row counts are reported every
    // 500 rows with thousands separators, then once more when the table is done.
    const QStringList expected = {
        "Exporting t%2x (1/2)",
        "Exporting t%2x: 500 / 1,200 rows",
        "Exporting t%2x: 1,000 / 1,200 rows",
        "Exporting t%2x: 1,200 / 1,200 rows",
        "Exported t%2x: 1200 rows",
        "Exporting u%1 (2/2)",
        "Exporting u%1: 500 / 500 rows",
        "Exported u%1: 500 rows",
        "Exporting function f%3",
        "Exporting view v%1%2",
        "Export complete and SHA-256 verified: 2 tables, 1 views, 1,700 rows",
    };
    // Updates of one table may be taken together when the window is busy; none may come late.
    QStringList seen = statuses;
    // A row-count line may be missing if updates were merged, and is then skipped. Every other
    // expected line must be next in the recorded list. If "1,000 / 1,200" never arrived, "1,200 /
    // 1,200" must still come before "Exported t%2x".
    for (const QString &line : expected) {
        if (line.contains(QStringLiteral(" / ")) && !seen.contains(line)) continue;
        ASSERT_FALSE(seen.isEmpty()) << "missing: " << line.toStdString();
        EXPECT_EQ(seen.takeFirst(), line) << statuses.join(u'\n').toStdString();
    }
    // Progress may repeat a value but never moves backward, even across the boundary between two
    // tables.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST_F(SqlExportOnServer, SidecarsThatCannotBeWrittenLeaveNoOlderOnesBesideTheNewDump)
{
    const std::string db = makeDatabase("sidecars",
                                        {"CREATE TABLE t (id int PRIMARY KEY)", "INSERT INTO t VALUES (7)"});
    std::unique_ptr<TransferController> controller = dialogOn(db);
    struct Case {
        const char *name;
        QString blocked; // made a folder, so that nothing can be written in its place
        QString older;   // an older sidecar of the other kind, from an earlier export
        bool olderStays;
    };
    // If the checksum file cannot be written, the older manifest is removed and not kept beside
    // the new dump. If the manifest cannot be written, the checksum file remains, but it holds the
    // new dump's digest.
    const Case cases[] = {
        {"the checksum file", QStringLiteral("app.sql.sha256"), QStringLiteral("app.sql.manifest.json"), false},
        {"the manifest", QStringLiteral("app.sql.manifest.json"), QStringLiteral("app.sql.sha256"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty folder. The previous case's blocking folder cannot be
        // removed by QFile::remove, so it is removed recursively.
        for (const QString &name : entries()) {
            if (!QFile::remove(path(name))) QDir(path(name)).removeRecursively();
        }
        put(QStringLiteral("app.sql"), "an older dump");
        put(c.older, "older");
        // A folder takes the sidecar's name, so that sidecar cannot be created.
        ASSERT_TRUE(QDir(dir.path()).mkdir(c.blocked));
        ASSERT_TRUE(exportTo(*controller, path(QStringLiteral("app.sql"))));
        // The status names the sidecar failure, but progress reaches 1.0 and the dump itself holds
        // the row.
        EXPECT_TRUE(
            controller->status().startsWith(QStringLiteral("SQL export complete, but checksum creation failed: ")))
            << controller->status().toStdString();
        EXPECT_EQ(controller->progress(), 1.0);
        EXPECT_TRUE(contents(QStringLiteral("app.sql")).contains("INSERT INTO `t` (`id`) VALUES ('7');"));
        // What remains of the older kind is the new checksum, never the older text.
        EXPECT_EQ(QFile::exists(path(c.older)), c.olderStays);
        if (c.olderStays) {
            EXPECT_NE(contents(c.older), "older");
        }
        EXPECT_FALSE(controller->exportSession().has_value());
    }
}

// A value the dump cannot hold as UTF-8 text fails the export, naming where it is, and leaves the
// older backup: bytes that are not UTF-8 (a binary ENUM's value, which QUOTE() leaves as it is)
// and a character the server cannot convert to utf8mb4 (0x98 has none in cp1251), which it would
// otherwise write as '?'.
TEST_F(SqlExportOnServer, AValueThatIsNotUtf8TextFailsTheExportNamingTableAndColumn)
{
    struct Case {
        const char *name;
        std::vector<std::string> setup;
        QString status;
    };
    // In each case, a column named ok holds only acceptable values. The status must name the other
    // column, the one with the bad value in row 2.
    const Case cases[] = {
        {"bytes that are not UTF-8",
         {"CREATE TABLE plain (id INT PRIMARY KEY)", "INSERT INTO plain VALUES (1)",
          "CREATE TABLE raw (id INT PRIMARY KEY, ok ENUM('a', 0xFF) CHARACTER SET binary, "
          "e ENUM('a', 0xFF) CHARACTER SET binary)",
          "INSERT INTO raw VALUES (1, 'a', 'a'), (2, 'a', 0xFF)"},
         QStringLiteral("Export failed: Table raw, column e: a value is not valid UTF-8. Backup discarded.")},
        {"a character with no utf8mb4 form",
         {"CREATE TABLE cyr (id INT PRIMARY KEY, ok VARCHAR(10) CHARACTER SET cp1251, "
          "w VARCHAR(10) CHARACTER SET cp1251, n INT)",
          "INSERT INTO cyr VALUES (1, 'x', 'y', 1), (2, 'x', 0x98, 2)"},
         QStringLiteral("Export failed: Table cyr, column w: MySQL warning: Cannot convert 'cp1251' character 0x98 "
                        "to 'utf8mb4'")},
    };
    // The counter gives each case a database of its own: notutf81, then notutf82.
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string db = makeDatabase("notutf8" + std::to_string(++index), c.setup);
        put(QStringLiteral("app.sql"), "an older dump");
        std::unique_ptr<TransferController> controller = dialogOn(db);
        ASSERT_TRUE(exportTo(*controller, path(QStringLiteral("app.sql"))));
        EXPECT_EQ(controller->status(), c.status);
        // The failure leaves the older dump byte for byte and creates no sidecar or temporary file
        // beside it.
        EXPECT_EQ(contents(QStringLiteral("app.sql")), "an older dump");
        EXPECT_EQ(entries(), QStringList{QStringLiteral("app.sql")});
        EXPECT_FALSE(controller->exportSession().has_value());
    }
}

} // namespace
