// What the main window says of an operation that was running when its dialog closed, without a
// window, against the scripted server: the closing asks the operation to stop while the server
// holds one of its statements, and the model's status then tells how the operation really ended:
// completed when the stop came after its last checkpoint, failed with its reason, or stopped and
// what that left.
#include "support/fake_mysql_server.h"
#include "support/qstring_printer.h"
#include "support/script_gate.h"
#include "transfer/dialog_on_fake_server.h"
#include "transfer/import/sql_import_run.h"
#include "wire/native_mysql_runner.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

// One statement the script expects, and its answer when the server is not told to refuse it.
struct Step {
    std::string sql;
    std::function<void(FakeSession &)> answer;
};

void ok(FakeSession &s)
{
    s.ok();
}

// The import asks how its session reads quoted text before its first statement.
void defaultMode(FakeSession &s)
{
    s.resultSet({"@@SESSION.sql_mode"}, {{""}});
}

std::function<void(FakeSession &)> createTable(const std::string &table)
{
    return [table](FakeSession &s) {
        s.resultSet({"Table", "Create Table"}, {{table, "CREATE TABLE `" + table + "` (\n  `id` int NOT NULL\n)"}});
    };
}

// Where the server holds the operation, and how it answers once the dialog has closed.
struct Hold {
    std::string sql;
    bool refuse = false;
};

// Plays `steps` on one session; at the held statement it tells the test, waits for the test to
// let it go, answers (or refuses) it and ends: whatever the client sends after that is only the
// session's end.
class HeldScript {
public:
    HeldScript(std::vector<Step> steps, Hold hold)
        : steps_(std::move(steps)), hold_(std::move(hold)), reached_(reachedPromise_.get_future())
    {
    }

    std::function<void(FakeSession &)> script()
    {
        return [this](FakeSession &s) { play(s); };
    }

    // Whether the client has sent the held statement; events run meanwhile.
    bool waitReached()
    {
        return QTest::qWaitFor([&] { return reached_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                               20000);
    }
    void open() { gate_.open(); }

private:
    void play(FakeSession &s)
    {
        s.acceptLogin();
        for (const Step &step : steps_) {
            s.expectQuery(step.sql);
            if (step.sql != hold_.sql) {
                step.answer(s);
                continue;
            }
            reachedPromise_.set_value();
            gate_.waitOpen();
            if (hold_.refuse)
                s.err(1146, "42S02", "Table 'shop.t' doesn't exist");
            else
                step.answer(s);
            return;
        }
    }

    std::vector<Step> steps_;
    Hold hold_;
    std::promise<void> reachedPromise_;
    std::future<void> reached_;
    ScriptGate gate_;
};

class TransferClosingTest : public DialogOnFakeServer {
protected:
    std::unique_ptr<TransferController> controllerFor(std::int64_t port)
    {
        auto controller = DialogOnFakeServer::controllerFor(port);
        model->setStatus(QStringLiteral("Ready"));
        return controller;
    }

    // What the dialog does on "Stop and Close" once the server holds the statement, then the
    // operation's end.
    static void closeWhileHeld(TransferController &controller, HeldScript &script)
    {
        ASSERT_TRUE(script.waitReached());
        ASSERT_TRUE(controller.isWorking());
        controller.close();
        script.open();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.operationRunning(); }, 20000));
    }
};

