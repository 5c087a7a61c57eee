// Backups that restore. Each small database below is exported through the dialog's controller,
// then restored by the program's own import and by the mariadb client into databases of other
// names, both on sessions whose SQL mode has NO_BACKSLASH_ESCAPES and whose time zone is another
// than the source's, and compared with its source: CHECKSUM TABLE, every column's values through
// HEX(), and the definitions of its views, routines and triggers as information_schema shows them.
// A value too large for the dump fails the export with a message and leaves the older backup.
#include "support/qstring_printer.h"
#include "transfer/export_on_server.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace std::string_literals;
using namespace velmora;
using namespace velmora::test;

namespace {

// What a restoring session may have set before the dump's first line.
constexpr char kOtherSession[] = "SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES,STRICT_ALL_TABLES', time_zone = '+05:00'";

// Searching resumes just past each inserted text, so the replacement is never scanned again.
// Replacing "`br1`." with "`<db>`." in "`br1`.t, `br1`.f" gives "`<db>`.t, `<db>`.f".
void replaceAll(std::string &text, const std::string &from, const std::string &to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Builds on the server fixture's helpers: dialogs on a database, exports, scratch files, the
// scripted chooser's answers and the admin queries used for comparing.
class BackupRestore : public ExportOnServer {
protected:
    // A dialog exporting tables, views, routines and triggers, with DROP lines.
    std::unique_ptr<TransferController> exporterOn(const std::string &database)
    {
        // The dialog alone would not export every kind of object checked below; these settings add
        // DROP lines, routines and triggers to the dump.
        std::unique_ptr<TransferController> controller = dialogOn(database);
        controller->setIncludeDrop(true);
        controller->setIncludeRoutines(true);
        controller->setIncludeTriggers(true);
        return controller;
    }

    // The program's import, on a session that set kOtherSession first.
    void importWithVelmora(TransferController &controller, const QString &dump, const std::string &target)
    {
        // The import runs a copy of the dump with kOtherSession prepended as its first statement,
        // so the dump's own SET lines must undo that session. `put` and `contents` take names
        // inside the scratch folder, hence the bare file names.
        const QString copy = dump + QStringLiteral(".other-session.sql");
        put(QFileInfo(copy).fileName(), QByteArray(kOtherSession) + ";\n" + contents(QFileInfo(dump).fileName()));
        controller.setDatabase(QString::fromStdString(target));
        // Switching database reloads the database and table lists. Only once both loads are done
        // is the selection checked and the import started on it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.loadingDatabases() && !controller.loadingTables(); }, 20000));
        ASSERT_EQ(controller.database().toStdString(), target);
        answers.toOpen = copy;
        controller.chooseImportSource();
        // Choosing a source only shows the confirmation; `confirmImport` starts the import, and
        // the status is read once the operation has stopped running.
        ASSERT_TRUE(controller.showingImportConfirmation());
        controller.confirmImport();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.operationRunning(); }, 120000));
        EXPECT_TRUE(controller.status().startsWith(QStringLiteral("Import complete"))) << controller.status().toStdString();
    }

    // --no-defaults keeps option files out of the connection. --init-command runs kOtherSession
    // before the client reads the dump from standard input into `target`. Exit code 0 means no
    // statement failed.
    static void importWithClient(const QString &dump, const std::string &target)
    {
        QProcess client;
        client.setStandardInputFile(dump);
        client.start(QStringLiteral("mariadb"),
                     {QStringLiteral("--no-defaults"), QStringLiteral("--protocol=tcp"),
                      QStringLiteral("--host=") + QString::fromStdString(mariadb().host),
                      QStringLiteral("--port=") + QString::number(mariadb().port),
                      QStringLiteral("--user=") + QString::fromStdString(mariadb().user),
                      QStringLiteral("--password=") + QString::fromStdString(mariadb().password),
                      QStringLiteral("--init-command=") + QString::fromLatin1(kOtherSession),
                      QString::fromStdString(target)});
        ASSERT_TRUE(client.waitForFinished(120000));
        EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    }

    // Everything a restore must bring back, with the database's own name taken out.
    static std::vector<std::string> fingerprint(const std::string &db)
    {
        const std::string literal = quoteStringLiteral(db);
        std::vector<std::string> lines;
        // Cells are joined with " | ". Every "`<name>`." qualifier is replaced, so definitions
        // that name their own database compare equal across the source and the restores.
        auto add = [&](const std::string &sql) {
            for (const ResultRow row : admin(sql).rows) {
                std::string line;
                for (const std::string_view cell : row) line += std::string(cell) + " | ";
                replaceAll(line, quoteIdentifier(db) + ".", "`<db>`.");
                lines.push_back(line);
            }
        };
        // Only base and system-versioned tables are read for rows; views are compared by their
        // definitions further down.
        const QueryResult tables = admin(
            "SELECT TABLE_NAME, TABLE_TYPE FROM information_schema.TABLES WHERE TABLE_SCHEMA = " + literal
            + " AND TABLE_TYPE IN ('BASE TABLE', 'SYSTEM VERSIONED') ORDER BY TABLE_NAME");
        for (const ResultRow row : tables.rows) {
            const std::string table(row[0]);
            const std::string type(row[1]);
            const std::string q = quoteIdentifier(db) + "." + quoteIdentifier(table);
            // A system-versioned table's checksum takes in when each row was written; its current
            // rows are compared value by value below.
            lines.push_back("table " + table + " (" + type + "): "
                            + (type == "BASE TABLE" ? std::string(admin("CHECKSUM TABLE " + q).rows[0][1]) : ""));
            std::string values;
            // For columns a and b this builds CONCAT(IFNULL(MD5(HEX(`a`)), 'NULL'), '|',
            // IFNULL(MD5(HEX(`b`)), 'NULL')). HEX compares bytes whatever the character set, MD5
            // keeps an 8 MB value to 32 characters, and IFNULL tells NULL apart from an empty
            // value.
            for (const ResultRow column :
                 admin("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = " + literal
                       + " AND TABLE_NAME = " + quoteStringLiteral(table) + " ORDER BY ORDINAL_POSITION")
                     .rows)
                values += (values.empty() ? "" : ", '|', ") + std::string("IFNULL(MD5(HEX(")
                          + quoteIdentifier(std::string(column[0])) + ")), 'NULL')";
            // Rows are sorted by their own text, so the order in which a restore inserted them
            // does not matter.
            add("SELECT CONCAT(" + values + ") AS r FROM " + q + " ORDER BY r");
        }
        // The clients drop a comment that ends a line, so a body is compared without those.
        const std::string uncommented = "REGEXP_REPLACE(%, '[ \\t]*(--|#)[^\\n]*', '')";
        auto without = [&](const std::string &column) {
            std::string out = uncommented;
            replaceAll(out, "%", column);
            return out;
        };
        add("SELECT TABLE_NAME, VIEW_DEFINITION, CHECK_OPTION, IS_UPDATABLE, SECURITY_TYPE, ALGORITHM "
            "FROM information_schema.VIEWS WHERE TABLE_SCHEMA = "
            + literal + " ORDER BY TABLE_NAME");
        // SQL_MODE is compared because each routine keeps the mode it was created under. HEX of
        // the comment compares its bytes exactly, NULs and line breaks included.
        add("SELECT ROUTINE_NAME, ROUTINE_TYPE, " + without("ROUTINE_DEFINITION")
            + ", SQL_MODE, DTD_IDENTIFIER, IS_DETERMINISTIC, SQL_DATA_ACCESS, SECURITY_TYPE, HEX(ROUTINE_COMMENT) "
              "FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = "
            + literal + " ORDER BY ROUTINE_TYPE, ROUTINE_NAME");
        // ACTION_ORDER catches a restore that loses the firing order set by FOLLOWS and PRECEDES.
        add("SELECT TRIGGER_NAME, EVENT_MANIPULATION, EVENT_OBJECT_TABLE, " + without("ACTION_STATEMENT")
            + ", ACTION_TIMING, SQL_MODE, ACTION_ORDER FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = "
            + literal + " ORDER BY TRIGGER_NAME");
        return lines;
    }
};

