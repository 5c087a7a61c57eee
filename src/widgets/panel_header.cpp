/*
 * Builds a fixed-height band with a 15-pixel symbol and a demi-bold title at the left, then a
 * stretch, so widgets later added to row() sit at the right. The symbol is tinted with the
 * palette's WindowText colour once, when the band is made.
 */
#include "widgets/panel_header.h"

#include "widgets/colour_scheme.h"
#include "widgets/symbol_icons.h"
#include "widgets/vl.h"

#include <QHBoxLayout>
#include <QLabel>

namespace velmora {

PanelHeader::PanelHeader(const QString &symbol, const QString &title, int height, QWidget *parent) : QWidget(parent)
{
    setFixedHeight(height);
    fillWithFixedColour(this, VL::header());
    setFont(uiFont(12));
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(12, 0, 12, 0);
    row_->setSpacing(8);

    icon_ = new QLabel(this);
    icon_->setPixmap(SymbolIcons::icon(symbol, palette().color(QPalette::WindowText)).pixmap(15, 15));
    row_->addWidget(icon_);
    title_ = new QLabel(title, this);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(uiFont(12, QFont::DemiBold));
    row_->addWidget(title_);
    row_->addStretch(1);
}

} // namespace velmora
