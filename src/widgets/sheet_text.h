#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace velmora {

// The text styles of the sheets and screens, in layout points (pixels here).
namespace TextStyle {
inline constexpr qreal title2 = 17;
inline constexpr qreal headline = 13;
inline constexpr qreal body = 13;
inline constexpr qreal callout = 12;
inline constexpr qreal caption = 10;
} // namespace TextStyle

// The system's fixed-pitch font at a size in points.
QFont monospacedFont(qreal points);

// A label for fixed texts and data alike, always plain text: a statement such as "a < b" or a
// server message is never read as markup.
QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent, const char *objectName);
// The same in the parent's font.
QLabel *plainLabel(const QString &text, QWidget *parent, const char *objectName);

// The secondary style: a palette role rather than a colour, since a sheet takes the window's
// colour scheme only after it is built.
void makeSecondary(QLabel *label);

// Text, button text and window text in one fixed colour (the red of an error, the green of a
// success).
void setTextColour(QWidget *widget, const QColor &colour);

// A push button that is never the default: Return in a sheet's editor stays in the editor.
QPushButton *sheetButton(const QString &text, QWidget *parent, const char *objectName);

// The prominent look of a sheet's main button: filled with the accent colour, white text. It
// changes only the look; whether the button is the default one is the caller's choice.
void makeProminent(QPushButton *button);

} // namespace velmora
