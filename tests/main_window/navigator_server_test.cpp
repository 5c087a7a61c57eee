// The navigator and schema tree against the scratch server: picking a connection lists its
// databases, a node loads its tables the first time it opens and never again by itself, a
// double-clicked table runs its first rows, and names holding backticks or full stops go
// through unharmed. The fixture's account without a password needs no keyring.
#include "main_view_fixture.h"

#include "main_window/connection_list.h"
#include "main_window/navigator.h"
#include "main_window/schema_tree.h"
#include "main_window/schema_tree_model.h"
#include "schema_editor/velmora_schema_editor_view.h"
#include "support/fixture_profile.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QToolButton>

using namespace velmora;
using velmora::test::MainViewTest;
using Kind = SchemaTreeModel::Kind;

namespace {

using test::admin;
using test::fixtureProfile;
using test::id;

// Compares each top-level action's full text, ellipsis character included, with the UTF-8 text and
// returns the first match, or nullptr when no action carries exactly that text.
QAction *menuAction(QMenu *menu, const char *text)
{
    for (QAction *action : menu->actions())
        if (action->text() == QString::fromUtf8(text)) return action;
    return nullptr;
}

// Each test makes its own databases through createDatabase, which records them in `created` so
// TearDown drops them; once showConnected or a test wires statusChanged, every status the model
// announces lands in `statuses`, which loadsOf counts.
class NavigatorOnServer : public MainViewTest {
protected:
    // Tests run in parallel processes against one server: every database name is unique.
    const QString tag = QString::fromStdString(Uuid::random().toString().substr(0, 8)).toLower();
    // Only names made through createDatabase are listed here, so only those are dropped at the
    // end.
    QStringList created;
    ConnectionProfile scratch = fixtureProfile("Scratch server");
    // Holds every status string in the order announced, from the moment the signal is connected
    // until a test clears it; the load counts below depend on nothing being missed before that
    // connection.
    QStringList statuses;

    // The view and the model are released before the databases are dropped; IF EXISTS keeps the
    // drop quiet for a database that is already gone.
    void TearDown() override
    {
        view.reset();
        model.reset();
        for (const QString &name : created) admin("DROP DATABASE IF EXISTS " + id(name));
    }

    // With tag "1a2b3c4d" and suffix "_shop" this gives "vm_nav_1a2b3c4d_shop"; an empty suffix
    // gives just the prefix and tag, which the full-stop test uses as its outer name.
    QString database(const char *suffix) const { return QStringLiteral("vm_nav_%1%2").arg(tag, QString::fromUtf8(suffix)); }

    // Every table gets one INT column and three rows, which is why a finished first-rows query
    // reports "Query completed (3 rows)"; both names go through id(), so backticks and full stops
    // in them reach the server quoted.
    void createDatabase(const QString &name, const QStringList &tables)
    {
        admin("CREATE DATABASE " + id(name));
        created.push_back(name);
        for (const QString &table : tables) {
            admin("CREATE TABLE " + id(name) + "." + id(table) + " (n INT)");
            admin("INSERT INTO " + id(name) + "." + id(table) + " VALUES (1), (2), (3)");
        }
    }

    // The window on the scratch server, its databases listed through the connection row.
    MainView &showConnected()
    {
        // Only the scratch profile is stored, so it is row 0 of the connection list clicked below.
        storeProfiles({scratch});
        makeModel(false);
        MainView &v = showView();
        // The signal is connected before the click so that "Connecting…" and the load messages
        // that follow are all captured.
        QObject::connect(model.get(), &DatabaseModel::statusChanged, [this] { statuses.push_back(model->status()); });
        ConnectionList *list = v.navigator()->connectionList();
        const QModelIndex row = list->model()->index(0, 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
        waitIdle();
        return v;
    }

    void waitIdle()
    {
        // Polls for up to 20 seconds; as a gtest ASSERT inside a void helper, a timeout records a
        // failure and returns from this helper only.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isRunning(); }, 20000)) << "still running";
    }

    void waitLoaded()
    {
        // Waits until no "Loading tables from" message is showing, whichever database it names;
        // where several loads overlap, waitLoadedFrom is used instead.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->status().startsWith(QStringLiteral("Loading tables from ")); },
                                    20000))
            << model->status().toStdString();
    }

