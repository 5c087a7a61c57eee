// What the splash shows, with and without its brand image.
#include "app/splash_view.h"
#include "support/qstring_printer.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// "<missing>" keeps an absent label apart from one whose text is empty, and makes the failure
// message readable.
QString labelText(const QWidget &splash, const char *name)
{
    const auto *label = splash.findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<missing>");
}

// Collects every label named featureTitle, in the order findChildren walks the tree. That is the
// order the tile-title check expects.
QStringList tileTitles(const QWidget &splash)
{
    QStringList titles;
    for (const QLabel *label : splash.findChildren<QLabel *>(QStringLiteral("featureTitle"))) titles << label->text();
    return titles;
}

// Shared by both tests, so the text, tiles and busy bar are checked both with and without the
// image. An ASSERT in here leaves only this helper, not the calling test.
void expectTextContents(const VelmoraSplashView &splash)
{
    EXPECT_EQ(labelText(splash, "splashTitle"), "Velmora");
    EXPECT_EQ(labelText(splash, "splashSubtitle"), "Modern MySQL Client for Linux");
    EXPECT_EQ(labelText(splash, "splashCaption"), "Starting Velmora…");
    EXPECT_EQ(tileTitles(splash), QStringList({"Schemas", "SQL Editor", "Result Grid", "Connections"}));
    const auto *progress = splash.findChild<QProgressBar *>(QStringLiteral("splashProgress"));
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->minimum(), 0);
    EXPECT_EQ(progress->maximum(), 0); // busy, no amount
    EXPECT_EQ(progress->width(), 260);
}

} // namespace

TEST(Splash, ShowsItsTextsTilesAndTheBrandImage)
{
    VelmoraSplashView splash;
    splash.resize(1000, 700);
    splash.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    expectTextContents(splash);
    EXPECT_TRUE(splash.showsBrandImage());
    const auto *image = splash.findChild<QLabel *>(QStringLiteral("brandImage"));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), QSize(160, 160));

    const auto *title = splash.findChild<QLabel *>(QStringLiteral("splashTitle"));
    EXPECT_EQ(title->font().pixelSize(), 30);
    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(splash.findChild<QLabel *>(QStringLiteral("splashSubtitle"))->font().pixelSize(), 15);
    for (const QWidget *tile : splash.findChildren<QWidget *>(QStringLiteral("featureTile")))
        EXPECT_EQ(tile->width(), 90);
}

// Four paths the splash cannot show an image from: a missing file, a file that exists but cannot
// be loaded, a folder, and an empty path. In every one the image label must be absent, not just
// empty.
TEST(Splash, WithoutAReadableBrandImageKeepsNoRoomForIt)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath("VelmoraBrand.png");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\x89PNG\r\n\x1a\nthis is not the rest of a PNG");
    file.close();

    struct Case {
        const char *name;
        QString path;
    };
    const Case cases[] = {
        {"missing", dir.filePath("absent.png")},
        {"unreadable", broken},
        {"a folder", dir.path()},
        {"no path", QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VelmoraSplashView splash(nullptr, c.path);
        splash.resize(1000, 700);
        splash.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
        EXPECT_FALSE(splash.showsBrandImage());
        EXPECT_EQ(splash.findChild<QLabel *>(QStringLiteral("brandImage")), nullptr);
        expectTextContents(splash);
    }
}

TEST(Splash, IsLightOverItsBlueGradientEvenInADarkDesktop)
{
    // The palette is replaced application-wide. The splash must still pick dark text (lightness
    // under 100) and paint its own light gradient.
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    QApplication::setPalette(dark);

    {
        VelmoraSplashView splash(nullptr, QString());
        splash.resize(400, 600);
        splash.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
        EXPECT_LT(splash.palette().color(QPalette::WindowText).lightness(), 100);

        // The widget is rendered into an image and sampled one pixel in from opposite corners.
        const QImage image = splash.grab().toImage();
        const QColor topLeading = image.pixelColor(1, 1);
        const QColor bottomTrailing = image.pixelColor(image.width() - 2, image.height() - 2);
        // 0.96/0.98/1.0 at one corner, 0.88/0.93/1.0 at the other.
        EXPECT_NEAR(topLeading.red(), 245, 3);
        EXPECT_NEAR(topLeading.green(), 250, 3);
        // Worked from the fractions: 0.96 × 255 ≈ 245 and 0.98 × 255 ≈ 250 at one corner, 0.88 ×
        // 255 ≈ 224 and 0.93 × 255 ≈ 237 at the other. Blue is 1.0 at both ends, so it is an exact
        // 255.
        EXPECT_EQ(topLeading.blue(), 255);
        EXPECT_NEAR(bottomTrailing.red(), 224, 3);
        EXPECT_NEAR(bottomTrailing.green(), 237, 3);
        EXPECT_EQ(bottomTrailing.blue(), 255);
    }
    // Restored only after the inner scope has destroyed the splash, so the next test sees the
    // palette it started with.
    QApplication::setPalette(before);
}
