// The transfer dialog's state against the real server: the database it opens on, the lists of
// the last database chosen, the profile reaction, a listing whose server has gone, and names and
// table types as the server reports them.
#include "model/database_model.h"
#include "model/profile_list_codec.h"
#include "model/settings_store.h"
#include "support/closed_port.h"
#include "support/fixture_profile.h"
#include "support/qstring_printer.h"
#include "support/scratch_settings.h"
#include "transfer/dialog/transfer_controller.h"
#include "wire/native_mysql_runner.h"
#include "wire/wire_error.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace velmora;

namespace {

using test::admin;

// Two profiles are built from the same fixture, so both reach the one test server. The model is
// rebuilt in SetUp from the stored pair, and created records every database the test made so that
// TearDown can drop it.
class TransferOnServer : public ::testing::Test {
protected:
    test::ScratchSettings settings;
    // Tests run in parallel processes against one server: every database name is unique.
    const std::string suffix = Uuid::random().toString().substr(0, 8);
    ConnectionProfile profile = test::fixtureProfile("Fixture");
    // This second profile has its own id. Switching the model to it counts as a change of profile
    // for the controller, even though it reaches the same server.
    ConnectionProfile other = test::fixtureProfile("Other");
    // Names are recorded the moment each database is created, so TearDown drops them even when an
    // assertion ends the test early.
    std::vector<std::string> created;
    // The model is held by pointer so that a test can swap in a fresh model that has listed
    // nothing.
    std::unique_ptr<DatabaseModel> model;

    // The profile list has to be written before the model is constructed, so the model reads both
    // profiles.
    void SetUp() override
    {
        SettingsStore::writeData(DatabaseModel::storageKey, *encodeProfileList({profile, other}));
        model = std::make_unique<DatabaseModel>();
    }

    // Three sessions are closed: one per profile, plus the queue holder's. The holder's session
    // was opened by holdQueue and would otherwise outlive the test. Only after that are the
    // recorded databases dropped.
    void TearDown() override
    {
        NativeMySQLRunner::disconnect(profile.id);
        NativeMySQLRunner::disconnect(other.id);
        NativeMySQLRunner::disconnect(queueHolder().id);
        for (const std::string &name : created) admin("DROP DATABASE IF EXISTS " + quoteIdentifier(name));
    }

    // A database of this test with the tables and views given (each view reads the first table).
    QString makeDatabase(const std::string &stem, const std::vector<std::string> &tables,
                         const std::vector<std::string> &views = {})
    {
        // The name is built as vm_tr_, then the stem, then an underscore and the suffix. For
        // example, the stem shop with the suffix 1a2b3c4d gives vm_tr_shop_1a2b3c4d.
        const std::string name = "vm_tr_" + stem + "_" + suffix;
        // A stem may contain a backtick, as q`uote does, so the name is used only in quoted form.
        const std::string db = quoteIdentifier(name);
        admin("CREATE DATABASE " + db);
        // The name is recorded before any table is created, so the database is dropped even if a
        // later statement throws.
        created.push_back(name);
        for (const std::string &table : tables)
            admin("CREATE TABLE " + db + "." + quoteIdentifier(table) + " (id INT)");
        // Every view reads tables.front(), so views can be given only together with at least one
        // table.
        for (const std::string &view : views)
            admin("CREATE VIEW " + db + "." + quoteIdentifier(view) + " AS SELECT * FROM " + db + "."
                  + quoteIdentifier(tables.front()));
        return QString::fromStdString(name);
    }

    // Keeps the one session queue busy for a moment, so that listings asked for on the next lines
    // are still waiting for their turn when the lines after them run. Wait for it before the end.
    static const ConnectionProfile &queueHolder()
    {
        // The holder is a function-local static, so every call returns the same profile and id.
        // TearDown's disconnect therefore reaches the session that holdQueue used.
        static const ConnectionProfile holder = test::fixtureProfile("Queue holder");
        return holder;
    }
    static QFuture<QueryResult> holdQueue()
    {
        // The sleep occupies the queue for 0.3 seconds. Any listing asked for during that time
        // returns only after it, which gives the test a window to check state while the listing is
        // still pending.
        return NativeMySQLRunner::run(queueHolder(), "", "", "SELECT SLEEP(0.3)");
    }

