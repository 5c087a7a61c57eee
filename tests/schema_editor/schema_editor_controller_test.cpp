// The schema editor's statements against the scripted server: the exact texts on the wire for
// awkward names, the statement as the editor prepares it, a load that fails partway, a statement
// whose reload fails, and the CREATE text of a table, of a view and of an empty answer.
#include "schema_editor/schema_editor_controller.h"
#include "support/fake_mysql_server.h"
#include "support/qstring_printer.h"
#include "wire/native_mysql_runner.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// The nine headers SHOW FULL COLUMNS returns; every scripted row below carries nine cells in this
// order.
const std::vector<Column> columnHeaders = {"Field", "Type",    "Collation", "Null",   "Key",
                                           "Default", "Extra", "Privileges", "Comment"};

// Only name and port are set, pointing at the fake server's port; every other field keeps its
// default, and profile.id later names the cached connection to drop.
ConnectionProfile scripted(std::int64_t port)
{
    ConnectionProfile profile;
    profile.name = "Scripted";
    profile.port = port;
    return profile;
}

bool waitIdle(const SchemaEditorController &c)
{
    // Polls for up to 20 seconds while processing events, so the controller's asynchronous work
    // can finish; false on timeout lets ASSERT stop the test.
    return QTest::qWaitFor([&] { return !c.busy(); }, 20000);
}

TEST(SchemaEditorStatements, LoadAndExecuteSendExactlyTheseTexts)
{
    // A backtick in both names, a dot in the table's: each stays one quoted identifier.
    const std::string qualified = "`sh``op`.`or``d.ers`";
    // The script is the order in which the controller must send: USE, the three metadata queries,
    // then the statement and the same three again. A query out of order shows up in what
    // server.finish() returns.
    FakeMySQLServer server([&](FakeSession &s) {
        s.acceptLogin();
        s.expectQuery("USE `sh``op`");
        s.ok();
        s.expectQuery("SHOW FULL COLUMNS FROM " + qualified);
        s.resultSet(columnHeaders, {{"id", "int(11)", "NULL", "NO", "PRI", "NULL", "", "select", ""}});
        s.expectQuery("SHOW INDEX FROM " + qualified);
        s.resultSet({"Table", "Non_unique", "Key_name"}, {{"or`d.ers", "0", "PRIMARY"}});
        s.expectQuery("SHOW CREATE TABLE " + qualified);
        s.resultSet({"Table", "Create Table"}, {{"or`d.ers", "CREATE TABLE `or``d.ers` (\n  `id` int(11))"}});
        // Two semicolons keep one; the blanks and line breaks around it go.
        s.expectQuery("ALTER TABLE " + qualified + " ADD COLUMN c INT;");
        s.ok();
        // The reload after a statement repeats the metadata queries but not USE, because the
        // session stays open.
        s.expectQuery("SHOW FULL COLUMNS FROM " + qualified);
        s.resultSet(columnHeaders, {{"id", "int(11)", "NULL", "NO", "PRI", "NULL", "", "select", ""},
                                    {"c", "int(11)", "NULL", "YES", "", "NULL", "", "select", ""}});
        s.expectQuery("SHOW INDEX FROM " + qualified);
        s.resultSet({"Table", "Non_unique", "Key_name"}, {{"or`d.ers", "0", "PRIMARY"}});
        s.expectQuery("SHOW CREATE TABLE " + qualified);
        s.resultSet({"Table", "Create Table"}, {{"or`d.ers", "CREATE TABLE `or``d.ers` (\n  `id` int(11), `c` int)"}});
    });
    const ConnectionProfile profile = scripted(server.port());
    SchemaEditorController editor(profile, SchemaEditorTarget(QStringLiteral("sh`op"), QStringLiteral("or`d.ers")));
    // Each backtick is doubled and each part is quoted on its own, so the dot stays inside the
    // table name.
    EXPECT_EQ(editor.qualifiedName(), qualified);
    editor.load();
    ASSERT_TRUE(waitIdle(editor));
    EXPECT_EQ(editor.message(), std::nullopt);
    EXPECT_EQ(editor.columns().rows.size(), 1u);
    EXPECT_EQ(editor.originalDDL(), "CREATE TABLE `or``d.ers` (\n  `id` int(11))");
    // The template for an existing table names it in the same qualified form.
    EXPECT_EQ(editor.proposedSQL(), "-- Enter ALTER TABLE statements here.\n"
                                    "ALTER TABLE `sh``op`.`or``d.ers`\n"
                                    "    ADD COLUMN new_column VARCHAR(255) NULL;");

    // Only ";" and blanks: nothing is sent and nothing changes.
    editor.setProposedSQL(QStringLiteral(" ;\n"));
    // hasStatement is true for this text, yet executeDDL finds nothing but ";" and blanks. No
    // query goes out, and the script would reject one here since it next expects the ALTER.
    EXPECT_TRUE(editor.hasStatement());
    editor.executeDDL();
    // Not busy right after the call, because no work was started.
    EXPECT_FALSE(editor.busy());
    EXPECT_EQ(editor.message(), std::nullopt);

    const QString typed = QStringLiteral("\t\nALTER TABLE `sh``op`.`or``d.ers` ADD COLUMN c INT;;\r\n\f ");
    editor.setProposedSQL(typed);
    editor.executeDDL();
    ASSERT_TRUE(waitIdle(editor));
    // The success line outlives the reload that follows it; the typed text stays as typed.
    EXPECT_EQ(editor.message(), QStringLiteral("Schema statement executed successfully."));
    EXPECT_TRUE(editor.successful());
    EXPECT_EQ(editor.columns().rows.size(), 2u);
    EXPECT_TRUE(editor.originalDDL().contains("`c` int"));
    EXPECT_EQ(editor.proposedSQL(), typed);
    // Drops the controller's connection so the fake session ends before finish() reports.
    NativeMySQLRunner::disconnect(profile.id);
    EXPECT_EQ(server.finish(), "");
}

