// The main window's frame and the application's menus, on real widgets.
#include "app/launch_view.h"
#include "app/settings_view.h"
#include "app/velmora_app.h"
#include "app/velmora_window.h"
#include "app_test_support.h"
#include "main_window/main_view.h"
#include "main_window/navigator.h"
#include "main_window/schema_tree.h"
#include "main_window/sql_editor_pane.h"
#include "main_window/sql_text_view.h"
#include "support/qstring_printer.h"
#include "support/save_thread_gate.h"
#include "support/scratch_files.h"
#include "support/offscreen_screens.h"
#include "support/scratch_settings.h"
#include "support/scripted_file_chooser.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// A screen with room for the window's default size, which the offscreen platform's own
// 800 × 600 screen has not.
const test::OffscreenScreens screens{QRect(0, 0, 1920, 1080)};

// A splash that leaves at once: these tests are about the frame around it.
constexpr SplashTiming quickSplash{1ms, 0ms};

// Each test gets a new application whose first main window is exposed and active. `settings` is a
// member, so its scratch store is set up when the fixture is constructed, which is before SetUp
// stores the unreachable profile into it and before the app is built.
class Shell : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::storeUnreachableProfile();
        app = std::make_unique<VelmoraApp>(quickSplash);
        window = app->openMainWindow();
        // Wait for exposure first and activation second: window-context shortcuts such as Ctrl+T
        // and Ctrl+Q only fire in the active window, and the tests press them on `window`.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    void TearDown() override
    {
        // Destroying the app first and then flushing DeferredDelete deletes every object queued
        // with deleteLater by the shutdown. Without the flush, windows would outlive this test and
        // appear in the next test's application.
        app.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    test::ScratchSettings settings;
    std::unique_ptr<VelmoraApp> app;
    // A QPointer, so tests can see the window was deleted: it reads as null once the object is
    // gone, as the Ctrl+Q and last-window tests check.
    QPointer<VelmoraWindow> window;
};

struct MenuItem {
    // Use "" and never nullptr for a divider: expectMenu reads text[0].
    const char *text; // empty for a divider
    QKeySequence shortcut;
};

// The count is checked with ASSERT before the loop, so indexing `actions[i]` never runs past the
// menu. A failed ASSERT returns only from this helper, not from the calling test. Dividers are
// checked only for being separators, so their shortcut field is ignored.
void expectMenu(const QMenu *menu, const std::vector<MenuItem> &expected)
{
    const QList<QAction *> actions = menu->actions();
    ASSERT_EQ(actions.size(), qsizetype(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const MenuItem &item = expected[i];
        SCOPED_TRACE(item.text[0] ? item.text : "divider");
        const QAction *action = actions[qsizetype(i)];
        if (!item.text[0]) {
            EXPECT_TRUE(action->isSeparator());
            continue;
        }
        EXPECT_EQ(action->text(), QString::fromUtf8(item.text));
        EXPECT_EQ(action->shortcut(), item.shortcut);
        // Every named item must also be enabled when the menu is first shown, not only present.
        EXPECT_TRUE(action->isEnabled());
    }
}

} // namespace

TEST_F(Shell, OpensAt1200By800TitledVelmora)
{
    EXPECT_EQ(window->windowTitle(), "Velmora");
    // Exactly 1200 × 800 only because the fixture's 1920 × 1080 screen has room; on a smaller free
    // area openingSize shrinks it.
    EXPECT_EQ(window->size(), QSize(1200, 800));
    EXPECT_EQ(window->centralWidget(), window->launchView());
}

// A 300 × 200 request is raised to at least 800 × 520, the launch view's exact size at that point.
// The 2600 × 1900 request is larger than the 1920 × 1080 screen and is still kept exactly, so the
// window has no maximum tied to the screen.
TEST_F(Shell, CannotShrinkBelowItsContentMinimumButGrowsFreely)
{
    window->resize(300, 200);
    QApplication::processEvents();
    EXPECT_GE(window->width(), 800);
    EXPECT_GE(window->height(), 520);
    EXPECT_EQ(window->launchView()->size(), QSize(800, 520));

    window->resize(2600, 1900);
    QApplication::processEvents();
    EXPECT_EQ(window->size(), QSize(2600, 1900));
}

