// The main window content: its state table, its sizes and split limits, the switch between an
// administration page and the SQL workspace, the colour scheme and the fixed colours.
#include "admin/velmora_administration_view.h"
#include "main_view_fixture.h"
#include "main_window/action_output.h"
#include "main_window/main_toolbar.h"
#include "main_window/navigator.h"
#include "main_window/results_panel.h"
#include "main_window/sql_editor_pane.h"
#include "main_window/status_bar.h"
#include "model/preferences.h"
#include "widgets/colour_scheme.h"
#include "widgets/vl.h"

#include <QAction>
#include <QLayout>
#include <QSplitter>
#include <QToolButton>

#include <functional>

using namespace velmora;
using velmora::test::MainViewTest;

namespace {

TEST_F(MainViewTest, StartsWithEveryFieldAtItsInitialValue)
{
    // The view is built without being shown, and no sheet has been opened.
    MainView &v = makeView();
    EXPECT_EQ(v.selectedSQL(), QString());
    EXPECT_EQ(v.resultFilter(), QString());
    EXPECT_EQ(v.resultSortColumn(), 0);
    EXPECT_TRUE(v.resultSortAscending());
    EXPECT_TRUE(v.hiddenResultColumns().isEmpty());
    EXPECT_EQ(v.resultPage(), 0);
    EXPECT_EQ(MainView::resultPageSize, 1000);
    // Sheets are built only when first presented, so every index up to sheetCount starts both
    // unpresented and without a widget.
    for (std::size_t sheet = 0; sheet < MainView::sheetCount; ++sheet) {
        EXPECT_FALSE(v.presenting(MainView::Sheet(sheet))) << sheet;
        EXPECT_EQ(v.sheet(MainView::Sheet(sheet)), nullptr) << sheet;
    }
    EXPECT_FALSE(v.schemaEditorTarget().has_value());
    EXPECT_EQ(v.newSavedQueryName(), QString());
    EXPECT_EQ(v.editingPassword(), QString());
    EXPECT_TRUE(v.expandedSchemas().isEmpty());
    EXPECT_TRUE(v.expandedTableFolders().isEmpty());
    EXPECT_FALSE(v.selectedTableName().has_value());
    EXPECT_TRUE(v.outputExpanded());
    // The view starts in navigator mode 1, the schema list, while the workspace shows the
    // administration Dashboard.
    EXPECT_EQ(v.navigatorMode(), 1);
    ASSERT_TRUE(v.administrationPage().has_value());
    EXPECT_EQ(*v.administrationPage(), VelmoraAdminPage::dashboard);

    // `editing` is the default profile with an identifier of its own.
    ConnectionProfile expected;
    // The freshly made identifier is copied into a default profile, so the comparison checks that
    // every other field holds its default value.
    expected.id = v.editing().id;
    EXPECT_EQ(v.editing(), expected);
    // A second view over the same model draws a different identifier, so each view makes its own
    // fresh profile.
    MainView other(*model);
    EXPECT_NE(other.editing().id, v.editing().id);
    EXPECT_NE(v.editing().id, model->profiles().front().id);
}

TEST_F(MainViewTest, EveryAssignmentIsAnnounced)
{
    MainView &v = makeView();
    int changes = 0;
    QObject::connect(&v, &MainView::navigatorModeChanged, [&] { ++changes; });
    v.setNavigatorMode(1); // the same value still counts
    v.setNavigatorMode(0);
    EXPECT_EQ(changes, 2);
}

TEST_F(MainViewTest, ContentIsNeverSmallerThanItsMinimum)
{
    MainView &v = showView();
    // On the administration page the fixed minimum is what binds.
    EXPECT_EQ(v.minimumSize(), QSize(800, 520));
    // Resizing below the minimum is clamped, so the window stays at least 800 by 520.
    v.resize(300, 200);
    EXPECT_GE(v.width(), 800);
    EXPECT_GE(v.height(), 520);

    // The SQL workspace with the action output needs more height than that; the minimum grows
    // so the panels are never cut off, and shrinks back when the output panel goes.
    showSqlWorkspace();
    settle();
    // This is the minimum height with the action output panel present, recorded so it can be
    // compared after the panel is collapsed.
    const int withOutput = v.minimumHeight();
    // The bound is the sum of both bars, the one-pixel separator under the toolbar, and the
    // minimum heights of the editor, results and output panels.
    EXPECT_GE(withOutput, MainToolbar::barHeight + 1 + StatusBar::barHeight + MainView::editorMinimumHeight +
                              MainView::resultsMinimumHeight + MainView::actionOutputMinimumHeight);
    EXPECT_EQ(v.minimumWidth(), 800);
    // Collapsing the output removes its panel. Settling lets the nested layouts recompute the
    // minimum, which may climb one layout level per round.
    v.setOutputExpanded(false);
    settle();
    EXPECT_LT(v.minimumHeight(), withOutput);
    // Even without the output panel, the fixed minimum of 520 still holds.
    EXPECT_GE(v.minimumHeight(), 520);
}

TEST_F(MainViewTest, NavigatorSplitKeepsItsLimits)
{
    MainView &v = showView();
    QSplitter *split = v.navigatorSplit();
    ASSERT_EQ(split->count(), 2);
    EXPECT_EQ(split->widget(0), v.navigator());
    EXPECT_EQ(split->widget(1), v.workspace());
    // The navigator starts at its ideal width, not at either end of its range.
    EXPECT_EQ(split->sizes().at(0), MainView::navigatorIdealWidth);

    int from = 0;
    int to = 0;
    // The range for handle 1 is the position of the divider before the workspace, which is also
    // the navigator's width: from 180 to 420.
    split->getRange(1, &from, &to);
    EXPECT_EQ(from, 180);
    EXPECT_EQ(to, 420);

    // Sizes outside that range are clamped: 10 becomes 180 and 2000 becomes 420, and the workspace
    // keeps at least 480.
    split->setSizes({10, 2000});
    EXPECT_EQ(v.navigator()->width(), 180);
    split->setSizes({2000, 10});
    EXPECT_EQ(v.navigator()->width(), 420);
    EXPECT_GE(v.workspace()->width(), 480);

    // A narrow window gives way on the navigator's side, never below the workspace's minimum.
    v.resize(800, 600);
    // Settling lets the new window width pass through the nested layouts before the widths are
    // read.
    settle();
    EXPECT_GE(v.workspace()->width(), 480);
    EXPECT_GE(v.navigator()->width(), 180);
}

TEST_F(MainViewTest, WorkspaceSplitsKeepTheirLimits)
{
    MainView &v = showView();
    showSqlWorkspace();
    // The editor split stacks the editor above the bottom workspace, which is itself a splitter
    // with the results above the action output.
    QSplitter *editor = v.editorSplit();
    QSplitter *bottom = v.bottomWorkspace();
    ASSERT_EQ(editor->count(), 2);
    EXPECT_EQ(editor->widget(0), v.sqlEditor());
    EXPECT_EQ(editor->widget(1), bottom);
    ASSERT_EQ(bottom->count(), 2);
    EXPECT_EQ(bottom->widget(0), v.resultsPanel());
    EXPECT_EQ(bottom->widget(1), v.actionOutput());

    // Each extreme setSizes call is clamped to a panel minimum: editor 150, results 230, output
    // 90.
    editor->setSizes({10, 5000});
    EXPECT_EQ(v.sqlEditor()->height(), 150);
    editor->setSizes({5000, 10});
    EXPECT_GE(bottom->height(), 150);

    bottom->setSizes({10, 5000});
    EXPECT_EQ(v.resultsPanel()->height(), 230);
    bottom->setSizes({5000, 10});
    EXPECT_EQ(v.actionOutput()->height(), 90);
    // Squeezing the bottom workspace stops where both of its panels still fit.
    editor->setSizes({5000, 10});
    EXPECT_GE(bottom->height(), 230 + 90);
}

TEST_F(MainViewTest, OpensOnTheDashboardBesideTheSchemaList)
{
    MainView &v = makeView();
    VelmoraAdministrationView *admin = v.administrationView();
    ASSERT_NE(admin, nullptr);
    EXPECT_EQ(admin->page(), VelmoraAdminPage::dashboard);
    // While an administration view is shown, no SQL workspace exists; only one of the two is ever
    // built at a time.
    EXPECT_EQ(v.sqlWorkspace(), nullptr);
    EXPECT_EQ(v.navigatorMode(), 1);

    // The navigator's list and the workspace are independent.
    v.setNavigatorMode(0);
    v.setNavigatorMode(1);
    // Switching the navigator's mode back and forth leaves the administration view and its page in
    // place.
    EXPECT_EQ(v.administrationView(), admin);
    ASSERT_TRUE(v.administrationPage().has_value());

    // Another page goes to the view on screen, which keeps its own state.
    admin->setProperty("ownState", 7);
    // The "ownState" dynamic property marks this particular object. Its value survives the page
    // change, so the page was set on the existing view and not on a replacement.
    v.setAdministrationPage(VelmoraAdminPage::innodbLocks);
    EXPECT_EQ(v.administrationView(), admin);
    EXPECT_EQ(admin->page(), VelmoraAdminPage::innodbLocks);
    EXPECT_EQ(admin->property("ownState").toInt(), 7);
}

TEST_F(MainViewTest, AdministrationViewFollowsTheSelectedProfile)
{
    ConnectionProfile first;
    first.name = "First";
    ConnectionProfile second;
    second.name = "Second";
    storeProfiles({first, second});
    // The start-up selection is kept, and the test expects the first stored profile to be the one
    // selected.
    makeModel(true);
    MainView &v = makeView();
    VelmoraAdministrationView *admin = v.administrationView();
    ASSERT_NE(admin, nullptr);
    EXPECT_EQ(admin->profile(), first);
    model->setSelectedID(second.id);
    EXPECT_EQ(v.administrationView(), admin);
    EXPECT_EQ(admin->profile(), second);
    model->setSelectedID(std::nullopt);
    // With no selection, the view's profile is an empty optional and the view itself stays.
    EXPECT_FALSE(admin->profile().has_value());
}

TEST_F(MainViewTest, ClosingTheAdministrationViewShowsTheSqlWorkspaceAndTheSchemaList)
{
    MainView &v = showView();
    v.setNavigatorMode(0);
    // A guarded pointer shows when the view is actually deleted, which happens later than its
    // removal from the main view.
    QPointer<VelmoraAdministrationView> admin = v.administrationView();
    ASSERT_TRUE(admin);
    // The view's own button runs the close action; the view is deleted only once that returns.
    admin->sqlEditorButton()->click();
    // Right after the click, before any deferred deletion, the page is cleared, the schema list is
    // shown and the workspace is already built.
    EXPECT_FALSE(v.administrationPage().has_value());
    EXPECT_EQ(v.navigatorMode(), 1);
    EXPECT_EQ(v.administrationView(), nullptr);
    ASSERT_NE(v.sqlWorkspace(), nullptr);
    settle();
    EXPECT_TRUE(admin.isNull());

    // Coming back starts the administration view afresh.
    v.setAdministrationPage(VelmoraAdminPage::users);
    // A new administration view is built, and the SQL workspace and its editor are torn down
    // again.
    ASSERT_NE(v.administrationView(), nullptr);
    EXPECT_EQ(v.administrationView()->page(), VelmoraAdminPage::users);
    EXPECT_EQ(v.sqlWorkspace(), nullptr);
    EXPECT_EQ(v.sqlEditor(), nullptr);
}

TEST_F(MainViewTest, DividersStayWhereTheyWereAfterAnAdministrationPage)
{
    struct Case {
        const char *name;
        std::function<void(MainView &)> visit;
    };
    const Case cases[] = {
        {"a page from the navigator", [](MainView &v) { v.setAdministrationPage(VelmoraAdminPage::users); }},
        {"the toolbar's Dashboard", [](MainView &v) { v.mainToolbar()->dashboardAction()->trigger(); }},
    };
    MainView &v = showView();
    showSqlWorkspace();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both dividers moved away from where they were: the results taller, then the output.
        const QList<int> editor = v.editorSplit()->sizes();
        ASSERT_EQ(editor.size(), 2);
        // Both dividers are moved, the editor one by 60 pixels and the bottom one by 25. The sizes
        // read back afterwards are what the splitters actually accepted after clamping.
        v.editorSplit()->setSizes({editor[0] - 60, editor[1] + 60});
        settle();
        const QList<int> bottom = v.bottomWorkspace()->sizes();
        ASSERT_EQ(bottom.size(), 2);
        v.bottomWorkspace()->setSizes({bottom[0] - 25, bottom[1] + 25});
        settle();
        const QList<int> editorSet = v.editorSplit()->sizes();
        const QList<int> bottomSet = v.bottomWorkspace()->sizes();
        // These checks make sure both moves took effect; otherwise the comparisons after the visit
        // would pass without restoring anything.
        ASSERT_NE(editorSet, editor);
        ASSERT_NE(bottomSet, bottom);

        c.visit(v);
        settle();
        // The visit tore down the workspace, so the restored sizes must come from state held by
        // the window itself, not by the splitters.
        ASSERT_EQ(v.editorSplit(), nullptr);
        v.administrationView()->sqlEditorButton()->click();
        settle();
        ASSERT_NE(v.editorSplit(), nullptr);
        EXPECT_EQ(v.editorSplit()->sizes(), editorSet);
        EXPECT_EQ(v.bottomWorkspace()->sizes(), bottomSet);
    }
    // They live with this window only: another starts where every window starts.
    MainView other(*model);
    other.resize(v.size());
    other.show();
    other.closeAdministration();
    settle();
    // The second window has the same size but starts from the default divider positions, not from
    // the first window's.
    EXPECT_NE(other.editorSplit()->sizes(), v.editorSplit()->sizes());
}

