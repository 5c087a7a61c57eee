// What the main window presents: six sheets and the save-query alert, each built afresh and each
// handing its presenting field back however it closes; the plan statement; the schema editor's
// table reload; the connection editor's bindings and save action.
#include "main_view_fixture.h"

#include "main_window/connection_editor.h"
#include "model/password_store.h"
#include "plan/velmora_explain_view.h"
#include "schema_editor/velmora_schema_editor_view.h"
#include "support/throwaway_keyring.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

using namespace velmora;
using velmora::test::MainViewTest;
using Sheet = MainView::Sheet;

namespace {

struct SheetCase {
    const char *name;
    Sheet kind;
    const char *objectName;
    const char *closeControl; // the content's own Close, Done or Cancel
    std::function<void(MainView &)> present;
    std::function<bool(const MainView &)> presenting;
};

const SheetCase kSheets[] = {
    {"plan", Sheet::queryPlan, "explainView", "closeButton", [](MainView &v) { v.setShowingQueryPlan(true); },
     [](const MainView &v) { return v.showingQueryPlan(); }},
    {"history", Sheet::queryHistory, "queryHistorySheet", "doneButton",
     [](MainView &v) { v.setShowingQueryHistory(true); }, [](const MainView &v) { return v.showingQueryHistory(); }},
    {"saved queries", Sheet::savedQueries, "savedQueriesSheet", "doneButton",
     [](MainView &v) { v.setShowingSavedQueries(true); }, [](const MainView &v) { return v.showingSavedQueries(); }},
    {"save-query alert", Sheet::saveQuery, "saveQueryAlert", "cancelButton",
     [](MainView &v) { v.setShowingSaveQuery(true); }, [](const MainView &v) { return v.showingSaveQuery(); }},
    {"transfer", Sheet::databaseTransfer, "databaseTransferView", "closeButton",
     [](MainView &v) { v.setShowingDatabaseTransfer(true); },
     [](const MainView &v) { return v.showingDatabaseTransfer(); }},
    {"schema editor", Sheet::schemaEditor, "schemaEditorView", "closeButton",
     [](MainView &v) { v.setSchemaEditorTarget(SchemaEditorTarget(QStringLiteral("shop"), QStringLiteral("orders"))); },
     [](const MainView &v) { return v.schemaEditorTarget().has_value(); }},
    {"connection editor", Sheet::connectionEditor, "connectionEditor", "cancelButton",
     [](MainView &v) { v.setShowingEditor(true); }, [](const MainView &v) { return v.showingEditor(); }},
};

TEST_F(MainViewTest, EverySheetHandsItsFieldBackHoweverItCloses)
{
    struct Closing {
        const char *name;
        std::function<void(QDialog *, const SheetCase &, MainView &)> close;
    };
    const Closing closings[] = {
        {"its own control",
         [](QDialog *d, const SheetCase &c, MainView &) { child<QPushButton>(d, c.closeControl)->click(); }},
        {"Escape", [](QDialog *d, const SheetCase &, MainView &) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"closing the window", [](QDialog *d, const SheetCase &, MainView &) { d->close(); }},
        {"the field", [](QDialog *, const SheetCase &c, MainView &v) {
             // What the save actions do: clearing the field closes the sheet.
             switch (c.kind) {
             case Sheet::queryPlan: v.setShowingQueryPlan(false); break;
             case Sheet::queryHistory: v.setShowingQueryHistory(false); break;
             case Sheet::savedQueries: v.setShowingSavedQueries(false); break;
             case Sheet::saveQuery: v.setShowingSaveQuery(false); break;
             case Sheet::databaseTransfer: v.setShowingDatabaseTransfer(false); break;
             case Sheet::schemaEditor: v.setSchemaEditorTarget(std::nullopt); break;
             case Sheet::connectionEditor: v.setShowingEditor(false); break;
             }
         }},
    };
    MainView &v = showView();
    for (const SheetCase &c : kSheets) {
        for (const Closing &closing : closings) {
            SCOPED_TRACE(std::string(c.name) + ", closed by " + closing.name);
            c.present(v);
            QPointer<QDialog> dialog = v.sheet(c.kind);
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->objectName(), QLatin1String(c.objectName));
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
            EXPECT_EQ(dialog->parentWidget(), &v);
            EXPECT_TRUE(c.presenting(v));

            closing.close(dialog, c, v);
            EXPECT_FALSE(c.presenting(v));
            EXPECT_EQ(v.sheet(c.kind), nullptr);
            settle();
            EXPECT_TRUE(dialog.isNull()) << "a closed sheet is discarded";
        }
    }
}

