// What the main window presents: six sheets and the save-query alert, each built afresh and each
// handing its presentation back however it closes; the plan statement; the schema editor's
// table reload; the connection editor's bindings and save action.
// Before any Qt header (it includes libsecret).
#include "support/planted_secret.h"

#include "main_view_fixture.h"

#include "main_window/connection_editor.h"
#include "main_window/navigator.h"
#include "model/password_store.h"
#include "plan/velmora_explain_view.h"
#include "schema_editor/schema_editor_controller.h"
#include "schema_editor/velmora_schema_editor_view.h"
#include "support/stored_profiles.h"
#include "support/throwaway_keyring.h"
#include "widgets/binding.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <functional>

using namespace velmora;
using velmora::test::MainViewTest;
using Sheet = MainView::Sheet;

namespace {

// Drives the main window's modal sheets through MainView's presenting flags, sheet accessors and
// bindings, and checks what they change in the model, the settings and the keyring. kSheets and
// present() let one loop open every sheet kind the way the window's controls do, close it in four
// ways, and watch both sheetPresentationChanged and the sheet pointer. The schema editor is the
// exception throughout: only setSchemaEditorTarget puts it up, taking it down clears the target,
// and closing it reloads the model's selected database. The connection-editor tests type into the
// real fields, so each edit goes through the Binding write-through to the view's working copy and
// password. The keyring tests need the throwaway keyring, and each one erases what it stored.
struct SheetCase {
    const char *name;
    Sheet kind;
    const char *objectName;
    const char *closeControl; // the content's own Close, Done or Cancel
};

// One row per sheet kind; objectName and closeControl are looked up by name, so they must match
// the object names the sheet widgets set on themselves.
const SheetCase kSheets[] = {
    {"plan", Sheet::queryPlan, "explainView", "closeButton"},
    {"history", Sheet::queryHistory, "queryHistorySheet", "doneButton"},
    {"saved queries", Sheet::savedQueries, "savedQueriesSheet", "doneButton"},
    {"save-query alert", Sheet::saveQuery, "saveQueryAlert", "cancelButton"},
    {"transfer", Sheet::databaseTransfer, "databaseTransferView", "closeButton"},
    {"schema editor", Sheet::schemaEditor, "schemaEditorView", "closeButton"},
    {"connection editor", Sheet::connectionEditor, "connectionEditor", "cancelButton"},
};

// Puts the sheet up the way the window's controls do: the schema editor by a target, every
// other sheet by its presentation.
void present(MainView &v, Sheet kind)
{
    // A schema-editor target needs a database and may name a table; setPresenting alone would not
    // show the schema editor (see OnlyATargetPutsTheSchemaEditorUp).
    if (kind == Sheet::schemaEditor)
        v.setSchemaEditorTarget(SchemaEditorTarget(QStringLiteral("shop"), QStringLiteral("orders")));
    else
        v.setPresenting(kind, true);
}

TEST_F(MainViewTest, EverySheetHandsItsPresentationBackHoweverItCloses)
{
    // A way of closing a sheet; the view is passed as well because one way acts on the view rather
    // than on the dialog.
    struct Closing {
        const char *name;
        std::function<void(QDialog *, const SheetCase &, MainView &)> close;
    };
    const Closing closings[] = {
        {"its own control",
         [](QDialog *d, const SheetCase &c, MainView &) { child<QPushButton>(d, c.closeControl)->click(); }},
        {"Escape", [](QDialog *d, const SheetCase &, MainView &) { QTest::keyClick(d, Qt::Key_Escape); }},
        {"closing the window", [](QDialog *d, const SheetCase &, MainView &) { d->close(); }},
        // What the save actions do; for the schema editor it clears the target.
        {"taking it down", [](QDialog *, const SheetCase &c, MainView &v) { v.setPresenting(c.kind, false); }},
    };
    MainView &v = showView();
    // Recording starts before any sheet is presented, so every emission in the loop is counted;
    // the spy is cleared at the top of each pass.
    QSignalSpy announced(&v, &MainView::sheetPresentationChanged);
    for (const SheetCase &c : kSheets) {
        for (const Closing &closing : closings) {
            SCOPED_TRACE(std::string(c.name) + ", closed by " + closing.name);
            announced.clear();
            present(v, c.kind);
            QPointer<QDialog> dialog = v.sheet(c.kind);
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->objectName(), QLatin1String(c.objectName));
            EXPECT_TRUE(dialog->isVisible());
            // Modal to the main window only, not to the whole application.
            EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
            EXPECT_EQ(dialog->parentWidget(), &v);
            EXPECT_TRUE(v.presenting(c.kind));
            // Exactly one announcement per presentation; a second would mean the sheet was built
            // or announced twice.
            ASSERT_EQ(announced.count(), 1);
            EXPECT_EQ(announced.at(0).at(0).value<Sheet>(), c.kind);

            // Each way of closing must bring the flag, the sheet pointer and the signal to the
            // same end state, so one set of checks follows.
            closing.close(dialog, c, v);
            EXPECT_FALSE(v.presenting(c.kind));
            EXPECT_EQ(v.sheet(c.kind), nullptr);
            ASSERT_EQ(announced.count(), 2) << "the close is announced once";
            EXPECT_EQ(announced.at(1).at(0).value<Sheet>(), c.kind);
            // Deletion happens only once pending events run, so the null check waits for settle().
            settle();
            EXPECT_TRUE(dialog.isNull()) << "a closed sheet is discarded";
        }
    }
}