TEST_F(MainViewTest, CollapsedOutputLeavesTheResultsTheWholeBottom)
{
    MainView &v = showView();
    showSqlWorkspace();
    QPointer<ActionOutput> output = v.actionOutput();
    ASSERT_TRUE(output);
    v.setOutputExpanded(false);
    // The view drops its pointer at once, while the widget itself is deleted only by the settle
    // that follows.
    EXPECT_EQ(v.actionOutput(), nullptr);
    settle();
    EXPECT_TRUE(output.isNull());
    ASSERT_EQ(v.bottomWorkspace()->count(), 1);
    // With only the results panel left in the bottom splitter, the results take its whole height.
    EXPECT_EQ(v.resultsPanel()->height(), v.bottomWorkspace()->height());

    // It stays away when the SQL workspace is built again.
    v.setAdministrationPage(VelmoraAdminPage::dashboard);
    // Closing the administration rebuilds the SQL workspace, and it must be rebuilt without the
    // collapsed output.
    v.closeAdministration();
    settle();
    EXPECT_EQ(v.actionOutput(), nullptr);
}

TEST(ColourScheme, OnlyTheExactTextDarkGivesTheDarkScheme)
{
    struct Case {
        const char *name;
        QVariant stored; // invalid: nothing stored
        ColourScheme expected;
    };
    const Case cases[] = {
        {"nothing stored", QVariant(), ColourScheme::light},
        {"light", QStringLiteral("light"), ColourScheme::light},
        {"dark", QStringLiteral("dark"), ColourScheme::dark},
        {"capitalised", QStringLiteral("Dark"), ColourScheme::light},
        {"upper case", QStringLiteral("DARK"), ColourScheme::light},
        {"leading space", QStringLiteral(" dark"), ColourScheme::light},
        {"trailing space", QStringLiteral("dark "), ColourScheme::light},
        {"longer word", QStringLiteral("darker"), ColourScheme::light},
        {"empty text", QStringLiteral(""), ColourScheme::light},
        {"system", QStringLiteral("system"), ColourScheme::light},
        {"a Boolean", true, ColourScheme::light},
        {"a number", 1, ColourScheme::light},
    };
    // The settings are scratch ones for this plain test, since it has no fixture.
    test::ScratchSettings settings;
    const QString key = QString::fromLatin1(PreferenceKeys::appearance.name);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An invalid variant means the key is removed, so the first case reads a key that is
        // absent.
        if (c.stored.isValid())
            ASSERT_TRUE(SettingsStore::setValue(key, c.stored));
        else
            SettingsStore::remove(key);
        EXPECT_EQ(preferredColourScheme(), c.expected);
    }
}