    // Several loads may be in flight; this waits for the one of `name`.
    void waitLoadedFrom(const QString &name)
    {
        // A finished load ends its status with " views from <name>"; anchoring at the end keeps
        // the outer name "vm_nav_x" from matching the message for "vm_nav_x.y", which ends in
        // ".y".
        const QString done = QStringLiteral(" views from ") + name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->status().endsWith(done); }, 20000))
            << model->status().toStdString();
    }

    int loadsOf(const QString &name) const
    {
        // Counts exact matches of the loading message, so loads of "x.y" are not counted as loads
        // of "x", and only messages captured since the signal was connected or the list was last
        // cleared count.
        return int(statuses.count(QStringLiteral("Loading tables from %1\u2026").arg(name)));
    }

    SchemaTree *tree() const { return view->navigator()->schemaTree(); }
    SchemaTreeModel *rows() const { return tree()->schemaModel(); }

    // Scrolling first puts the row inside the viewport, so the centre of its visual rectangle is a
    // point the click actually reaches.
    void click(const QModelIndex &index)
    {
        ASSERT_TRUE(index.isValid());
        tree()->scrollTo(index);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualRect(index).center());
    }

    void doubleClick(const QModelIndex &index)
    {
        ASSERT_TRUE(index.isValid());
        tree()->scrollTo(index);
        // What the window system delivers: a whole click, then the second press as a double
        // click, then its release.
        const QPoint at = tree()->visualRect(index).center();
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(tree()->viewport(), Qt::LeftButton, {}, at);
    }

    // The names listed under the database's "Tables" folder, as the tree shows them.
    QStringList shownTables(const QString &name) const
    {
        // Returns an empty list whenever the node or its Tables folder is collapsed, so an empty
        // result means hidden, not absent.
        QStringList names;
        const QModelIndex folder = rows()->tablesFolderIndex(name);
        if (!tree()->isExpanded(rows()->schemaIndex(name)) || !tree()->isExpanded(folder)) return names;
        for (int row = 0; row < rows()->rowCount(folder); ++row) {
            const QModelIndex index = rows()->index(row, 0, folder);
            // Only table rows with a non-empty visual rectangle count, which leaves out the Load
            // Tables row and any row the tree has not laid out.
            if (SchemaTreeModel::kind(index) == Kind::table && !tree()->visualRect(index).isEmpty())
                names.push_back(index.data().toString());
        }
        return names;
    }

    // Reads the view's record of expanded schemas, which the steps below check separately from the
    // tree's own expanded state.
    bool open(const QString &name) const { return view->expandedSchemas().contains(name); }
};