TEST_F(MainViewTest, OnlyATargetPutsTheSchemaEditorUp)
{
    MainView &v = makeView();
    // With no target set, asking to present the schema editor is ignored.
    v.setPresenting(Sheet::schemaEditor, true);
    EXPECT_FALSE(v.presenting(Sheet::schemaEditor));
    EXPECT_EQ(v.sheet(Sheet::schemaEditor), nullptr);
    present(v, Sheet::schemaEditor);
    EXPECT_TRUE(v.presenting(Sheet::schemaEditor));
    EXPECT_NE(v.sheet(Sheet::schemaEditor), nullptr);
    // Taking the schema editor down goes through the target: the target is cleared along with the
    // sheet.
    v.setPresenting(Sheet::schemaEditor, false);
    EXPECT_FALSE(v.schemaEditorTarget().has_value());
    EXPECT_EQ(v.sheet(Sheet::schemaEditor), nullptr);
}

TEST_F(MainViewTest, EachPresentationBuildsTheSheetAfresh)
{
    MainView &v = makeView();
    v.setPresenting(Sheet::queryHistory, true);
    QPointer<QDialog> first = v.sheet(Sheet::queryHistory);
    ASSERT_TRUE(first);
    // The mark lets the next presentation prove it got a new object rather than the same dialog
    // shown again.
    first->setProperty("touched", true);
    first->reject();
    v.setPresenting(Sheet::queryHistory, true);
    QDialog *second = v.sheet(Sheet::queryHistory);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->property("touched").isValid());
    settle();
    // The rejected first dialog is deleted once events run, while the second one stays up.
    EXPECT_TRUE(first.isNull());

    // Setting a field that is already set presents nothing more.
    v.setPresenting(Sheet::queryHistory, true);
    // Presenting while already up returns the same dialog and builds nothing new.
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
        v.setPresenting(Sheet::queryPlan, true);
        auto *plan = qobject_cast<VelmoraExplainView *>(v.sheet(Sheet::queryPlan));
        ASSERT_NE(plan, nullptr);
        EXPECT_EQ(plan->statement(), c.expected ? QString::fromUtf8(c.expected) : model->sql());
        // The plan sheet is closed each pass so the next case builds it afresh with the new
        // selection.
        plan->reject();
    }
}