TEST_F(TransferClosingTest, AnExportTellsWhetherItsBackupWasWritten)
{
    struct Case {
        const char *name;
        Hold hold;
        QString status;
        QStringList files;
        bool failure; // shown as one in the main window
    };
    const Case cases[] = {
        {"stopped while it commits, after its last checkpoint",
         {"COMMIT"},
         "Export of shop ended after its dialog closed: Export complete and SHA-256 verified: 2 tables, 0 views, 0 "
         "rows",
         {"shop.sql", "shop.sql.manifest.json", "shop.sql.sha256"},
         false},
        {"stopped while its first table is read",
         {"SHOW CREATE TABLE `shop`.`a`"},
         "Export of shop stopped when its dialog closed; no new backup was written.",
         {},
         false},
        {"failed after the closing",
         {"SHOW CREATE TABLE `shop`.`a`", true},
         "Export of shop ended after its dialog closed: Export failed: MySQL error: #42S02Table 'shop.t' doesn't "
         "exist",
         {},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HeldScript script({{"USE `shop`", ok},
                           {"SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO', time_zone = '+00:00'", ok},
                           {"SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ", ok},
                           {"START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY", ok},
                           {"SHOW CREATE TABLE `shop`.`a`", createTable("a")},
                           {"SHOW CREATE TABLE `shop`.`b`", createTable("b")},
                           {"COMMIT", ok}},
                          c.hold);
        FakeMySQLServer server(script.script());
        std::unique_ptr<TransferController> controller = controllerFor(server.port());
        controller->setAvailableTables({QStringLiteral("a"), QStringLiteral("b")});
        controller->setSelectedTables({QStringLiteral("a"), QStringLiteral("b")});
        controller->setExportData(false);
        answers.destination = path(QStringLiteral("shop.sql"));

        controller->chooseExportDestination();
        closeWhileHeld(*controller, script);
        EXPECT_EQ(model->status(), c.status);
        EXPECT_EQ(model->statusIsFailure(), c.failure);
        EXPECT_EQ(entries(), c.files);
        EXPECT_EQ(server.finish(), "");
        for (const QString &file : entries()) QFile::remove(path(file));
    }
}

TEST_F(TransferClosingTest, AnImportTellsWhatItLeft)
{
    struct Case {
        const char *name;
        Hold hold;
        QString status;
        bool failure; // shown as one in the main window
    };
    // One whose last statement ran after the closing lists the server's databases on the model's
    // session, which this one-session server cannot serve: that case runs against the scratch
    // server (transfer_closing_server_test.cpp).
    const Case cases[] = {
        {"stopped in the middle",
         {"INSERT INTO t VALUES (2)"},
         "Import into shop stopped when its dialog closed, after statement 2 (line 2); the database is left partly "
         "restored.",
         false},
        {"failed after the closing",
         {"INSERT INTO t VALUES (3)", true},
         "Import into shop ended after its dialog closed, leaving the database partly restored: Import failed: "
         "Statement 3, line 3: MySQL error: #42S02Table 'shop.t' doesn't exist",
         true},
    };
    put(QStringLiteral("shop.sql"), "INSERT INTO t VALUES (1);\nINSERT INTO t VALUES (2);\n"
                                    "INSERT INTO t VALUES (3);\nINSERT INTO t VALUES (4);\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HeldScript script({{"USE `shop`", ok},
                           {std::string(sessionModeQuestion), defaultMode},
                           {"INSERT INTO t VALUES (1)", ok},
                           {"INSERT INTO t VALUES (2)", ok},
                           {"INSERT INTO t VALUES (3)", ok},
                           {"INSERT INTO t VALUES (4)", ok}},
                          c.hold);
        FakeMySQLServer server(script.script());
        std::unique_ptr<TransferController> controller = controllerFor(server.port());
        answers.toOpen = path(QStringLiteral("shop.sql"));

        controller->chooseImportSource();
        controller->confirmImport();
        closeWhileHeld(*controller, script);
        EXPECT_EQ(model->status(), c.status);
        EXPECT_EQ(model->statusIsFailure(), c.failure);
        EXPECT_EQ(server.finish(), "");
    }
}

// The operation works on the database it started with: the closing line names it, whatever the
// picker showed since.
TEST_F(TransferClosingTest, TheClosingLineNamesTheDatabaseTheOperationStartedOn)
{
    HeldScript script({{"USE `shop`", ok},
                       {std::string(sessionModeQuestion), defaultMode},
                       {"INSERT INTO t VALUES (1)", ok},
                       {"INSERT INTO t VALUES (2)", ok}},
                      {"INSERT INTO t VALUES (1)"});
    FakeMySQLServer server(script.script());
    std::unique_ptr<TransferController> controller = controllerFor(server.port());
    put(QStringLiteral("shop.sql"), "INSERT INTO t VALUES (1);\nINSERT INTO t VALUES (2);\n");
    answers.toOpen = path(QStringLiteral("shop.sql"));
    controller->chooseImportSource();
    controller->confirmImport();
    ASSERT_TRUE(script.waitReached());
    // Not started as a dialog would be, so choosing another database lists nothing.
    controller->setDatabase(QStringLiteral("crm"));
    EXPECT_EQ(controller->operationDatabase(), QStringLiteral("shop"));

    controller->close();
    script.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->operationRunning(); }, 20000));
    EXPECT_EQ(model->status(), QStringLiteral("Import into shop stopped when its dialog closed, after statement 1 "
                                              "(line 1); the database is left partly restored."));
    EXPECT_EQ(server.finish(), "");
}

} // namespace
