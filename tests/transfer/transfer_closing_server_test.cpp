// An import whose dialog closed while its last statement waited at the scratch server for a lock
// another session held: the statement completes once the lock goes, and the main window says the
// import completed, not that the closing stopped it.
#include "export_on_server.h"
#include "support/qstring_printer.h"
#include "wire/mysql_wire_connection.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace velmora;
using namespace velmora::test;

namespace {

class TransferClosingServerTest : public ExportOnServer {};

TEST_F(TransferClosingServerTest, AnImportWhoseLastStatementRanAfterTheClosingCompleted)
{
    const std::string database = makeDatabase("closing", {"CREATE TABLE t (id INT PRIMARY KEY) ENGINE=InnoDB",
                                                          "CREATE TABLE u (id INT PRIMARY KEY) ENGINE=InnoDB"});
    put(QStringLiteral("restore.sql"), "INSERT INTO u VALUES (1);\nINSERT INTO u VALUES (2);\n"
                                       "INSERT INTO u VALUES (3);\nINSERT INTO t VALUES (4);\n");
    // A session of the test's own, apart from the program's one session thread, holds t until the
    // dialog has closed.
    MySQLWireConnection holder(mariadb().host, mariadb().port);
    holder.markHost(mariadb().host);
    holder.authenticate(mariadb().user, mariadb().password, database);
    holder.query("LOCK TABLES t WRITE");

    std::unique_ptr<TransferController> controller = dialogOn(database);
    answers.toOpen = path(QStringLiteral("restore.sql"));
    controller->chooseImportSource();
    controller->confirmImport();
    // The statement the status names has been handed to the server, whatever happens after.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return controller->status() == QStringLiteral("Importing statement 4 · line 4"); }, 20000))
        << controller->status().toStdString();
    controller->close();
    holder.query("UNLOCK TABLES");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->operationRunning(); }, 60000));

    EXPECT_EQ(controller->status(), QStringLiteral("Import complete: 4 statements. Use Verify Restored Database to "
                                                   "compare with the export manifest."));
    EXPECT_EQ(model->status(),
              QStringLiteral("Import into %1 ended after its dialog closed: Import complete: 4 statements. Use "
                             "Verify Restored Database to compare with the export manifest.")
                  .arg(QString::fromStdString(database)));
    EXPECT_EQ(cell("SELECT COUNT(*) FROM " + quoteIdentifier(database) + ".t"), "1");
}

} // namespace