TEST_F(MainViewTest, SaveQueryAlertAsksForAName)
{
    MainView &v = makeView();
    v.setNewSavedQueryName(QStringLiteral("kept"));
    v.setPresenting(Sheet::saveQuery, true);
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
    // keyClicks after clear() sends each character as a real edit, which exercises the
    // write-through to the view.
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
        // The alert keeps whatever was typed, so the name is reset before each case or the
        // previous case's text would be prefixed.
        v.setNewSavedQueryName(QString());
        v.setPresenting(Sheet::saveQuery, true);
        QDialog *alert = v.sheet(Sheet::saveQuery);
        ASSERT_NE(alert, nullptr);
        QTest::keyClicks(child<QLineEdit>(alert, "queryNameField"), QString::fromUtf8(c.typed));
        child<QPushButton>(alert, c.button)->click();
        // Every button closes the alert, whether or not something was saved.
        EXPECT_FALSE(v.presenting(Sheet::saveQuery));
        EXPECT_EQ(v.sheet(Sheet::saveQuery), nullptr);
        // The count, not the content, shows whether Save stored a query; empty, blank and
        // cancelled cases must leave it unchanged.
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
    // The target names no table, so the controller has nothing to report when it opens.
    EXPECT_FALSE(editor->controller().message().has_value()) << "a new table sends nothing";

    // A target with a new identity replaces the sheet with a fresh one.
    QPointer<QDialog> first = editor;
    const SchemaEditorTarget next(QStringLiteral("shop"), QStringLiteral("orders"));
    // Clearing the selection first lets the new sheet show that it read the profile at build time.
    model->setSelectedID(std::nullopt);
    v.setSchemaEditorTarget(next);
    auto *second = qobject_cast<VelmoraSchemaEditorView *>(v.sheet(Sheet::schemaEditor));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.data());
    EXPECT_EQ(second->target(), next);
    EXPECT_FALSE(second->profile().has_value());
    // With no profile the sheet reports the missing connection instead of loading.
    EXPECT_EQ(child<QLabel>(second, "outcomeLabel")->text(), QStringLiteral("Connect to MySQL first."));
    second->reject();
    // Rejecting the sheet takes the target down with it.
    EXPECT_FALSE(v.schemaEditorTarget().has_value());
    settle();
    EXPECT_TRUE(first.isNull());
}

TEST_F(MainViewTest, ClosingTheSchemaEditorReloadsTheSelectedDatabaseOnly)
{
    // No profile is selected, so a reload shows at once as the model's refusal.
    MainView &v = makeView();
    const QString refusal = QStringLiteral("Select a MySQL connection");

    // A marker status: any reload overwrites it, so an unchanged "idle" proves that nothing
    // reloaded.
    model->setStatus(QStringLiteral("idle"));
    v.setSchemaEditorTarget(SchemaEditorTarget(QStringLiteral("shop"), QStringLiteral("orders")));
    v.sheet(Sheet::schemaEditor)->reject();
    EXPECT_EQ(model->status(), QStringLiteral("idle")) << "no database selected: no reload";

    model->setSelectedDatabase(QStringLiteral("crm"));
    v.setSchemaEditorTarget(SchemaEditorTarget(QStringLiteral("shop"), QStringLiteral("orders")));
    EXPECT_EQ(model->status(), QStringLiteral("idle")) << "opening reloads nothing";
    child<QPushButton>(v.sheet(Sheet::schemaEditor), "closeButton")->click();
    // The refusal text shows the reload ran, for the selected database, and was refused only
    // because no profile is selected.
    EXPECT_EQ(model->status(), refusal);
}

