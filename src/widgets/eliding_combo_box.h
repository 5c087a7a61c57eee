#pragma once

#include <QComboBox>
#include <QString>

namespace velmora {

// A picker that draws the chosen entry with an ellipsis where the picker is too narrow for it,
// instead of cutting the text off at its arrow.
class ElidingComboBox : public QComboBox {
    Q_OBJECT

public:
    using QComboBox::QComboBox;

    // The chosen entry as drawn at the present width.
    QString displayedText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int textRoom() const;
};

} // namespace velmora
