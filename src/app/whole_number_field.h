#pragma once

#include <QLineEdit>

#include <optional>

namespace velmora {

// A text field holding one whole number, shown and read in the number format of the user's
// locale (grouping separators included). The value is taken when editing ends (Return, or the
// field losing focus or being hidden); text that is not a whole number a 64-bit integer can
// hold is put back to the value the field had, so nothing half-typed is ever stored.
class WholeNumberField : public QLineEdit {
    Q_OBJECT

public:
    explicit WholeNumberField(QWidget *parent = nullptr);

    qint64 value() const { return value_; }
    // Shows a value; only the user's edits report valueEdited.
    void setValue(qint64 value);

    // The text as a whole number in this field's locale, or no value.
    std::optional<qint64> parse(const QString &text) const;

signals:
    void valueEdited(qint64 value);

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void commit();

    qint64 value_ = 0;
};

} // namespace velmora
