// The transfer dialog's state without a window, against the scripted server: which rows count as
// tables and views, which texts name the dialog's database, where the catalogue listings and the
// export's statements run, listings that end after the dialog closed; and the operation protocol
// with bodies the tests hold at a gate.
#include "model/database_model.h"
#include "model/profile_list_codec.h"
#include "model/settings_store.h"
#include "support/closed_port.h"
#include "support/fake_mysql_server.h"
#include "support/qstring_printer.h"
#include "support/scratch_settings.h"
#include "support/script_gate.h"
#include "transfer/dialog/transfer_controller.h"
#include "transfer/velmora_transfer_error.h"
#include "wire/native_mysql_runner.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

using namespace velmora;
using namespace velmora::test;

namespace {

// What a statement ended with: its result, or the error it raised.
struct Outcome {
    // Set only when the statement completed; the two error fields then stay empty.
    std::optional<QueryResult> result;
    // Filled when the statement threw the transfer error type, so a test can check its message.
    std::optional<VelmoraTransferError> transferError;
    // The text of any other std::exception; the tests print it when a result they expected is
    // missing.
    std::string otherError;
};

// Turns the statement's throw into data, so a test can inspect a refusal instead of the throw
// leaving the test body. The transfer error handler comes first, so if that type derives from
// std::exception it still lands in its own field.
QCoro::Task<Outcome> caught(QCoro::Task<QueryResult> statement)
{
    Outcome outcome;
    try {
        outcome.result = co_await statement;
    } catch (const VelmoraTransferError &error) {
        outcome.transferError = error;
    } catch (const std::exception &error) {
        outcome.otherError = error.what();
    }
    co_return outcome;
}

// Runs the statement to its end in a nested event loop.
Outcome await(QCoro::Task<QueryResult> statement)
{
    // The statement only starts when this wrapper awaits it; nothing runs until waitFor drives the
    // task.
    QCoro::Task<Outcome> task = caught(std::move(statement));
    // waitFor spins a nested event loop until the task completes. Because caught already holds the
    // errors it handles, a failing statement still returns here with an Outcome.
    return QCoro::waitFor(task);
}

// Each test builds a fresh model through makeModel, and the profile member keeps the id that
// TearDown and the tests disconnect by.
class TransferControllerTest : public ::testing::Test {
protected:
    // Declared before the model, so it is constructed first and destroyed last.
    ScratchSettings settings;
    ConnectionProfile profile;
    std::unique_ptr<DatabaseModel> model;

    // A model whose only, selected profile points at `port`.
    DatabaseModel &makeModel(std::int64_t port)
    {
        profile.name = "Fake";
        profile.port = port;
        // Written before the model is constructed, so the new model starts from a list holding
        // only this profile.
        SettingsStore::writeData(DatabaseModel::storageKey, *encodeProfileList({profile}));
        // Replaces any earlier model; the previous one is destroyed here.
        model = std::make_unique<DatabaseModel>();
        return *model;
    }

    // The runner keeps a session per profile id, so this one is disconnected so that no later test
    // finds it still open.
    void TearDown() override { NativeMySQLRunner::disconnect(profile.id); }

    static bool waitIdle(const TransferController &c)
    {
        // Polls both listing flags while processing events, giving up after 20 s; the callers
        // assert on the result.
        return QTest::qWaitFor([&] { return !c.loadingTables() && !c.loadingDatabases(); }, 20000);
    }

