// The navigator without a server: its two lists and the switch between them, the administration
// pages in their sections, the connection rows with their highlight and context menu, and the
// connection editor opened from a row.
#include "main_view_fixture.h"
#include "results_fixture.h"

#include "admin/velmora_administration_view.h"
#include "main_window/connection_editor.h"
#include "main_window/connection_list.h"
#include "main_window/navigator.h"
#include "main_window/schema_tree.h"
#include "model/password_store.h"
#include "support/throwaway_keyring.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>

using namespace velmora;
using velmora::test::MainViewTest;
using Sheet = MainView::Sheet;

namespace {

// Every field but the name and port keeps the profile's default.
ConnectionProfile profileNamed(const char *name)
{
    ConnectionProfile p;
    p.name = name;
    // Nothing listens here: a listing that slips through fails at once instead of reaching
    // whatever server runs on the usual port.
    p.port = 1;
    return p;
}

QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    for (QAction *action : menu->actions()) texts.push_back(action->text());
    return texts;
}

// Returns the first top-level action whose text matches exactly, or nullptr.
QAction *menuAction(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions())
        if (action->text() == text) return action;
    return nullptr;
}

// Scrolling first keeps the row's centre inside the viewport, where the click can reach it.
void clickRow(QAbstractItemView *view, const QModelIndex &index)
{
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

// The text of the tooltip a row shows on hovering, as the user reads it: Qt renders a tooltip
// that might be markup as rich text.
QString shownToolTip(QAbstractItemView *view, const QModelIndex &index)
{
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    // A ToolTip help event at the row's centre makes the view show that row's tip; QToolTip::text
    // reads it back, and hiding it leaves nothing over for the next call.
    QHelpEvent hover(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view->viewport(), &hover);
    const QString tip = QToolTip::text();
    QToolTip::hideText();
    QTextDocument rendered;
    // A name such as "<b>x</b>&amp;" shown as rich text would read "x&", so comparing the rendered
    // text with the raw name catches a tip that treats the name as markup.
    if (Qt::mightBeRichText(tip))
        rendered.setHtml(tip);
    else
        rendered.setPlainText(tip);
    return rendered.toPlainText();
}

TEST_F(MainViewTest, SwitchChoosesTheListAndNothingElse)
{
    MainView &v = showView();
    Navigator *nav = v.navigator();
    EXPECT_EQ(nav->picker()->accessibleName(), QStringLiteral("Navigator"));
    EXPECT_EQ(nav->administrationModeButton()->text(), QStringLiteral("Administration"));
    EXPECT_EQ(nav->schemasModeButton()->text(), QStringLiteral("Schemas"));

    struct Case {
        const char *name;
        std::function<void()> act;
        int mode;
        bool administrationShown;
    };
    // Mode 0 alone shows the administration list; any other value, 7 or -1 included, shows the
    // schemas, and the value is still stored as given.
    const Case cases[] = {
        {"at start", [] {}, 1, false},
        {"Administration clicked", [&] { QTest::mouseClick(nav->administrationModeButton(), Qt::LeftButton); }, 0, true},
        {"Schemas clicked", [&] { QTest::mouseClick(nav->schemasModeButton(), Qt::LeftButton); }, 1, false},
        {"mode set to 0", [&] { v.setNavigatorMode(0); }, 0, true},
        {"any other mode", [&] { v.setNavigatorMode(7); }, 7, false},
        {"negative mode", [&] { v.setNavigatorMode(-1); }, -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(v.navigatorMode(), c.mode);
        EXPECT_EQ(nav->administrationNavigator()->isVisible(), c.administrationShown);
        EXPECT_EQ(nav->schemasNavigator()->isVisible(), !c.administrationShown);
        EXPECT_EQ(nav->administrationModeButton()->isChecked(), c.administrationShown);
        EXPECT_EQ(nav->schemasModeButton()->isChecked(), !c.administrationShown);
        // The workspace keeps the Dashboard it opened with.
        EXPECT_EQ(v.administrationPage(), std::optional<VelmoraAdminPage>(VelmoraAdminPage::dashboard));
    }
}

TEST_F(MainViewTest, AdministrationListShowsThePagesBySection)
{
    struct Case {
        VelmoraAdminPage page;
        const char *title;
        const char *symbol;
    };
    // Each case holds the page, its row title and the symbol name its icon comes from.
    const Case management[] = {
        {VelmoraAdminPage::serverStatus, "Server Status", "server.rack"},
        {VelmoraAdminPage::clientConnections, "Client Connections", "person.2"},
        {VelmoraAdminPage::users, "Users and Privileges", "person.crop.circle.badge.checkmark"},
        {VelmoraAdminPage::variables, "Status and System Variables", "slider.horizontal.3"},
        {VelmoraAdminPage::serverLogs, "Server Error Log", "text.alignleft"},
    };
    const Case performance[] = {
        {VelmoraAdminPage::dashboard, "Dashboard", "chart.xyaxis.line"},
        {VelmoraAdminPage::performanceReports, "Performance Reports", "chart.bar.xaxis"},
        {VelmoraAdminPage::slowQueries, "Slow Query Analysis", "tortoise"},
        {VelmoraAdminPage::tableIO, "Table I/O Hotspots", "externaldrive"},
        {VelmoraAdminPage::innodbMetrics, "InnoDB Metrics", "internaldrive"},
        {VelmoraAdminPage::innodbLocks, "InnoDB Lock Waits", "lock.shield"},
        {VelmoraAdminPage::connectionStatistics, "Connection Statistics", "network"},
        {VelmoraAdminPage::performanceSchema, "Performance Schema Setup", "gauge.with.dots.needle.67percent"},
    };
    // The section table is checked directly before any view exists, and its page counts must match
    // the cases.
    const auto &sections = Navigator::administrationSections();
    EXPECT_STREQ(sections[0].title, "MANAGEMENT");
    EXPECT_STREQ(sections[1].title, "PERFORMANCE");
    ASSERT_EQ(sections[0].pages.size(), std::size(management));
    ASSERT_EQ(sections[1].pages.size(), std::size(performance));

    MainView &v = showView();
    v.setNavigatorMode(0);
    Navigator *nav = v.navigator();
    QStringList sectionTitles;
    for (auto *label : nav->administrationNavigator()->findChildren<QLabel *>(QStringLiteral("administrationSectionTitle")))
        sectionTitles.push_back(label->text());
    EXPECT_EQ(sectionTitles, (QStringList{"MANAGEMENT", "PERFORMANCE"}));

    // Top to bottom: every row of the first section above every row of the second.
    int lastY = -1;
    // A generic lambda because the two case arrays differ in length; pages[i] ties the section
    // table's order to the case order.
    const auto checkSection = [&](const auto &cases, const std::vector<VelmoraAdminPage> &pages) {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const Case &c = cases[i];
            SCOPED_TRACE(c.title);
            EXPECT_EQ(pages[i], c.page);
            QAbstractButton *row = nav->administrationRow(c.page);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->text(), QString::fromUtf8(c.title));
            EXPECT_EQ(c.page.icon(), QString::fromUtf8(c.symbol));
            EXPECT_FALSE(row->icon().isNull());
            // Each row's top is measured in navigator coordinates and must be strictly below the
            // row before it.
            const int y = row->mapTo(nav, QPoint(0, 0)).y();
            EXPECT_GT(y, lastY);
            lastY = y;
        }
    };
    checkSection(management, sections[0].pages);
    checkSection(performance, sections[1].pages);
}