// Besides "{db}", "{name}" in a check stands for the bare name, for use inside string literals
// against information_schema.
struct Case {
    const char *name;
    std::vector<std::string> setup; // in the source database, on one session
    // Statements whose first cell must read the same in the source and in each restore; "{db}"
    // stands for the database's quoted name.
    std::vector<std::string> checks;
};

// The largest blob that fits one row of `t` below: its INSERT, "INSERT INTO `t` (`id`, `b`, `s`)
// VALUES ('1',0x…,'x')", is then 16,777,213 bytes, what the import can send in one packet.
constexpr int kLargestBlob = 8388580;

TEST_F(BackupRestore, EveryDatabaseComesBackAsItWas)
{
    const Case cases[] = {
        {"a value at the edge of what a row can carry",
         {"CREATE TABLE t (id INT PRIMARY KEY, b LONGBLOB, s VARCHAR(10))",
          "INSERT INTO t VALUES (1, REPEAT('a', " + std::to_string(kLargestBlob) + "), 'x'), (2, '', NULL)"},
         {"SELECT OCTET_LENGTH(b) FROM {db}.t WHERE id = 1"}},
        {"columns of two character sets that are not Unicode",
         {"CREATE TABLE t (id INT PRIMARY KEY, l VARCHAR(10) CHARACTER SET latin1, "
          "b VARCHAR(10) CHARACTER SET big5, e ENUM('\xC3\xA9t\xC3\xA9', 'x') CHARACTER SET latin1)",
          "INSERT INTO t VALUES (1, 'caf\xC3\xA9', '\xE4\xB8\xAD\xE6\x96\x87', '\xC3\xA9t\xC3\xA9'), (2, NULL, 'x', "
          "NULL)"},
         {"SELECT HEX(b) FROM {db}.t WHERE id = 1"}},
        {"a child table named before its parent",
         {"CREATE TABLE z_parent (id INT PRIMARY KEY)",
          "CREATE TABLE a_child (id INT PRIMARY KEY, parent INT NOT NULL, "
          "CONSTRAINT to_parent FOREIGN KEY (parent) REFERENCES z_parent (id))",
          "INSERT INTO z_parent VALUES (1), (2)", "INSERT INTO a_child VALUES (10, 1), (11, 2)"},
         {"SELECT COUNT(*) FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = '{name}'"}},
        {"generated columns",
         {"CREATE TABLE t (a INT PRIMARY KEY, v INT AS (a * 2) VIRTUAL, s INT AS (a + 1) PERSISTENT, KEY (v))",
          "INSERT INTO t (a) VALUES (1), (5)"},
         {"SELECT SUM(v) + SUM(s) FROM {db}.t"}},
        {"views over views and functions, whatever their names",
         {"CREATE TABLE t (id INT PRIMARY KEY)", "INSERT INTO t VALUES (1), (2), (3)",
          "CREATE FUNCTION twice(x INT) RETURNS INT DETERMINISTIC RETURN x * 2",
          "CREATE VIEW z_v AS SELECT id, twice(id) AS d FROM t", "CREATE VIEW a_v AS SELECT d FROM z_v WHERE d > 2",
          "CREATE VIEW m_v AS SELECT twice(d) AS q FROM a_v"},
         {"SELECT GROUP_CONCAT(q ORDER BY q) FROM {db}.m_v"}},
        {"bodies that end in a comment or hold the delimiter",
         {"CREATE TABLE t (id INT PRIMARY KEY, n INT)", "CREATE FUNCTION f_dash() RETURNS INT RETURN 1 -- one",
          "CREATE PROCEDURE p_hash(OUT n INT) BEGIN SET n = 2; END # two",
          "CREATE FUNCTION f_dollars() RETURNS INT BEGIN DECLARE `a$$b` INT DEFAULT 3; RETURN `a$$b`; END",
          "CREATE TRIGGER t_note BEFORE INSERT ON t FOR EACH ROW SET NEW.n = 4 -- four",
          "INSERT INTO t (id) VALUES (1)"},
         {"SELECT {db}.f_dash() + {db}.f_dollars()", "SELECT n FROM {db}.t"}},
        {"values and routines a restore could change silently",
         {"CREATE TABLE t (id INT AUTO_INCREMENT PRIMARY KEY, s VARCHAR(100), at TIMESTAMP NULL)",
          "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_AUTO_VALUE_ON_ZERO'), time_zone = '-03:00'",
          "INSERT INTO t VALUES (0, 'zero', '2024-06-01 12:00:00'), (5, 'C:\\\\temp', NULL), "
          "(6, 'x''),(99,0x696E6A6563746564)#', '2024-12-31 23:59:59')",
          "SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'",
          "CREATE FUNCTION f_backslash() RETURNS VARCHAR(10) DETERMINISTIC RETURN 'x\\y'",
          "SET SESSION sql_mode = 'PIPES_AS_CONCAT'",
          "CREATE FUNCTION f_pipes() RETURNS VARCHAR(10) DETERMINISTIC RETURN 'a' || 'b'",
          "SET SESSION sql_mode = DEFAULT"},
         {"SELECT {db}.f_backslash()", "SELECT {db}.f_pipes()", "SELECT COUNT(*) FROM {db}.t",
          "SELECT GROUP_CONCAT(id ORDER BY id) FROM {db}.t", "SELECT s FROM {db}.t WHERE id = 5",
          "SELECT UNIX_TIMESTAMP(at) FROM {db}.t WHERE id = 0"}},
        // Trigger order, numbers, control characters and system versioning.
        {"triggers that fire in an order other than their names'",
         {"CREATE TABLE t (id INT PRIMARY KEY, s VARCHAR(10) NOT NULL DEFAULT '')",
          "CREATE TRIGGER b_first BEFORE INSERT ON t FOR EACH ROW SET NEW.s = CONCAT(NEW.s, 'B')",
          "CREATE TRIGGER a_second BEFORE INSERT ON t FOR EACH ROW FOLLOWS b_first SET NEW.s = CONCAT(NEW.s, 'A')",
          "CREATE TRIGGER c_zero BEFORE INSERT ON t FOR EACH ROW PRECEDES b_first SET NEW.s = CONCAT(NEW.s, 'C')",
          "CREATE TRIGGER d_after AFTER INSERT ON t FOR EACH ROW SET @d_after = NEW.id",
          "INSERT INTO t (id) VALUES (1)"},
         {"SELECT s FROM {db}.t WHERE id = 1", "REPLACE INTO {db}.t (id) VALUES (2)",
          "SELECT s FROM {db}.t WHERE id = 2"}},
        {"FLOAT at its extremes, and DOUBLE and DECIMAL as exact as before",
         {"CREATE TABLE n (id INT PRIMARY KEY, f FLOAT, d DOUBLE, x DECIMAL(65,30), fs FLOAT(7,3), fu FLOAT UNSIGNED)",
          "INSERT INTO n VALUES "
          "(1, 3.4028234e38, 1.7976931348623157e308, 12345678901234567890.123456789012345678901234567890, 1234.567, "
          "3.4028234e38), "
          "(2, -1.17549435e-38, -2.2250738585072014e-308, -0.000000000000000000000000000001, -0.001, 1.17549435e-38), "
          "(3, 0.1, 0.1, 0.1, 0.1, 0.1), (4, 1.4e-45, 4.9e-324, 0, 9999.999, 1.4e-45), "
          "(5, -3.4028234e38, -1.7976931348623157e308, "
          "-99999999999999999999999999999999999.999999999999999999999999999999, -9999.999, 0), "
          "(6, 16777217, 9007199254740993, 1, 0, 123456.789)"},
         {"SELECT GROUP_CONCAT(CAST(f AS DOUBLE) ORDER BY id) FROM {db}.n",
          "SELECT GROUP_CONCAT(CAST(fs AS DOUBLE) ORDER BY id) FROM {db}.n",
          "SELECT GROUP_CONCAT(CAST(fu AS DOUBLE) ORDER BY id) FROM {db}.n",
          "SELECT GROUP_CONCAT(d ORDER BY id) FROM {db}.n", "SELECT GROUP_CONCAT(x ORDER BY id) FROM {db}.n"}},
        {"text holding carriage returns, tabs, NUL and Control-Z",
         {"CREATE TABLE c (id INT PRIMARY KEY, s TEXT, l VARCHAR(40) CHARACTER SET latin1, j JSON)",
          "INSERT INTO c VALUES "
          "(1, CONCAT('line1', CHAR(13), CHAR(10), 'line2'), CONCAT('cr', CHAR(13), CHAR(10)), "
          "JSON_OBJECT('k', CONCAT('x', CHAR(13), 'y'))), "
          "(2, CONCAT('tab', CHAR(9), 'nul', CHAR(0), 'ctrl-z', CHAR(26), 'cr', CHAR(13)), CONCAT(CHAR(13), 'x'), "
          "NULL), "
          "(3, CONCAT(CHAR(13), CHAR(13), CHAR(10), CHAR(10), CHAR(13)), CONCAT('\\\\', CHAR(13), '''', CHAR(0)), "
          "NULL)"},
         {"SELECT HEX(s) FROM {db}.c WHERE id = 1", "SELECT HEX(s) FROM {db}.c WHERE id = 2",
          "SELECT HEX(s) FROM {db}.c WHERE id = 3", "SELECT GROUP_CONCAT(HEX(l) ORDER BY id) FROM {db}.c",
          "SELECT HEX(j) FROM {db}.c WHERE id = 1"}},
        {"a system-versioned table, whose current rows come back",
         {"CREATE TABLE v (id INT PRIMARY KEY, s VARCHAR(10)) WITH SYSTEM VERSIONING",
          "INSERT INTO v VALUES (1, 'a'), (2, 'b'), (3, 'c')", "UPDATE v SET s = 'B' WHERE id = 2",
          "DELETE FROM v WHERE id = 3", "CREATE TABLE plain (id INT PRIMARY KEY)", "INSERT INTO plain VALUES (7)"},
         {"SELECT TABLE_TYPE FROM information_schema.TABLES WHERE TABLE_SCHEMA = '{name}' AND TABLE_NAME = 'v'",
          "SELECT GROUP_CONCAT(id, s ORDER BY id) FROM {db}.v"}},
        // Text the import must read as the server does: by the session's SQL mode, and by code
        // points of which only ASCII ones are signs.
        {"a function under NO_BACKSLASH_ESCAPES whose literal ends in a backslash",
         {"SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'",
          "CREATE FUNCTION f_drive() RETURNS VARCHAR(9) DETERMINISTIC RETURN 'C:\\'", "SET SESSION sql_mode = DEFAULT"},
         {"SELECT {db}.f_drive()"}},
        {"a function under ANSI_QUOTES whose double-quoted identifier ends in a backslash",
         {"SET SESSION sql_mode = 'ANSI_QUOTES'",
          "CREATE FUNCTION f_ansi() RETURNS VARCHAR(9) DETERMINISTIC BEGIN DECLARE \"v\\\" VARCHAR(9) DEFAULT 'a;b'; "
          "RETURN \"v\\\"; END",
          "SET SESSION sql_mode = DEFAULT"},
         {"SELECT {db}.f_ansi()"}},
        {"routine comments holding backslashes, quotes, line breaks and a NUL, under each mode",
         {"SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'",
          "CREATE PROCEDURE p_plain() COMMENT 'a\\b ''q'' \"d\" C:\\' BEGIN END",
          "CREATE FUNCTION f_lines() RETURNS INT DETERMINISTIC COMMENT 'one\ntwo\\n' RETURN 1",
          "CREATE PROCEDURE p_nul() COMMENT 'nul\0cr lf\r\ncr\r\\0' BEGIN END"s, "SET SESSION sql_mode = 'ANSI_QUOTES'",
          "CREATE PROCEDURE p_ansi() COMMENT 'a\\\\b ''q'' \"d\"' BEGIN END",
          "SET SESSION sql_mode = 'ANSI_QUOTES,NO_BACKSLASH_ESCAPES'",
          "CREATE PROCEDURE p_both() COMMENT 'a\\b ''q'' \"d\"' BEGIN END", "SET SESSION sql_mode = DEFAULT",
          "CREATE PROCEDURE p_default() COMMENT 'a\\\\b \\'q\\' \"d\"' BEGIN END",
          "CREATE PROCEDURE p_default_nul() COMMENT 'nul\\0cr lf\\r\\n' BEGIN END"},
         {"SELECT GROUP_CONCAT(ROUTINE_NAME, ':', HEX(ROUTINE_COMMENT) ORDER BY ROUTINE_NAME) FROM "
          "information_schema.ROUTINES WHERE ROUTINE_SCHEMA = '{name}'",
          "SELECT ROUTINE_COMMENT FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = '{name}' AND ROUTINE_NAME = "
          "'p_plain'"}},
        {"a combining mark after a quote",
         {"CREATE TABLE t (id INT PRIMARY KEY, s VARCHAR(20))",
          "INSERT INTO t VALUES (1, CONCAT(_utf8mb4 0xCC81, 'x')), (2, 'after')"},
         {"SELECT HEX(s) FROM {db}.t WHERE id = 1", "SELECT s FROM {db}.t WHERE id = 2"}},
        {"a view column named with a no-break space at its end",
         {"CREATE TABLE t (id INT PRIMARY KEY)", "INSERT INTO t VALUES (1)",
          "CREATE VIEW v AS SELECT id AS `c\xC2\xA0` FROM t"},
         {"SELECT HEX(COLUMN_NAME) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '{name}' AND TABLE_NAME = "
          "'v'"}},
    };
    // Numbered stems br1, br2, … keep each case's databases and dump file apart from the others'.
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stem = "br" + std::to_string(++index);
        const std::string source = makeDatabase(stem, c.setup);
        // The source's fingerprint is taken before the export, so anything the export changed
        // would show up as a mismatch.
        const std::vector<std::string> expected = fingerprint(source);

        // The restores' databases exist before the dialog lists the server's, as they would for a
        // person choosing one.
        const std::string byVelmora = makeDatabase(stem + "v");
        // The suffixes "v" and "m" give the import and the client their own empty target
        // databases.
        const std::string byClient = makeDatabase(stem + "m");
        std::unique_ptr<TransferController> controller = exporterOn(source);
        const QString dump = path(QString::number(index) + QStringLiteral(".sql"));
        ASSERT_TRUE(exportTo(*controller, dump));
        // This status prefix shows the export also checked the checksum file it wrote against the
        // dump.
        ASSERT_TRUE(controller->status().startsWith(QStringLiteral("Export complete and SHA-256 verified: ")))
            << controller->status().toStdString();

        // Both restores read the same dump. The import gets the session settings as a first line
        // of a copy; the client gets them through --init-command.
        importWithVelmora(*controller, dump, byVelmora);
        importWithClient(dump, byClient);

        for (const std::string &target : {byVelmora, byClient}) {
            SCOPED_TRACE(target == byVelmora ? "restored by the import" : "restored by the mariadb client");
            EXPECT_EQ(fingerprint(target), expected);
            // `check` is a copy because it is rewritten in place for the source, while `there` is
            // rewritten for the target. Checks run on the source again for each target, so a
            // writing check such as the REPLACE INTO must give the same result when repeated.
            for (std::string check : c.checks) {
                std::string there = check;
                replaceAll(check, "{db}", quoteIdentifier(source));
                replaceAll(check, "{name}", source);
                replaceAll(there, "{db}", quoteIdentifier(target));
                replaceAll(there, "{name}", target);
                // Only the first cell of each result is compared.
                EXPECT_EQ(cell(there), cell(check)) << there;
            }
        }
    }
}