TEST_F(MainViewTest, EachPresentationBuildsTheSheetAfresh)
{
    MainView &v = makeView();
    v.setShowingQueryHistory(true);
    QPointer<QDialog> first = v.sheet(Sheet::queryHistory);
    ASSERT_TRUE(first);
    first->setProperty("touched", true);
    first->reject();
    v.setShowingQueryHistory(true);
    QDialog *second = v.sheet(Sheet::queryHistory);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->property("touched").isValid());
    settle();
    EXPECT_TRUE(first.isNull());

    // Setting a field that is already set presents nothing more.
    v.setShowingQueryHistory(true);
    EXPECT_EQ(v.sheet(Sheet::queryHistory), second);
}

TEST_F(MainViewTest, PlanSheetExplainsTheSelectionOrTheWholeEditor)
{
    struct Case {
        const char *name;
        const char *selection;
        const char *expected; // nullptr: the whole editor text
    };
    const Case cases[] = {
        {"no selection", "", nullptr},
        {"blank selection", "  \n\t \r\n", nullptr},
        {"selection with spaces around it", "  SELECT 2 \n", "  SELECT 2 \n"},
        {"plain selection", "SELECT 3", "SELECT 3"},
    };
    MainView &v = makeView();
    model->setSql(QStringLiteral("SELECT 1;\nSELECT 2;"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        v.setSelectedSQL(QString::fromUtf8(c.selection));
        v.setShowingQueryPlan(true);
        auto *plan = qobject_cast<VelmoraExplainView *>(v.sheet(Sheet::queryPlan));
        ASSERT_NE(plan, nullptr);
        EXPECT_EQ(plan->statement(), c.expected ? QString::fromUtf8(c.expected) : model->sql());
        plan->reject();
    }
}

TEST_F(MainViewTest, SaveQueryAlertAsksForAName)
{
    MainView &v = makeView();
    v.setNewSavedQueryName(QStringLiteral("kept"));
    v.setShowingSaveQuery(true);
    QDialog *alert = v.sheet(Sheet::saveQuery);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Save SQL Query"));
    EXPECT_EQ(child<QLabel>(alert, "titleLabel")->text(), QStringLiteral("Save SQL Query"));
    EXPECT_EQ(child<QLabel>(alert, "messageLabel")->text(),
              QStringLiteral("Save the current SQL in your local query library."));
    auto *name = child<QLineEdit>(alert, "queryNameField");
    EXPECT_EQ(name->placeholderText(), QStringLiteral("Query name"));
    EXPECT_EQ(name->text(), QStringLiteral("kept")); // the field shows the bound text
    EXPECT_EQ(child<QPushButton>(alert, "saveButton")->text(), QStringLiteral("Save"));
    EXPECT_EQ(child<QPushButton>(alert, "cancelButton")->text(), QStringLiteral("Cancel"));

    // Typing writes through to the field of the view.
    name->clear();
    QTest::keyClicks(name, QStringLiteral("draft"));
    EXPECT_EQ(v.newSavedQueryName(), QStringLiteral("draft"));
    alert->reject();
}

TEST_F(MainViewTest, SaveQueryAlertSavesOnlyOnSaveWithAName)
{
    struct Case {
        const char *name;
        const char *typed;
        const char *button;
        bool saved;
    };
    const Case cases[] = {
        {"save", "  Big orders ", "saveButton", true},
        {"save with an empty name", "", "saveButton", false},
        {"save with a blank name", "   ", "saveButton", false},
        {"cancel", "Big orders", "cancelButton", false},
    };
    MainView &v = makeView();
    model->setSql(QStringLiteral("SELECT * FROM orders WHERE total > 100"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = model->savedQueries().size();
        v.setNewSavedQueryName(QString());
        v.setShowingSaveQuery(true);
        QDialog *alert = v.sheet(Sheet::saveQuery);
        ASSERT_NE(alert, nullptr);
        QTest::keyClicks(child<QLineEdit>(alert, "queryNameField"), QString::fromUtf8(c.typed));
        child<QPushButton>(alert, c.button)->click();
        EXPECT_FALSE(v.showingSaveQuery());
        EXPECT_EQ(v.sheet(Sheet::saveQuery), nullptr);
        ASSERT_EQ(model->savedQueries().size(), before + (c.saved ? 1 : 0));
        if (c.saved) {
            EXPECT_EQ(model->savedQueries().front().name, "Big orders");
            EXPECT_EQ(model->savedQueries().front().sql, "SELECT * FROM orders WHERE total > 100");
        }
        // The alert never empties the name; the query toolbar does before it opens it.
        EXPECT_EQ(v.newSavedQueryName(), QString::fromUtf8(c.typed));
    }
}

TEST_F(MainViewTest, SchemaEditorGetsTheSelectedProfileAndTheTarget)
{
    storeProfiles({ConnectionProfile()});
    makeModel(true);
    MainView &v = makeView();
    const SchemaEditorTarget target(QStringLiteral("shop"), std::nullopt);
    v.setSchemaEditorTarget(target);
    auto *editor = qobject_cast<VelmoraSchemaEditorView *>(v.sheet(Sheet::schemaEditor));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->target(), target);
    EXPECT_EQ(editor->profile(), model->selected());
    EXPECT_NE(child<QLabel>(editor, "messageLabel")->text(), QStringLiteral("Connect to MySQL first."));

    // A target with a new identity replaces the sheet with a fresh one.
    QPointer<QDialog> first = editor;
    const SchemaEditorTarget next(QStringLiteral("shop"), QStringLiteral("orders"));
    model->setSelectedID(std::nullopt);
    v.setSchemaEditorTarget(next);
    auto *second = qobject_cast<VelmoraSchemaEditorView *>(v.sheet(Sheet::schemaEditor));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.data());
    EXPECT_EQ(second->target(), next);
    EXPECT_FALSE(second->profile().has_value());
    EXPECT_EQ(child<QLabel>(second, "messageLabel")->text(), QStringLiteral("Connect to MySQL first."));
    second->reject();
    EXPECT_FALSE(v.schemaEditorTarget().has_value());
    settle();
    EXPECT_TRUE(first.isNull());
}

