// Schema loads against the scripted server: the exact statements a quoting-hostile database
// name produces (and no USE), and a column listing that fails after the table listing worked.
#include "model/database_model.h"
#include "model/profile_list_codec.h"
#include "model/settings_store.h"
#include "support/fake_mysql_server.h"
#include "support/qstring_printer.h"
#include "support/scratch_settings.h"
#include "wire/native_mysql_runner.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace velmora;
using namespace velmora::test;

TEST(SchemaBrowsingStatements, AFailedColumnListingOnlyLosesTheColumns)
{
    const struct {
        const char *name;
        std::function<void(FakeSession &)> columnReply;
    } cases[] = {
        {"refused", [](FakeSession &s) { s.err(1142, "42000", "SELECT command denied to user 'x'@'localhost'"); }},
        {"more rows than one result may hold",
         [](FakeSession &s) {
             std::vector<Row> rows;
             rows.reserve(100001);
             for (int i = 0; i < 100001; ++i) rows.push_back({"t", "c" + std::to_string(i)});
             s.resultSet({"TABLE_NAME", "COLUMN_NAME"}, rows);
         }},
    };
    // A backtick, an apostrophe and a trailing backslash: each quoting rule shows in the bytes.
    const QString database = QStringLiteral("a`b'c\\");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchSettings settings;
        FakeMySQLServer server([&](FakeSession &s) {
            // The listings name the database themselves: the session's own stays unselected.
            s.acceptLogin();
            s.expectQuery("SHOW FULL TABLES FROM `a``b'c\\`");
            s.resultSet({"Tables_in_a`b'c\\", "Table_type"},
                        {{"orders", "BASE TABLE"}, {"v_orders", "VIEW"}, {"innodb_x", "SYSTEM VIEW"}});
            s.expectQuery("SELECT TABLE_NAME, COLUMN_NAME FROM information_schema.COLUMNS "
                          "WHERE TABLE_SCHEMA = 'a`b''c\\\\' ORDER BY TABLE_NAME, ORDINAL_POSITION");
            c.columnReply(s);
        });
        ConnectionProfile profile;
        profile.port = server.port();
        SettingsStore::writeData(DatabaseModel::storageKey, *encodeProfileList({profile}));
        DatabaseModel model;
        model.setStatus("before");
        model.loadTables(database);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.status().startsWith("Loaded"); }, 20000))
            << model.status().toStdString();
        EXPECT_EQ(model.status(), "Loaded 2 tables and 1 views from a`b'c\\");
        EXPECT_EQ(model.schemaTables().value(database), (QStringList{"orders", "innodb_x"}));
        EXPECT_EQ(model.schemaViews().value(database), QStringList{"v_orders"});
        ASSERT_TRUE(model.schemaColumns().contains(database));
        EXPECT_TRUE(model.schemaColumns().value(database).isEmpty());
        EXPECT_TRUE(model.result().message.empty()); // not reported anywhere
        NativeMySQLRunner::disconnect(profile.id);
        EXPECT_EQ(server.finish(), "");
    }
}
