// The main toolbar: its buttons, caption and actions, and Ctrl+Return anywhere in the window.
#include "admin/velmora_administration_view.h"
#include "main_view_fixture.h"
#include "main_window/connection_editor.h"
#include "main_window/main_toolbar.h"
#include "main_window/query_toolbar.h"
#include "main_window/sql_editor_pane.h"
#include "main_window/status_bar.h"
#include "support/closed_port.h"
#include "widgets/symbol_icons.h"
#include "widgets/vl.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

using namespace velmora;
using velmora::test::MainViewTest;

namespace {

const QString kSelectAConnection = QStringLiteral("Select a connection");

// Status text the model shows when an action runs with no profile selected; the tests below
// compare against it to show that a button, action or key actually reached the model.
TEST_F(MainViewTest, ToolbarHasTheSixButtonsInOrder)
{
    // Each case pairs a button's object name with the text its default action must carry and the
    // name kept in that action's "symbol" property.
    struct Case {
        const char *button;
        const char *title;
        const char *symbol;
    };
    const Case cases[] = {
        {"dashboardButton", "Dashboard", "chart.xyaxis.line"},
        {"newConnectionButton", "New Connection", "plus.rectangle.on.rectangle"},
        {"importExportButton", "Import / Export", "arrow.up.arrow.down.square"},
        {"refreshButton", "Refresh", "arrow.clockwise"},
        {"executeButton", "Execute", "bolt.fill"},
        {"formatSQLButton", "Format SQL", "text.alignleft"},
    };
    // The view is shown at its default size and made active, so the geometry checks below measure
    // a real layout.
    MainView &v = showView();
    MainToolbar *bar = v.mainToolbar();
    EXPECT_EQ(bar->height(), 46);
    EXPECT_EQ(bar->palette().color(QPalette::Window), VL::toolbar());
    EXPECT_EQ(child<QLabel>(bar, "productTitle")->text(), QStringLiteral("MySQL Velmora"));
    EXPECT_FALSE(child<QLabel>(bar, "productIcon")->pixmap().isNull());
    EXPECT_EQ(child<QWidget>(bar, "toolbarRule")->size(), QSize(1, 30));

    // Each button's left edge must lie past the previous right edge, starting from the rule's.
    // This proves that the six buttons follow the rule from left to right in table order and that
    // none overlaps the rule or its neighbour.
    int previousRight = child<QWidget>(bar, "toolbarRule")->geometry().right();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        auto *button = child<QToolButton>(bar, c.button);
        ASSERT_NE(button, nullptr);
        // The title, tooltip and symbol are all read from the default action, so a button without
        // one stops here before the action is dereferenced.
        QAction *action = button->defaultAction();
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(c.title));
        EXPECT_EQ(action->property("symbol").toString(), QString::fromUtf8(c.symbol));
        EXPECT_FALSE(action->icon().isNull());
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_GE(button->width(), 65);
        EXPECT_TRUE(button->isEnabled());
        EXPECT_GT(button->geometry().left(), previousRight);
        previousRight = button->geometry().right();
    }
    // With the window shortcut context, Ctrl+Return fires from any widget inside the main window
    // but not from another top-level window; the two Ctrl+Return tests at the end rely on both
    // halves of this.
    EXPECT_EQ(bar->executeAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Return));
    EXPECT_EQ(bar->executeAction()->shortcutContext(), Qt::WindowShortcut);
    // The caption sits at the right end.
    EXPECT_GT(bar->connectionCaption()->mapTo(bar, QPoint(0, 0)).x(), previousRight);
}

