// Schema browsing against the real server: table, view and column lists of a database whose
// names hold a backtick, an apostrophe and a trailing backslash; the table preview and its row
// limit; what a failed load reports; and that browsing never moves the editor's database.
#include "model/database_model.h"
#include "model/preferences.h"
#include "model/profile_list_codec.h"
#include "model/settings_store.h"
#include "support/qstring_printer.h"
#include "support/scratch_settings.h"
#include "support/fixture_profile.h"
#include "wire/native_mysql_runner.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

using test::admin;
using test::id;

// SetUp stores one fixture profile before it creates the model, so the model finds the profile
// when it is constructed. TearDown drops every name in created.
class SchemaBrowsing : public ::testing::Test {
protected:
    test::ScratchSettings settings;
    // Tests run in parallel processes against one server: every database name is unique.
    const QString tag = QString::fromStdString(Uuid::random().toString().substr(0, 8)).toLower();
    // The name ends in a backslash, so a quoted form that does not escape it would swallow the
    // closing quote.
    const QString awkward = "vm_browse_" + tag + "_a`b'c\\";
    QStringList created;
    std::unique_ptr<DatabaseModel> model;

    void SetUp() override
    {
        // The account without a password: nothing has to go into the keyring.
        const ConnectionProfile profile = test::fixtureProfile("Fixture");
        SettingsStore::writeData(DatabaseModel::storageKey, *encodeProfileList({profile}));
        model = std::make_unique<DatabaseModel>();
    }

    void TearDown() override
    {
        // IF EXISTS, because a test may already have dropped its database behind the model's back.
        for (const QString &name : created) admin("DROP DATABASE IF EXISTS " + id(name));
    }

    void createAwkwardDatabase()
    {
        const std::string db = id(awkward);
        admin("CREATE DATABASE " + db);
        // Recorded as soon as the database exists, before its tables are added.
        created.push_back(awkward);
        admin("CREATE TABLE " + db + ".`orders` (id INT PRIMARY KEY, total INT)");
        // A table and a column whose names hold a backtick, an apostrophe and a backslash, built
        // with id() like the database name.
        admin("CREATE TABLE " + db + "." + id("it`s'\\") + " (" + id("q'`\\") + " INT, id INT)");
        admin("CREATE VIEW " + db + ".`v_orders` AS SELECT id FROM " + db + ".`orders`");
        admin("INSERT INTO " + db + ".`orders` VALUES (1, 10), (2, 20), (3, 30)");
    }

    // The load ends on either "Loaded …" or "Unable to load tables: …". Both leave the "Loading
    // tables from " prefix, so this waits for success and failure alike, for at most 20 seconds.
    void waitLoaded()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->status().startsWith("Loading tables from "); }, 20000))
            << model->status().toStdString();
    }

    // Waits, for at most 20 seconds, for a statement run from the editor or a table preview to
    // finish.
    void waitIdle()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isRunning(); }, 20000));
    }
};

} // namespace

TEST_F(SchemaBrowsing, ListsTablesViewsAndColumnsOfAnAwkwardlyNamedDatabase)
{
    createAwkwardDatabase();
    int runningChanges = 0;
    QObject::connect(model.get(), &DatabaseModel::isRunningChanged, [&] { ++runningChanges; });
    model->loadTables(awkward);
    // The loading status is set at once, before any reply, and ends in a single ellipsis
    // character.
    EXPECT_EQ(model->status(), "Loading tables from " + awkward + "…");
    waitLoaded();

    EXPECT_EQ(model->status(), "Loaded 2 tables and 1 views from " + awkward);
    // The view is left out of the table list and counted only among the views.
    EXPECT_EQ(model->schemaTables().value(awkward), (QStringList{"it`s'\\", "orders"}));
    EXPECT_EQ(model->schemaViews().value(awkward), QStringList{"v_orders"});
    // Every column appears bare and as table.column, the view's included. "id" occurs in three
    // relations but appears bare only once. The list is sorted by code point, so "id" comes before
    // "it`s'\.id" and "total" before "v_orders.id".
    EXPECT_EQ(model->schemaColumns().value(awkward),
              (QStringList{"id", "it`s'\\.id", "it`s'\\.q'`\\", "orders.id", "orders.total", "q'`\\", "total",
                           "v_orders.id"}));
    // A schema load is not a statement run: no running flag, duration or history.
    EXPECT_EQ(runningChanges, 0);
    EXPECT_EQ(model->queryDurationText(), "");
    EXPECT_TRUE(model->queryHistory().empty());
}