TEST_F(MainViewTest, AdministrationRowOpensItsPageAndIsHighlighted)
{
    MainView &v = showView();
    Navigator *nav = v.navigator();
    v.setNavigatorMode(0);
    // Clicking a row opens its page while the switch stays on mode 0.
    QTest::mouseClick(nav->administrationRow(VelmoraAdminPage::innodbLocks), Qt::LeftButton);
    EXPECT_EQ(v.administrationPage(), std::optional<VelmoraAdminPage>(VelmoraAdminPage::innodbLocks));
    EXPECT_EQ(v.navigatorMode(), 0) << "a row does not touch the switch";
    ASSERT_NE(v.administrationView(), nullptr);
    EXPECT_EQ(v.administrationView()->page(), VelmoraAdminPage::innodbLocks);

    // From the schema list a page row is out of sight, but the page stays; coming back shows it
    // highlighted.
    v.setNavigatorMode(1);
    EXPECT_EQ(v.administrationPage(), std::optional<VelmoraAdminPage>(VelmoraAdminPage::innodbLocks));
    v.setNavigatorMode(0);
    QWidget *row = nav->administrationRow(VelmoraAdminPage::innodbLocks);
    EXPECT_TRUE(row->property("highlighted").toBool());
    // A pixel two rows down from the top, at mid-width, is compared with the same point on the
    // Users row, whose page is not open.
    const QColor tint = row->grab().toImage().pixelColor(row->width() / 2, 2);
    const QColor plain = nav->administrationRow(VelmoraAdminPage::users)->grab().toImage().pixelColor(row->width() / 2, 2);
    EXPECT_NE(tint, plain) << "the open page's row is tinted";

    // Without a page, no row is tinted: every row looks like an untinted one.
    v.closeAdministration();
    v.setNavigatorMode(0);
    for (VelmoraAdminPage page : VelmoraAdminPage::allCases()) {
        SCOPED_TRACE(page.rawValue().toStdString());
        QWidget *r = nav->administrationRow(page);
        EXPECT_FALSE(r->property("highlighted").toBool());
        EXPECT_EQ(r->grab().toImage().pixelColor(r->width() / 2, 2), plain);
    }
}