TEST_F(MainViewTest, ToolbarCaptionNamesConnectionAndSchema)
{
    // One profile has a name and one has an empty name, so a selected but unnamed profile can be
    // told apart from having no profile at all.
    ConnectionProfile named;
    named.name = "Warehouse";
    ConnectionProfile unnamed;
    unnamed.name = "";
    storeProfiles({named, unnamed});
    // Passing true keeps the selection the model loads at start-up, so the cases set the selection
    // themselves.
    makeModel(true);
    MainToolbar *bar = makeView().mainToolbar();

    struct Case {
        const char *name;
        std::optional<Uuid> selected;
        const char *database;
        const char *connectionLine;
        const char *schemaLine;
    };
    // A selected profile's name is shown as it is, even when empty. An identifier that matches no
    // stored profile falls back to "No Connection", while the schema line still shows the window's
    // database.
    const Case cases[] = {
        {"no profile", std::nullopt, "", "No Connection", "No default schema"},
        {"named profile", named.id, "", "Warehouse", "No default schema"},
        {"unnamed profile", unnamed.id, "", "", "No default schema"},
        {"with a schema", named.id, "sales", "Warehouse", "sales"},
        {"identifier of no profile", Uuid::random(), "sales", "No Connection", "sales"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both the selection and the database are set in every case, so no row inherits the
        // previous row's values.
        model->setSelectedID(c.selected);
        model->setSelectedDatabase(QString::fromUtf8(c.database));
        EXPECT_EQ(bar->connectionCaption()->text(), QString::fromUtf8(c.connectionLine));
        EXPECT_EQ(bar->schemaCaption()->text(), QString::fromUtf8(c.schemaLine));
    }
    EXPECT_EQ(bar->connectionCaption()->font().pixelSize(), 12);
    EXPECT_EQ(bar->schemaCaption()->font().pixelSize(), 11);
}

// The main toolbar, the query toolbar and the status bar name the database the editor's
// statements run in: the window's choice, else the profile's default, "None" only without
// either; they follow the profile as it is chosen or edited.
TEST_F(MainViewTest, EverySchemaCaptionNamesTheDatabaseTheEditorRunsIn)
{
    // Both profiles point at a closed port, so selecting them opens no session. Only the first
    // profile names a default database.
    ConnectionProfile restoring;
    restoring.name = "Restore";
    restoring.port = test::closedPort();
    restoring.database = "shop_restore";
    ConnectionProfile bare;
    bare.name = "Bare";
    bare.port = test::closedPort();
    storeProfiles({restoring, bare});
    makeModel(true);
    // The start-up selection is kept, and the SQL workspace is built so that the query toolbar and
    // the status bar, whose captions are read, exist.
    MainView &v = showView(true);
    showSqlWorkspace();
    QLabel *queryCaption = v.queryToolbar()->findChild<QLabel *>(QStringLiteral("defaultSchemaName"));
    ASSERT_NE(queryCaption, nullptr);
    // The captions are gathered in a fixed order: main toolbar, query toolbar, status bar. Every
    // expected list in the table follows that order.
    const auto captions = [&] {
        return QStringList{v.mainToolbar()->schemaCaption()->text(), queryCaption->text(),
                           v.statusBar()->schemaLabel()->text()};
    };
    // The three bars word a missing schema differently. This one list stands for that state both
    // in the table and in the editorDatabase check below.
    const QStringList none{"No default schema", "None", "No Schema"};

    struct Case {
        const char *name;
        std::function<void()> step;
        QStringList captions;
    };
    // The steps run in order and build on one another. For example, "the choice withdrawn" expects
    // "shop_restore" only because earlier steps selected the Restore profile and then set "shop".
    const Case cases[] = {
        {"nothing chosen, a profile without a default", [&] { model->setSelectedID(bare.id); }, none},
        {"nothing chosen: the profile's default",
         [&] { model->setSelectedID(restoring.id); },
         {"shop_restore", "shop_restore", "shop_restore"}},
        {"the window's choice", [&] { model->setSelectedDatabase(QStringLiteral("shop")); }, {"shop", "shop", "shop"}},
        {"the choice withdrawn",
         [&] { model->setSelectedDatabase(QString()); },
         {"shop_restore", "shop_restore", "shop_restore"}},
        {"the profile's default edited",
         [&] {
             // A copy with the same identifier and a changed database replaces the stored profile.
             // The captions must follow it without a new selection.
             ConnectionProfile edited = restoring;
             edited.database = "crm";
             model->save(edited, std::string());
         },
         {"crm", "crm", "crm"}},
        {"no profile", [&] { model->setSelectedID(std::nullopt); }, none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The captions are read straight after the step, with no settle, so they must update while
        // the model changes.
        c.step();
        EXPECT_EQ(captions(), c.captions);
        // The editor's statements go where the captions say.
        EXPECT_EQ(model->editorDatabase(), c.captions == none ? QString() : c.captions.first());
    }
}

TEST_F(MainViewTest, DashboardOpensTheDashboardAndTheAdministrationList)
{
    // The view opens on the administration page; showSqlWorkspace then leaves it, so the first
    // trigger starts from the SQL workspace.
    MainView &v = showView();
    QAction *dashboard = v.mainToolbar()->dashboardAction();

    // From the SQL workspace.
    showSqlWorkspace();
    // Triggering from the workspace switches the navigator to mode 0, the administration list, and
    // builds a view on the Dashboard page.
    dashboard->trigger();
    EXPECT_EQ(v.navigatorMode(), 0);
    ASSERT_TRUE(v.administrationPage().has_value());
    EXPECT_EQ(*v.administrationPage(), VelmoraAdminPage::dashboard);
    ASSERT_NE(v.administrationView(), nullptr);
    EXPECT_EQ(v.administrationView()->page(), VelmoraAdminPage::dashboard);

    // From another page: the same view is handed the Dashboard.
    v.setAdministrationPage(VelmoraAdminPage::serverStatus);
    v.setNavigatorMode(1);
    // The view on screen is remembered, so the test can check that a second trigger hands the
    // Dashboard to that same object instead of building a new one.
    VelmoraAdministrationView *shown = v.administrationView();
    dashboard->trigger();
    EXPECT_EQ(v.administrationView(), shown);
    EXPECT_EQ(shown->page(), VelmoraAdminPage::dashboard);
    EXPECT_EQ(v.navigatorMode(), 0);
}

TEST_F(MainViewTest, NewConnectionStartsFromAFreshProfileEachTime)
{
    // The view is not shown; the action still creates and presents the connection editor sheet.
    MainView &v = makeView();
    const std::vector<ConnectionProfile> before = model->profiles();
    Uuid previous;
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        // A password left over from before each press must be cleared by the action, which the
        // editingPassword check below confirms.
        v.setEditingPassword(QStringLiteral("left over"));
        v.mainToolbar()->newConnectionAction()->trigger();
        const ConnectionProfile &p = v.editing();
        EXPECT_EQ(p.name, "New Connection");
        EXPECT_EQ(p.host, "127.0.0.1");
        EXPECT_EQ(p.port, 3306);
        EXPECT_EQ(p.username, "root");
        EXPECT_EQ(p.database, "");
        EXPECT_NE(p.id, previous);
        // The fresh profile's identifier also differs from the model's first stored profile, so
        // the editor is not editing an existing entry.
        EXPECT_NE(p.id, model->profiles().front().id);
        previous = p.id;
        EXPECT_EQ(v.editingPassword(), QString());
        EXPECT_TRUE(v.presenting(MainView::Sheet::connectionEditor));

        // The editor shows the new profile; cancelling adds nothing to the model.
        auto *editor = qobject_cast<ConnectionEditor *>(v.sheet(MainView::Sheet::connectionEditor));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->nameField()->text(), QStringLiteral("New Connection"));
        EXPECT_EQ(editor->passwordField()->text(), QString());
        // Cancelling closes the sheet, and the profile list must still equal the snapshot taken
        // before either press.
        editor->cancelButton()->click();
        EXPECT_FALSE(v.presenting(MainView::Sheet::connectionEditor));
        EXPECT_EQ(model->profiles(), before);
        // Settling lets the closed sheet be deleted before the second press opens another.
        settle();
    }
}