TEST(SchemaEditorStatements, ALoadThatFailsPartwayKeepsWhatItHad)
{
    FakeMySQLServer server([&](FakeSession &s) {
        s.acceptLogin();
        s.expectQuery("USE `shop`");
        s.ok();
        s.expectQuery("SHOW FULL COLUMNS FROM `shop`.`orders`");
        s.resultSet(columnHeaders, {{"id", "int(11)", "NULL", "NO", "PRI", "NULL", "", "select", ""}});
        s.expectQuery("SHOW INDEX FROM `shop`.`orders`");
        // The second metadata query fails, so SHOW CREATE TABLE is never sent.
        s.err(1142, "42000", "SELECT command denied to user 'x'@'localhost' for table `shop`.`orders`");
    });
    const ConnectionProfile profile = scripted(server.port());
    SchemaEditorController editor(profile, SchemaEditorTarget(QStringLiteral("shop"), QStringLiteral("orders")));
    editor.load();
    ASSERT_TRUE(waitIdle(editor));
    // The line is "MySQL error: #", the SQLSTATE and the server's text, with nothing between the
    // last two.
    EXPECT_EQ(editor.message(),
              QStringLiteral("MySQL error: #42000SELECT command denied to user 'x'@'localhost' for table `shop`.`orders`"));
    EXPECT_FALSE(editor.successful());
    EXPECT_EQ(editor.columns().rows.size(), 1u) << "stored before the failure";
    EXPECT_TRUE(editor.indexes().columns.empty());
    EXPECT_TRUE(editor.originalDDL().isEmpty());
    EXPECT_TRUE(editor.proposedSQL().isEmpty()) << "no alteration text after a failed load";
    EXPECT_FALSE(editor.hasStatement());
    NativeMySQLRunner::disconnect(profile.id);
    EXPECT_EQ(server.finish(), "");
}

// The statement ran; the reload after it failed: the line tells both, and the metadata of the
// table as it was is no longer held.
TEST(SchemaEditorStatements, AFailedReloadAfterAStatementKeepsItsSuccess)
{
    FakeMySQLServer server([&](FakeSession &s) {
        s.acceptLogin();
        s.expectQuery("USE `shop`");
        s.ok();
        s.expectQuery("SHOW FULL COLUMNS FROM `shop`.`orders`");
        s.resultSet(columnHeaders, {{"id", "int(11)", "NULL", "NO", "PRI", "NULL", "", "select", ""}});
        s.expectQuery("SHOW INDEX FROM `shop`.`orders`");
        s.resultSet({"Table", "Non_unique", "Key_name"}, {{"orders", "0", "PRIMARY"}});
        s.expectQuery("SHOW CREATE TABLE `shop`.`orders`");
        s.resultSet({"Table", "Create Table"}, {{"orders", "CREATE TABLE `orders` (\n  `id` int(11))"}});
        // After the rename the reload still asks for the old name and gets error 1146.
        s.expectQuery("ALTER TABLE `shop`.`orders` RENAME TO `shop`.`orders_archive`");
        s.ok();
        s.expectQuery("SHOW FULL COLUMNS FROM `shop`.`orders`");
        s.err(1146, "42S02", "Table 'shop.orders' doesn't exist");
    });
    const ConnectionProfile profile = scripted(server.port());
    SchemaEditorController editor(profile, SchemaEditorTarget(QStringLiteral("shop"), QStringLiteral("orders")));
    editor.load();
    ASSERT_TRUE(waitIdle(editor));
    ASSERT_FALSE(editor.originalDDL().isEmpty());
    const QString typed = QStringLiteral("ALTER TABLE `shop`.`orders` RENAME TO `shop`.`orders_archive`");
    editor.setProposedSQL(typed);
    editor.executeDDL();
    ASSERT_TRUE(waitIdle(editor));
    // The success line and the reload's error are joined into one message, and successful() stays
    // true.
    EXPECT_EQ(editor.message(), QStringLiteral("Schema statement executed successfully. The table could not be "
                                               "reloaded: MySQL error: #42S02Table 'shop.orders' doesn't exist"));
    EXPECT_TRUE(editor.successful());
    // The failed reload clears columns, indexes and DDL rather than keeping the table as first
    // loaded.
    EXPECT_TRUE(editor.columns().columns.empty());
    EXPECT_TRUE(editor.indexes().columns.empty());
    EXPECT_TRUE(editor.originalDDL().isEmpty());
    EXPECT_EQ(editor.proposedSQL(), typed);
    NativeMySQLRunner::disconnect(profile.id);
    EXPECT_EQ(server.finish(), "");
}