    // The login and the USE of the database that a new session for "shop" begins with.
    static void openShop(FakeSession &s)
    {
        s.acceptLogin();
        s.expectQuery("USE `shop`");
        s.ok();
    }
};

// Only the Table_type column decides the kind: exact "BASE TABLE" and "VIEW", in any letter case,
// count. Variants such as "SYSTEM VIEW", a doubled blank or NULL fall into neither list.
TEST_F(TransferControllerTest, TheTypeColumnDecidesWhatIsATableOrAView)
{
    struct Case {
        const char *name;
        std::vector<Row> rows;
        QStringList tables;
        QStringList views;
    };
    const Case cases[] = {
        {"tables and views keep the listing's order",
         {{"orders", "BASE TABLE"}, {"v_orders", "VIEW"}, {"audit", "BASE TABLE"}, {"v_audit", "VIEW"}},
         {"orders", "audit"},
         {"v_orders", "v_audit"}},
        {"the information schema's system views are neither", {{"schemata", "SYSTEM VIEW"}}, {}, {}},
        {"types in lower case count", {{"audit", "base table"}, {"v", "view"}}, {"audit"}, {"v"}},
        {"other types are neither", {{"seq", "SEQUENCE"}, {"tmp", "TEMPORARY"}, {"x", "BASE  TABLE"}}, {}, {}},
        {"a NULL type is neither", {{"t", std::nullopt}}, {}, {}},
        {"names stay as the server sent them", {{"<b>x</b>", "BASE TABLE"}, {"R&D", "VIEW"}}, {"<b>x</b>"}, {"R&D"}},
    };
    // Every case gets its own scripted server and model, so a failed case cannot leave a session
    // for the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeMySQLServer server([&](FakeSession &s) {
            openShop(s);
            s.expectQuery("SHOW FULL TABLES FROM `shop`");
            s.resultSet({"Tables_in_shop", "Table_type"}, c.rows);
        });
        makeModel(server.port());
        TransferController controller(*model);
        controller.setDatabase(QStringLiteral("shop"));
        controller.loadTables();
        ASSERT_TRUE(waitIdle(controller));
        EXPECT_EQ(controller.availableTables(), c.tables);
        EXPECT_EQ(controller.availableViews(), c.views);
        // Everything listed goes out unless the user says otherwise.
        EXPECT_EQ(controller.selectedTables(), QSet<QString>(c.tables.begin(), c.tables.end()));
        EXPECT_EQ(controller.selectedViews(), QSet<QString>(c.views.begin(), c.views.end()));
        EXPECT_EQ(controller.status(), QStringLiteral("Ready"));
        // Disconnecting first ends the session, so finish can report whether the script ran to its
        // end; an empty string means it did.
        NativeMySQLRunner::disconnect(profile.id);
        EXPECT_EQ(server.finish(), "");
    }
}

