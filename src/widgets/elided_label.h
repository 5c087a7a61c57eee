#pragma once

#include <QLabel>
#include <QString>

namespace velmora {

// One line of text that gives way to its neighbours: where it does not fit it ends in an
// ellipsis (or has one where its elide mode says), and its tooltip then shows the whole line. text() keeps the whole text. Line breaks
// in it (a server message can have them) are shown as spaces, so a bar never grows for them.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    explicit ElidedLabel(const QString &text, QWidget *parent = nullptr);

    // Where the ellipsis goes; Qt::ElideRight at first.
    Qt::TextElideMode elideMode() const { return elideMode_; }
    void setElideMode(Qt::TextElideMode mode);

    // The text on one line.
    QString wholeLine() const;
    // What is drawn at the present width: the whole line, or what is left of it with an ellipsis
    // (nothing when not even the ellipsis fits).
    QString displayedText() const;

    // As wide as the whole line, as narrow as nothing.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::TextElideMode elideMode_ = Qt::ElideRight;
};

} // namespace velmora
