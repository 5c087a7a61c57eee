/*
 * Maps interface symbol names to icons. A linear table pairs each name with a theme icon name, and
 * a listed name gets the theme icon with a bundled SVG as fallback, or the SVG alone. The SVG is
 * read from the program's resources and wrapped in TintedSvgEngine. At each paint, the engine puts
 * a colour in place of currentColor and renders with QSvgRenderer; it caches the rendered pixmaps
 * by size, colour and mode in the shared QPixmapCache. A name outside the table gives a null icon
 * from icon and bundledIcon and an empty name from themeName.
 */
#include "widgets/symbol_icons.h"



#include <QApplication>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <memory>

// Resources of a static library are only linked in when something names them.
static void initSymbolResources()
{
    // Q_INIT_RESOURCE must stand outside any namespace, so this wrapper comes before namespace
    // velmora. bundledSvg calls it each time it reads a drawing.
    Q_INIT_RESOURCE(symbol_icons);
}

namespace velmora {
namespace {

// name is also the base name of the drawing's resource file, as bundledSvg builds the path from
// it.
struct Symbol {
    const char *name;
    const char *theme; // freedesktop icon name; "" when no theme icon fits
};

// Standard freedesktop icon names where one fits; a few common
// extensions (Adwaita, Breeze) otherwise.
constexpr Symbol kSymbols[] = {
    {"arrow.clockwise", "view-refresh"},
    {"arrow.down", "go-down"},
    {"arrow.left.arrow.right", "network-transmit-receive"},
    {"arrow.up", "go-up"},
    {"arrow.up.arrow.down.square", "network-transmit-receive"},
    {"bolt", "system-run"},
    {"bolt.fill", "system-run"},
    {"bookmark", "bookmarks"},
    {"bookmark.fill", "bookmark-new"},
    {"chart.bar.doc.horizontal", "document-properties"},
    {"chart.bar.xaxis", "view-statistics"},
    {"chart.xyaxis.line", "utilities-system-monitor"},
    {"checkmark.circle", "emblem-ok-symbolic"},
    {"checkmark.circle.fill", "emblem-ok"},
    {"checkmark.square", "checkbox-checked"},
    {"chevron.down", "go-down"},
    {"chevron.left.forwardslash.chevron.right", "text-x-script"},
    {"chevron.right", "go-next"},
    {"clock.arrow.circlepath", "document-open-recent"},
    {"cylinder.split.1x2", "server-database"},
    {"doc.text", "text-x-generic"},
    {"exclamationmark.triangle", "dialog-warning"},
    {"exclamationmark.triangle.fill", "dialog-warning"},
    {"externaldrive", "drive-removable-media"},
    {"externaldrive.badge.timemachine", "document-save"},
    {"externaldrive.connected.to.line.below", "network-server"},
    {"folder", "folder"},
    {"gauge.with.dots.needle.67percent", "speedometer"},
    {"gearshape", "preferences-system"},
    {"info.circle", "dialog-information"},
    {"internaldrive", "drive-harddisk"},
    {"list.bullet.rectangle", "view-list-details"},
    {"lock.shield", "security-high"},
    {"magnifyingglass", "edit-find"},
    {"network", "network-workgroup"},
    {"person.2", "system-users"},
    {"person.crop.circle.badge.checkmark", "avatar-default"},
    {"plus", "list-add"},
    {"plus.rectangle.on.rectangle", "window-new"},
    {"rectangle.split.3x1", ""},
    {"selection.pin.in.out", "edit-select-all"},
    {"server.rack", "network-server"},
    {"slider.horizontal.3", "preferences-system"},
    {"square", ""},
    {"square.and.arrow.up", "document-send"},
    {"tablecells", "x-office-spreadsheet"},
    {"tablecells.badge.ellipsis", "x-office-spreadsheet"},
    {"text.alignleft", "format-justify-left"},
    {"tortoise", ""},
    {"trash", "edit-delete"},
    {"waveform.path.ecg", ""},
    {"xmark", "window-close"},
    {"xmark.circle.fill", "dialog-error"},
};

const Symbol *findSymbol(const QString &name)
{
    // Exact, case-sensitive match by linear scan. The pointer returned points into the static
    // table, so it stays valid for the program's life.
    for (const Symbol &symbol : kSymbols)
        if (name == QLatin1String(symbol.name)) return &symbol;
    return nullptr;
}

// Renders the bundled drawing at whatever size and pixel ratio is asked, in one colour. The
// drawings paint with `currentColor`, which is replaced by the tint before parsing.
class TintedSvgEngine : public QIconEngine {
public:
    TintedSvgEngine(QByteArray svg, QColor tint) : svg_(std::move(svg)), tint_(std::move(tint)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        // Works on a copy, so the stored drawing keeps currentColor for the next mode or tint.
        QByteArray source = svg_;
        // Written as #rrggbb, so alpha is dropped: a half-transparent red still paints as opaque
        // #ff0000.
        source.replace("currentColor", colourFor(mode).name(QColor::HexRgb).toLatin1());
        QSvgRenderer renderer(source);
        // Data that does not parse paints nothing rather than failing.
        if (!renderer.isValid()) return;
        painter->save();
        // Disabled is shown by scaling the painter's existing opacity, not by a colour change.
        if (mode == QIcon::Disabled) painter->setOpacity(painter->opacity() * 0.45);
        // The drawing is stretched to fill rect.
        renderer.render(painter, QRectF(rect));
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // Unscaled request: the device size equals the logical size.
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // Size in device pixels: a 16x16 icon at scale 2 becomes 32x32, and the ratio set below
        // lets it lay out as 16x16.
        const QSize device = (QSizeF(size) * scale).toSize();
        // A zero or negative size gives a null pixmap instead of painting nothing.
        if (device.isEmpty()) return QPixmap();
        // The key covers the drawing's hash, the resolved colour, the device size and the mode.
        // State is left out, as paint ignores it too. The colour is resolved now, so after a
        // palette change an untinted icon gets new entries.
        const QString key = QStringLiteral("velmora-symbol-%1-%2-%3x%4-%5")
                                .arg(qHash(svg_))
                                .arg(colourFor(mode).rgba())
                                .arg(device.width())
                                .arg(device.height())
                                .arg(int(mode));
        QPixmap cached;
        if (QPixmapCache::find(key, &cached)) return cached;
        QPixmap pixmap(device);
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            paint(&painter, QRect(QPoint(0, 0), device), mode, state);
        }
        // Set after painting, so the paint works in device pixels, for example QRect(0, 0, 32,
        // 32).
        pixmap.setDevicePixelRatio(scale);
        QPixmapCache::insert(key, pixmap);
        return pixmap;
    }