TEST_F(Shell, MenuBarHoldsTheApplicationMenuThenFile)
{
    const QList<QAction *> menus = window->menuBar()->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), "Velmora");
    EXPECT_EQ(menus[1]->text(), "File");

    expectMenu(window->applicationMenu(), {
        {"Settings…", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {"", {}},
        {"Quit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
    });
    expectMenu(window->fileMenu(), {
        {"New Query Tab", QKeySequence(Qt::CTRL | Qt::Key_T)},
        {"Open SQL Script…", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"", {}},
        {"Save SQL Script", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"Save SQL Script As…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
    });
}

TEST_F(Shell, ControlTAddsAQueryTabAndMakesItActive)
{
    const std::size_t before = app->model().queryTabs().size();
    // Pressed on the window itself, not on a child, with the window active from SetUp.
    QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(app->model().queryTabs().size(), before + 1);
    EXPECT_EQ(app->model().activeQueryID(), app->model().queryTabs().back().id);
}

namespace {

// Answers as the scripted chooser does, from a panel window of its own that is the active window
// while it asks and, when `stays` is set, still is when the answer arrives (the window system
// hands the activation back to the main window only later).
class PanelChooser : public test::ScriptedFileChooser {
public:
    // `stays` is kept by reference, so the test can change the flag for each case after this
    // chooser has been moved into the model. Each call reads the flag's current value.
    PanelChooser(test::FileChooserAnswers &answers, const bool &stays)
        : test::ScriptedFileChooser(answers), stays_(stays)
    {
        panel_.resize(400, 300);
    }

    std::optional<QString> chooseFileToOpen(const OpenFileRequest &request) override
    {
        // The panel is a separate top-level window, so showing and activating it takes the active
        // window away from the main window, as a real open panel does.
        panel_.show();
        panel_.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&panel_));
        // With `stays` false the panel is hidden before the answer returns. With it true, the
        // panel is still the active window when the command acts on the answer.
        if (!stays_) panel_.hide();
        // The answer itself comes from the scripted base, that is from `answers.toOpen`; nullopt
        // stands for a cancelled panel.
        return test::ScriptedFileChooser::chooseFileToOpen(request);
    }

    QWidget &panel() { return panel_; }

private:
    const bool &stays_;
    QWidget panel_;
};

} // namespace

// A File menu command that shows a tab leaves the keys with the editor, as a tabbed editor does;
// a cancelled open leaves them where they were.
TEST_F(Shell, TheFileMenuLeavesTheKeysWithTheEditorOfTheTabItShows)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("script.sql"));
    {
        QFile out(script);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("SELECT 'opened';\n");
    }
    test::FileChooserAnswers answers;
    bool panelStays = false;
    auto chooser = std::make_unique<PanelChooser>(answers, panelStays);
    // Keep a reference before ownership moves into the model; the test later hides the panel
    // through it.
    PanelChooser &panel = *chooser;
    app->model().setFileChooser(std::move(chooser));
    MainView *view = window->launchView()->mainView();
    // Closing administration brings up the SQL editor. The repeated rounds of event processing and
    // deferred deletion let the resulting events and deletions settle before the editor is
    // checked.
    view->closeAdministration();
    for (int round = 0; round < 4; ++round) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_NE(view->sqlEditor(), nullptr);

    const struct Case {
        const char *name;
        Qt::Key key;
        // nullopt has two meanings here: New Query Tab never asks the panel, and the last case
        // uses it to cancel.
        std::optional<QString> opens; // the open panel's answer
        bool panelStays;
        bool showsATab;
    } cases[] = {
        {"Open SQL Script\u2026", Qt::Key_O, script, false, true},
        {"New Query Tab", Qt::Key_T, std::nullopt, false, true},
        {"Open SQL Script\u2026 answered while its panel is still the active window", Qt::Key_O, script, true, true},
        {"a cancelled Open SQL Script\u2026", Qt::Key_O, std::nullopt, false, false},
    };
    // A different round number in each case's typed text, so the containment check at the end
    // cannot match text left by an earlier case.
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The user was in the navigator's schema tree.
        SchemaTree *tree = view->navigator()->schemaTree();
        tree->setFocus();
        ASSERT_TRUE(tree->hasFocus());
        // Both values are set before the key press, because the chooser reads them while the
        // command runs.
        answers.toOpen = c.opens;
        panelStays = c.panelStays;
        const std::size_t tabs = app->model().queryTabs().size();

        // Sent to the tree, so each command starts from a focused widget outside the editor.
        QTest::keyClick(tree, c.key, Qt::ControlModifier);
        QApplication::processEvents();
        ASSERT_EQ(app->model().queryTabs().size(), tabs + (c.showsATab ? 1 : 0));
        // Fetched after the command, so it is the editor of the tab now shown. In the cancelled
        // case it is the editor of the tab left from the previous case.
        SQLTextView *editor = view->sqlEditor()->textView();
        // The main window is inactive while the panel stays, yet its focus widget must already be
        // the editor, so the keys land there when activation comes back.
        if (c.panelStays) {
            EXPECT_FALSE(window->isActiveWindow());
            EXPECT_EQ(window->focusWidget(), editor) << "the editor has the keys once the window is active again";
        }
        // The window system gives the activation back.
        panel.panel().hide();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // A cancelled open must leave focus in the tree, not move it to the editor.
        EXPECT_EQ(QApplication::focusWidget(), c.showsATab ? static_cast<QWidget *>(editor) : tree);
        const QString keys = QStringLiteral("/* %1 */").arg(++round);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        // Whatever has focus gets the keys. The text shows up in the editor only when the editor
        // had focus; in the cancelled case it goes to the tree.
        QTest::keyClicks(QApplication::focusWidget(), keys);
        EXPECT_EQ(editor->toPlainText().contains(keys), c.showsATab);
    }
}