TEST_F(MainViewTest, ConnectionEditorEditsTheWorkingCopy)
{
    MainView &v = makeView();
    // A snapshot of the stored profiles, compared after Cancel to prove nothing was stored.
    const std::vector<ConnectionProfile> before = model->profiles();
    ConnectionProfile start;
    start.name = "Old";
    start.port = 3307;
    v.setEditing(start);
    v.setEditingPassword(QStringLiteral("secret"));
    v.setPresenting(Sheet::connectionEditor, true);
    auto *editor = qobject_cast<ConnectionEditor *>(v.sheet(Sheet::connectionEditor));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->width(), 520);
    EXPECT_EQ(editor->nameField()->text(), QStringLiteral("Old"));
    EXPECT_EQ(editor->portField()->text(), QStringLiteral("3307"));
    EXPECT_EQ(editor->passwordField()->text(), QStringLiteral("secret"));
    // The password is shown masked, though the working password holds it in full.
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
        // Selecting all first makes the typed text replace the field's contents instead of
        // appending to them.
        e.field->selectAll();
        QTest::keyClicks(e.field, QString::fromUtf8(e.typed));
    }
    // Starting from the original keeps every untyped field, such as the id, in the comparison; the
    // password is kept apart from the profile, in editingPassword.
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
    // Typing "33a" sets the port to 3, then 33, and the "a" leaves it at 33; an empty field
    // likewise keeps 33.
    EXPECT_EQ(v.editing().port, 33);
    editor->portField()->selectAll();
    QTest::keyClick(editor->portField(), Qt::Key_Backspace);
    EXPECT_EQ(v.editing().port, 33);

    // Cancel stores nothing and leaves the edits in the working copy.
    editor->cancelButton()->click();
    EXPECT_FALSE(v.presenting(Sheet::connectionEditor));
    EXPECT_EQ(model->profiles(), before);
    // Cancel closes the sheet without reverting the working copy.
    EXPECT_EQ(v.editing().name, "Staging");
    EXPECT_EQ(v.editingPassword(), QStringLiteral("pw 2"));
}

TEST_F(MainViewTest, ConnectionEditorSaveStoresSelectsAndCloses)
{
    // Save writes the password into the keyring, so without the throwaway keyring the test is
    // skipped.
    VELMORA_REQUIRE_THROWAWAY_KEYRING();
    MainView &v = makeView();
    ConnectionProfile profile;
    profile.name = "Saved from the editor";
    profile.port = 3390;
    v.setEditing(profile);
    v.setEditingPassword(QStringLiteral("pw-1"));
    v.setPresenting(Sheet::connectionEditor, true);
    auto *editor = qobject_cast<ConnectionEditor *>(v.sheet(Sheet::connectionEditor));
    ASSERT_NE(editor, nullptr);
    editor->saveButton()->click();

    EXPECT_FALSE(v.presenting(Sheet::connectionEditor));
    EXPECT_EQ(v.sheet(Sheet::connectionEditor), nullptr);
    ASSERT_FALSE(model->profiles().empty());
    // The new profile is expected at the end of the list, with the field values it was given.
    EXPECT_EQ(model->profiles().back(), profile);
    // Saving also selects the profile, which is why other tests point theirs at port 1.
    EXPECT_EQ(model->selected(), profile);
    EXPECT_EQ(PasswordStore::read(profile.id), "pw-1");
    PasswordStore::save("", profile.id); // leave the keyring as it was found
}