// Only the exact text "SHOW DATABASES" skips the USE of the dialog's database. A trailing
// semicolon, a leading blank or lower case each open the session with USE `shop` first.
TEST_F(TransferControllerTest, OnlyTheExactDatabaseListingRunsWithoutTheDialogsDatabase)
{
    struct Case {
        const char *name;
        const char *sql;
        bool inShop;
    };
    const Case cases[] = {
        {"the exact text", "SHOW DATABASES", false},
        {"with a terminator", "SHOW DATABASES;", true},
        {"with a blank before it", " SHOW DATABASES", true},
        {"in lower case", "show databases", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeMySQLServer server([&](FakeSession &s) {
            if (c.inShop) {
                openShop(s);
            } else {
                s.acceptLogin();
            }
            // The script expects the statement byte for byte, so any rewriting by the controller
            // would fail the case.
            s.expectQuery(c.sql); // sent exactly as given
            s.resultSet({"Database"}, {{"shop"}});
        });
        makeModel(server.port());
        TransferController controller(*model);
        controller.setDatabase(QStringLiteral("shop"));
        const Outcome listed = await(controller.execute(c.sql));
        ASSERT_TRUE(listed.result.has_value()) << listed.otherError;
        EXPECT_EQ(listed.result->rows, (std::vector<std::vector<std::string>>{{"shop"}}));
        NativeMySQLRunner::disconnect(profile.id);
        EXPECT_EQ(server.finish(), "");
    }
}

// With no selected profile nothing reaches the network: the port is closed, and each entry point
// reports its own reason instead.
TEST_F(TransferControllerTest, WithoutAProfileNothingIsSentAndEachListingSaysWhy)
{
    makeModel(closedPort());
    // Clears the selection while the profile stays stored.
    model->setSelectedID(std::nullopt);
    TransferController controller(*model);
    controller.setDatabase(QStringLiteral("shop"));
    // A stale table is seeded so the test can see loadTables empty the list when it fails.
    controller.setAvailableTables({QStringLiteral("stale")});
    // Even an export session does not stand in for the selected profile.
    controller.setExportSession(profile);

    // execute refuses with the transfer error type, not a connection failure.
    const Outcome refused = await(controller.execute("SELECT 1"));
    ASSERT_TRUE(refused.transferError.has_value());
    EXPECT_EQ(refused.transferError->message, "No MySQL connection selected");

    // The refusal comes back without any event processing: status, list and loading flag are
    // already settled on the next line.
    controller.loadTables();
    EXPECT_EQ(controller.status(), QStringLiteral("Cannot list tables: No MySQL connection selected"));
    EXPECT_TRUE(controller.availableTables().isEmpty());
    EXPECT_FALSE(controller.loadingTables());

    // The database listing clears the chosen database too, and words its message differently from
    // the table listing.
    controller.loadTransferDatabases();
    EXPECT_EQ(controller.status(), QStringLiteral("Select a MySQL connection first"));
    EXPECT_TRUE(controller.database().isEmpty());
    EXPECT_TRUE(controller.availableDatabases().isEmpty());
    EXPECT_FALSE(controller.loadingDatabases());
}

// The export session points at a closed port, so the listings only succeed if they run on the
// selected profile's session to the scripted server.
TEST_F(TransferControllerTest, CatalogueListingsStayOnTheSelectedProfileWhileAnExportRuns)
{
    FakeMySQLServer server([&](FakeSession &s) {
        openShop(s);
        s.expectQuery("SHOW FULL TABLES FROM `shop`");
        s.resultSet({"Tables_in_shop", "Table_type"}, {{"orders", "BASE TABLE"}});
        s.expectQuery("SHOW DATABASES");
        s.resultSet({"Database"}, {{"shop"}, {"crm"}});
    });
    makeModel(server.port());
    TransferController controller(*model);
    controller.setDatabase(QStringLiteral("shop"));
    // The export's own copy: nothing listens there, so a listing sent on it would fail.
    ConnectionProfile exportCopy = profile;
    // A fresh id keeps the runner from reusing the profile's session for this copy.
    exportCopy.id = Uuid::random();
    exportCopy.port = closedPort();
    controller.setExportSession(exportCopy);
    controller.setExportPassword("export-pw");

    controller.loadTables();
    ASSERT_TRUE(waitIdle(controller));
    EXPECT_EQ(controller.availableTables(), QStringList{QStringLiteral("orders")});
    controller.loadTransferDatabases();
    ASSERT_TRUE(waitIdle(controller));
    EXPECT_EQ(controller.availableDatabases(), (QStringList{QStringLiteral("shop"), QStringLiteral("crm")}));
    EXPECT_EQ(controller.status(), QStringLiteral("Ready"));
    NativeMySQLRunner::disconnect(profile.id);
    EXPECT_EQ(server.finish(), "");
}

// The export session needs no selected profile: the selection is cleared and the model's port is
// closed, yet the statement runs on the copy with the export password.
TEST_F(TransferControllerTest, TheExportsStatementsRunOnItsOwnCopyWithItsPasswordAndNeedNoSelection)
{
    ConnectionProfile exportCopy;
    FakeMySQLServer server([&](FakeSession &s) {
        // The login only succeeds with this password, which proves setExportPassword is the one
        // sent.
        s.acceptLogin("export-pw");
        s.expectQuery("USE `shop`");
        s.ok();
        s.expectQuery("SELECT 1");
        s.resultSet({"1"}, {{"1"}});
    });
    makeModel(closedPort());
    model->setSelectedID(std::nullopt);
    exportCopy.port = server.port();
    TransferController controller(*model);
    controller.setDatabase(QStringLiteral("shop"));

    // Before an export session is set, the call is refused with the transfer error type.
    EXPECT_TRUE(await(controller.executeOnExportSession("SELECT 1")).transferError.has_value());

    controller.setExportSession(exportCopy);
    controller.setExportPassword("export-pw");
    const Outcome ran = await(controller.executeOnExportSession("SELECT 1"));
    ASSERT_TRUE(ran.result.has_value()) << ran.otherError;
    EXPECT_EQ(ran.result->rows, (std::vector<std::vector<std::string>>{{"1"}}));
    // The copy's default id is what the runner keyed its session by, so that is the one closed.
    NativeMySQLRunner::disconnect(exportCopy.id);
    EXPECT_EQ(server.finish(), "");
}

// A listing still in flight when the dialog closes must not fill the lists or raise the loading
// flag when its reply finally arrives.
TEST_F(TransferControllerTest, AListingThatReturnsAfterTheDialogClosedChangesNothing)
{
    test::ScriptGate gate;
    FakeMySQLServer server([&](FakeSession &s) {
        openShop(s);
        s.expectQuery("SHOW FULL TABLES FROM `shop`");
        // Holds the reply until after close, so the listing is still pending when the dialog goes.
        gate.waitOpen();
        s.resultSet({"Tables_in_shop", "Table_type"}, {{"orders", "BASE TABLE"}});
        s.expectQuery("SELECT 1");
        s.resultSet({"1"}, {{"1"}});
    });
    makeModel(server.port());
    TransferController controller(*model);
    controller.setDatabase(QStringLiteral("shop"));
    controller.loadTables();
    ASSERT_TRUE(controller.loadingTables());
    // close clears the loading flag at once, without waiting for the reply.
    controller.close();
    EXPECT_FALSE(controller.loadingTables());
    gate.open();
    // Statements run in order: once this one is back, the listing's reply has been handled too.
    ASSERT_TRUE(await(controller.execute("SELECT 1")).result.has_value());
    EXPECT_TRUE(controller.availableTables().isEmpty());
    EXPECT_FALSE(controller.loadingTables());
    // No reaction runs for a closed dialog.
    controller.setDatabase(QStringLiteral("crm"));
    EXPECT_FALSE(controller.loadingTables());
    NativeMySQLRunner::disconnect(profile.id);
    EXPECT_EQ(server.finish(), "");
}

// --- the operation protocol ------------------------------------------------------------------------

// An operation that works until the test opens its gate, then ends with a status telling whether
// it was asked to stop.
struct GatedOperation {
    // Started in the constructor, so its future stays pending until open finishes the promise.
    QPromise<void> gate;
    bool cleanedUp = false;

    GatedOperation() { gate.start(); }
    void open() { gate.finish(); }

    // The future is taken once here and captured by value, so the body waits on the same gate that
    // open finishes.
    TransferController::Operation body(TransferController *controller)
    {
        QFuture<void> opened = gate.future();
        // The stop token is how cancel, close and release reach the running body.
        return [this, controller, opened](std::stop_token stop) -> QCoro::Task<> {
            controller->setWorking(true);
            // Copied out of the capture, which is const inside this non-mutable lambda, before it
            // is awaited.
            QFuture<void> wait = opened;
            co_await wait;
            cleanedUp = true;
            // Reading the token only after the gate opens tells whether a stop was asked at any
            // time during the wait.
            controller->setStatus(stop.stop_requested() ? QStringLiteral("Stopped") : QStringLiteral("Finished"));
            // The body ends the operation itself; the tests then expect isWorking false and no
            // task.
            controller->endOperation();
        };
    }
};

// Cancel only asks: the body keeps running until the gate opens, and its own status replaces the
// cancelling message.
TEST_F(TransferControllerTest, CancelAsksAndTheOperationEndsWithItsOwnMessage)
{
    makeModel(closedPort());
    TransferController controller(*model);
    GatedOperation operation;
    controller.startOperation(operation.body(&controller));
    ASSERT_TRUE(controller.isWorking());
    ASSERT_TRUE(controller.operationTask());

    // A second press changes nothing: the same message, the task still there and still marked
    // cancelled.
    for (int press = 0; press < 2; ++press) {
        controller.cancel();
        EXPECT_EQ(controller.status(), QStringLiteral("Cancelling after current statement…"));
        EXPECT_TRUE(controller.isWorking());
        ASSERT_TRUE(controller.operationTask());
        EXPECT_TRUE(controller.operationTask()->cancelled());
    }
    operation.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.operationRunning(); }, 20000));
    EXPECT_EQ(controller.status(), QStringLiteral("Stopped"));
    EXPECT_FALSE(controller.isWorking());
    EXPECT_FALSE(controller.operationTask());
}