TEST_F(MainViewTest, ImportExportOpensTheTransferDialog)
{
    MainView &v = makeView();
    v.mainToolbar()->importExportAction()->trigger();
    EXPECT_TRUE(v.presenting(MainView::Sheet::databaseTransfer));
    ASSERT_NE(v.sheet(MainView::Sheet::databaseTransfer), nullptr);
}

TEST_F(MainViewTest, RefreshExecuteAndFormatCallTheModel)
{
    MainView &v = makeView();
    MainToolbar *bar = v.mainToolbar();

    // Without a selected profile the model says so at once, which shows the call was made.
    bar->refreshAction()->trigger();
    EXPECT_EQ(model->status(), kSelectAConnection);
    // The status is reset between the two checks, so the second match can only come from the
    // execute button's own call.
    model->setStatus(QStringLiteral("idle"));
    child<QToolButton>(bar, "executeButton")->click();
    EXPECT_EQ(model->status(), kSelectAConnection);

    // Formatting upper-cases the keywords. The identifiers, the operator and the number keep their
    // text.
    model->setSql(QStringLiteral("select id from orders where total > 10"));
    bar->formatSQLAction()->trigger();
    EXPECT_EQ(model->sql(), QStringLiteral("SELECT id FROM orders WHERE total > 10"));
}