TEST_F(NavigatorOnServer, PickingAConnectionListsItsDatabases)
{
    const QString mine = database("");
    createDatabase(mine, {});
    ConnectionProfile other = fixtureProfile("Other server");
    // The scratch profile is stored second, so it is row 1 in the list.
    storeProfiles({other, scratch});
    makeModel(false);
    MainView &v = showView();
    QObject::connect(model.get(), &DatabaseModel::statusChanged, [this] { statuses.push_back(model->status()); });
    ConnectionList *list = v.navigator()->connectionList();
    // Before any connection is picked the tree has no rows.
    EXPECT_EQ(rows()->rowCount(), 0);

    // The second pass clicks the row that is already selected; seeing the same two statuses again
    // shows that it connects and lists anew rather than doing nothing.
    for (int pick = 1; pick <= 2; ++pick) {
        SCOPED_TRACE(pick);
        statuses.clear();
        const QModelIndex row = list->model()->index(1, 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
        EXPECT_EQ(model->selectedID(), scratch.id);
        waitIdle();
        EXPECT_EQ(statuses, (QStringList{"Connecting\u2026", "Connected to Scratch server"}));
        EXPECT_TRUE(model->databases().contains(mine));
        EXPECT_TRUE(rows()->schemaIndex(mine).isValid());
        // The tree holds exactly one top-level row per listed database.
        EXPECT_EQ(rows()->rowCount(), model->databases().size());
    }
    // The header's refresh button lists them again.
    statuses.clear();
    QTest::mouseClick(v.navigator()->refreshButton(), Qt::LeftButton);
    waitIdle();
    EXPECT_EQ(statuses, (QStringList{"Connecting\u2026", "Connected to Scratch server"}));
}

TEST_F(NavigatorOnServer, OpeningANodeLoadsItsTablesOnce)
{
    const QString shop = database("_shop");
    createDatabase(shop, {"orders", "customers", "items"});
    showConnected();

    click(rows()->schemaIndex(shop));
    EXPECT_TRUE(open(shop));
    EXPECT_TRUE(view->expandedTableFolders().contains(shop));
    EXPECT_EQ(loadsOf(shop), 1);
    waitLoaded();
    // The tables were created as orders, customers, items; the tree shows them in name order.
    EXPECT_EQ(shownTables(shop), (QStringList{"customers", "items", "orders"}));
    // After a successful load the Load Tables row is gone.
    EXPECT_FALSE(rows()->loadTablesIndex(shop).isValid());
    EXPECT_EQ(tree()->visualRect(rows()->schemaIndex(shop)).height(),
              SchemaTree::schemaRowHeight + SchemaTree::schemaSpacing);
    EXPECT_EQ(tree()->visualRect(rows()->tablesFolderIndex(shop)).height(), SchemaTree::folderRowHeight);
    EXPECT_EQ(tree()->visualRect(rows()->tableIndex(shop, "orders")).height(), SchemaTree::tableRowHeight);

    // `open` is the node's expected expanded state; `folderOpen` is whether the view remembers its
    // Tables folder as expanded, which it keeps even while the node is closed.
    struct Step {
        const char *name;
        std::function<void()> act;
        bool open;
        bool folderOpen;
    };
    // The steps run in order, each from the state the one before left: after the folder and then
    // the node are closed, opening the node brings the folder back open; row 1 under the node is a
    // folder whose click changes nothing.
    const Step steps[] = {
        {"close the node", [&] { click(rows()->schemaIndex(shop)); }, false, true},
        {"open it again", [&] { click(rows()->schemaIndex(shop)); }, true, true},
        {"close the folder", [&] { click(rows()->tablesFolderIndex(shop)); }, true, false},
        {"close the node", [&] { click(rows()->schemaIndex(shop)); }, false, false},
        {"opening reopens the folder", [&] { click(rows()->schemaIndex(shop)); }, true, true},
        {"double click on the open node", [&] { doubleClick(rows()->schemaIndex(shop)); }, true, true},
        {"a fixed folder does nothing", [&] { click(rows()->index(1, 0, rows()->schemaIndex(shop))); }, true, true},
        {"refresh the list of databases", [&] {
             // Refreshing lists the databases again but keeps the node open and loads none of its
             // tables.
             QTest::mouseClick(view->navigator()->refreshButton(), Qt::LeftButton);
             waitIdle();
         }, true, true},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(open(shop), s.open);
        EXPECT_EQ(view->expandedTableFolders().contains(shop), s.folderOpen);
        EXPECT_EQ(tree()->isExpanded(rows()->schemaIndex(shop)), s.open);
        EXPECT_EQ(shownTables(shop).size(), s.open && s.folderOpen ? 3 : 0);
        // Whatever the step, the tables loaded once when the node first opened and never again.
        EXPECT_EQ(loadsOf(shop), 1) << "already loaded: no other load";
    }
    // Of all the steps only the double click sets the default schema.
    EXPECT_EQ(model->selectedDatabase(), shop) << "the double click made it the default schema";
}

TEST_F(NavigatorOnServer, DoubleClickOnAClosedNodeOpensSelectsAndLoadsOnce)
{
    const QString crm = database("_crm");
    createDatabase(crm, {"leads"});
    showConnected();
    // doubleClick sends a full click before the double click, and either alone could open the
    // node; the count below shows only one load results.
    doubleClick(rows()->schemaIndex(crm));
    EXPECT_TRUE(open(crm));
    EXPECT_EQ(model->selectedDatabase(), crm);
    // The new default schema is the emphasised row.
    EXPECT_TRUE(rows()->schemaIndex(crm).data(SchemaTreeModel::EmphasisRole).toBool());
    waitLoaded();
    EXPECT_EQ(loadsOf(crm), 1);
    EXPECT_EQ(shownTables(crm), QStringList{"leads"});
}

TEST_F(NavigatorOnServer, DoubleClickingATableRunsItsFirstRows)
{
    struct Case {
        const char *name;
        QString database;
        QString table;
        QString sql;
    };
    // Backticks inside a name are doubled within the quoted identifier, so database "…_a`b" and
    // table "t`x" become `…_a``b`.`t``x`; the limit is 500 whatever the table holds.
    const Case cases[] = {
        {"plain names", database("_plain"), "orders",
         QStringLiteral("SELECT * FROM `vm_nav_%1_plain`.`orders` LIMIT 500;").arg(tag)},
        {"backticks in both names", database("_a`b"), "t`x",
         QStringLiteral("SELECT * FROM `vm_nav_%1_a``b`.`t``x` LIMIT 500;").arg(tag)},
    };
    // All databases exist before the connection is picked, so the first listing already contains
    // them.
    for (const Case &c : cases) createDatabase(c.database, {c.table});
    MainView &v = showConnected();

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        click(rows()->schemaIndex(c.database));
        waitLoaded();
        ASSERT_EQ(shownTables(c.database), QStringList{c.table});
        // The size is taken before the double click, so the check below counts only the run it
        // starts, even though doubleClick also delivers a single click.
        const std::size_t historyBefore = model->queryHistory().size();

        doubleClick(rows()->tableIndex(c.database, c.table));
        EXPECT_EQ(model->sql(), c.sql);
        // The selected name joins database and table with a full stop, unquoted.
        EXPECT_EQ(v.selectedTableName(), c.database + "." + c.table);
        EXPECT_EQ(model->selectedDatabase(), c.database);
        EXPECT_TRUE(rows()->tableIndex(c.database, c.table).data(SchemaTreeModel::EmphasisRole).toBool());
        waitIdle();
        EXPECT_EQ(model->status(), QStringLiteral("Query completed (3 rows)"));
        ASSERT_EQ(model->queryHistory().size(), historyBefore + 1) << "it ran exactly once";
        // The newest entry sits at the front of the history.
        EXPECT_EQ(model->queryHistory().front().sql, c.sql.toStdString());
        EXPECT_TRUE(model->queryHistory().front().succeeded);
    }
}