TEST_F(Shell, ControlCommaOpensOneSettingsWindowAndLeavesTheModelAlone)
{
    // Snapshot of the model's state, compared at the end to prove that opening and closing
    // settings changed none of it.
    DatabaseModel &model = app->model();
    const auto tabs = model.queryTabs().size();
    const auto profiles = model.profiles().size();
    const auto selected = model.selectedID();
    const QString sql = model.sql();

    QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
    QPointer<VelmoraSettingsView> first = app->settingsWindow();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());

    // A second request brings the same window forward.
    app->settingsAction()->trigger();
    // The pointer matches, so the second request reused the open window rather than building
    // another.
    EXPECT_EQ(app->settingsWindow(), first.data());

    // Closed and opened again, it is a new window showing the settings as they are now.
    first->close();
    // The close has to lead to deletion: after the flush the QPointer is null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    for (int i = 0; i < 3; ++i) {
        app->settingsAction()->trigger();
        ASSERT_TRUE(app->settingsWindow());
        // Each reopened window starts on its first tab, so no tab choice is carried over from the
        // previous window.
        EXPECT_EQ(app->settingsWindow()->tabs()->currentIndex(), 0);
        app->settingsWindow()->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    EXPECT_EQ(&app->model(), &model);
    EXPECT_EQ(model.queryTabs().size(), tabs);
    EXPECT_EQ(model.profiles().size(), profiles);
    EXPECT_EQ(model.selectedID(), selected);
    EXPECT_EQ(model.sql(), sql);
}

TEST_F(Shell, SettingsOpenOverTheMainWindow)
{
    // Away from the screen's top-left corner, where a window placed by nobody turns up.
    window->move(360, 240);
    QApplication::processEvents();
    QPointer<VelmoraSettingsView> settings = app->showSettings();
    ASSERT_TRUE(settings);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    ASSERT_NE(settings->windowHandle(), nullptr);
    // The transient parent ties the settings window to this main window's native window.
    EXPECT_EQ(settings->windowHandle()->transientParent(), window->windowHandle());
    EXPECT_TRUE(window->frameGeometry().contains(settings->frameGeometry().center()))
        << "settings centred at " << settings->frameGeometry().center().x() << ","
        << settings->frameGeometry().center().y();
    EXPECT_TRUE(settings->screen()->availableGeometry().contains(settings->frameGeometry()));

    // Asked for again, the open window comes forward where it is.
    settings->move(settings->pos() + QPoint(5, 5));
    const QPoint moved = settings->pos();
    EXPECT_EQ(app->showSettings(), settings.data());
    EXPECT_EQ(settings->pos(), moved);
}

TEST_F(Shell, ControlQClosesEveryWindow)
{
    QPointer<VelmoraSettingsView> settingsWindow = app->showSettings();
    // Reactivated because showing settings can take activation, and Ctrl+Q is sent to the main
    // window.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
    EXPECT_FALSE(settingsWindow);
    EXPECT_TRUE(app->mainWindows().isEmpty());
}

