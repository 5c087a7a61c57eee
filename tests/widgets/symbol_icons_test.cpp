// The symbol icon map and its bundled drawings.
#include "support/qstring_printer.h"
#include "widgets/symbol_icons.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QSvgRenderer>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Every symbol the main window and the feature views name.
const char *const kUsedSymbols[] = {
    "arrow.clockwise", "arrow.down", "arrow.left.arrow.right", "arrow.up", "arrow.up.arrow.down.square",
    "bolt.fill", "bookmark", "bookmark.fill", "chart.bar.doc.horizontal", "chart.bar.xaxis", "chart.xyaxis.line",
    "checkmark.circle", "checkmark.circle.fill", "checkmark.square", "chevron.down",
    "chevron.left.forwardslash.chevron.right", "chevron.right", "clock.arrow.circlepath", "cylinder.split.1x2",
    "doc.text", "exclamationmark.triangle", "exclamationmark.triangle.fill", "externaldrive",
    "externaldrive.badge.timemachine", "externaldrive.connected.to.line.below", "folder",
    "gauge.with.dots.needle.67percent", "info.circle", "internaldrive", "list.bullet.rectangle", "lock.shield",
    "magnifyingglass", "network", "person.2", "person.crop.circle.badge.checkmark", "plus",
    "plus.rectangle.on.rectangle",
    "rectangle.split.3x1", "selection.pin.in.out", "server.rack", "slider.horizontal.3", "square",
    "square.and.arrow.up", "tablecells", "tablecells.badge.ellipsis", "text.alignleft", "tortoise", "trash",
    "waveform.path.ecg", "xmark", "xmark.circle.fill",
};

// Pixels painted in the tint, ignoring the anti-aliased edges.
int tintedPixels(const QImage &image, const QColor &tint)
{
    // Counts pixels that are nearly opaque (alpha above 200) and within 7 of the tint on each of
    // red, green and blue, so blended edge pixels are left out.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 200 && qAbs(pixel.red() - tint.red()) < 8 && qAbs(pixel.green() - tint.green()) < 8 &&
                qAbs(pixel.blue() - tint.blue()) < 8)
                ++count;
        }
    return count;
}

TEST(SymbolIcons, MapKnowsEverySymbolInUse)
{
    // symbols() lists every name the map knows; each symbol named elsewhere must appear in it.
    const QStringList known = SymbolIcons::symbols();
    for (const char *symbol : kUsedSymbols) {
        SCOPED_TRACE(symbol);
        EXPECT_TRUE(known.contains(QString::fromLatin1(symbol)));
    }
    // The list must come back in ascending order.
    EXPECT_TRUE(std::is_sorted(known.begin(), known.end()));
}

TEST(SymbolIcons, EveryBundledDrawingIsValidAndDrawsInItsTint)
{
    const QColor tint(0, 122, 255);
    for (const QString &symbol : SymbolIcons::symbols()) {
        SCOPED_TRACE(symbol.toStdString());
        const QIcon icon = SymbolIcons::bundledIcon(symbol, tint); // also loads the resources
        QFile file(QStringLiteral(":/velmora/symbols/%1.svg").arg(symbol));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // currentColor is swapped for a fixed colour so the file can be parsed as an SVG on its
        // own, apart from the tint that bundledIcon applies.
        QSvgRenderer renderer(file.readAll().replace("currentColor", "#000000"));
        EXPECT_TRUE(renderer.isValid());
        // Every drawing is expected on the same 24 by 24 grid.
        EXPECT_EQ(renderer.viewBox(), QRect(0, 0, 24, 24));

        ASSERT_FALSE(icon.isNull());
        // Drawn at twice the grid size; more than 20 pixels in the tint shows the drawing was
        // painted in the requested colour.
        const QImage image = icon.pixmap(48, 48).toImage();
        ASSERT_EQ(image.size(), QSize(48, 48));
        EXPECT_GT(tintedPixels(image, tint), 20);
    }
}

TEST(SymbolIcons, WithoutAnIconThemeTheDrawingsStandIn)
{
    // The global icon theme and its search paths are saved here and put back at the end, so later
    // tests see them unchanged.
    const QString previousTheme = QIcon::themeName();
    const QStringList previousPaths = QIcon::themeSearchPaths();
    // With no search paths and a theme that does not exist no theme icon can be found, so any
    // non-null icon must come from the bundled drawings.
    QIcon::setThemeSearchPaths({});
    QIcon::setThemeName(QStringLiteral("no-such-theme"));
    for (const QString &symbol : SymbolIcons::symbols()) {
        SCOPED_TRACE(symbol.toStdString());
        const QIcon icon = SymbolIcons::icon(symbol, Qt::black);
        ASSERT_FALSE(icon.isNull());
        EXPECT_FALSE(icon.pixmap(16, 16).isNull());
    }
    QIcon::setThemeSearchPaths(previousPaths);
    QIcon::setThemeName(previousTheme);
}

TEST(SymbolIcons, ThemeNamesAndUnknownSymbols)
{
    struct Case {
        const char *symbol;
        const char *theme;
    };
    // Each known symbol maps to a theme icon name; an empty name means there is no theme icon to
    // try for that symbol.
    const Case cases[] = {
        {"arrow.clockwise", "view-refresh"},
        {"folder", "folder"},
        {"text.alignleft", "format-justify-left"},
        {"trash", "edit-delete"},
        {"tortoise", ""}, // no theme icon fits: always the drawing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.symbol);
        EXPECT_EQ(SymbolIcons::themeName(QString::fromLatin1(c.symbol)), QString::fromLatin1(c.theme));
    }
    // Lookup is exact: an empty name, an unknown name, another letter case and a trailing space
    // all give a null icon from both functions and an empty theme name.
    for (const char *unknown : {"", "no.such.symbol", "BOLT.FILL", "bolt.fill "}) {
        SCOPED_TRACE(unknown);
        EXPECT_TRUE(SymbolIcons::icon(QString::fromLatin1(unknown)).isNull());
        EXPECT_TRUE(SymbolIcons::bundledIcon(QString::fromLatin1(unknown)).isNull());
        EXPECT_EQ(SymbolIcons::themeName(QString::fromLatin1(unknown)), QString());
    }
}

} // namespace