TEST_F(NavigatorOnServer, TableMenuSelectsFirstRowsOrEditsTheSchema)
{
    const QString shop = database("_menu");
    createDatabase(shop, {"orders"});
    MainView &v = showConnected();
    click(rows()->schemaIndex(shop));
    waitLoaded();
    const QModelIndex orders = rows()->tableIndex(shop, "orders");

    // A click only highlights.
    const std::size_t historyBefore = model->queryHistory().size();
    // A single click on a table selects it and runs nothing.
    click(orders);
    EXPECT_EQ(v.selectedTableName(), shop + ".orders");
    EXPECT_FALSE(model->isRunning());

    // The menu key opens the current row's menu.
    tree()->setFocus();
    // A keyboard menu event carries no useful position; the tree opens the menu of its current
    // row, which the click above made the orders table.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), tree()->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(tree(), &key);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Select First 100 Rows"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Edit Table Schema\u2026"));
    menu->actions()[0]->trigger();
    menu->close();
    // The row-limit preference decides, not the menu's title.
    EXPECT_EQ(model->sql(), QStringLiteral("SELECT * FROM %1.`orders` LIMIT 500;").arg(QString::fromStdString(id(shop))));
    waitIdle();
    EXPECT_EQ(model->queryHistory().size(), historyBefore + 1);

    // contextMenu hands back a menu that the caller deletes after use.
    menu = tree()->contextMenu(rows()->tableIndex(shop, "orders"));
    menuAction(menu, "Edit Table Schema\u2026")->trigger();
    delete menu;
    ASSERT_TRUE(v.schemaEditorTarget().has_value());
    EXPECT_EQ(v.schemaEditorTarget()->database, shop);
    EXPECT_EQ(v.schemaEditorTarget()->table, QStringLiteral("orders"));
    auto *editor = qobject_cast<VelmoraSchemaEditorView *>(v.sheet(MainView::Sheet::schemaEditor));
    ASSERT_NE(editor, nullptr);
    const Uuid first = v.schemaEditorTarget()->id;
    // Rejecting the editor clears the target.
    editor->reject();
    EXPECT_FALSE(v.schemaEditorTarget().has_value());

    // Each choice is a new target, so a fresh sheet.
    menu = tree()->contextMenu(rows()->tableIndex(shop, "orders"));
    menuAction(menu, "Edit Table Schema\u2026")->trigger();
    delete menu;
    ASSERT_TRUE(v.schemaEditorTarget().has_value());
    // A second choice for the same table yields a new target id.
    EXPECT_NE(v.schemaEditorTarget()->id, first);
    v.sheet(MainView::Sheet::schemaEditor)->reject();
    // Any table load still running is waited out before the fixture tears down.
    waitLoaded();
}