TEST_F(MainViewTest, SchemaBrowserHeadersAndEmptyLists)
{
    // Nothing is stored, yet the model still makes one default profile, which the list shows as
    // its one row.
    storeProfiles({});
    makeModel(false);
    MainView &v = showView();
    Navigator *nav = v.navigator();
    EXPECT_EQ(child<QLabel>(nav, "schemasTitle")->text(), QStringLiteral("SCHEMAS"));
    EXPECT_EQ(child<QLabel>(nav, "schemasTitle")->font().pixelSize(), 11);
    EXPECT_TRUE(child<QLabel>(nav, "schemasTitle")->font().bold());
    QWidget *connectionsHeader = child<QWidget>(nav, "connectionsHeader");
    EXPECT_EQ(connectionsHeader->height(), Navigator::sectionHeaderHeight);
    EXPECT_EQ(child<QLabel>(connectionsHeader, "sectionTitle")->text(), QStringLiteral("MYSQL CONNECTIONS"));
    EXPECT_EQ(child<QWidget>(nav, "schemasHeader")->height(), Navigator::schemasHeaderHeight);
    // The connection list has a fixed height of 125.
    EXPECT_EQ(nav->connectionList()->height(), 125);
    EXPECT_TRUE(nav->refreshButton()->text().isEmpty());
    EXPECT_FALSE(nav->refreshButton()->icon().isNull());
    EXPECT_TRUE(nav->refreshButton()->toolTip().isEmpty());

    // No databases: an empty tree. The model made a default profile, which shows as one row.
    EXPECT_EQ(nav->schemaTree()->model()->rowCount(), 0);
    EXPECT_EQ(nav->connectionList()->model()->rowCount(), 1);

    // The refresh button asks for the list even when nothing can answer.
    QTest::mouseClick(nav->refreshButton(), Qt::LeftButton);
    // The click still reaches the model, and its status changes even though no listing can
    // succeed.
    EXPECT_EQ(model->status(), QStringLiteral("Select a connection"));
}

TEST_F(MainViewTest, NavigatorGivesWayToTheNarrowestSplit)
{
    MainView &v = showView();
    Navigator *nav = v.navigator();
    // Both lists are checked; settle lets the layout update before the size hint is read.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        v.setNavigatorMode(mode);
        settle();
        EXPECT_LE(nav->minimumSizeHint().width(), MainView::navigatorMinimumWidth);
    }
    // On the administration page the window still opens at its fixed minimum.
    EXPECT_EQ(v.minimumSize(), QSize(800, 520));
}

