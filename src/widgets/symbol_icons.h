#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>

namespace velmora {

// The one map from the symbol names the interface uses ("bolt.fill", "server.rack", …) to
// icons. Each symbol names a freedesktop theme icon; when the desktop's theme has none, a small
// line drawing bundled with the program stands in, drawn in the tint given (the text colour when
// none is given), so the window looks complete without any icon theme installed.
namespace SymbolIcons {

// The icon for a symbol. An unknown symbol gives a null icon rather than a wrong picture.
QIcon icon(const QString &symbol, const QColor &tint = QColor());

// The bundled drawing alone, never the theme's: for places that must keep one look, such as a
// symbol shown in a fixed colour. Null for an unknown symbol.
QIcon bundledIcon(const QString &symbol, const QColor &tint = QColor());

// The theme icon name a symbol maps to; empty when no theme icon fits and the drawing is used.
QString themeName(const QString &symbol);

// Every symbol the map knows, sorted.
QStringList symbols();

} // namespace SymbolIcons

} // namespace velmora