TEST_F(NavigatorOnServer, SchemaMenuActsWithoutOpeningTheNode)
{
    const QString shop = database("_shop");
    const QString crm = database("_crm");
    createDatabase(shop, {"orders"});
    createDatabase(crm, {});
    MainView &v = showConnected();

    // A schema's menu can be built while its node is closed; it has exactly these three entries,
    // in this order.
    QMenu *menu = tree()->contextMenu(rows()->schemaIndex(shop));
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction *action : menu->actions()) texts.push_back(action->text());
    EXPECT_EQ(texts, (QStringList{"Set as Default Schema", "Refresh Tables", "Create Table\u2026"}));

    menuAction(menu, "Set as Default Schema")->trigger();
    delete menu;
    EXPECT_EQ(model->selectedDatabase(), shop);
    EXPECT_FALSE(open(shop));
    // Setting the default schema neither opens the node nor loads its tables.
    EXPECT_EQ(loadsOf(shop), 0) << "nothing loads";
    // Only the default schema is emphasised.
    for (int row = 0; row < rows()->rowCount(); ++row) {
        const QModelIndex index = rows()->index(row, 0);
        EXPECT_EQ(index.data(SchemaTreeModel::EmphasisRole).toBool(), index.data().toString() == shop);
    }

    // Refresh Tables on a closed node loads its tables without opening it.
    menu = tree()->contextMenu(rows()->schemaIndex(crm));
    menuAction(menu, "Refresh Tables")->trigger();
    delete menu;
    EXPECT_EQ(loadsOf(crm), 1);
    waitLoaded();
    EXPECT_FALSE(open(crm));
    // An empty database still gets an entry among the loaded schema tables, which is what keeps
    // the later open from loading again.
    EXPECT_TRUE(model->schemaTables().contains(crm));
    // Loaded with no tables: opening shows an empty folder, no "Load Tables", and loads nothing.
    click(rows()->schemaIndex(crm));
    EXPECT_TRUE(open(crm));
    EXPECT_EQ(rows()->rowCount(rows()->tablesFolderIndex(crm)), 0);
    EXPECT_FALSE(rows()->loadTablesIndex(crm).isValid());
    EXPECT_EQ(loadsOf(crm), 1);
    // "Refresh Tables" always loads, open or not.
    menu = tree()->contextMenu(rows()->schemaIndex(crm));
    menuAction(menu, "Refresh Tables")->trigger();
    delete menu;
    EXPECT_EQ(loadsOf(crm), 2);
    waitLoaded();

    menu = tree()->contextMenu(rows()->schemaIndex(crm));
    // Create Table targets the database with no table.
    menuAction(menu, "Create Table\u2026")->trigger();
    delete menu;
    ASSERT_TRUE(v.schemaEditorTarget().has_value());
    EXPECT_EQ(v.schemaEditorTarget()->database, crm);
    EXPECT_FALSE(v.schemaEditorTarget()->table.has_value());
    // Closing it reloads the tables of the default schema.
    v.sheet(MainView::Sheet::schemaEditor)->reject();
    // shop had no load until now, so this one comes from closing the editor.
    EXPECT_EQ(loadsOf(shop), 1);
    waitLoaded();

    // Folders and the button row have no menu.
    EXPECT_EQ(tree()->contextMenu(rows()->tablesFolderIndex(crm)), nullptr);
    // Row 2 under a schema is the button row.
    EXPECT_EQ(tree()->contextMenu(rows()->index(2, 0, rows()->schemaIndex(crm))), nullptr);
    EXPECT_EQ(tree()->contextMenu(QModelIndex()), nullptr);
}

