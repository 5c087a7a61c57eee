/*
 * Builds one-pixel separator lines: divider makes a plain QFrame line drawn in a chosen palette
 * role, and borderLine makes a bare widget painted in a fixed colour.
 */
#include "widgets/dividers.h"

#include "widgets/colour_scheme.h"
#include "widgets/vl.h"

#include <QFrame>

namespace velmora {

QFrame *divider(Qt::Orientation orientation, QWidget *parent, int length, QPalette::ColorRole role)
{
    auto *line = new QFrame(parent);
    line->setFrameShadow(QFrame::Plain);
    // The foreground role is the colour a plain-shadow frame line is drawn in, so `role` picks the
    // line's colour.
    line->setForegroundRole(role);
    if (orientation == Qt::Horizontal) {
        line->setFrameShape(QFrame::HLine);
        // Only the thickness is fixed; with a length of zero or less, the other dimension is left
        // to the layout.
        line->setFixedHeight(1);
        if (length > 0) line->setFixedWidth(length);
    } else {
        line->setFrameShape(QFrame::VLine);
        line->setFixedWidth(1);
        if (length > 0) line->setFixedHeight(length);
    }
    return line;
}

QWidget *borderLine(Qt::Orientation orientation, QWidget *parent, int length)
{
    auto *line = new QWidget(parent);
    if (orientation == Qt::Horizontal) {
        line->setFixedHeight(1);
        if (length > 0) line->setFixedWidth(length);
        else line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        line->setFixedWidth(1);
        if (length > 0) line->setFixedHeight(length);
        else line->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    fillWithFixedColour(line, VL::border());
    return line;
}

} // namespace velmora
