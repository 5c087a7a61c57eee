/*
 * A numeric stepper shows a caption with the value truncated to a whole number, plus up and down
 * arrows. Arrow clicks, the arrow and page keys, and the wheel each move the value by one step.
 * setValue only stores the value and redisplays it. Every user step goes through stepTo, which
 * clamps the value to the range and emits valueEdited. After each change, refresh keeps the
 * caption and the arrows' enabled state in line with the value.
 */
#include "app/settings_stepper.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace velmora {

QString truncatedWholeNumber(double value)
{
    // 2^63 is exactly representable; anything from there up (or below -2^63) would overflow the
    // conversion, which is undefined rather than merely wrong.
    constexpr double limit = 9223372036854775808.0;
    // For example, 3.9 gives "3" and -3.9 gives "-3". NaN, infinities and values outside the
    // qint64 range give an empty string, which empties the caption.
    if (!std::isfinite(value) || value >= limit || value < -limit) return {};
    return QString::number(static_cast<qint64>(std::trunc(value)));
}

SettingsStepper::SettingsStepper(double minimum, double maximum, double step, const QString &captionFormat,
                                 QWidget *parent)
    : QWidget(parent), minimum_(minimum), maximum_(maximum), step_(step), value_(minimum),
      captionFormat_(captionFormat), caption_(new QLabel(this)), up_(new QToolButton(this)),
      down_(new QToolButton(this))
{
    setFocusPolicy(Qt::StrongFocus);

    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton *arrow : {up_, down_}) {
        arrow->setFocusPolicy(Qt::NoFocus);
        arrow->setAutoRepeat(true);
        arrow->setFixedSize(18, 11);
        arrow->setIconSize(QSize(8, 6));
    }
    up_->setAccessibleName(tr("Increment"));
    down_->setAccessibleName(tr("Decrement"));
    connect(up_, &QToolButton::clicked, this, &SettingsStepper::stepUp);
    connect(down_, &QToolButton::clicked, this, &SettingsStepper::stepDown);

    auto *arrows = new QVBoxLayout;
    arrows->setContentsMargins(0, 0, 0, 0);
    arrows->setSpacing(0);
    arrows->addWidget(up_);
    arrows->addWidget(down_);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(caption_);
    layout->addLayout(arrows);
    layout->addStretch();
    caption_->setVisible(!captionFormat_.isEmpty());
    refresh();
}

void SettingsStepper::setValue(double value)
{
    // There is no clamp and no signal here, so a value set by code may lie outside the range, or
    // be NaN, until the user steps.
    value_ = value;
    refresh();
}

QString SettingsStepper::caption() const
{
    if (captionFormat_.isEmpty()) return {};
    const QString number = truncatedWholeNumber(value_);
    return number.isEmpty() ? QString() : captionFormat_.arg(number);
}

bool SettingsStepper::canStepUp() const
{
    // Written as a negation so that a NaN value, for which every comparison is false, can still
    // step.
    return !(value_ >= maximum_);
}

bool SettingsStepper::canStepDown() const
{
    return !(value_ <= minimum_);
}

void SettingsStepper::stepUp()
{
    if (!canStepUp()) return;
    // From NaN or minus infinity, a step restarts at the minimum. For example, with minimum 1,
    // maximum 10 and step 5, the value 8 goes to 13, which is clamped to 10.
    stepTo(std::isfinite(value_) ? value_ + step_ : minimum_);
}

void SettingsStepper::stepDown()
{
    if (!canStepDown()) return;
    stepTo(std::isfinite(value_) ? value_ - step_ : minimum_);
}

void SettingsStepper::stepTo(double value)
{
    value_ = std::clamp(value, minimum_, maximum_);
    refresh();
    emit valueEdited(value_);
}

void SettingsStepper::refresh()
{
    caption_->setText(caption());
    up_->setEnabled(canStepUp());
    down_->setEnabled(canStepDown());
}

void SettingsStepper::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        stepUp();
        return;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        stepDown();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void SettingsStepper::wheelEvent(QWheelEvent *event)
{
    // Only a focused stepper takes the wheel, so scrolling past it changes nothing.
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    const int delta = event->angleDelta().y();
    // Each wheel event moves one step whatever its size; a purely horizontal scroll has y 0 and
    // moves nothing.
    if (delta > 0) stepUp();
    if (delta < 0) stepDown();
    event->accept();
}

} // namespace velmora
