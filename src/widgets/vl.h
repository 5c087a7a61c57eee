#pragma once

#include <QColor>

namespace velmora {

// The four fixed colours of the main window: opaque greys that do not follow the colour scheme.
// Each is made once, on first use.
struct VL {
    static const QColor &toolbar() { return grey<88>(); } // main toolbar
    static const QColor &sidebar() { return grey<94>(); } // navigator
    static const QColor &border() { return grey<76>(); }  // separators
    static const QColor &header() { return grey<91>(); }  // status bar, section headers, strips

private:
    template <int percent>
    static const QColor &grey()
    {
        static const QColor colour = QColor::fromRgbF(percent / 100.0f, percent / 100.0f, percent / 100.0f, 1.0f);
        return colour;
    }
};

} // namespace velmora
