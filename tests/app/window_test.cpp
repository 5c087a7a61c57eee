// The main window's frame and the application's menus, on real widgets.
#include "app/settings_view.h"
#include "app/velmora_app.h"
#include "app/velmora_window.h"
#include "app_test_support.h"
#include "support/qstring_printer.h"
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

class Shell : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::storeUnreachableProfile();
        app = std::make_unique<VelmoraApp>(quickSplash);
        window = app->openMainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    void TearDown() override
    {
        app.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    test::ScratchSettings settings;
    std::unique_ptr<VelmoraApp> app;
    QPointer<VelmoraWindow> window;
};

struct MenuItem {
    const char *text; // empty for a divider
    QKeySequence shortcut;
};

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
        EXPECT_TRUE(action->isEnabled());
    }
}

} // namespace

TEST_F(Shell, OpensAt1200By800TitledVelmora)
{
    EXPECT_EQ(window->windowTitle(), "Velmora");
    EXPECT_EQ(window->size(), QSize(1200, 800));
    EXPECT_EQ(window->centralWidget(), window->launchView());
}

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
    QTest::keyClick(window, Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(app->model().queryTabs().size(), before + 1);
    EXPECT_EQ(app->model().activeQueryID(), app->model().queryTabs().back().id);
}

TEST_F(Shell, ControlCommaOpensOneSettingsWindowAndLeavesTheModelAlone)
{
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
    EXPECT_EQ(app->settingsWindow(), first.data());

    // Closed and opened again, it is a new window showing the settings as they are now.
    first->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    for (int i = 0; i < 3; ++i) {
        app->settingsAction()->trigger();
        ASSERT_TRUE(app->settingsWindow());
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
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
    EXPECT_FALSE(settingsWindow);
    EXPECT_TRUE(app->mainWindows().isEmpty());
}

TEST_F(Shell, ClosingTheLastMainWindowClosesTheSettingsWindow)
{
    QPointer<VelmoraSettingsView> settingsWindow = app->showSettings();
    window->close();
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
    EXPECT_TRUE(second->launchView()->showingSplash() || second->launchView()->splash() == nullptr);
    EXPECT_EQ(app->mainWindows().size(), 2);

    // Its commands act on the one model too.
    const std::size_t before = app->model().queryTabs().size();
    second->findChild<QAction *>(QStringLiteral("newQueryTab"))->trigger();
    EXPECT_EQ(app->model().queryTabs().size(), before + 1);
}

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
    EXPECT_EQ(answers.destinations(), 1);
    EXPECT_EQ(test::fileBytes(*answers.destination), "SELECT 1;");

    // Once it has a file, Ctrl+S writes there without asking; Ctrl+Shift+S asks again.
    model.setSql(QStringLiteral("SELECT 2;"));
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(saved());
    EXPECT_EQ(answers.destinations(), 1);
    EXPECT_EQ(test::fileBytes(dir.filePath(QStringLiteral("first.sql"))), "SELECT 2;");
    answers.destination = dir.filePath(QStringLiteral("second.sql"));
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(saved());
    EXPECT_EQ(answers.destinations(), 2);
    EXPECT_EQ(test::fileBytes(*answers.destination), "SELECT 2;");

    // Ctrl+O opens the chosen file in a new, active tab; a cancelled choice changes nothing.
    const std::size_t tabs = model.queryTabs().size();
    answers.toOpen = dir.filePath(QStringLiteral("first.sql"));
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(model.queryTabs().size(), tabs + 1);
    EXPECT_EQ(model.queryTabs().back().title, "first.sql");
    EXPECT_EQ(model.activeQueryID(), model.queryTabs().back().id);
    EXPECT_EQ(model.sql(), "SELECT 2;");
    answers.toOpen.reset();
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(answers.opens(), 2);
    EXPECT_EQ(model.queryTabs().size(), tabs + 1);
}