TEST(SchemaEditorStatements, NoProfileAndNewTable)
{
    {
        // An existing table without a profile: the load ends at once in the editor's refusal.
        SchemaEditorController editor(std::nullopt, SchemaEditorTarget(QStringLiteral("shop"), QStringLiteral("t")));
        editor.load();
        ASSERT_TRUE(waitIdle(editor));
        EXPECT_EQ(editor.message(), QStringLiteral("Connect to MySQL first."));
        EXPECT_FALSE(editor.successful());
        EXPECT_TRUE(editor.proposedSQL().isEmpty());
    }
    // A new table: the creation text, nothing sent; Reload puts it back over the user's edits;
    // executing without a profile fails with the refusal.
    SchemaEditorController editor(std::nullopt, SchemaEditorTarget(QStringLiteral("shop"), std::nullopt));
    // A new table's load is synchronous: the controller never becomes busy and the template is
    // there at once.
    editor.load();
    EXPECT_FALSE(editor.busy());
    // The database is quoted as for an existing table, and new_table is the fixed placeholder
    // name.
    const QString creation = QStringLiteral("CREATE TABLE `shop`.`new_table` (\n"
                                            "    id BIGINT NOT NULL AUTO_INCREMENT,\n"
                                            "    PRIMARY KEY (id)\n"
                                            ") ENGINE=InnoDB;");
    EXPECT_EQ(editor.proposedSQL(), creation);
    editor.setProposedSQL(QStringLiteral("edited"));
    editor.load();
    // A second load replaces the edited text with the template and sets no message.
    EXPECT_EQ(editor.proposedSQL(), creation);
    EXPECT_EQ(editor.message(), std::nullopt);
    editor.executeDDL();
    // Unlike load, executing a new table's text without a profile ends in the refusal message.
    ASSERT_TRUE(waitIdle(editor));
    EXPECT_EQ(editor.message(), QStringLiteral("Connect to MySQL first."));
}

TEST(SchemaEditorStatements, TheCreateTextOfATableAViewAndNothing)
{
    struct Case {
        const char *name;
        QueryResult result;
        const char *expected;
    };
    // The table and view cases take the cell under the Create column. The two-column case without
    // such a header takes the last cell. No row, or a first row with no cells, gives an empty
    // text.
    const Case cases[] = {
        {"table", {{"Table", "Create Table"}, {{"t", "CREATE TABLE `t` (x int)"}}, ""}, "CREATE TABLE `t` (x int)"},
        // A view's last cell is its collation, not its definition.
        {"view",
         {{"View", "Create View", "character_set_client", "collation_connection"},
          {{"v", "CREATE VIEW `v` AS select 1", "utf8mb4", "utf8mb4_general_ci"}},
          ""},
         "CREATE VIEW `v` AS select 1"},
        {"other columns: the last cell", {{"a", "b"}, {{"1", "2"}}, ""}, "2"},
        {"no row", {{"Table", "Create Table"}, {}, ""}, ""},
        {"an empty first row", {{"Table", "Create Table"}, {{}}, ""}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // createStatement is static and reads only the QueryResult, so neither a server nor a
        // controller is involved.
        EXPECT_EQ(SchemaEditorController::createStatement(c.result), QString::fromUtf8(c.expected));
    }
}

} // namespace