TEST_F(MainViewTest, ConnectionRowsFollowTheProfilesAndTheSelection)
{
    const ConnectionProfile first = profileNamed("First");
    // The names hold markup, and one is empty; the rows return the raw text unchanged.
    const ConnectionProfile second = profileNamed("Second <b>bold</b>");
    const ConnectionProfile third = profileNamed("");
    storeProfiles({first, second, third});
    makeModel(false);
    MainView &v = showView();
    ConnectionList *list = v.navigator()->connectionList();
    QAbstractItemModel *rows = list->model();
    ASSERT_EQ(rows->rowCount(), 3);
    EXPECT_EQ(rows->index(0, 0).data().toString(), QStringLiteral("First"));
    EXPECT_EQ(rows->index(1, 0).data().toString(), QStringLiteral("Second <b>bold</b>"));
    EXPECT_EQ(rows->index(2, 0).data().toString(), QString());
    EXPECT_EQ(list->profileAt(rows->index(1, 0)), second);
    // An invalid index maps to no profile.
    EXPECT_FALSE(list->profileAt(QModelIndex()).has_value());

    struct Case {
        const char *name;
        std::optional<Uuid> selected;
        int highlightedRow; // -1: none
    };
    // An identifier matching no stored profile highlights no row, just as no selection does.
    const Case cases[] = {
        {"nothing selected", std::nullopt, -1},
        {"second selected", second.id, 1},
        {"identifier of no profile", Uuid::random(), -1},
        {"third selected", third.id, 2},
    };
    // The colour is sampled 12 pixels in from the right edge at row 0's centre, before anything is
    // selected, to serve as the unhighlighted reference.
    const QColor plain = list->viewport()->grab().toImage().pixelColor(list->viewport()->width() - 12,
                                                                         list->visualRect(rows->index(0, 0)).center().y());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model->setSelectedID(c.selected);
        // Processing events lets the list repaint for the new selection before it is grabbed.
        QCoreApplication::processEvents();
        const QImage shot = list->viewport()->grab().toImage();
        for (int row = 0; row < rows->rowCount(); ++row) {
            SCOPED_TRACE(row);
            const QPoint probe(list->viewport()->width() - 12, list->visualRect(rows->index(row, 0)).center().y());
            EXPECT_EQ(shot.pixelColor(probe) != plain, row == c.highlightedRow);
        }
    }

    // A profile saved later is listed at once.
    ConnectionProfile fourth = profileNamed("Fourth");
    // The list grows as soon as the profile is saved, with no events processed in between.
    model->save(fourth, "");
    ASSERT_EQ(rows->rowCount(), 4);
    EXPECT_EQ(rows->index(3, 0).data().toString(), QStringLiteral("Fourth"));
}

// Names that Qt would take for markup in a tooltip.
const char *const kMarkupNames[] = {"<img src=x>", "<b>x</b>&amp;", "two  spaces\n and a line", "plain"};

// Each row's rendered tip must read exactly as its name, markup included.
TEST_F(MainViewTest, ConnectionNamesShowLiterallyInTooltips)
{
    std::vector<ConnectionProfile> profiles;
    for (const char *name : kMarkupNames) profiles.push_back(profileNamed(name));
    storeProfiles(profiles);
    makeModel(false);
    ConnectionList *list = showView().navigator()->connectionList();
    for (int row = 0; row < int(std::size(kMarkupNames)); ++row) {
        SCOPED_TRACE(kMarkupNames[row]);
        EXPECT_EQ(shownToolTip(list, list->model()->index(row, 0)), QString::fromUtf8(kMarkupNames[row]));
    }
}

using NavigatorServedTest = velmora::test::ResultsTest;

TEST_F(NavigatorServedTest, DatabaseNamesShowLiterallyInTooltips)
{
    std::vector<velmora::test::Row> names;
    for (const char *name : kMarkupNames) names.push_back({name});
    // The stub server answers SHOW DATABASES with one row per markup name.
    serve({{"SHOW DATABASES;", rows({"Database"}, names)}});
    MainView &v = showView(true);
    model->loadDatabases();
    // The listing runs in the background and is waited on until the model goes idle.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isRunning(); }, 20000));
    ASSERT_EQ(model->databases().size(), qsizetype(std::size(kMarkupNames)));
    settle();
    SchemaTree *tree = v.navigator()->schemaTree();
    for (int row = 0; row < int(std::size(kMarkupNames)); ++row) {
        SCOPED_TRACE(kMarkupNames[row]);
        EXPECT_EQ(shownToolTip(tree, tree->model()->index(row, 0)), QString::fromUtf8(kMarkupNames[row]));
    }
}