    // Any size can be drawn, so the requested size is reported back unchanged.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override { return new TintedSvgEngine(svg_, tint_); }
    QString key() const override { return QStringLiteral("velmora-tinted-svg"); }
    // Empty data means a null icon; bundledIcon returns before building an engine on empty data.
    bool isNull() override { return svg_.isEmpty(); }

private:
    QColor colourFor(QIcon::Mode mode) const
    {
        // An explicit tint wins in every mode, Selected included; Disabled still dims in paint.
        if (tint_.isValid()) return tint_;
        // No tint: the text colour of the application palette at the time of drawing, so an
        // untinted symbol follows the light or dark scheme.
        const QPalette palette = QApplication::palette();
        return palette.color(mode == QIcon::Selected ? QPalette::HighlightedText : QPalette::WindowText);
    }

    // The raw drawing, still holding currentColor.
    QByteArray svg_;
    // Invalid when no tint was given, which selects the palette colour.
    QColor tint_;
};

QByteArray bundledSvg(const char *name)
{
    // Registration comes first, so the resource path resolves even if nothing else has named the
    // resource yet.
    initSymbolResources();
    QFile file(QStringLiteral(":/velmora/symbols/%1.svg").arg(QLatin1String(name)));
    // A missing or unreadable file gives empty data, which bundledIcon turns into a null icon.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

} // namespace

QIcon SymbolIcons::bundledIcon(const QString &symbol, const QColor &tint)
{
    const Symbol *found = findSymbol(symbol);
    // An unknown symbol gives a null icon; its name is not tried in the theme.
    if (!found) return QIcon();
    QByteArray svg = bundledSvg(found->name);
    if (svg.isEmpty()) return QIcon();
    return QIcon(new TintedSvgEngine(std::move(svg), tint));
}

QIcon SymbolIcons::icon(const QString &symbol, const QColor &tint)
{
    const Symbol *found = findSymbol(symbol);
    if (!found) return QIcon();
    // Built even when a theme name exists, to serve as fromTheme's fallback if the theme lacks
    // that name.
    QIcon fallback = bundledIcon(symbol, tint);
    // An empty theme name goes straight to the drawing.
    if (*found->theme == '\0') return fallback;
    return QIcon::fromTheme(QLatin1String(found->theme), fallback);
}

QString SymbolIcons::themeName(const QString &symbol)
{
    const Symbol *found = findSymbol(symbol);
    // An unknown symbol also gives an empty string, so membership is tested with symbols().
    return found ? QString::fromLatin1(found->theme) : QString();
}

QStringList SymbolIcons::symbols()
{
    QStringList names;
    for (const Symbol &symbol : kSymbols) names.push_back(QString::fromLatin1(symbol.name));
    // Sorted by QString's case-sensitive ordering, so the result does not depend on the table's
    // order.
    names.sort();
    return names;
}

} // namespace velmora
