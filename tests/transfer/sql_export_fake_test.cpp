// The export against the scripted server, for what a real server will not do on request: a
// stream shorter than the count, a NULL in place of a row's text, an engine check that stops the
// export before any snapshot is opened, and MySQL 8's name for a collection of shapes.
#include "support/fake_mysql_server.h"
#include "support/qstring_printer.h"
#include "transfer/dialog_on_fake_server.h"
#include "wire/native_mysql_runner.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace velmora;
using namespace velmora::test;

namespace {

class SqlExportFakeTest : public DialogOnFakeServer {
protected:
    std::unique_ptr<TransferController> controllerFor(std::int64_t port)
    {
        auto controller = DialogOnFakeServer::controllerFor(port);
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

    // The statements of a table export up to its row stream, answered as a server would, for a
    // table of `columns` (name, type, character set, octet length, generated) that counts `count`
    // rows. Returns the row select.
    static std::string answerUpToTheStream(FakeSession &s, const char *engine,
                                           const std::vector<Row> &columns = {{"id", "int", std::nullopt, std::nullopt,
                                                                               "0"}},
                                           const char *count = "10")
    {
        s.acceptLogin();
        s.expectQuery("USE `shop`");
        s.ok();
        require(s.expectQuery().rfind("SELECT ENGINE FROM information_schema.TABLES", 0) == 0, "engine query");
        s.resultSet({"ENGINE"}, {{engine}});
        if (std::string(engine) != "InnoDB") return {};
        s.expectQuery("SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO', time_zone = '+00:00'");
        s.ok();
        s.expectQuery("SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ");
        s.ok();
        s.expectQuery("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY");
        s.ok();
        s.expectQuery("SHOW CREATE TABLE `shop`.`t`");
        s.resultSet({"Table", "Create Table"}, {{"t", "CREATE TABLE `t` (\n  `id` int NOT NULL\n)"}});
        require(s.expectQuery().rfind("SELECT COLUMN_NAME, DATA_TYPE", 0) == 0, "columns query");
        s.resultSet({"COLUMN_NAME", "DATA_TYPE", "CHARACTER_SET_NAME", "CHARACTER_OCTET_LENGTH", "GENERATED"}, columns);
        require(s.expectQuery().rfind("SELECT INDEX_NAME", 0) == 0, "unique keys query");
        s.resultSet({"INDEX_NAME", "COLUMN_NAME", "SEQ_IN_INDEX", "COLUMN_NAME IS NULL"}, {});
        require(s.expectQuery().rfind("SELECT COLUMN_NAME\n", 0) == 0, "nullable columns query");
        s.resultSet({"COLUMN_NAME"}, {});
        s.expectQuery("SELECT COUNT(*) FROM `shop`.`t`");
        s.resultSet({"COUNT(*)"}, {{count}});
        std::string select = s.expectQuery();
        require(select.rfind("SELECT CONCAT('(', IF(`id` IS NULL", 0) == 0, "row select");
        return select;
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

// MySQL 8 reports a GEOMETRYCOLLECTION column as geomcollection: its value is bytes, so it goes
// out in hexadecimal like every other spatial type. A carriage return in a literal is written as
// \r, and a row whose bytes are not UTF-8 (what QUOTE() would have made of such a value) is
// refused with its table and column, never repaired.
TEST_F(SqlExportFakeTest, RowsGoOutAsTextEveryClientReadsTheSameOrNotAtAll)
{
    const std::vector<Row> columns = {{"id", "int", std::nullopt, std::nullopt, "0"},
                                      {"shapes", "geomcollection", std::nullopt, std::nullopt, "0"},
                                      {"note", "varchar", "utf8mb4", "40", "0"}};
    const std::string collection = "IF(`shapes` IS NULL, 'NULL', IF(OCTET_LENGTH(`shapes`) = 0, '''''', "
                                   "CONCAT('0x', HEX(`shapes`))))";
    struct Case {
        const char *name;
        std::string row;
        QString status;
        QByteArray line; // in the dump, when one was written
    };
    const Case cases[] = {
        {"a collection in hexadecimal", "('1',0x000000000107000000,'ok')",
         QStringLiteral("Export complete and SHA-256 verified: 1 tables, 0 views, 1 rows"),
         "INSERT INTO `t` (`id`, `shapes`, `note`) VALUES ('1',0x000000000107000000,'ok');\n"},
        {"carriage returns", "('1',NULL,'\ra\r\nb\\\\\r')",
         QStringLiteral("Export complete and SHA-256 verified: 1 tables, 0 views, 1 rows"),
         "INSERT INTO `t` (`id`, `shapes`, `note`) VALUES ('1',NULL,'\\ra\\r\nb\\\\\\r');\n"},
        {"bytes that are not UTF-8",
         "('1','\x01\x07\xC0\xFF','ok')",
         QStringLiteral("Export failed: Table t, column shapes: a value is not valid UTF-8. Backup discarded."),
         {}},
        {"a truncated sequence in the last column",
         "('1',0x01,'caf\xC3')",
         QStringLiteral("Export failed: Table t, column note: a value is not valid UTF-8. Backup discarded."),
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &name : entries()) QFile::remove(path(name));
        std::string select;
        FakeMySQLServer server([&](FakeSession &s) {
            select = answerUpToTheStream(s, "InnoDB", columns, "1");
            s.resultSet({"row"}, {{c.row}});
            if (c.line.isEmpty()) return;
            s.expectQuery("COMMIT");
            s.ok();
        });
        std::unique_ptr<TransferController> controller = controllerFor(server.port());
        exportAndWait(*controller);
        EXPECT_EQ(controller->status(), c.status);
        EXPECT_NE(select.find(collection), std::string::npos) << select;
        if (c.line.isEmpty()) {
            EXPECT_TRUE(entries().isEmpty()) << entries().join(u' ').toStdString();
        } else {
            EXPECT_TRUE(contents(QStringLiteral("shop.sql")).endsWith(c.line));
        }
        EXPECT_FALSE(controller->exportSession().has_value());
        EXPECT_EQ(server.finish(), "");
    }
}

} // namespace