// Quit waits for the script saves under way with the window open. A save that did not write its
// text gives the quit up: the window stays, the failure shown and the text still in its tab, or,
// when the tab was closed meanwhile, the user hears that the text is lost before the window goes.
// A second Quit then quits.
TEST_F(Shell, AQuitGivesWayToASaveItWaitedForThatDidNotWriteItsText)
{
    QTemporaryDir dir;
    test::FileChooserAnswers answers;
    DatabaseModel &model = app->model();
    model.setFileChooser(std::make_unique<test::ScriptedFileChooser>(answers));
    const QString file = dir.filePath(QStringLiteral("script.sql"));
    // Replaces the file's contents. A failed ASSERT here returns only from the lambda.
    const auto put = [&](const QByteArray &bytes) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(out.write(bytes), bytes.size());
    };
    // Waits up to 20 s until the model has no run under way. It is called once before the cases
    // and again after each extra window opens.
    const auto settled = [&] { return QTest::qWaitFor([&] { return !model.isRunning(); }, 20000); };
    ASSERT_TRUE(settled());

    enum class Quit { action, closingTheWindow };
    enum class Save { written, failed, changedOnDisk, failedAfterItsTabClosed, failedThenAnotherWritten };
    const char *const failed = "Save failed: No such file or directory";
    const char *const changed = "script.sql changed on disk since it was opened or last saved; not saved. Use Save "
                                "SQL Script As\u2026 to save it elsewhere.";
    // `windows` is how many main windows are open when the quit is issued. A null `failure` means
    // the quit completes once the save is written.
    const struct Case {
        const char *name;
        Quit quit;
        int windows;
        Save save;
        const char *failure; // none: the quit goes on once the save is written
    } cases[] = {
        {"Quit, a save written", Quit::action, 1, Save::written, nullptr},
        {"the window closed, a save written", Quit::closingTheWindow, 1, Save::written, nullptr},
        {"Quit, a save that failed", Quit::action, 1, Save::failed, failed},
        {"the window closed, a save that failed", Quit::closingTheWindow, 1, Save::failed, failed},
        {"Quit with two windows open, a save that failed", Quit::action, 2, Save::failed, failed},
        {"Quit, a script another program changed", Quit::action, 1, Save::changedOnDisk, changed},
        {"Quit, a save that failed after its tab closed", Quit::action, 1, Save::failedAfterItsTabClosed, failed},
        {"the window closed, a save that failed after its tab closed", Quit::closingTheWindow, 1,
         Save::failedAfterItsTabClosed, failed},
        {"Quit, a save that failed, then another tab's written", Quit::action, 1, Save::failedThenAnotherWritten,
         failed},
    };
    const QString text = QStringLiteral("SELECT 'the user''s text';");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A case that quits closes every window, so windows are reopened here until the case's
        // count is reached. From the second case on, the fixture's `window` is already gone.
        while (app->mainWindows().size() < c.windows) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(app->openMainWindow()));
            ASSERT_TRUE(settled());
        }
        // Quits either through the Quit action or by closing the first main window, then deletes
        // whatever that queued.
        const auto quit = [&] {
            if (c.quit == Quit::action)
                app->quitAction()->trigger();
            else
                app->mainWindows().front()->close();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        std::optional<Uuid> tab;
        {
            // The gate holds saves until `open()`, so the quit is issued while the save is still
            // under way.
            test::SaveThreadGate gate;
            // The script is opened from the file, and then the file is rewritten by "another
            // program". Saving back to it must then detect the change.
            if (c.save == Save::changedOnDisk) {
                put("SELECT 'opened';");
                answers.toOpen = file;
                model.openSQLScript();
                put("SELECT 'another program wrote this';");
            } else {
                model.newQueryTab();
                // The written case saves to the real file; every other case saves into a directory
                // that does not exist, so the write fails with "No such file or directory".
                answers.destination = c.save == Save::written ? file : dir.filePath(QStringLiteral("missing/a.sql"));
            }
            tab = model.activeQueryID();
            model.setSql(text);
            // false only for the opened script, which already has a file. The new tabs take the
            // chooser's destination.
            model.saveSQLScript(c.save != Save::changedOnDisk);
            if (c.save == Save::failedAfterItsTabClosed) {
                // The tab is closed while its save is still held. `tab` is cleared, so the
                // kept-text check below is skipped.
                model.closeQuery(*tab);
                tab.reset();
            }
            if (c.save == Save::failedThenAnotherWritten) {
                // A second tab is saved to the real file, queued behind the failing save.
                model.newQueryTab();
                answers.destination = file;
                model.setSql(QStringLiteral("SELECT 'another tab';"));
                model.saveSQLScript(true);
            }
            quit();
            // Even with two windows open, the quit has closed all but the last, which waits for
            // the held save.
            EXPECT_EQ(app->mainWindows().size(), 1) << "the last window waits for the save";
            gate.open();
            // Waits until every queued save has finished.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isSavingScript(); }, 20000));
        }
        // Two flushes, because a deletion handled by the first flush can queue another.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!c.failure) {
            EXPECT_TRUE(app->mainWindows().isEmpty());
            EXPECT_EQ(test::fileBytes(file), text.toUtf8());
            continue;
        }
        // The failed save gives the quit up: one window remains, visible, with the failure as its
        // status.
        ASSERT_EQ(app->mainWindows().size(), 1) << "the quit was given up";
        EXPECT_TRUE(app->mainWindows().front()->isVisible());
        EXPECT_EQ(model.status(), QString::fromUtf8(c.failure));
        EXPECT_TRUE(model.statusIsFailure());
        // When the tab was not closed, it still holds the unsaved text.
        if (tab) {
            const auto &tabs = model.queryTabs();
            const auto kept = std::find_if(tabs.begin(), tabs.end(), [&](const auto &each) { return each.id == *tab; });
            ASSERT_NE(kept, tabs.end());
            EXPECT_EQ(kept->sql, text);
        }

        // The second quit goes through even though the save failed.
        quit();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(app->mainWindows().isEmpty()) << "a second Quit quits";
    }
}

