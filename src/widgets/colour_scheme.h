#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

namespace velmora {

enum class ColourScheme { light, dark };

// The scheme the main window asks for: dark only when "preferences.appearance" holds exactly
// "dark"; any other text, another kind of value or none gives light. It never follows the
// desktop's setting. Read afresh at every call.
ColourScheme preferredColourScheme();

// A complete palette for the scheme: every role of every group is set, so a widget given it
// keeps it whatever its parent's palette becomes.
QPalette schemePalette(ColourScheme scheme);

// Fills the widget with one of the fixed `VL` colours. Those stay light in the dark scheme, so
// the widget also takes the light scheme's text colours: light text on a light bar would be
// unreadable.
void fillWithFixedColour(QWidget *widget, const QColor &background);

// The platform accent colours the window uses for marks and symbols.
QColor systemRed();
QColor systemGreen();
QColor systemBlue();
QColor systemOrange();
QColor systemTeal();
QColor systemPurple();

// Text at half strength of the palette's text colour.
QColor secondaryText(const QPalette &palette);

// The application font at a size given in layout points, which are pixels here.
QFont uiFont(qreal points, QFont::Weight weight = QFont::Normal);

} // namespace velmora