TEST_F(MainViewTest, PickingAConnectionSelectsItAndListsItsDatabasesEveryTime)
{
    const ConnectionProfile first = profileNamed("First");
    const ConnectionProfile second = profileNamed("Second");
    storeProfiles({first, second});
    makeModel(false);
    MainView &v = showView();
    ConnectionList *list = v.navigator()->connectionList();
    int listings = 0;
    // Each "Connecting…" status counts as one listing started.
    QObject::connect(model.get(), &DatabaseModel::statusChanged, [&] {
        if (model->status() == QStringLiteral("Connecting\u2026")) ++listings;
    });
    for (int pick = 1; pick <= 2; ++pick) {
        SCOPED_TRACE(pick);
        clickRow(list, list->model()->index(1, 0));
        EXPECT_EQ(model->selectedID(), second.id);
        // Clicking the already selected row on the second pass still starts a listing.
        EXPECT_EQ(listings, pick) << "also when it is already selected";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isRunning(); }, 20000));
        // With nothing listening on port 1 the listing fails and the model reports Error.
        EXPECT_EQ(model->status(), QStringLiteral("Error")) << "nothing listens on port 1";
    }
}

TEST_F(MainViewTest, EditConnectionOpensTheEditorOnThatProfileOnly)
{
    const ConnectionProfile first = profileNamed("First");
    ConnectionProfile second = profileNamed("Second");
    second.host = "db.internal";
    second.username = "deploy";
    second.database = "crm";
    storeProfiles({first, second});
    makeModel(false);
    model->setSelectedID(first.id);
    MainView &v = showView();
    ConnectionList *list = v.navigator()->connectionList();
    // Kept so the end of the test can show that editing lists nothing.
    const QString statusBefore = model->status();

    // A right click on the row, as the window system delivers it.
    const QPoint at = list->visualRect(list->model()->index(1, 0)).center();
    // A mouse context-menu event on row 1, sent to the viewport the way the window system sends
    // it.
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &click);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    // A connection row's menu holds exactly one action.
    EXPECT_EQ(menuTexts(menu), QStringList{"Edit Connection"});
    menuAction(menu, QStringLiteral("Edit Connection"))->trigger();
    menu->close();

    EXPECT_TRUE(v.presenting(MainView::Sheet::connectionEditor));
    // The editor gets the right-clicked profile, not the selected one.
    EXPECT_EQ(v.editing(), second);
    // Nothing stored for it (or no keyring at all): an empty password.
    EXPECT_EQ(v.editingPassword(), QString());
    EXPECT_EQ(model->selectedID(), first.id) << "the selection stays";
    EXPECT_EQ(model->status(), statusBefore) << "nothing is listed";
    auto *editor = qobject_cast<ConnectionEditor *>(v.sheet(Sheet::connectionEditor));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->hostField()->text(), QStringLiteral("db.internal"));
    EXPECT_EQ(editor->usernameField()->text(), QStringLiteral("deploy"));
    EXPECT_EQ(editor->databaseField()->text(), QStringLiteral("crm"));
    editor->cancelButton()->click();

    // No menu outside the rows.
    EXPECT_EQ(list->contextMenu(QModelIndex()), nullptr);
}

TEST_F(MainViewTest, ConnectionEditorShowsItsFieldsInOrder)
{
    MainView &v = makeView();
    v.setPresenting(MainView::Sheet::connectionEditor, true);
    auto *editor = qobject_cast<ConnectionEditor *>(v.sheet(Sheet::connectionEditor));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(child<QLabel>(editor, "titleLabel")->text(), QStringLiteral("Connection Settings"));
    auto *form = editor->findChild<QFormLayout *>();
    ASSERT_NE(form, nullptr);
    const std::pair<const char *, QLineEdit *> fields[] = {
        {"Connection Name", editor->nameField()}, {"Hostname", editor->hostField()},
        {"Port", editor->portField()},            {"Username", editor->usernameField()},
        {"Password (System Keyring)", editor->passwordField()}, {"Default Schema", editor->databaseField()},
    };
    // Six rows, each field paired with its label in the order listed.
    ASSERT_EQ(form->rowCount(), int(std::size(fields)));
    for (int row = 0; row < form->rowCount(); ++row) {
        SCOPED_TRACE(fields[row].first);
        EXPECT_EQ(form->itemAt(row, QFormLayout::FieldRole)->widget(), fields[row].second);
        auto *label = qobject_cast<QLabel *>(form->itemAt(row, QFormLayout::LabelRole)->widget());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromUtf8(fields[row].first));
    }
    EXPECT_EQ(editor->passwordField()->echoMode(), QLineEdit::Password);
    // Save answers Return; Cancel never does.
    EXPECT_TRUE(editor->saveButton()->isDefault());
    EXPECT_FALSE(editor->cancelButton()->autoDefault());
    editor->reject();
}