// A text editor that claims every key for itself, as a code editor may.
class GreedyEditor : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    // Accepting ShortcutOverride asks Qt to deliver the key to this widget as an ordinary key
    // press, which normally keeps a window shortcut from firing.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        return QPlainTextEdit::event(event);
    }
};

TEST_F(MainViewTest, CtrlReturnExecutesWhileTheEditorHasFocus)
{
    MainView &v = showView();
    showSqlWorkspace();
    QPlainTextEdit *plain = v.sqlEditor()->textView();
    // The greedy editor is parented to the SQL editor pane and placed in its layout, so it lies
    // inside the main window and is deleted with the pane.
    auto *greedy = new GreedyEditor(v.sqlEditor());
    v.sqlEditor()->layout()->addWidget(greedy);

    // The same checks run for the pane's own editor and for one that claims every key. Ctrl+Return
    // must execute in both.
    for (QPlainTextEdit *editor : {plain, static_cast<QPlainTextEdit *>(greedy)}) {
        SCOPED_TRACE(editor == plain ? "plain editor" : "editor that claims every key");
        editor->setPlainText(QStringLiteral("SELECT 1"));
        editor->setFocus();
        settle();
        ASSERT_TRUE(editor->hasFocus());
        model->setStatus(QStringLiteral("idle"));
        QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(model->status(), kSelectAConnection);
        // The unchanged text shows that the key was not also inserted as a line break after
        // running the action.
        EXPECT_EQ(editor->toPlainText(), QStringLiteral("SELECT 1")) << "the key became a line break";

        // A plain Return is still a line break.
        QTest::keyClick(editor, Qt::Key_Return);
        // Exactly one line break: a plain Return still reaches the editor as text input.
        EXPECT_EQ(editor->toPlainText().count(QLatin1Char('\n')), 1);
    }
}

TEST_F(MainViewTest, CtrlReturnBelongsToTheMainWindowOnly)
{
    MainView &v = showView();
    // The connection editor is a separate window. Ctrl+Return typed there must not reach the main
    // window's execute action, so the status stays "idle".
    v.mainToolbar()->newConnectionAction()->trigger();
    auto *editor = qobject_cast<ConnectionEditor *>(v.sheet(MainView::Sheet::connectionEditor));
    ASSERT_NE(editor, nullptr);
    editor->activateWindow();
    // The editor's window must be active before the key is sent; otherwise the key would not reach
    // it and the check would say nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    editor->hostField()->setFocus();
    model->setStatus(QStringLiteral("idle"));
    QTest::keyClick(editor->hostField(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(model->status(), QStringLiteral("idle"));
}

} // namespace
