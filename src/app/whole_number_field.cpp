#include "app/whole_number_field.h"

#include <QHideEvent>
#include <QLocale>

namespace velmora {

WholeNumberField::WholeNumberField(QWidget *parent) : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setValue(0);
    connect(this, &QLineEdit::editingFinished, this, &WholeNumberField::commit);
}

void WholeNumberField::setValue(qint64 value)
{
    value_ = value;
    setText(locale().toString(value));
}

std::optional<qint64> WholeNumberField::parse(const QString &text) const
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    const qint64 number = locale().toLongLong(trimmed, &ok);
    if (ok) return number;
    // Digits typed without grouping separators, or with the C locale's, mean the same number
    // everywhere; a locale that groups with full stops still reads "1.000" its own way above.
    const qint64 plain = QLocale::c().toLongLong(trimmed, &ok);
    if (ok) return plain;
    return std::nullopt;
}

void WholeNumberField::commit()
{
    const std::optional<qint64> typed = parse(text());
    if (!typed) {
        setValue(value_);
        return;
    }
    const bool changed = *typed != value_;
    setValue(*typed); // shows the number in the locale's own format
    if (changed) emit valueEdited(*typed);
}

void WholeNumberField::hideEvent(QHideEvent *event)
{
    // A window closed while the field still had focus would otherwise drop what was typed.
    if (!event->spontaneous() && isModified()) commit();
    QLineEdit::hideEvent(event);
}

} // namespace velmora
