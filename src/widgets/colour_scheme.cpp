/*
 * Supplies the light and dark palettes, the fixed accent colours, the secondary text colour and
 * the UI font. Both palettes pass through resolvedEverywhere before use, which copies every role
 * of the active, inactive and disabled groups into a new palette so that each role counts as set.
 * The light palette starts from Fusion's standard palette and replaces only the highlight and link
 * colours. The dark palette is built entirely here, with the same colours in all three groups
 * except the disabled text and highlight. preferredColourScheme reads the preference afresh at
 * each call.
 */
#include "widgets/colour_scheme.h"

#include "model/preferences.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <memory>

namespace velmora {
namespace {

// The groups both builders and the copy walk through; the copy sets only these three.
constexpr QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

// Marks every role of every group as set on the palette.
QPalette resolvedEverywhere(const QPalette &source)
{
    // A new palette has no role marked as set; each setBrush below marks one, which is what lets a
    // widget keep these colours when its parent's palette changes.
    QPalette palette;
    for (QPalette::ColorGroup group : kGroups)
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto r = QPalette::ColorRole(role);
            // NoRole lies inside the 0..NColorRoles range but names no colour, so it is skipped.
            if (r == QPalette::NoRole) continue;
            palette.setBrush(group, r, source.brush(group, r));
        }
    return palette;
}

QPalette lightSchemePalette()
{
    // Fusion's own palette is light whatever the desktop uses; the application style's may
    // follow a dark desktop.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    // If Fusion cannot be created, the application style's palette is used instead, and that one
    // may be dark.
    QPalette palette = fusion ? fusion->standardPalette() : QApplication::style()->standardPalette();
    // setColor without a group sets all groups, so disabled highlights stay blue in the light
    // scheme too.
    palette.setColor(QPalette::Highlight, QColor(0, 122, 255));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0, 122, 255));
    return palette;
}

QPalette darkSchemePalette()
{
    QPalette palette;
    const QColor text(230, 230, 230);
    const QColor window(50, 50, 52);
    const QColor button(60, 60, 62);
    const QColor disabledText(128, 128, 128);
    for (QPalette::ColorGroup group : kGroups) {
        // Only the three text roles and the highlight differ in the disabled group; every other
        // role has one colour for all three groups.
        const bool disabled = group == QPalette::Disabled;
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, disabled ? disabledText : text);
        palette.setColor(group, QPalette::Base, QColor(30, 30, 30));
        palette.setColor(group, QPalette::AlternateBase, QColor(40, 40, 42));
        palette.setColor(group, QPalette::ToolTipBase, QColor(60, 60, 62));
        palette.setColor(group, QPalette::ToolTipText, text);
        palette.setColor(group, QPalette::PlaceholderText, QColor(140, 140, 140));
        palette.setColor(group, QPalette::Text, disabled ? disabledText : text);
        palette.setColor(group, QPalette::Button, button);
        palette.setColor(group, QPalette::ButtonText, disabled ? disabledText : text);
        palette.setColor(group, QPalette::BrightText, QColor(255, 69, 58));
        // The bevel shades derive from the button colour: lighter(140) is 140% of its brightness
        // and darker(170) divides it by 1.7.
        palette.setColor(group, QPalette::Light, button.lighter(140));
        palette.setColor(group, QPalette::Midlight, button.lighter(115));
        palette.setColor(group, QPalette::Mid, button.darker(130));
        palette.setColor(group, QPalette::Dark, button.darker(170));
        palette.setColor(group, QPalette::Shadow, Qt::black);
        palette.setColor(group, QPalette::Highlight, disabled ? QColor(80, 80, 80) : QColor(10, 132, 255));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::Link, QColor(64, 156, 255));
        palette.setColor(group, QPalette::LinkVisited, QColor(191, 90, 242));
    }
    return palette;
}

} // namespace

ColourScheme preferredColourScheme()
{
    // Exact, case-sensitive: "Dark" or " dark" are light.
    return preference(PreferenceKeys::appearance) == QLatin1String("dark") ? ColourScheme::dark : ColourScheme::light;
}

QPalette schemePalette(ColourScheme scheme)
{
    return resolvedEverywhere(scheme == ColourScheme::dark ? darkSchemePalette() : lightSchemePalette());
}

void fillWithFixedColour(QWidget *widget, const QColor &background)
{
    // Starting from the light palette keeps its dark text colours. Only Window is replaced, in
    // each of the three groups.
    QPalette palette = schemePalette(ColourScheme::light);
    for (QPalette::ColorGroup group : kGroups) palette.setColor(group, QPalette::Window, background);
    widget->setPalette(palette);
    // Without auto-fill, the widget would not paint its Window colour behind itself.
    widget->setAutoFillBackground(true);
}

QColor systemRed()
{
    // The accent colours are fixed and do not change with the scheme.
    return QColor(255, 59, 48);
}

QColor systemGreen()
{
    return QColor(52, 199, 89);
}

QColor systemBlue()
{
    return QColor(0, 122, 255);
}

QColor systemOrange()
{
    return QColor(255, 149, 0);
}

QColor systemTeal()
{
    return QColor(48, 176, 199);
}

QColor systemPurple()
{
    return QColor(175, 82, 222);
}

QColor secondaryText(const QPalette &palette)
{
    QColor colour = palette.color(QPalette::WindowText);
    // The secondary colour is the text colour at 55% opacity, so it blends with whatever
    // background lies under it.
    colour.setAlphaF(0.55f);
    return colour;
}

QFont uiFont(qreal points, QFont::Weight weight)
{
    QFont font = QApplication::font();
    // Points are used directly as pixels, rounded and at least 1: 17 gives 17 px, and 0.3 gives 1
    // px rather than 0.
    font.setPixelSize(qMax(1, qRound(points)));
    font.setWeight(weight);
    return font;
}

} // namespace velmora