// A stored password the editor cannot show (bytes that are not UTF-8 text, as another tool may
// store) stays in the keyring when the profile is saved with the field untouched; typing a new
// one replaces it, and typing then clearing the field removes it.
TEST_F(MainViewTest, ConnectionEditorKeepsAStoredPasswordItCannotRead)
{
    VELMORA_REQUIRE_THROWAWAY_KEYRING();
    const std::string unreadable("pw\xff\xfe", 4);
    // stored is what the keyring holds for the profile after Save; nullopt means no item at all.
    struct Case {
        const char *name;
        std::function<void(QLineEdit *)> type;
        std::optional<std::string> stored;
    };
    const Case cases[] = {
        {"field untouched", [](QLineEdit *) {}, unreadable},
        {"a new password typed", [](QLineEdit *field) { QTest::keyClicks(field, QStringLiteral("new-pw")); },
         std::string("new-pw")},
        {"typed, then cleared on purpose",
         [](QLineEdit *field) {
             QTest::keyClicks(field, QStringLiteral("x"));
             QTest::keyClick(field, Qt::Key_Backspace);
         },
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchSettings scratch;
        ConnectionProfile profile;
        profile.name = "Stored by another tool";
        profile.port = 1; // saving selects it: nothing may answer there
        storeProfiles({profile});
        // Both are discarded so that makeView builds a fresh model and window that read the
        // profile just stored.
        view.reset();
        model.reset();
        MainView &v = makeView();
        // The bytes are planted straight into the keyring, since the editor's own path stores only
        // text.
        ASSERT_TRUE(test::plantSecret(profile.id, unreadable));

        v.navigator()->edit(profile);
        auto *editor = qobject_cast<ConnectionEditor *>(v.sheet(Sheet::connectionEditor));
        ASSERT_NE(editor, nullptr);
        // The editor shows an empty field with a placeholder instead of the unreadable bytes.
        EXPECT_TRUE(editor->passwordField()->text().isEmpty());
        EXPECT_EQ(editor->passwordField()->placeholderText(),
                  QStringLiteral("Unchanged: the stored password cannot be shown"));
        // One character typed and then deleted leaves the field empty but counts as a deliberate
        // clear, so the stored item is removed.
        c.type(editor->passwordField());
        editor->saveButton()->click();

        EXPECT_FALSE(v.presenting(Sheet::connectionEditor));
        EXPECT_EQ(test::secretBytes(profile.id), c.stored);
        PasswordStore::save("", profile.id); // leave the keyring as it was found
    }
}

// Two windows on one settings file: the connection editor of this one stays open while another
// window renames the profile, or stores a password for it. Save applies what this editor's user
// changed to the profile as it is stored then, and changes the keyring only when something was
// typed in the password field, clearing it included.
TEST_F(MainViewTest, AnEditorLeftOpenSavesOnlyWhatItsUserChanged)
{
    VELMORA_REQUIRE_THROWAWAY_KEYRING();
    struct Case {
        const char *name;
        // nullopt means no keyring item exists for the profile.
        std::optional<std::string> before;    // the password stored when the editor opens
        std::optional<std::string> fromOther; // what the other window stores with its rename
        std::function<void(ConnectionEditor *)> edit;
        const char *storedName;
        const char *storedHost;
        std::optional<std::string> stored; // the keyring's item afterwards
    };
    const auto type = [](QLineEdit *field, const char *text) {
        field->selectAll();
        QTest::keyClicks(field, QString::fromUtf8(text));
    };
    // The field kept is whichever window changed it: the other window's rename survives unless the
    // name is typed here, and its stored password survives unless the password field is touched
    // here.
    const Case cases[] = {
        {"nothing touched", std::nullopt, std::string("n-pw"), [](ConnectionEditor *) {}, "B-renamed-N", "db.local",
         std::string("n-pw")},
        {"the host changed", std::nullopt, std::string("n-pw"),
         [&](ConnectionEditor *e) { type(e->hostField(), "replica.local"); }, "B-renamed-N", "replica.local",
         std::string("n-pw")},
        {"renamed here too", std::string("old-pw"), std::nullopt,
         [&](ConnectionEditor *e) { type(e->nameField(), "B-renamed-O"); }, "B-renamed-O", "db.local",
         std::string("old-pw")},
        {"a password typed", std::nullopt, std::string("n-pw"),
         [&](ConnectionEditor *e) { type(e->passwordField(), "o-pw"); }, "B-renamed-N", "db.local",
         std::string("o-pw")},
        {"the password cleared on purpose", std::string("old-pw"), std::nullopt,
         [](ConnectionEditor *e) {
             e->passwordField()->selectAll();
             QTest::keyClick(e->passwordField(), Qt::Key_Backspace);
         },
         "B-renamed-N", "db.local", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchSettings scratch;
        ConnectionProfile b;
        b.name = "B-prof";
        b.host = "db.local";
        b.port = 1; // saving selects it: nothing may answer there
        storeProfiles({b});
        view.reset();
        model.reset();
        MainView &v = makeView();
        // Planted before the editor opens, so the editor starts from this password.
        if (c.before) {
            ASSERT_TRUE(test::plantSecret(b.id, *c.before));
        }

        v.navigator()->edit(b);
        auto *editor = qobject_cast<ConnectionEditor *>(v.sheet(Sheet::connectionEditor));
        ASSERT_NE(editor, nullptr);
        {
            // A second model on the same settings stands in for the other window; it goes out of
            // scope after its write is flushed.
            DatabaseModel other;
            ConnectionProfile renamed = b;
            renamed.name = "B-renamed-N";
            other.save(renamed, c.fromOther);
            test::settleSettings();
        }
        // Edits made after the other window's save must merge with the profile as stored now, not
        // overwrite it with the copy the editor opened with.
        c.edit(editor);
        editor->saveButton()->click();
        test::settleSettings();

        const auto stored = test::storedProfiles();
        ASSERT_TRUE(stored.has_value());
        ASSERT_EQ(stored->size(), 1u);
        EXPECT_EQ(stored->front().name, c.storedName);
        EXPECT_EQ(stored->front().host, c.storedHost);
        // The window's model must agree with the settings on disk after the save.
        EXPECT_EQ(model->profiles(), *stored);
        EXPECT_EQ(model->selectedID(), b.id);
        EXPECT_EQ(test::secretBytes(b.id), c.stored);
        PasswordStore::save("", b.id); // leave the keyring as it was found
    }
}

TEST(ConnectionEditorKeys, ReturnOrEnterInAnyFieldSaves)
{
    ConnectionProfile working;
    working.name.clear();
    working.port = 3306;
    QString password;
    std::vector<ConnectionProfile> saved;
    // Built without a MainView: the bindings read and write the local variables, and the save
    // callback records the working copy at the moment of saving.
    ConnectionEditor editor(Binding<ConnectionProfile>([&] { return working; },
                                                       [&](const ConnectionProfile &p) { working = p; }),
                            Binding<QString>([&] { return password; }, [&](const QString &p) { password = p; }),
                            [&] { saved.push_back(working); });
    editor.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    // Save is the default button and Cancel is neither default nor autoDefault, so Return in any
    // field reaches Save.
    EXPECT_TRUE(editor.saveButton()->isDefault());
    EXPECT_FALSE(editor.cancelButton()->isDefault());
    EXPECT_FALSE(editor.cancelButton()->autoDefault());

    struct Case {
        const char *name;
        QLineEdit *field;
        Qt::Key key;
    };
    const Case cases[] = {
        {"name, Return", editor.nameField(), Qt::Key_Return},
        {"host, Return", editor.hostField(), Qt::Key_Return},
        {"port, Return", editor.portField(), Qt::Key_Return},
        {"user, Return", editor.usernameField(), Qt::Key_Return},
        {"password, Return", editor.passwordField(), Qt::Key_Return},
        {"schema, Return", editor.databaseField(), Qt::Key_Return},
        {"name, Enter", editor.nameField(), Qt::Key_Enter},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        saved.clear();
        c.field->setFocus();
        QTest::keyClicks(c.field, QStringLiteral("7"));
        // Keypad Enter carries KeypadModifier; it must save just like Return.
        QTest::keyClick(c.field, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        // Saved once, with the keystroke typed just before.
        ASSERT_EQ(saved.size(), 1u);
        // Equal to the working copy, so the "7" typed just before the key was written through
        // before Save ran.
        EXPECT_EQ(saved.front(), working);
    }
    EXPECT_EQ(working.name, "77"); // typed twice into the name
    // The port field held "3306" and one "7" was appended, giving 33067; the name got a "7" twice
    // because it has two cases.
    EXPECT_EQ(working.port, 33067);
    EXPECT_EQ(password, QStringLiteral("7"));

    // Escape still cancels: nothing is saved.
    saved.clear();
    // Escape in a field closes the editor without calling the save callback.
    QTest::keyClick(editor.hostField(), Qt::Key_Escape);
    EXPECT_TRUE(saved.empty());
    EXPECT_FALSE(editor.isVisible());
}

} // namespace
