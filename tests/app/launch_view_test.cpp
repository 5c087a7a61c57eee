// The launch view: the main view from the first frame, the splash over it for its time, then a
// fade and nothing. The durations are shortened; the real ones are checked as values.
#include "app/launch_view.h"
#include "app/splash_view.h"
#include "app_test_support.h"
#include "main_window/main_view.h"
#include "support/scratch_settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

class Launch : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::storeUnreachableProfile();
        model = std::make_unique<DatabaseModel>();
    }

    std::unique_ptr<VelmoraLaunchView> makeView(SplashTiming timing)
    {
        auto view = std::make_unique<VelmoraLaunchView>(*model, nullptr, timing);
        view->resize(900, 600);
        return view;
    }

    test::ScratchSettings settings;
    std::unique_ptr<DatabaseModel> model;
};

} // namespace

TEST(SplashTiming, IsThreeSecondsThenAFadeOfFourTenths)
{
    const SplashTiming timing;
    EXPECT_EQ(timing.shown, 3000ms);
    EXPECT_EQ(timing.fade, 400ms);
}

TEST_F(Launch, ShowsTheMainViewAtOnceWithTheSplashCoveringIt)
{
    auto view = makeView({});
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));

    ASSERT_NE(view->mainView(), nullptr);
    EXPECT_TRUE(view->mainView()->isVisible());
    ASSERT_NE(view->splash(), nullptr);
    EXPECT_TRUE(view->splash()->isVisible());
    EXPECT_TRUE(view->showingSplash());
    EXPECT_EQ(view->splash()->geometry(), view->rect());

    // Whatever is under the pointer belongs to the splash, so no hidden control takes a click.
    const QWidget *hit = view->childAt(view->rect().center());
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit == view->splash() || view->splash()->isAncestorOf(hit));

    // It follows the window's size.
    view->resize(1300, 900);
    QApplication::processEvents();
    EXPECT_EQ(view->splash()->geometry(), view->rect());
}

TEST_F(Launch, SplashLeavesAfterItsTimeThenFades)
{
    auto view = makeView({300ms, 200ms});
    QSignalSpy removed(view.get(), &VelmoraLaunchView::splashRemoved);
    QElapsedTimer clock;
    clock.start();
    view->show();

    // Fading: no longer "showing", still on screen, and clicks go through to the main view.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->showingSplash(); }, 5000));
    EXPECT_GE(clock.elapsed(), 290);
    if (view->splash()) {
        EXPECT_TRUE(view->splash()->testAttribute(Qt::WA_TransparentForMouseEvents));
        const QWidget *hit = view->childAt(view->rect().center());
        EXPECT_FALSE(hit && (hit == view->splash() || view->splash()->isAncestorOf(hit)));
    }

    ASSERT_TRUE(QTest::qWaitFor([&] { return removed.count() == 1; }, 5000));
    EXPECT_GE(clock.elapsed(), 480);
    EXPECT_EQ(view->splash(), nullptr);
    EXPECT_FALSE(view->showingSplash());
    EXPECT_TRUE(view->mainView()->isVisible());

    // Never comes back.
    QTest::qWait(50);
    view->hide();
    view->show();
    QTest::qWait(50);
    EXPECT_EQ(view->splash(), nullptr);
    EXPECT_EQ(removed.count(), 1);
}

TEST_F(Launch, TheTimeCountsFromTheFirstShowing)
{
    auto view = makeView({150ms, 0ms});
    QTest::qWait(300);
    EXPECT_TRUE(view->showingSplash());
    view->show();
    EXPECT_TRUE(view->showingSplash());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->splash() == nullptr; }, 5000));
}

TEST_F(Launch, ClosingBeforeTheTimeEndsTheSplashAtOnce)
{
    auto view = makeView({});
    QSignalSpy removed(view.get(), &VelmoraLaunchView::splashRemoved);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    view->close();
    EXPECT_FALSE(view->showingSplash());
    EXPECT_EQ(view->splash(), nullptr);
    EXPECT_EQ(removed.count(), 1);
    QTest::qWait(20);
}

TEST_F(Launch, DestroyedWhileFadingRaisesNothing)
{
    auto view = makeView({10ms, 400ms});
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->showingSplash(); }, 5000));
    view.reset();
    QTest::qWait(50);
}
