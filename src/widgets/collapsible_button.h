#pragma once

#include <QToolButton>

namespace velmora {

// A button that shows its title while there is room and only its symbol when its bar is short
// of width. The title stays the button's text either way; give it a tooltip, which is all that
// names the button while it is compact.
class CollapsibleButton : public QToolButton {
    Q_OBJECT

public:
    // `fullStyle` is how the button looks while it has room (text beside or under the icon, or
    // text only).
    explicit CollapsibleButton(Qt::ToolButtonStyle fullStyle, QWidget *parent = nullptr);

    // The narrowest the button is while it shows its title; a compact button is as narrow as
    // its symbol.
    void setFullMinimumWidth(int width);

    bool isCompact() const { return compact_; }
    void setCompact(bool compact);

    // The sizes of the two forms, whichever is shown.
    QSize fullSizeHint() const;
    QSize compactSizeHint() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QSize hintFor(Qt::ToolButtonStyle form) const;

    Qt::ToolButtonStyle fullStyle_;
    int fullMinimumWidth_ = 0;
    bool compact_ = false;
};

} // namespace velmora
