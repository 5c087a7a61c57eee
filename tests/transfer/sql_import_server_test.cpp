// The SQL file import against the real server: what runs, where it runs, what a failure, a
// cancellation or a changed file leaves behind, and that the import's session does not outlive it.
#include "model/database_model.h"
#include "model/profile_list_codec.h"
#include "model/settings_store.h"
#include "support/fixture_profile.h"
#include "support/qstring_printer.h"
#include "support/scratch_files.h"
#include "support/scratch_settings.h"
#include "support/scripted_file_chooser.h"
#include "transfer/backup/velmora_backup_integrity.h"
#include "transfer/dialog/transfer_controller.h"
#include "wire/native_mysql_runner.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace velmora;

namespace {

using test::admin;

std::string cell(const QueryResult &result, std::size_t row = 0, std::size_t column = 0)
{
    if (result.rows.size() <= row || result.rows[row].size() <= column) return "<none>";
    const std::string_view value = result.rows[row][column];
    return std::string(value);
}

// ScratchFiles supplies put and path, which write files under a scratch directory and name them.
class ImportOnServer : public ::testing::Test, protected test::ScratchFiles {
protected:
    test::ScratchSettings settings;
    // Tests run in parallel processes against one server: every database name is unique.
    const std::string suffix = Uuid::random().toString().substr(0, 8);
    ConnectionProfile profile = test::fixtureProfile("Fixture");
    // Every name makeDatabase produced, so TearDown drops it even when an assertion stopped the
    // test midway.
    std::vector<std::string> created;
    std::unique_ptr<DatabaseModel> model;
    // Handed to the scripted chooser in SetUp; startImport sets toOpen just before
    // chooseImportSource, so the tests rely on the chooser seeing that later change.
    test::FileChooserAnswers answers;
    std::unique_ptr<TransferController> controller;

    void SetUp() override
    {
        // The profile list is written before the model is built, so the id given to setSelectedID
        // belongs to a stored profile.
        SettingsStore::writeData(DatabaseModel::storageKey, *encodeProfileList({profile}));
        model = std::make_unique<DatabaseModel>();
        model->setSelectedID(profile.id);
        // The controller takes the model by reference; model is declared before controller, so the
        // controller is destroyed first.
        controller = std::make_unique<TransferController>(*model);
        controller->setFileChooser(std::make_unique<test::ScriptedFileChooser>(answers));
    }

    void TearDown() override
    {
        // The controller is ended first, then the profile's native session, so no session of the
        // program is left in a database when it is dropped.
        controller.reset();
        NativeMySQLRunner::disconnect(profile.id);
        // IF EXISTS keeps teardown going when a name is already gone.
        for (const std::string &name : created) admin("DROP DATABASE IF EXISTS " + quoteIdentifier(name));
    }

    std::string makeDatabase(const std::string &stem)
    {
        // For example, stem "chosen" with suffix "1a2b3c4d" gives "vm_imp_chosen_1a2b3c4d".
        const std::string name = "vm_imp_" + stem + "_" + suffix;
        admin("CREATE DATABASE " + quoteIdentifier(name));
        created.push_back(name);
        return name;
    }

    // Chooses `file`, confirms it for `database` and starts the import; returns once it runs.
    void startImport(const QString &file, const std::string &database)
    {
        controller->setDatabase(QString::fromStdString(database));
        answers.toOpen = file;
        controller->chooseImportSource();
        // An ASSERT inside this helper returns only from the helper, not from the calling test.
        ASSERT_TRUE(controller->showingImportConfirmation());
        controller->confirmImport();
        ASSERT_TRUE(controller->operationRunning());
    }

    void awaitEnd() const
    {
        // qWaitFor processes events while polling, for at most 60 s; once the operation has ended,
        // the controller must also be idle and hold no task.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->operationRunning(); }, 60000));
        EXPECT_FALSE(controller->isWorking());
        EXPECT_EQ(controller->operationTask(), nullptr);
    }

    void import(const QString &file, const std::string &database)
    {
        startImport(file, database);
        awaitEnd();
    }