// Releasing the controller while an operation runs cancels the task but defers the deletion until
// the body has finished.
TEST_F(TransferControllerTest, AClosedDialogsControllerLivesUntilTheOperationHasCleanedUp)
{
    makeModel(closedPort());
    QPointer<TransferController> controller = new TransferController(*model);
    GatedOperation operation;
    controller->startOperation(operation.body(controller));
    // A shared handle to the task, so its cancelled flag can still be read after release.
    const std::shared_ptr<OperationTask> task = controller->operationTask();

    controller->release(); // what the dialog does when it goes
    // Still alive: release with a running operation does not delete it.
    ASSERT_TRUE(controller);
    EXPECT_TRUE(task->cancelled());
    EXPECT_FALSE(operation.cleanedUp);

    operation.open();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Deferred deletions are delivered explicitly while polling, so a deleteLater the
            // controller posts takes effect before the QPointer is checked.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !controller;
        },
        20000));
    EXPECT_TRUE(operation.cleanedUp);
}

// With nothing running, release deletes at once: the QPointer is null with no event processing in
// between.
TEST_F(TransferControllerTest, AnIdleControllerGoesWithTheDialog)
{
    makeModel(closedPort());
    QPointer<TransferController> controller = new TransferController(*model);
    controller->release();
    EXPECT_FALSE(controller);
}