TEST_F(MainViewTest, SchemaIsReadAgainAtTheNextRebuild)
{
    MainView &v = makeView();
    EXPECT_EQ(v.colourScheme(), ColourScheme::light);
    EXPECT_EQ(v.palette().color(QPalette::Window), schemePalette(ColourScheme::light).color(QPalette::Window));

    // Nothing observes the key: the change shows when the content is next recomputed.
    ASSERT_TRUE(SettingsStore::setValue(QString::fromLatin1(PreferenceKeys::appearance.name), QStringLiteral("dark")));
    settle();
    EXPECT_EQ(v.colourScheme(), ColourScheme::light);
    // Any model change recomputes the content, and that recomputation reads the appearance key
    // again; setting the status is used only to trigger it.
    model->setStatus(QStringLiteral("anything"));
    settle();
    EXPECT_EQ(v.colourScheme(), ColourScheme::dark);
    const QPalette dark = schemePalette(ColourScheme::dark);
    EXPECT_EQ(v.palette().color(QPalette::Window), dark.color(QPalette::Window));
    EXPECT_EQ(v.palette().color(QPalette::WindowText), dark.color(QPalette::WindowText));

    // The fixed bars keep their colour and stay readable: dark text on their light grey.
    const QPalette bar = v.mainToolbar()->palette();
    EXPECT_EQ(bar.color(QPalette::Window), VL::toolbar());
    // A lightness below 100 on a scale of 0 to 255 means dark text on the toolbar's light grey.
    EXPECT_LT(bar.color(QPalette::WindowText).lightness(), 100);
    EXPECT_EQ(v.statusBar()->palette().color(QPalette::Window), VL::header());
    EXPECT_EQ(v.navigator()->palette().color(QPalette::Window), VL::sidebar());

    // A sheet opened now is dark like the content under it.
    v.setPresenting(MainView::Sheet::queryHistory, true);
    ASSERT_NE(v.sheet(MainView::Sheet::queryHistory), nullptr);
    // The sheet is built only now, after the switch, and takes the dark window colour.
    EXPECT_EQ(v.sheet(MainView::Sheet::queryHistory)->palette().color(QPalette::Window), dark.color(QPalette::Window));

    // And back.
    SettingsStore::remove(QString::fromLatin1(PreferenceKeys::appearance.name));
    // Changing the result page is another change that recomputes the content and reads the key
    // again.
    v.setResultPage(1);
    settle();
    EXPECT_EQ(v.colourScheme(), ColourScheme::light);
}

