#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace velmora {

// A value moved by up and down arrows in fixed steps within a range, beside an optional
// caption. It cannot be typed into, and it shows the value it was given even when that lies
// outside the range or between steps (a change made outside the program can store one): the
// caption then shows the value truncated to a whole number, and the first step brings it back
// into the range.
class SettingsStepper : public QWidget {
    Q_OBJECT

public:
    // `captionFormat` holds %1 for the whole number ("%1 pt"); an empty one shows no caption.
    SettingsStepper(double minimum, double maximum, double step, const QString &captionFormat,
                    QWidget *parent = nullptr);

    double value() const { return value_; }
    double minimum() const { return minimum_; }
    double maximum() const { return maximum_; }
    double step() const { return step_; }
    // Shows a value; only the user's steps report valueEdited.
    void setValue(double value);
    QString caption() const;
    bool canStepUp() const;
    bool canStepDown() const;

    // What the arrows (and the Up, Down, Page Up and Page Down keys) do.
    void stepUp();
    void stepDown();

signals:
    void valueEdited(double value);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void stepTo(double value);
    void refresh();

    double minimum_;
    double maximum_;
    double step_;
    double value_;
    QString captionFormat_;
    QLabel *caption_;
    QToolButton *up_;
    QToolButton *down_;
};

// The caption's whole number: the value truncated toward zero, or no text when the value is
// not finite or lies beyond a 64-bit integer (there is no whole number to show).
QString truncatedWholeNumber(double value);

} // namespace velmora
