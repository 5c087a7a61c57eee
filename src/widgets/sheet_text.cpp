/*
 * Small factories and stylers for sheet text and buttons: plain-text labels, a fixed-pitch font,
 * palette-based text colours and a stylesheet for the prominent button. Each one sets a look on a
 * widget that the caller places, and none keeps state.
 */
#include "widgets/sheet_text.h"

#include "widgets/colour_scheme.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

namespace velmora {

QFont monospacedFont(qreal points)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Set in pixels, not points, and truncated: 12.5 gives a 12-pixel font.
    font.setPixelSize(int(points));
    return font;
}

QLabel *plainLabel(const QString &text, QWidget *parent, const char *objectName)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(objectName));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent, const char *objectName)
{
    // Builds on the parent-font overload, then overrides its font.
    QLabel *label = plainLabel(text, parent, objectName);
    label->setFont(font);
    return label;
}

void makeSecondary(QLabel *label)
{
    label->setForegroundRole(QPalette::PlaceholderText);
}

void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    // All three roles are set, because labels paint WindowText, buttons ButtonText and editors
    // Text.
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

QPushButton *sheetButton(const QString &text, QWidget *parent, const char *objectName)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(objectName));
    // With autoDefault off, a focused push button in a dialog does not become the default and take
    // Return.
    button->setAutoDefault(false);
    return button;
}

// %2 is the accent darkened by darker(125), which divides its value by 1.25 (for example, 250
// becomes 200). It serves as the border and the pressed fill.
void makeProminent(QPushButton *button)
{
    // A disabled button keeps the shape but gives up the fill, so it does not look pressable.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: white; border: 1px solid %2; border-radius: 4px;"
                       " padding: 4px 16px; }"
                       "QPushButton:pressed { background-color: %2; }"
                       "QPushButton:disabled { background-color: palette(button); color: palette(mid);"
                       " border: 1px solid palette(mid); }")
            .arg(systemBlue().name(), systemBlue().darker(125).name()));
}

} // namespace velmora