TEST_F(TransferControllerTest, AnOperationThatGaveUpOrFailedLeavesTheDialogReady)
{
    makeModel(closedPort());
    TransferController controller(*model);

    // Nothing to do: it returns before its work begins and clears nothing.
    controller.startOperation([](std::stop_token) -> QCoro::Task<> { co_return; });
    EXPECT_FALSE(controller.operationRunning());
    EXPECT_FALSE(controller.isWorking());
    // The task has ended, so close cancels nothing and the status stays "Ready".
    controller.close(); // cancelling an ended task does nothing
    EXPECT_EQ(controller.status(), QStringLiteral("Ready"));

    TransferController failing(*model);
    // The body throws after setting working and never calls endOperation; the three checks show
    // the controller clears the working flag and the task anyway.
    failing.startOperation([&failing](std::stop_token) -> QCoro::Task<> {
        failing.setWorking(true);
        throw std::runtime_error("escaped");
        co_return;
    });
    EXPECT_FALSE(failing.isWorking());
    EXPECT_FALSE(failing.operationTask());
    EXPECT_FALSE(failing.operationRunning());
}

TEST_F(TransferControllerTest, ThePrimaryButtonNeedsAProfileADatabaseAndSomethingToExport)
{
    struct Case {
        const char *name;
        // Defaults describe an export with structure, data and views of the table "orders"; each
        // case overrides only what it tests.
        bool profile = true;
        const char *database = "shop";
        int mode = TransferController::exportMode;
        bool structure = true;
        bool data = true;
        bool views = true;
        bool triggers = false;
        QSet<QString> tables{QStringLiteral("orders")};
        QSet<QString> selectedViews{};
        bool enabled;
    };
    const Case cases[] = {
        {.name = "defaults with a table", .enabled = true},
        {.name = "no profile", .profile = false, .enabled = false},
        {.name = "no database", .database = "", .enabled = false},
        {.name = "neither structure nor data", .structure = false, .data = false, .enabled = false},
        {.name = "data only", .structure = false, .enabled = true},
        {.name = "nothing selected", .tables = {}, .enabled = false},
        {.name = "one view only", .tables = {}, .selectedViews = {QStringLiteral("v")}, .enabled = true},
        {.name = "one view, structure off",
         .structure = false,
         .tables = {},
         .selectedViews = {QStringLiteral("v")},
         .enabled = false},
        {.name = "one view, views off",
         .views = false,
         .tables = {},
         .selectedViews = {QStringLiteral("v")},
         .enabled = false},
        // Triggers alone would export, but the button does not offer it.
        {.name = "triggers only", .triggers = true, .tables = {}, .enabled = false},
        {.name = "import ignores the export choices",
         .mode = TransferController::importMode,
         .structure = false,
         .data = false,
         .tables = {},
         .enabled = true},
        {.name = "import without a database", .database = "", .mode = TransferController::importMode, .enabled = false},
    };
    makeModel(closedPort());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case shares the one stored profile; selecting it or clearing the selection decides
        // the profile condition.
        model->setSelectedID(c.profile ? std::optional<Uuid>(profile.id) : std::nullopt);
        TransferController controller(*model);
        controller.setDatabase(QString::fromUtf8(c.database));
        controller.setSelectedMode(c.mode);
        controller.setExportStructure(c.structure);
        controller.setExportData(c.data);
        controller.setIncludeViews(c.views);
        controller.setIncludeTriggers(c.triggers);
        controller.setSelectedTables(c.tables);
        controller.setSelectedViews(c.selectedViews);
        // In export mode the button needs a profile, a database and some selected table or view
        // that the chosen options would write; in import mode only the profile and the database
        // count.
        EXPECT_EQ(controller.canStartPrimary(), c.enabled);
        // `*c.database` is true exactly when the database text is not empty, so verifying needs a
        // profile and a non-empty database in either mode.
        EXPECT_EQ(controller.canVerifyRestoredDatabase(), c.profile && *c.database);
    }
}

} // namespace
