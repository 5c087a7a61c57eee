// The main window's first size on a screen smaller than its default: a 1366 × 768 laptop screen,
// on which 1200 × 800 would put the footer and the status bar below the screen's edge.
#include "app/velmora_app.h"
#include "app/velmora_window.h"
#include "app_test_support.h"
#include "support/offscreen_screens.h"
#include "support/scratch_settings.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

const test::OffscreenScreens screens{QRect(0, 0, 1366, 768)};

TEST(WindowFit, TheOpeningSizeKeeps1200By800WhereItFitsAndShrinksToTheFreeAreaElsewhere)
{
    struct Case {
        const char *name;
        QRect available;
        QSize size;
    };
    const QMargins frame = VelmoraWindow::assumedFrame;
    const Case cases[] = {
        {"a large screen", QRect(0, 0, 1920, 1080), QSize(1200, 800)},
        {"just room for the frame", QRect(0, 0, 1204, 842), QSize(1200, 800)},
        {"a laptop with a panel at the top", QRect(0, 27, 1366, 741), QSize(1200, 741 - frame.top() - frame.bottom())},
        {"a laptop without a panel", QRect(0, 0, 1366, 768), QSize(1200, 768 - frame.top() - frame.bottom())},
        {"a narrow screen", QRect(1920, 0, 1024, 1280), QSize(1024 - frame.left() - frame.right(), 800)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VelmoraWindow::openingSize(c.available), c.size);
    }
}

TEST(WindowFit, OnA1366By768ScreenTheWholeWindowOpensWithinTheScreen)
{
    test::ScratchSettings settings;
    test::storeUnreachableProfile();
    auto app = std::make_unique<VelmoraApp>(SplashTiming{1ms, 0ms});
    VelmoraWindow *window = app->openMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QRect available = window->screen()->availableGeometry();
    ASSERT_EQ(available.size(), QSize(1366, 768));
    EXPECT_EQ(window->size(), VelmoraWindow::openingSize(available));
    EXPECT_EQ(window->width(), 1200);
    // Placed at the free area's corner, as a window manager would, the frame stays inside it.
    window->move(available.topLeft());
    QApplication::processEvents();
    EXPECT_TRUE(available.contains(window->frameGeometry()))
        << window->frameGeometry().height() << " high at " << window->frameGeometry().top();
    app.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