    // The import's own session is gone once it has ended: no connection of the server sits in
    // the database it was opened on (the server may take a moment to let a closed one go).
    static void expectNoSessionIn(const std::string &database)
    {
        // The DB column of PROCESSLIST is each connection's current database, so this counts the
        // sessions still sitting in the given one.
        const std::string count = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = "
                                  + quoteStringLiteral(database);
        // Polled for up to 10 s, because a closed connection can stay listed for a moment.
        EXPECT_TRUE(QTest::qWaitFor([&] { return cell(admin(count)) == "0"; }, 10000)) << database;
    }

    static std::string count(const std::string &database, const std::string &table)
    {
        // Returns the count as text, as cell does, so callers compare with strings such as "1".
        return cell(admin("SELECT COUNT(*) FROM " + quoteIdentifier(database) + "." + quoteIdentifier(table)));
    }
};

TEST_F(ImportOnServer, AFileOfCommentsOnlyCompletesWithNoStatementsAndReloadsTheDatabaseList)
{
    const std::string target = makeDatabase("comments");
    // The load runs asynchronously; the wait below lets it finish before `later` is created.
    model->loadDatabases();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isRunning(); }, 20000));
    // Created behind the model's back: only the reload at the end lists it.
    const std::string later = makeDatabase("later");
    ASSERT_FALSE(model->databases().contains(QString::fromStdString(later)));

    // Only comments and blank lines, so the import runs zero statements and still reports full
    // progress.
    put("comments.sql", "-- nothing but comments\n# here either\n\n   \n-- the end\n");
    import(path("comments.sql"), target);

    EXPECT_EQ(controller->status(), "Import complete: 0 statements. Use Verify Restored Database to compare with "
                                    "the export manifest.");
    EXPECT_EQ(controller->progress(), 1.0);
    // Only the database list reload that follows the import can bring `later` into the model.
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->databases().contains(QString::fromStdString(later)); }, 20000));
}

TEST_F(ImportOnServer, AFailureInTheFileLeavesTheStatementsBeforeItAppliedAndRunsNoneAfterIt)
{
    struct Case {
        const char *name;
        QByteArray file;
        QString status; // how the status line begins
        QString mentions;
    };
    const Case cases[] = {
        {"the server refuses the third statement",
         "-- three statements, the third one fails\n"
         "CREATE TABLE t (id INT);\n"
         "INSERT INTO t\n"
         "  VALUES (1);\n"
         "\n"
         "\n"
         "INSERT INTO missing VALUES (2);\n"
         "INSERT INTO t VALUES (3);\n",
         "Import failed: Statement 3, line 7: ", "missing"},
        {"the file turns out not to be UTF-8 after two statements",
         "CREATE TABLE t (id INT);\n"
         "INSERT INTO t VALUES (1);\n"
         "\n"
         "\n"
         "INSERT INTO t VALUES ('\xff');\n"
         "INSERT INTO t VALUES (3);\n",
         "Import failed: Invalid UTF-8 at line 5", ""},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One database per case, so the second case starts from an empty schema; the file itself
        // is overwritten.
        const std::string target = makeDatabase("failing" + std::to_string(n++));
        put("failing.sql", c.file);
        import(path("failing.sql"), target);

        const QString status = controller->status();
        EXPECT_TRUE(status.startsWith(c.status)) << status.toStdString();
        EXPECT_TRUE(status.contains(c.mentions)) << status.toStdString();
        // In both cases only the row from statement 2 exists: nothing after the failure was run.
        EXPECT_EQ(count(target, "t"), "1");
        expectNoSessionIn(target);
    }
}

