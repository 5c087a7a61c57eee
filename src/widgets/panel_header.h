#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace velmora {

// The band across the top of a panel: a symbol and a title on the fixed header colour
// (VL::header), then whatever controls the panel adds to `row()` after the stretch. The result
// panel, the action output and the feature views' panels all start with one, so they line up.
class PanelHeader : public QWidget {
    Q_OBJECT

public:
    PanelHeader(const QString &symbol, const QString &title, int height, QWidget *parent = nullptr);

    // Icon, title and a stretch are already in it; controls added here sit at the right.
    QHBoxLayout *row() const { return row_; }
    QLabel *iconLabel() const { return icon_; }
    QLabel *titleLabel() const { return title_; }

private:
    QHBoxLayout *row_;
    QLabel *icon_;
    QLabel *title_;
};

} // namespace velmora