TEST_F(SchemaBrowsing, AnEmptyDatabaseAndLoadsOfSeveralDatabases)
{
    const QString empty = "vm_empty_" + tag;
    admin("CREATE DATABASE " + id(empty));
    created.push_back(empty);
    createAwkwardDatabase();

    model->loadTables(empty);
    waitLoaded();
    // An empty database still gets entries in all three maps, empty rather than absent, which the
    // contains checks make visible.
    EXPECT_EQ(model->status(), "Loaded 0 tables and 0 views from " + empty);
    ASSERT_TRUE(model->schemaTables().contains(empty));
    EXPECT_TRUE(model->schemaTables().value(empty).isEmpty());
    ASSERT_TRUE(model->schemaViews().contains(empty));
    ASSERT_TRUE(model->schemaColumns().contains(empty));
    EXPECT_TRUE(model->schemaColumns().value(empty).isEmpty());

    model->loadTables(awkward);
    waitLoaded();
    // Loading a second database adds its entries and keeps those of the first.
    EXPECT_EQ(model->schemaTables().size(), 2);
    EXPECT_TRUE(model->schemaTables().value(empty).isEmpty());
    EXPECT_EQ(model->schemaTables().value(awkward).size(), 2);
}

TEST_F(SchemaBrowsing, AFailedLoadSaysWhyAndKeepsEarlierLists)
{
    const QString missing = "vm_missing_" + tag;
    model->loadTables(missing);
    waitLoaded();
    // The error text is "MySQL error: #", then the SQLSTATE and the server message with no
    // separator, and the same text goes into the result message.
    const QString error = "MySQL error: #42000Unknown database '" + missing + "'";
    EXPECT_EQ(model->status(), "Unable to load tables: " + error);
    EXPECT_EQ(QString::fromStdString(model->result().message), error);
    EXPECT_TRUE(model->result().columns.empty());
    EXPECT_TRUE(model->result().rows.empty());
    // A failed load adds no key to any of the three maps.
    EXPECT_FALSE(model->schemaTables().contains(missing));
    EXPECT_FALSE(model->schemaViews().contains(missing));
    EXPECT_FALSE(model->schemaColumns().contains(missing));

    createAwkwardDatabase();
    model->loadTables(awkward);
    waitLoaded();
    const QStringList columns = model->schemaColumns().value(awkward);
    ASSERT_FALSE(columns.isEmpty());
    // Dropped outside the model, so the reload fails while the lists of the earlier load are still
    // held.
    admin("DROP DATABASE " + id(awkward));
    model->loadTables(awkward);
    waitLoaded();
    EXPECT_TRUE(model->status().startsWith("Unable to load tables: MySQL error: #42000Unknown database"))
        << model->status().toStdString();
    EXPECT_EQ(model->schemaTables().value(awkward), (QStringList{"it`s'\\", "orders"}));
    EXPECT_EQ(model->schemaViews().value(awkward), QStringList{"v_orders"});
    EXPECT_EQ(model->schemaColumns().value(awkward), columns);
}

TEST_F(SchemaBrowsing, NothingLoadsWithoutAConnection)
{
    // With no profile selected, loadTables refuses at once; no wait is needed before the status
    // check.
    model->setSelectedID(std::nullopt);
    model->loadTables("mysql");
    EXPECT_EQ(model->status(), "Select a MySQL connection");
    EXPECT_TRUE(model->schemaTables().isEmpty());

    // The preview selects the database and writes the editor text before it finds no profile.
    model->selectTable("shop", "orders");
    EXPECT_EQ(model->selectedDatabase(), "shop");
    EXPECT_EQ(model->sql(), "SELECT * FROM `shop`.`orders` LIMIT 500;");
    // The preview's message differs from the one loadTables gives for the same missing connection.
    EXPECT_EQ(model->status(), "Select a connection");
}