TEST(FixedColours, AreOpaqueGreysMadeOnce)
{
    struct Case {
        const char *name;
        const QColor &colour;
        // This is the expected value of each of red, green and blue, as a fraction from 0 to 1.
        double white;
    };
    const Case cases[] = {
        {"toolbar", VL::toolbar(), 0.88},
        {"sidebar", VL::sidebar(), 0.94},
        {"border", VL::border(), 0.76},
        {"header", VL::header(), 0.91},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.colour.redF(), c.white, 1e-3);
        EXPECT_NEAR(c.colour.greenF(), c.white, 1e-3);
        EXPECT_NEAR(c.colour.blueF(), c.white, 1e-3);
        // Every fixed grey is fully opaque.
        EXPECT_EQ(c.colour.alphaF(), 1.0f);
    }
    // Repeated calls return the same address, so each colour is one object made once rather than a
    // new one per call.
    EXPECT_EQ(&VL::toolbar(), &VL::toolbar());
    EXPECT_EQ(&VL::header(), &VL::header());
}

TEST_F(MainViewTest, SeparatorUnderTheToolbarIsOneBorderLine)
{
    MainView &v = showView();
    auto *line = v.findChild<QWidget *>(QStringLiteral("toolbarSeparator"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->height(), 1);
    EXPECT_EQ(line->width(), v.width());
    EXPECT_EQ(line->palette().color(QPalette::Window), VL::border());
    // The separator sits in the pixel row directly below the toolbar, and the status bar ends on
    // the window's last row.
    EXPECT_EQ(line->y(), v.mainToolbar()->geometry().bottom() + 1);
    EXPECT_EQ(v.statusBar()->geometry().bottom(), v.height() - 1);
}

} // namespace
