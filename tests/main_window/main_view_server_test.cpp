// The main window against the scratch server: the database listing when the window first shows,
// Execute from the keyboard while the editor has focus, the table reload after the schema editor
// closes, and the first load of a page after a new connection is saved. The fixture's account
// without a password needs no keyring; the one with a password needs the throwaway keyring.
#include "main_view_fixture.h"

#include "admin/administration_controller.h"
#include "admin/velmora_administration_view.h"
#include "main_window/connection_editor.h"
#include "main_window/main_toolbar.h"
#include "main_window/sql_editor_pane.h"
#include "main_window/status_bar.h"
#include "model/password_store.h"
#include "support/fixture_profile.h"
#include "support/throwaway_keyring.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <optional>
#include <string>
#include <utility>

using namespace velmora;
using velmora::test::MainViewTest;

namespace {

using test::fixtureProfile;

class MainViewOnServer : public MainViewTest {
protected:
    void waitIdle()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isRunning(); }, 20000)) << "still running";
    }
};

TEST_F(MainViewOnServer, ListsTheDatabasesOnceWhenFirstShown)
{
    storeProfiles({fixtureProfile()});
    makeModel(true);
    MainView &v = makeView();
    int listings = 0;
    QObject::connect(model.get(), &DatabaseModel::statusChanged, [&] {
        if (model->status() == QStringLiteral("Connecting\u2026")) ++listings;
    });
    EXPECT_EQ(listings, 0) << "nothing is listed before the window shows";

    showView();
    EXPECT_EQ(listings, 1);
    waitIdle();
    EXPECT_EQ(v.statusBar()->statusLabel()->text(), QStringLiteral("Connected to Scratch server"));
    EXPECT_TRUE(model->databases().contains(QStringLiteral("mysql")));

    // Showing the content again lists nothing more.
    v.hide();
    v.show();
    settle();
    EXPECT_EQ(listings, 1);
}

TEST_F(MainViewOnServer, ListsNothingWithoutASelectedProfile)
{
    storeProfiles({fixtureProfile()});
    makeModel(false);
    showView();
    settle();
    EXPECT_EQ(model->status(), QStringLiteral("Not connected"));
    EXPECT_FALSE(model->isRunning());
    EXPECT_TRUE(model->databases().isEmpty());
}

TEST_F(MainViewOnServer, CtrlReturnInTheEditorRunsTheEditorText)
{
    storeProfiles({fixtureProfile()});
    makeModel(true);
    MainView &v = showView();
    waitIdle();
    showSqlWorkspace();
    QPlainTextEdit *editor = v.sqlEditor()->textView();
    editor->setPlainText(QStringLiteral("SELECT 41 + 1 AS answer"));
    editor->setFocus();
    settle();

    QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
    waitIdle();
    EXPECT_EQ(model->status(), QStringLiteral("Query completed (1 rows)"));
    ASSERT_FALSE(model->queryHistory().empty());
    EXPECT_EQ(model->queryHistory().front().sql, "SELECT 41 + 1 AS answer");
    EXPECT_TRUE(model->queryHistory().front().succeeded);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("SELECT 41 + 1 AS answer"));
}

TEST_F(MainViewOnServer, ClosingTheSchemaEditorReloadsTheSelectedDatabase)
{
    storeProfiles({fixtureProfile()});
    makeModel(true);
    MainView &v = showView();
    waitIdle();
    model->setSelectedDatabase(QStringLiteral("mysql"));
    // The target names another database: the selected one is what gets reloaded.
    v.setSchemaEditorTarget(SchemaEditorTarget(QStringLiteral("information_schema"), std::nullopt));
    v.sheet(MainView::Sheet::schemaEditor)->reject();
    EXPECT_EQ(model->status(), QStringLiteral("Loading tables from mysql\u2026"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->status().startsWith(QStringLiteral("Loaded ")); }, 20000))
        << model->status().toStdString();
    EXPECT_TRUE(model->schemaTables().value(QStringLiteral("mysql")).contains(QStringLiteral("db")));
    EXPECT_FALSE(model->schemaTables().contains(QStringLiteral("information_schema")));
}

// The page on screen loads for a new connection as soon as it is saved, and logs in with the
// password typed in the editor: it does not keep an "Access denied … (using password: NO)".
TEST_F(MainViewOnServer, ANewConnectionsFirstLoadUsesItsPassword)
{
    VELMORA_REQUIRE_THROWAWAY_KEYRING();
    makeModel(false);
    MainView &v = showView();
    v.setAdministrationPage(VelmoraAdminPage::serverStatus);
    settle();
    ASSERT_NE(v.administrationView(), nullptr);
    AdministrationController *page = v.administrationView()->controller();

    v.mainToolbar()->newConnectionAction()->trigger();
    auto *editor = qobject_cast<ConnectionEditor *>(v.sheet(MainView::Sheet::connectionEditor));
    ASSERT_NE(editor, nullptr);
    const Uuid id = v.editing().id;
    const ConnectionProfile server = test::passwordProfile("New server");
    const std::pair<QLineEdit *, std::string> typed[] = {
        {editor->nameField(), server.name},
        {editor->hostField(), server.host},
        {editor->portField(), std::to_string(server.port)},
        {editor->usernameField(), server.username},
        {editor->passwordField(), test::mariadb().password},
    };
    for (const auto &[field, text] : typed) {
        field->selectAll();
        QTest::keyClicks(field, QString::fromStdString(text));
    }
    std::optional<std::optional<QString>> firstLoad; // its error, if any
    QObject::connect(page, &AdministrationController::loadingChanged, [&] {
        if (!firstLoad && !page->loading() && page->profile() && page->profile()->id == id)
            firstLoad = page->errorMessage();
    });
    editor->saveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstLoad.has_value(); }, 20000));
    EXPECT_EQ(*firstLoad, std::nullopt);
    EXPECT_FALSE(page->result().rows.empty());
    NativeMySQLRunner::disconnect(id);
    PasswordStore::save("", id); // leave the keyring as it was found
}

} // namespace