TEST_F(BackupRestore, AValueTooLargeForTheDumpFailsTheExportAndLeavesTheOlderBackup)
{
    struct TooLarge {
        const char *name;
        int bytes;
        std::string status;
    };
    // Each blob byte takes two hex digits. One byte over kLargestBlob moves the row from
    // 16,777,172 to 16,777,174 bytes, over the limit of 16,777,173, while the value alone
    // (16,777,164 bytes) fits, so the message names the row. 9,000,000 bytes give a value of
    // 18,000,002 (two digits per byte plus "0x"), which is over the limit on its own.
    const TooLarge cases[] = {
        {"one byte over the edge", kLargestBlob + 1,
         "Export failed: Table t: a row takes 16777174 bytes in the dump, more than the 16777173 bytes a row may take "
         "(each INSERT of the dump must stay under 16 MiB); its largest value is in column b. Backup discarded."},
        {"more than a packet holds", 9000000,
         "Export failed: Table t: a value of column b takes 18000002 bytes in the dump, more than the 16777173 bytes "
         "a row may take (each INSERT of the dump must stay under 16 MiB). Backup discarded."},
    };
    for (const TooLarge &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source =
            makeDatabase("big" + std::to_string(c.bytes), {"CREATE TABLE t (id INT PRIMARY KEY, b LONGBLOB, s VARCHAR(10))",
                                                           "INSERT INTO t VALUES (1, REPEAT('a', "
                                                               + std::to_string(c.bytes) + "), 'x')"});
        // An older backup of three files under the same name: a failed export must leave every one
        // of them as it was.
        put(QStringLiteral("app.sql"), "an older dump");
        put(QStringLiteral("app.sql.sha256"), "an older checksum");
        put(QStringLiteral("app.sql.manifest.json"), "an older manifest");

        std::unique_ptr<TransferController> controller = exporterOn(source);
        // The failure is read from the status below, not from the result of `exportTo`.
        ASSERT_TRUE(exportTo(*controller, path(QStringLiteral("app.sql"))));
        EXPECT_EQ(controller->status().toStdString(), c.status);
        EXPECT_EQ(contents(QStringLiteral("app.sql")), "an older dump");
        EXPECT_EQ(contents(QStringLiteral("app.sql.sha256")), "an older checksum");
        EXPECT_EQ(contents(QStringLiteral("app.sql.manifest.json")), "an older manifest");
        // Exactly the three older files remain: the failed export leaves no file of its own in the
        // folder.
        EXPECT_EQ(entries().size(), 3) << entries().join(u' ').toStdString();
        // A failed export leaves the controller with no export session.
        EXPECT_FALSE(controller->exportSession().has_value());
    }
}

} // namespace