TEST_F(Shell, ClosingTheLastMainWindowClosesTheSettingsWindow)
{
    QPointer<VelmoraSettingsView> settingsWindow = app->showSettings();
    window->close();
    // Two flushes: closing the main window queues its deletion, and the settings window's deletion
    // can follow from it.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
    EXPECT_FALSE(settingsWindow);
}

TEST_F(Shell, ASecondWindowHasItsOwnSplashOnTheSameModel)
{
    VelmoraWindow *second = app->openMainWindow();
    ASSERT_NE(second, window.data());
    EXPECT_NE(second->launchView(), window->launchView());
    // With quickSplash's zero hold, the second window's splash may already be gone when this is
    // checked, so both states are accepted.
    EXPECT_TRUE(second->launchView()->showingSplash() || second->launchView()->splash() == nullptr);
    EXPECT_EQ(app->mainWindows().size(), 2);

    // Its commands act on the one model too.
    const std::size_t before = app->model().queryTabs().size();
    // Looked up by object name, so the second window's own action is triggered, not the first
    // window's.
    second->findChild<QAction *>(QStringLiteral("newQueryTab"))->trigger();
    EXPECT_EQ(app->model().queryTabs().size(), before + 1);
}

// A window built directly on a model declared on the stack, with no application object. `model` is
// declared before `window`, so the window is destroyed first.
TEST(FileCommands, ActOnTheModelAndAskItsChooser)
{
    test::ScratchSettings settings;
    test::storeUnreachableProfile();
    QTemporaryDir dir;
    test::FileChooserAnswers answers;
    DatabaseModel model;
    model.setFileChooser(std::make_unique<test::ScriptedFileChooser>(answers));
    VelmoraWindow window(model, {}, quickSplash);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // A script is written on the save thread; the outcome arrives in the event loop.
    const auto saved = [&] { return QTest::qWaitFor([&] { return !model.isSavingScript(); }, 20000); };

    // Ctrl+S on a tab never saved asks where, like Save As.
    model.setSql(QStringLiteral("SELECT 1;"));
    answers.destination = dir.filePath(QStringLiteral("first.sql"));
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(saved());
    // One request for a destination: the first Ctrl+S asked, as Save As does.
    EXPECT_EQ(answers.destinations(), 1);
    EXPECT_EQ(test::fileBytes(*answers.destination), "SELECT 1;");

    // Once it has a file, Ctrl+S writes there without asking; Ctrl+Shift+S asks again.
    model.setSql(QStringLiteral("SELECT 2;"));
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(saved());
    // The count stays at 1: the tab's file is reused without asking.
    EXPECT_EQ(answers.destinations(), 1);
    EXPECT_EQ(test::fileBytes(dir.filePath(QStringLiteral("first.sql"))), "SELECT 2;");
    answers.destination = dir.filePath(QStringLiteral("second.sql"));
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(saved());
    EXPECT_EQ(answers.destinations(), 2);
    EXPECT_EQ(test::fileBytes(*answers.destination), "SELECT 2;");

    // Ctrl+O opens the chosen file in a new, active tab; a cancelled choice changes nothing.
    const std::size_t tabs = model.queryTabs().size();
    // first.sql holds "SELECT 2;" from the second save, which is how the opened tab's SQL can be
    // checked against it. The tab's title is the file's name.
    answers.toOpen = dir.filePath(QStringLiteral("first.sql"));
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(model.queryTabs().size(), tabs + 1);
    EXPECT_EQ(model.queryTabs().back().title, "first.sql");
    EXPECT_EQ(model.activeQueryID(), model.queryTabs().back().id);
    EXPECT_EQ(model.sql(), "SELECT 2;");
    // No path to return, so the next Ctrl+O is cancelled. `opens()` counts both requests, and the
    // tab count stays the same.
    answers.toOpen.reset();
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(answers.opens(), 2);
    EXPECT_EQ(model.queryTabs().size(), tabs + 1);
}
