#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class QWidget;

namespace velmora {

// The application font at a size given in the layout's points. Layout points are logical
// pixels (what a 1x screen shows as one pixel), so the size becomes a pixel size: a point size
// would grow by the screen's 96/72 and make every caption a third larger than its frame.
QFont appFont(qreal points, QFont::Weight weight = QFont::Normal);

// The light scheme the splash and the settings window keep whatever the desktop uses.
QPalette lightPalette();

// Secondary text: the foreground at half strength, so it stays readable on any background.
QColor secondaryTextColor(const QPalette &palette);
void setSecondaryText(QWidget *widget);

} // namespace velmora
