// The export against the scripted server, for what a real server will not do on request: a
// stream shorter than the count, a NULL in place of a row's text, and an engine check that stops
// the export before any snapshot is opened.
#include "model/database_model.h"
#include "model/profile_list_codec.h"
#include "model/settings_store.h"
#include "support/fake_mysql_server.h"
#include "support/qstring_printer.h"
#include "support/scratch_files.h"
#include "support/scratch_settings.h"
#include "support/scripted_file_chooser.h"
#include "transfer/dialog/transfer_controller.h"
#include "wire/native_mysql_runner.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace velmora;
using namespace velmora::test;

namespace {

class SqlExportFakeTest : public ::testing::Test, protected ScratchFiles {
protected:
    ScratchSettings settings;
    ConnectionProfile profile;
    std::unique_ptr<DatabaseModel> model;
    FileChooserAnswers answers;

    std::unique_ptr<TransferController> controllerFor(std::int64_t port)
    {
        profile.name = "Fake";
        profile.port = port;
        SettingsStore::writeData(DatabaseModel::storageKey, *encodeProfileList({profile}));
        model = std::make_unique<DatabaseModel>();
        auto controller = std::make_unique<TransferController>(*model);
        controller->setFileChooser(std::make_unique<ScriptedFileChooser>(answers));
        controller->setDatabase(QStringLiteral("shop"));
        controller->setAvailableTables({QStringLiteral("t")});
        controller->setSelectedTables({QStringLiteral("t")});
        return controller;
    }

    void exportAndWait(TransferController &controller)
    {
        answers.destination = path(QStringLiteral("shop.sql"));
        controller.chooseExportDestination();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.operationRunning(); }, 20000));
    }

    // The statements of a table export up to its row stream, answered as a server would.
    static void answerUpToTheStream(FakeSession &s, const char *engine)
    {
        s.acceptLogin();
        s.expectQuery("USE `shop`");
        s.ok();
        require(s.expectQuery().rfind("SELECT ENGINE FROM information_schema.TABLES", 0) == 0, "engine query");
        s.resultSet({"ENGINE"}, {{engine}});
        if (std::string(engine) != "InnoDB") return;
        s.expectQuery("SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO', time_zone = '+00:00'");
        s.ok();
        s.expectQuery("SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ");
        s.ok();
        s.expectQuery("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY");
        s.ok();
        s.expectQuery("SHOW CREATE TABLE `shop`.`t`");
        s.resultSet({"Table", "Create Table"}, {{"t", "CREATE TABLE `t` (\n  `id` int NOT NULL\n)"}});
        require(s.expectQuery().rfind("SELECT COLUMN_NAME, DATA_TYPE", 0) == 0, "columns query");
        s.resultSet({"COLUMN_NAME", "DATA_TYPE", "CHARACTER_SET_NAME", "CHARACTER_OCTET_LENGTH", "GENERATED"},
                    {{"id", "int", std::nullopt, std::nullopt, "0"}});
        require(s.expectQuery().rfind("SELECT INDEX_NAME", 0) == 0, "unique keys query");
        s.resultSet({"INDEX_NAME", "COLUMN_NAME", "SEQ_IN_INDEX", "COLUMN_NAME IS NULL"}, {});
        require(s.expectQuery().rfind("SELECT COLUMN_NAME\n", 0) == 0, "nullable columns query");
        s.resultSet({"COLUMN_NAME"}, {});
        s.expectQuery("SELECT COUNT(*) FROM `shop`.`t`");
        s.resultSet({"COUNT(*)"}, {{"10"}});
        require(s.expectQuery().rfind("SELECT CONCAT('(', IF(`id` IS NULL", 0) == 0, "row select");
    }
};

TEST_F(SqlExportFakeTest, AStreamThatDisagreesWithItsCountOrHoldsANullDiscardsTheBackup)
{
    struct Case {
        const char *name;
        std::vector<Row> rows;
        QString status;
        std::int64_t transferred;
    };
    std::vector<Row> nine;
    for (int i = 1; i <= 9; ++i) nine.push_back({"('" + std::to_string(i) + "')"});
    std::vector<Row> nullInside = {{"('1')"}, {std::nullopt}, {"('3')"}};
    const Case cases[] = {
        {"nine rows of ten", nine,
         QStringLiteral("Export failed: Table t: expected 10 rows, streamed 9. Backup discarded."), 9},
        {"a NULL row", nullInside, QStringLiteral("Export failed: Unexpected NULL export row"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeMySQLServer server([&](FakeSession &s) {
            answerUpToTheStream(s, "InnoDB");
            s.resultSet({"row"}, c.rows);
        });
        std::unique_ptr<TransferController> controller = controllerFor(server.port());
        exportAndWait(*controller);
        EXPECT_EQ(controller->status(), c.status);
        EXPECT_EQ(controller->transferredRows(), c.transferred);
        EXPECT_EQ(controller->currentTableExpected(), 10);
        EXPECT_FALSE(controller->isWorking());
        EXPECT_FALSE(controller->exportSession().has_value());
        EXPECT_TRUE(entries().isEmpty()) << entries().join(u' ').toStdString();
        EXPECT_EQ(server.finish(), "");
    }
}

TEST_F(SqlExportFakeTest, ATableOfAnotherEngineStopsTheExportBeforeAnySnapshot)
{
    FakeMySQLServer server([&](FakeSession &s) { answerUpToTheStream(s, "MyISAM"); });
    std::unique_ptr<TransferController> controller = controllerFor(server.port());
    exportAndWait(*controller);
    EXPECT_EQ(controller->status(),
              QStringLiteral("Export failed: Consistent data export requires InnoDB. Table t uses MyISAM. Export its "
                             "structure only."));
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(server.finish(), "");
    // The session ended after the engine's answer: nothing more was sent on it but the quit.
    std::vector<Packet> sent = server.receivedPackets();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent.back(), (Packet{0, {0x01}}));
    sent.pop_back();
    const std::string last(sent.back().payload.begin(), sent.back().payload.end());
    EXPECT_NE(last.find("SELECT ENGINE"), std::string::npos);
}

} // namespace