// Files that the mariadb client imports, each imported by the program and by the client into a
// database of its own: what the server then holds must be what the file means, the same both ways.
TEST_F(ImportOnServer, FilesAreReadAsTheServerAndTheMariadbClientReadThem)
{
    // A function whose body holds the default delimiter, and a table made once the delimiter is
    // back: both exist only when the DELIMITER lines worked.
    const QByteArray body =
        "CREATE FUNCTION f() RETURNS INT DETERMINISTIC BEGIN DECLARE n INT DEFAULT 7; RETURN n; END";
    // f() returns 7 only if its body, semicolons included, reached the server whole; `after`
    // exists only if the delimiter went back to a semicolon.
    const std::vector<std::string> delimiterChecks = {"SELECT {db}.f()",
                                                      "SELECT COUNT(*) FROM information_schema.TABLES WHERE "
                                                      "TABLE_SCHEMA = '{name}' AND TABLE_NAME = 'after'"};
    const std::vector<std::string> delimiterHolds = {"7", "1"};
    struct Case {
        const char *name;
        QByteArray file;
        std::vector<std::string> checks; // "{db}" is the database's quoted name, "{name}" its name
        std::vector<std::string> holds;  // the first cell of each check
    };
    // In the subtraction case, `--` followed by a no-break space does not open a comment, so the
    // update reads a - -(no-break-space b) + 1 = 10 + 3 + 1 = 14, and the next update doubles it
    // to 28.
    const Case cases[] = {
        {"a block comment on the line before DELIMITER",
         "/* header */\nDELIMITER $$\n" + body + "$$\nDELIMITER ;\nCREATE TABLE after (id INT);\n", delimiterChecks,
         delimiterHolds},
        {"a tab after DELIMITER", "DELIMITER\t$$\n" + body + "$$\nDELIMITER\t;\nCREATE TABLE after (id INT);\n",
         delimiterChecks, delimiterHolds},
        {"quoted values", "DELIMITER '$$'\n" + body + "$$\nDELIMITER \";\"\nCREATE TABLE after (id INT);\n",
         delimiterChecks, delimiterHolds},
        {"a comment after the value",
         "DELIMITER $$ -- the body holds semicolons\n" + body
             + "$$\nDELIMITER ; # back\nCREATE TABLE after (id INT);\n",
         delimiterChecks, delimiterHolds},
        {"two dashes before a no-break space subtract",
         "CREATE TABLE n (a INT, `\xC2\xA0"
         "b` INT);\nINSERT INTO n VALUES (10, 3);\nUPDATE n SET a = a --\xC2\xA0"
         "b + 1;\nUPDATE n SET a = a * 2;\n",
         {"SELECT a FROM {db}.n"},
         {"28"}},
        {"a literal ending in a backslash after NO_BACKSLASH_ESCAPES on the same line",
         "SET SESSION sql_mode='NO_BACKSLASH_ESCAPES'; CREATE FUNCTION f() RETURNS VARCHAR(9) DETERMINISTIC "
         "RETURN 'C:\\'; CREATE TABLE after (id INT);\n",
         {"SELECT {db}.f()", "SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '{name}'"},
         {"C:\\", "1"}},
        {"ANSI_QUOTES set while SELECTs return no rows",
         "SET SESSION sql_select_limit = 0;\nSET SESSION sql_mode = 'ANSI_QUOTES';\nCREATE TABLE \"q\\\" (id INT);\n"
         "CREATE TABLE after (id INT);\n",
         {"SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '{name}' AND TABLE_NAME IN ('q\\\\', "
          "'after')"},
         {"2"}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both names use the same n, which is only incremented on the next line, so each case gets
        // a matching pair ending in v and m.
        const std::string byVelmora = makeDatabase("read" + std::to_string(n) + "v");
        const std::string byClient = makeDatabase("read" + std::to_string(n++) + "m");
        put("read.sql", c.file);
        import(path("read.sql"), byVelmora);
        EXPECT_TRUE(controller->status().startsWith("Import complete: ")) << controller->status().toStdString();

        const test::TestServer &server = test::mariadb();
        QProcess client;
        // The client reads the file on standard input. --no-defaults keeps local option files out,
        // and the last argument makes byClient the default database.
        client.setStandardInputFile(path("read.sql"));
        client.start("mariadb", {"--no-defaults", "--protocol=tcp", "--host=" + QString::fromStdString(server.host),
                                 "--port=" + QString::number(server.port),
                                 "--user=" + QString::fromStdString(server.noPasswordUser),
                                 "--default-character-set=utf8mb4", QString::fromStdString(byClient)});
        ASSERT_TRUE(client.waitForFinished(60000));
        // A zero exit code means the client ran every statement in the file without error.
        EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();

        for (const std::string &database : {byVelmora, byClient}) {
            SCOPED_TRACE(database == byVelmora ? "imported by the program" : "imported by the mariadb client");
            for (std::size_t i = 0; i < c.checks.size(); ++i) {
                std::string check = c.checks[i];
                // Each search starts again from the beginning, so every occurrence is replaced
                // with the quoted name.
                for (std::size_t at = check.find("{db}"); at != std::string::npos; at = check.find("{db}"))
                    check.replace(at, 4, quoteIdentifier(database));
                // The plain name is put inside quotes that the check text already holds.
                for (std::size_t at = check.find("{name}"); at != std::string::npos; at = check.find("{name}"))
                    check.replace(at, 6, database);
                EXPECT_EQ(cell(admin(check)), c.holds[i]) << check;
            }
        }
    }
}

TEST_F(ImportOnServer, ASymbolicLinkToADumpIsImportedLikeTheDump)
{
    const std::string target = makeDatabase("link");
    put("dump.sql", "CREATE TABLE t (id INT);\nINSERT INTO t VALUES (1), (2);\n");
    // The sidecar is the dump.sql.sha256 file linked below; the import of link.sql looks for
    // link.sql.sha256 next to it.
    VelmoraBackupIntegrity::createSidecar(path("dump.sql"));
    ASSERT_TRUE(QFile::link(path("dump.sql"), path("link.sql")));
    ASSERT_TRUE(QFile::link(path("dump.sql.sha256"), path("link.sql.sha256")));
    import(path("link.sql"), target);

    EXPECT_TRUE(controller->status().startsWith("Import complete: 2 statements")) << controller->status().toStdString();
    EXPECT_EQ(count(target, "t"), "2");
}

TEST_F(ImportOnServer, AFileThatNoLongerMatchesItsChecksumSendsNothing)
{
    const std::string target = makeDatabase("checksum");
    put("dump.sql", "CREATE TABLE t (id INT);\n");
    VelmoraBackupIntegrity::createSidecar(path("dump.sql"));
    // The file is rewritten after its checksum was recorded, so the import must refuse it before
    // sending anything; the schema stays without tables.
    put("dump.sql", "CREATE TABLE t (id INT);\nCREATE TABLE u (id INT);\n");
    import(path("dump.sql"), target);

    EXPECT_EQ(controller->status(), "Import failed: SHA-256 mismatch: backup contents have changed");
    EXPECT_EQ(cell(admin("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                         + quoteStringLiteral(target))),
              "0");
}

TEST_F(ImportOnServer, CancellingDuringASlowStatementLetsItFinishAndRunsNoneAfterIt)
{
    const std::string target = makeDatabase("cancel");
    put("slow.sql", "CREATE TABLE t (id INT);\n"
                    "INSERT INTO t VALUES (1);\n"
                    "SELECT SLEEP(1);\n"
                    "INSERT INTO t VALUES (2);\n");
    startImport(path("slow.sql"), target);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->status() == "Importing statement 3 · line 3"; }, 20000))
        << controller->status().toStdString();
    controller->cancel();
    awaitEnd();

    EXPECT_EQ(controller->status(), "Import cancelled; previously executed statements may remain applied");
    // The sleeping statement is allowed to finish, but the second INSERT never runs, leaving one
    // row.
    EXPECT_EQ(count(target, "t"), "1");
    expectNoSessionIn(target);
}