    // This waits for 20 seconds at most for both listings to end. Unlike the round trip's wait, it
    // does not check for a running operation, because these tests start none.
    static bool settle(const TransferController &c)
    {
        return QTest::qWaitFor([&] { return !c.loadingDatabases() && !c.loadingTables(); }, 20000);
    }
};

TEST_F(TransferOnServer, OpensOnTheMainWindowsDatabaseElseItsFirstElseNone)
{
    const QString shop = makeDatabase("shop", {"orders"});
    model->loadDatabases();
    // The test waits for the model's own listing first, so that its databases() list is known
    // before any case runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isRunning(); }, 20000));
    ASSERT_TRUE(model->databases().contains(shop));
    // The model's list is kept from before any case changes the model. Its first entry is the
    // opening expected when no database is selected.
    const QStringList mainList = model->databases();

    // Each case gives the model's selected database, whether the model has listed anything, and
    // the database the controller should show right after start(), before its own listing returns.
    struct Case {
        const char *name;
        QString selected;
        bool mainListed;
        QString opening;
    };
    const Case cases[] = {
        {"the main window's selected database", shop, true, shop},
        {"the main window's first listed database", QString(), true, mainList.first()},
        {"neither", QString(), false, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh model has no list, so the controller has nothing to fall back on. This is the
        // last case, so no later case depends on the old model.
        if (!c.mainListed) model = std::make_unique<DatabaseModel>(); // a model that listed nothing
        model->setSelectedDatabase(c.selected);
        TransferController controller(*model);
        // The queue is held before start(), so the controller's database listing is still waiting
        // when the next two lines read the choice it made from the model alone.
        QFuture<QueryResult> held = holdQueue();
        controller.start();
        EXPECT_EQ(controller.database(), c.opening);
        EXPECT_TRUE(controller.availableTables().isEmpty());
        ASSERT_TRUE(settle(controller));
        // The holder's query is waited for before the next case holds the queue again.
        held.waitForFinished();
        ASSERT_FALSE(controller.availableDatabases().isEmpty());
        // A name the server lists stays; with none the listing takes the server's first.
        EXPECT_EQ(controller.database(), c.opening.isEmpty() ? controller.availableDatabases().first() : c.opening);
        // Only shop's tables are known to this test. The server's first database may be any other
        // database.
        if (c.opening == shop) {
            EXPECT_EQ(controller.availableTables(), QStringList{QStringLiteral("orders")});
        }
        EXPECT_EQ(controller.status(), QStringLiteral("Ready"));
    }
}

TEST_F(TransferOnServer, TheListsDescribeTheLastDatabaseChosen)
{
    const QString first = makeDatabase("first", {"a1", "a2"}, {"va"});
    const QString second = makeDatabase("second", {"b1"}, {"vb"});
    model->setSelectedDatabase(first);
    TransferController controller(*model);
    controller.start();
    ASSERT_TRUE(settle(controller));
    ASSERT_EQ(controller.availableTables(), (QStringList{QStringLiteral("a1"), QStringLiteral("a2")}));
    // Clearing the database empties the table list at once, without waiting for any listing.
    controller.setDatabase(QString());
    ASSERT_TRUE(controller.availableTables().isEmpty());

    std::vector<QStringList> shown;
    // Every table list the view would see is recorded, so that a stale listing shown even briefly
    // is caught.
    QObject::connect(&controller, &TransferController::availableTablesChanged, &controller,
                     [&] { shown.push_back(controller.availableTables()); });
    // The second choice comes before the first one's listing has returned.
    QFuture<QueryResult> held = holdQueue();
    // With the queue held, the listing for the first database is still pending when the second
    // database is chosen. Only the second listing's result may be shown.
    controller.setDatabase(first);
    controller.setDatabase(second);
    EXPECT_TRUE(controller.loadingTables());
    ASSERT_TRUE(settle(controller));
    held.waitForFinished();
    EXPECT_EQ(controller.availableTables(), QStringList{QStringLiteral("b1")});
    EXPECT_EQ(controller.availableViews(), QStringList{QStringLiteral("vb")});
    // The views of the new listing come selected.
    EXPECT_EQ(controller.selectedViews(), QSet<QString>{QStringLiteral("vb")});
    // No emission may ever have carried the first database's tables. The first database's late
    // answer must be dropped, not shown and then replaced.
    for (const QStringList &tables : shown)
        EXPECT_NE(tables, (QStringList{QStringLiteral("a1"), QStringLiteral("a2")}));
}

TEST_F(TransferOnServer, AnotherProfileListsAgainAndARenameDoesNot)
{
    const QString shop = makeDatabase("shop", {"orders"});
    model->setSelectedDatabase(shop);
    TransferController controller(*model);
    // Only the transitions into loading are counted, so each listing adds exactly one.
    int listings = 0;
    QObject::connect(&controller, &TransferController::loadingDatabasesChanged, &controller, [&] {
        if (controller.loadingDatabases()) ++listings;
    });
    controller.start();
    ASSERT_TRUE(settle(controller));
    ASSERT_EQ(listings, 1);

    // The copy keeps the profile's id and changes only its name. Saving it must not start a new
    // listing.
    ConnectionProfile renamed = profile;
    renamed.name = "Renamed";
    model->save(renamed, "");
    ASSERT_EQ(model->selected()->name, "Renamed");
    EXPECT_EQ(listings, 1);

    // Selecting another id starts a listing at once, before any event is handled. That is why the
    // count is read on the next line without waiting.
    model->setSelectedID(other.id);
    EXPECT_EQ(listings, 2);
    ASSERT_TRUE(settle(controller));
    EXPECT_EQ(controller.database(), shop); // the other profile reaches the same server
    EXPECT_EQ(controller.availableTables(), QStringList{QStringLiteral("orders")});

    // Clearing the profile empties the database, the databases and the tables at once and sets the
    // hint in the status line.
    model->setSelectedID(std::nullopt);
    EXPECT_EQ(controller.status(), QStringLiteral("Select a MySQL connection first"));
    EXPECT_TRUE(controller.database().isEmpty());
    EXPECT_TRUE(controller.availableDatabases().isEmpty());
    EXPECT_TRUE(controller.availableTables().isEmpty());

    // Returning to the first profile lists again, which is the third listing since start.
    model->setSelectedID(profile.id);
    EXPECT_EQ(listings, 3);
    ASSERT_TRUE(settle(controller));
    EXPECT_FALSE(controller.availableDatabases().isEmpty());
}

TEST_F(TransferOnServer, RefreshingDatabasesOfAServerThatHasGoneEmptiesTheChoice)
{
    const QString shop = makeDatabase("shop", {"orders"});
    model->setSelectedDatabase(shop);
    TransferController controller(*model);
    controller.start();
    ASSERT_TRUE(settle(controller));
    ASSERT_EQ(controller.database(), shop);

    // The same profile now leads nowhere, as if its server had stopped.
    ConnectionProfile gone = profile;
    // The saved profile keeps its id but now points at a port where nothing listens.
    gone.port = test::closedPort();
    model->save(gone, "");
    std::string message;
    try {
        // The runner is asked directly, to capture the exact message it gives for this port. The
        // controller's status is then compared with that message word for word.
        QFuture<QueryResult> probe = NativeMySQLRunner::run(gone, "", "", "SHOW DATABASES");
        probe.waitForFinished();
        (void)probe.result();
        ADD_FAILURE() << "something answers on the closed port";
    } catch (const MySQLWireError &error) {
        message = error.message;
    }
    ASSERT_FALSE(message.empty());

    // The refresh runs against the saved, unreachable profile. A failed refresh must clear the
    // choice, the lists and the selection, not keep the database chosen before.
    controller.loadTransferDatabases(); // "Refresh Databases"
    ASSERT_TRUE(settle(controller));
    EXPECT_EQ(controller.status(), QStringLiteral("Cannot load databases: ") + QString::fromStdString(message));
    EXPECT_TRUE(controller.availableDatabases().isEmpty());
    EXPECT_TRUE(controller.database().isEmpty());
    EXPECT_TRUE(controller.availableTables().isEmpty());
    EXPECT_TRUE(controller.selectedTables().isEmpty());
}

TEST_F(TransferOnServer, ListsWhatTheServerCallsTablesAndViews)
{
    // Both the database stem and one table name contain a backtick. The listing must return the
    // names as written, without escape characters.
    const QString quoted = makeDatabase("q`uote", {"orders", "a`b"}, {"v_orders"});
    const QString plain = makeDatabase("seq", {"orders"});
    // The sequence is created in a database of its own. The case below expects it in neither the
    // table list nor the view list.
    admin("CREATE SEQUENCE " + quoteIdentifier(plain.toStdString()) + ".numbers");
    struct Case {
        const char *name;
        QString database;
        QStringList tables;
        QStringList views;
    };
    const Case cases[] = {
        {"a database named with a backtick", quoted, {"orders", "a`b"}, {"v_orders"}},
        {"a sequence is neither", plain, {"orders"}, {}},
        {"the information schema holds system views only", QStringLiteral("information_schema"), {}, {}},
    };
    // The model from SetUp has no selected database. Each case sets one and waits for its listing.
    TransferController controller(*model);
    controller.start();
    ASSERT_TRUE(settle(controller));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        controller.setDatabase(c.database);
        ASSERT_TRUE(settle(controller));
        EXPECT_EQ(controller.status(), QStringLiteral("Ready"));
        QStringList tables = controller.availableTables();
        // Both table lists are sorted, because the test does not require the server's order. Views
        // are compared as listed, since no case has more than one.
        tables.sort();
        QStringList expected = c.tables;
        expected.sort();
        EXPECT_EQ(tables, expected);
        EXPECT_EQ(controller.availableViews(), c.views);
    }
}

} // namespace