TEST_F(SchemaBrowsing, TablePreviewFollowsTheRowLimitPreference)
{
    createAwkwardDatabase();
    // id() gives the backtick-quoted form, which the expected preview statements embed.
    const QString db = QString::fromStdString(id(awkward));
    const struct {
        const char *name;
        std::optional<QVariant> limit;
        QString table;
        QString expectedSql;
        const char *expectedStatus;
    } cases[] = {
        {"absent", std::nullopt, "orders", "SELECT * FROM " + db + ".`orders` LIMIT 500;", "Query completed (3 rows)"},
        {"zero", qint64(0), "orders", "SELECT * FROM " + db + ".`orders` LIMIT 500;", "Query completed (3 rows)"},
        {"negative", qint64(-50), "orders", "SELECT * FROM " + db + ".`orders` LIMIT 500;", "Query completed (3 rows)"},
        {"two", qint64(2), "orders", "SELECT * FROM " + db + ".`orders` LIMIT 2;", "Query completed (2 rows)"},
        {"above the cap", qint64(250000), "orders", "SELECT * FROM " + db + ".`orders` LIMIT 100000;",
         "Query completed (3 rows)"},
        {"text", QStringLiteral("abc"), "orders", "SELECT * FROM " + db + ".`orders` LIMIT 500;",
         "Query completed (3 rows)"},
        {"awkward table", std::nullopt, "it`s'\\", "SELECT * FROM " + db + ".`it``s'\\` LIMIT 500;",
         "Query completed (0 rows)"},
    };
    const QString key = QString::fromLatin1(PreferenceKeys::defaultRowLimit.name);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removed each time, so the absent cases really have no stored value, whatever case ran
        // before them.
        SettingsStore::remove(key);
        if (c.limit) SettingsStore::setValue(key, *c.limit);
        // Moved away first, so the check below shows that selectTable itself sets the database.
        model->setSelectedDatabase("elsewhere");
        model->setSql("previous text");
        model->selectTable(awkward, c.table);
        EXPECT_EQ(model->selectedDatabase(), awkward);
        EXPECT_EQ(model->sql(), c.expectedSql); // keywords are upper-cased already; names untouched
        // The preview also runs its statement, which is entered in the history with the browsed
        // database. The awkward table has no rows, so that case reports 0.
        waitIdle();
        EXPECT_EQ(model->status(), c.expectedStatus) << model->result().message;
        EXPECT_EQ(model->queryHistory().at(0).sql, c.expectedSql.toStdString());
        EXPECT_EQ(model->queryHistory().at(0).database, awkward.toStdString());
    }
}

// The session's database belongs to the editor: its selection, or a USE the user typed. Loading
// another database's tables must leave it where it was, or the next statement from the editor
// runs somewhere the status bar does not show.
TEST_F(SchemaBrowsing, LoadingTablesLeavesTheSessionsDatabaseAlone)
{
    const QString mine = "vm_mine_" + tag;
    const QString browsed = "vm_browsed_" + tag;
    for (const QString &name : {mine, browsed}) {
        admin("CREATE DATABASE " + id(name));
        created.push_back(name);
        admin("CREATE TABLE " + id(name) + ".`t` (id INT)");
    }
    struct Case {
        const char *name;
        QString selected;  // the editor's database; empty for none
        QString typed;     // run from the editor before browsing, when not empty
        QString expected;  // what SELECT DATABASE() gives afterwards
    };
    // "NULL" is the text the single result cell gives when the session has no database.
    const Case cases[] = {
        {"no database anywhere", "", "", "NULL"},
        {"the editor's selection", mine, "SELECT 1", mine},
        {"a USE the user typed", "", "USE " + QString::fromStdString(id(mine)), mine},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A session of its own: the first statement of each case opens it.
        NativeMySQLRunner::disconnect(*model->selectedID());
        model->setSelectedDatabase(c.selected);
        if (!c.typed.isEmpty()) {
            model->runSQL(c.typed);
            waitIdle();
            ASSERT_TRUE(model->status().startsWith("Query completed")) << model->result().message;
        }
        // The browse comes after the typed statement, so any USE that loading made would replace
        // the one the user ran.
        model->loadTables(browsed);
        waitLoaded();
        ASSERT_EQ(model->status(), "Loaded 1 tables and 0 views from " + browsed);
        model->runSQL(QStringLiteral("SELECT DATABASE()"));
        waitIdle();
        ASSERT_EQ(model->result().rows.size(), 1u) << model->result().message;
        // The session's current database, read after the browse, must still be the one the editor
        // set up before it.
        EXPECT_EQ(QString::fromStdString(std::string(model->result().rows[0][0])), c.expected);
        // Browsing leaves the editor's selection as well, which stays empty in the typed-USE case.
        EXPECT_EQ(model->selectedDatabase(), c.selected);
    }
}