TEST_F(ImportOnServer, RunsInTheChosenDatabaseOnASessionApartFromTheMainWindows)
{
    const std::string target = makeDatabase("chosen");
    const std::string elsewhere = makeDatabase("elsewhere");
    // The main window's session for the same profile sits in another database with state of its own.
    QFuture<QueryResult> mainWindow = NativeMySQLRunner::run(profile, elsewhere, "", "SET @imported = 'main'");
    mainWindow.waitForFinished();

    put("state.sql", "SET @imported = 'file';\n"
                     "CREATE TABLE t (v VARCHAR(10));\n"
                     "INSERT INTO t SELECT @imported;\n");
    import(path("state.sql"), target);

    ASSERT_TRUE(controller->status().startsWith("Import complete: 3 statements")) << controller->status().toStdString();
    // "file" shows that the import's statements shared one session, where the SET on the first
    // line was visible to the INSERT.
    EXPECT_EQ(cell(admin("SELECT v FROM " + quoteIdentifier(target) + ".t")), "file");
    EXPECT_EQ(cell(admin("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                         + quoteStringLiteral(elsewhere))),
              "0");
    // The main window's session kept its database and its state.
    QFuture<QueryResult> after = NativeMySQLRunner::run(profile, "", "", "SELECT DATABASE(), @imported");
    after.waitForFinished();
    EXPECT_EQ(cell(after.result(), 0, 0), elsewhere);
    EXPECT_EQ(cell(after.result(), 0, 1), "main");
    expectNoSessionIn(target);
}

TEST_F(ImportOnServer, ADumpWithARoutineAndATriggerRestoresTheSameTables)
{
    const std::string source = makeDatabase("source");
    const std::string target = makeDatabase("restored");
    // Written unqualified, the way a schema's own script would be: a dump repeats a trigger's and a
    // routine's text as it was written.
    const auto inSource = [&](const std::string &sql) {
        QFuture<QueryResult> run = NativeMySQLRunner::run(profile, source, "", sql);
        run.waitForFinished();
        run.result();
    };
    inSource("CREATE TABLE items (id INT PRIMARY KEY, name VARCHAR(40), price DECIMAL(8,2), note TEXT)");
    inSource("CREATE TABLE audit (item INT, at_price DECIMAL(8,2))");
    inSource("CREATE TRIGGER items_audit AFTER INSERT ON items FOR EACH ROW INSERT INTO audit VALUES (NEW.id, "
             "NEW.price)");
    // The note holds a doubled quote, a semicolon, double quotes and a backslash escape, so the
    // dump must carry them through literal quoting intact.
    inSource("CREATE PROCEDURE add_item(IN n INT) BEGIN INSERT INTO items VALUES (n, CONCAT('item ', n), n * 1.5, "
             "'it''s; a \"note\"\\n'); END");
    // Twenty calls, each of which fires the trigger, so audit also ends up with 20 rows.
    for (int n = 1; n <= 20; ++n) inSource("CALL add_item(" + std::to_string(n) + ")");

    const test::TestServer &server = test::mariadb();
    QProcess dump;
    dump.setStandardOutputFile(path("dump.sql"));
    // --routines and --triggers make the dump include the procedure and the trigger; the output
    // goes straight into dump.sql.
    dump.start("mariadb-dump",
               {"--host=" + QString::fromStdString(server.host), "--port=" + QString::number(server.port),
                "--user=" + QString::fromStdString(server.noPasswordUser), "--skip-ssl", "--routines", "--triggers",
                QString::fromStdString(source)});
    ASSERT_TRUE(dump.waitForFinished(60000));
    ASSERT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();

    import(path("dump.sql"), target);
    ASSERT_TRUE(controller->status().startsWith("Import complete: ")) << controller->status().toStdString();

    for (const char *table : {"items", "audit"}) {
        SCOPED_TRACE(table);
        // CHECKSUM TABLE returns one row per table, with the checksum in column 1; equal sums mean
        // the same rows in both databases.
        const QueryResult sums = admin("CHECKSUM TABLE " + quoteIdentifier(source) + "." + table + ", "
                                       + quoteIdentifier(target) + "." + table);
        ASSERT_EQ(sums.rows.size(), 2u);
        EXPECT_EQ(cell(sums, 0, 1), cell(sums, 1, 1));
    }
    EXPECT_EQ(count(target, "items"), "20");
    // The routine and the trigger came along and work in the restored database.
    admin("CALL " + quoteIdentifier(target) + ".add_item(21)");
    EXPECT_EQ(count(target, "audit"), "21");
    expectNoSessionIn(target);
}

} // namespace
