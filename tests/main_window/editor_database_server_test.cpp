// The editor's statements run in the database the window shows (or the profile's own when the
// window shows none), whatever database the transfer dialog or the schema editor chose meanwhile
// for the same profile; a USE typed in the editor holds for its later statements. Against the
// scratch server, through the model and the views' own controllers.
#include "model/database_model.h"
#include "model/profile_list_codec.h"
#include "model/settings_store.h"
#include "schema_editor/schema_editor_controller.h"
#include "support/fixture_profile.h"
#include "support/qstring_printer.h"
#include "support/scratch_settings.h"
#include "transfer/dialog/transfer_controller.h"
#include "wire/native_mysql_runner.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace velmora;

namespace {

using test::admin;

class EditorDatabase : public ::testing::Test {
protected:
    test::ScratchSettings settings;
    const std::string suffix = Uuid::random().toString().substr(0, 8);
    const std::string shop = "vm_ed_shop_" + suffix;
    const std::string restore = "vm_ed_restore_" + suffix;
    const std::string crm = "vm_ed_crm_" + suffix;
    std::unique_ptr<DatabaseModel> model;

    void SetUp() override
    {
        for (const std::string &name : {shop, restore, crm}) {
            admin("CREATE DATABASE " + quoteIdentifier(name));
            admin("CREATE TABLE " + quoteIdentifier(name) + ".orders (id INT PRIMARY KEY)");
        }
    }

    void TearDown() override
    {
        if (model) NativeMySQLRunner::disconnect(model->profiles().front().id);
        for (const std::string &name : {shop, restore, crm}) admin("DROP DATABASE IF EXISTS " + quoteIdentifier(name));
    }

    // A fresh model whose one profile names `defaultDatabase`; its session opens with the listing.
    void makeModel(const std::string &defaultDatabase = {})
    {
        ConnectionProfile profile = test::fixtureProfile("Fixture");
        profile.database = defaultDatabase;
        SettingsStore::writeData(DatabaseModel::storageKey, *encodeProfileList({profile}));
        model = std::make_unique<DatabaseModel>();
        model->loadDatabases();
        ASSERT_TRUE(idle());
        ASSERT_NE(model->status(), QStringLiteral("Error")) << model->result().message;
    }

    bool idle() const
    {
        return QTest::qWaitFor([&] { return !model->isRunning(); }, 20000);
    }

    // What the editor's next statement answers; runs the text as typed, without formatting.
    std::string editorRuns(const std::string &sql)
    {
        model->runSQL(QString::fromStdString(sql));
        if (!idle()) return "(still running)";
        if (model->status() == QStringLiteral("Error")) return "Error: " + model->result().message;
        if (model->result().rows.empty() || model->result().rows[0].size() == 0) return "(no rows)";
        return std::string(model->result().rows[0][0]);
    }

    // The transfer dialog opened, its database picked and its tables listed, then closed.
    void pickInTransferDialog(const std::string &database)
    {
        TransferController controller(*model);
        controller.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.loadingDatabases(); }, 20000));
        controller.setDatabase(QString::fromStdString(database));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !controller.loadingDatabases() && !controller.loadingTables(); }, 20000));
        ASSERT_EQ(controller.availableTables(), QStringList{QStringLiteral("orders")})
            << controller.status().toStdString();
        controller.close();
    }

    // The schema editor opened on a table of `database`, loaded, optionally made to execute
    // `statement`, and closed.
    void openSchemaEditor(const std::string &database, const QString &statement = {})
    {
        SchemaEditorController editor(model->profiles().front(),
                                      SchemaEditorTarget(QString::fromStdString(database), QStringLiteral("orders")));
        editor.load();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.busy(); }, 20000));
        ASSERT_FALSE(editor.originalDDL().isEmpty())
            << (editor.message() ? *editor.message() : QString()).toStdString();
        if (statement.isEmpty()) return;
        editor.setProposedSQL(statement);
        editor.executeDDL();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.busy(); }, 20000));
        ASSERT_TRUE(editor.successful()) << (editor.message() ? *editor.message() : QString()).toStdString();
    }

    bool holdsProbe(const std::string &database)
    {
        return admin("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" + database
                     + "' AND TABLE_NAME = 'probe'")
                   .rows[0][0]
               == "1";
    }
};

TEST_F(EditorDatabase, WithNoneShownTheEditorRunsInNoneWhateverTheOtherViewsChose)
{
    makeModel();
    ASSERT_TRUE(model->selectedDatabase().isEmpty());
    EXPECT_EQ(editorRuns("SELECT DATABASE()"), "NULL");

    pickInTransferDialog(restore);
    EXPECT_EQ(editorRuns("SELECT DATABASE()"), "NULL");
    // An unqualified statement finds no database to land in.
    EXPECT_EQ(editorRuns("CREATE TABLE probe (i INT)").rfind("Error: ", 0), 0u);
    EXPECT_FALSE(holdsProbe(restore));

    // The schema editor's own statement still runs in its table's database.
    openSchemaEditor(shop, QStringLiteral("CREATE TABLE probe (i INT)"));
    EXPECT_TRUE(holdsProbe(shop));
    EXPECT_EQ(editorRuns("SELECT DATABASE()"), "NULL");
}

TEST_F(EditorDatabase, TheEditorRunsInTheDatabaseTheWindowShowsOrTheProfilesOwn)
{
    struct Case {
        const char *name;
        std::string profileDefault;
        std::string selected;
        std::string expected;
    };
    const Case cases[] = {
        {"the profile's default database", shop, "", shop},
        {"the database the window shows", "", crm, crm},
        {"the window's over the profile's", shop, crm, crm},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        makeModel(c.profileDefault);
        model->setSelectedDatabase(QString::fromStdString(c.selected));
        EXPECT_EQ(editorRuns("SELECT DATABASE()"), c.expected);
        pickInTransferDialog(restore);
        EXPECT_EQ(editorRuns("SELECT DATABASE()"), c.expected);
        openSchemaEditor(restore);
        EXPECT_EQ(editorRuns("SELECT DATABASE()"), c.expected);
        NativeMySQLRunner::disconnect(model->profiles().front().id);
    }
}

TEST_F(EditorDatabase, AUseTypedInTheEditorHoldsForItsLaterStatements)
{
    makeModel();
    model->setSelectedDatabase(QString::fromStdString(shop));
    EXPECT_EQ(editorRuns("USE " + quoteIdentifier(crm)), "(no rows)");
    EXPECT_EQ(editorRuns("SELECT DATABASE()"), crm);

    pickInTransferDialog(restore);
    openSchemaEditor(shop);
    EXPECT_EQ(editorRuns("SELECT DATABASE()"), crm);

    // Choosing another database in the window moves the editor there.
    model->setSelectedDatabase(QString::fromStdString(restore));
    EXPECT_EQ(editorRuns("SELECT DATABASE()"), restore);
}

} // namespace