// Edit Connection, then Save or Cancel, with the password in the real (throwaway) keyring.
TEST_F(MainViewTest, EditedConnectionIsSavedWithItsPasswordOrLeftAlone)
{
    VELMORA_REQUIRE_THROWAWAY_KEYRING();
    ConnectionProfile first = profileNamed("First");
    ConnectionProfile second = profileNamed("Second");
    storeProfiles({first, second});
    // The keyring is seeded with "old-pw" so the editor has a stored password to show.
    ASSERT_EQ(PasswordStore::save("old-pw", second.id).outcome, PasswordStore::SaveOutcome::stored);
    makeModel(false);
    model->setSelectedID(first.id);
    MainView &v = showView();
    ConnectionList *list = v.navigator()->connectionList();

    struct Case {
        const char *name;
        const char *button;
        bool stored;
    };
    // Cancel runs first: it leaves "old-pw" in the keyring, which the save case's editor must
    // still show when it opens.
    const Case cases[] = {{"cancel", "cancelButton", false}, {"save", "saveButton", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QMenu *menu = list->contextMenu(list->model()->index(1, 0));
        ASSERT_NE(menu, nullptr);
        menu->actions().front()->trigger();
        delete menu;
        auto *editor = qobject_cast<ConnectionEditor *>(v.sheet(Sheet::connectionEditor));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->passwordField()->text(), QStringLiteral("old-pw"));
        editor->hostField()->selectAll();
        QTest::keyClicks(editor->hostField(), QStringLiteral("replica.local"));
        editor->passwordField()->selectAll();
        QTest::keyClicks(editor->passwordField(), QStringLiteral("new-pw"));
        child<QPushButton>(editor, c.button)->click();
        EXPECT_FALSE(v.presenting(MainView::Sheet::connectionEditor));
        EXPECT_EQ(v.sheet(Sheet::connectionEditor), nullptr);

        // After Cancel the profile must be unchanged; after Save only its host differs.
        ConnectionProfile expected = second;
        if (c.stored) expected.host = "replica.local";
        // Saving an edit replaces the profile in place, so the count stays at 2 and the edited one
        // stays second.
        ASSERT_EQ(model->profiles().size(), 2u) << "an edited profile replaces itself";
        EXPECT_EQ(model->profiles()[1], expected);
        EXPECT_EQ(PasswordStore::read(second.id), c.stored ? "new-pw" : "old-pw");
        // Saving selects the edited profile; Cancel leaves the first one selected.
        EXPECT_EQ(model->selectedID(), c.stored ? second.id : first.id);
        // A model made now reads the same list back.
        test::settleSettings();
        DatabaseModel reread;
        EXPECT_EQ(reread.profiles(), model->profiles());
    }
    PasswordStore::save("", second.id); // leave the keyring as it was found
}

TEST_F(MainViewTest, NewConnectionSavedFromTheEditorIsListedAndSelected)
{
    VELMORA_REQUIRE_THROWAWAY_KEYRING();
    storeProfiles({profileNamed("First")});
    makeModel(true);
    MainView &v = showView();
    // The new profile's id is read before saving, so the check below can find it.
    ConnectionProfile fresh;
    fresh.name = "Brand new";
    v.setEditing(fresh);
    v.setEditingPassword(QString());
    // The password is typed into the empty field, so the keyring must hold exactly "s3cret".
    v.setPresenting(MainView::Sheet::connectionEditor, true);
    auto *editor = qobject_cast<ConnectionEditor *>(v.sheet(Sheet::connectionEditor));
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor->passwordField(), QStringLiteral("s3cret"));
    editor->saveButton()->click();

    ConnectionList *list = v.navigator()->connectionList();
    ASSERT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(list->model()->index(1, 0).data().toString(), QStringLiteral("Brand new"));
    // Saving a new profile both appends its row and selects it.
    EXPECT_EQ(model->selectedID(), fresh.id);
    EXPECT_EQ(PasswordStore::read(fresh.id), "s3cret");
    // An empty password is saved back so the throwaway keyring keeps no entry for this profile.
    PasswordStore::save("", fresh.id);
}

} // namespace
