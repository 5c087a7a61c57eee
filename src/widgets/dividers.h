#pragma once

#include <QPalette>
#include <Qt>

class QFrame;
class QWidget;

namespace velmora {

// A plain one-pixel line in a palette colour, so it follows the colour scheme: across a panel
// (horizontal, as wide as its layout makes it) or between the items of a row (vertical,
// `length` pixels high). A positive `length` also fixes a horizontal line's width.
QFrame *divider(Qt::Orientation orientation, QWidget *parent, int length = 0,
                QPalette::ColorRole role = QPalette::Mid);

// A one-pixel line in the fixed border colour of the main window (VL::border), which stays the
// same in both colour schemes. Stretches along its orientation unless `length` is positive.
QWidget *borderLine(Qt::Orientation orientation, QWidget *parent, int length = 0);

} // namespace velmora