TEST_F(MainViewTest, ClosingTheSchemaEditorReloadsTheSelectedDatabaseOnly)
{
    // No profile is selected, so a reload shows at once as the model's refusal.
    MainView &v = makeView();
    const QString refusal = QStringLiteral("Select a MySQL connection");

    model->setStatus(QStringLiteral("idle"));
    v.setSchemaEditorTarget(SchemaEditorTarget(QStringLiteral("shop"), QStringLiteral("orders")));
    v.sheet(Sheet::schemaEditor)->reject();
    EXPECT_EQ(model->status(), QStringLiteral("idle")) << "no database selected: no reload";

    model->setSelectedDatabase(QStringLiteral("crm"));
    v.setSchemaEditorTarget(SchemaEditorTarget(QStringLiteral("shop"), QStringLiteral("orders")));
    EXPECT_EQ(model->status(), QStringLiteral("idle")) << "opening reloads nothing";
    child<QPushButton>(v.sheet(Sheet::schemaEditor), "closeButton")->click();
    EXPECT_EQ(model->status(), refusal);
}

TEST_F(MainViewTest, ConnectionEditorEditsTheWorkingCopy)
{
    MainView &v = makeView();
    const std::vector<ConnectionProfile> before = model->profiles();
    ConnectionProfile start;
    start.name = "Old";
    start.port = 3307;
    v.setEditing(start);
    v.setEditingPassword(QStringLiteral("secret"));
    v.setShowingEditor(true);
    auto *editor = qobject_cast<ConnectionEditor *>(v.sheet(Sheet::connectionEditor));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->width(), 520);
    EXPECT_EQ(editor->nameField()->text(), QStringLiteral("Old"));
    EXPECT_EQ(editor->portField()->text(), QStringLiteral("3307"));
    EXPECT_EQ(editor->passwordField()->text(), QStringLiteral("secret"));
    EXPECT_EQ(editor->passwordField()->echoMode(), QLineEdit::Password);

    struct Edit {
        const char *name;
        QLineEdit *field;
        const char *typed;
    };
    const Edit edits[] = {
        {"name", editor->nameField(), "Staging"},
        {"host", editor->hostField(), "localhost"},
        {"port", editor->portField(), "3310"},
        {"user", editor->usernameField(), "deploy"},
        {"password", editor->passwordField(), "pw 2"},
        {"schema", editor->databaseField(), "crm"},
    };
    for (const Edit &e : edits) {
        SCOPED_TRACE(e.name);
        e.field->selectAll();
        QTest::keyClicks(e.field, QString::fromUtf8(e.typed));
    }
    ConnectionProfile expected = start;
    expected.name = "Staging";
    expected.host = "localhost";
    expected.port = 3310;
    expected.username = "deploy";
    expected.database = "crm";
    EXPECT_EQ(v.editing(), expected);
    EXPECT_EQ(v.editingPassword(), QStringLiteral("pw 2"));

    // Text that is not a whole number leaves the port as it was.
    editor->portField()->selectAll();
    QTest::keyClicks(editor->portField(), QStringLiteral("33a"));
    EXPECT_EQ(v.editing().port, 33);
    editor->portField()->selectAll();
    QTest::keyClick(editor->portField(), Qt::Key_Backspace);
    EXPECT_EQ(v.editing().port, 33);

    // Cancel stores nothing and leaves the edits in the working copy.
    editor->cancelButton()->click();
    EXPECT_FALSE(v.showingEditor());
    EXPECT_EQ(model->profiles(), before);
    EXPECT_EQ(v.editing().name, "Staging");
    EXPECT_EQ(v.editingPassword(), QStringLiteral("pw 2"));
}

TEST_F(MainViewTest, ConnectionEditorSaveStoresSelectsAndCloses)
{
    VELMORA_REQUIRE_THROWAWAY_KEYRING();
    MainView &v = makeView();
    ConnectionProfile profile;
    profile.name = "Saved from the editor";
    profile.port = 3390;
    v.setEditing(profile);
    v.setEditingPassword(QStringLiteral("pw-1"));
    v.setShowingEditor(true);
    auto *editor = qobject_cast<ConnectionEditor *>(v.sheet(Sheet::connectionEditor));
    ASSERT_NE(editor, nullptr);
    editor->saveButton()->click();

    EXPECT_FALSE(v.showingEditor());
    EXPECT_EQ(v.sheet(Sheet::connectionEditor), nullptr);
    ASSERT_FALSE(model->profiles().empty());
    EXPECT_EQ(model->profiles().back(), profile);
    EXPECT_EQ(model->selected(), profile);
    EXPECT_EQ(PasswordStore::read(profile.id), "pw-1");
    PasswordStore::save("", profile.id); // leave the keyring as it was found
}

} // namespace