TEST_F(NavigatorOnServer, LoadTablesButtonAfterARefusedLoad)
{
    const QString shop = database("_later");
    createDatabase(shop, {"orders"});
    showConnected();

    // No profile: the load is refused and the open folder offers the button.
    model->setSelectedID(std::nullopt);
    click(rows()->schemaIndex(shop));
    EXPECT_EQ(model->status(), QStringLiteral("Select a MySQL connection"));
    EXPECT_TRUE(open(shop));
    const QModelIndex button = rows()->loadTablesIndex(shop);
    ASSERT_TRUE(button.isValid());
    EXPECT_EQ(button.data().toString(), QStringLiteral("Load Tables"));
    EXPECT_FALSE(tree()->visualRect(button).isEmpty());
    // The button row has its own height, distinct from the other row kinds.
    EXPECT_EQ(tree()->visualRect(button).height(), SchemaTree::loadTablesRowHeight);

    // With the connection restored the button loads once, and the button then disappears.
    model->setSelectedID(scratch.id);
    click(button);
    EXPECT_EQ(loadsOf(shop), 1);
    waitLoaded();
    EXPECT_EQ(shownTables(shop), QStringList{"orders"});
    EXPECT_FALSE(rows()->loadTablesIndex(shop).isValid());
}

TEST_F(NavigatorOnServer, TableKeysJoinWithAFullStop)
{
    // x.y holding z and x holding y.z share the key x.y.z, so both rows highlight together.
    const QString outer = database("");
    // The dotted database "vm_nav_1a2b3c4d.y" holds table "z", and "vm_nav_1a2b3c4d" holds table
    // "y.z"; both join to "vm_nav_1a2b3c4d.y.z".
    const QString dotted = outer + ".y";
    createDatabase(dotted, {"z"});
    createDatabase(outer, {"y.z"});
    MainView &v = showConnected();
    click(rows()->schemaIndex(dotted));
    // Each load is waited for by name, since the two loads can overlap and their messages share a
    // prefix.
    waitLoadedFrom(dotted);
    click(rows()->schemaIndex(outer));
    waitLoadedFrom(outer);
    click(rows()->tableIndex(dotted, "z"));
    EXPECT_EQ(v.selectedTableName(), outer + ".y.z");
    EXPECT_TRUE(rows()->tableIndex(dotted, "z").data(SchemaTreeModel::EmphasisRole).toBool());
    EXPECT_TRUE(rows()->tableIndex(outer, "y.z").data(SchemaTreeModel::EmphasisRole).toBool());

    // A reload that no longer lists the table keeps the key and highlights nothing.
    admin("DROP TABLE " + id(dotted) + ".`z`");
    admin("DROP TABLE " + id(outer) + ".`y.z`");
    tree()->refreshTables(dotted);
    waitLoadedFrom(dotted);
    // The selected key survives the reload, and the dropped table no longer has a row.
    EXPECT_EQ(v.selectedTableName(), outer + ".y.z");
    EXPECT_FALSE(rows()->tableIndex(dotted, "z").isValid());
}

} // namespace
