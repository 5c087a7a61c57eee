#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

namespace velmora {

// How QSettings spells keys and values in an INI file (Qt 6, Linux): the escapes, the quotes, the
// commas of a list and the text that stands for each type ("@ByteArray(…)", "@Variant(…)", …).
// The rules are followed to the letter, odd corners included: the settings file is shared with
// readers that use QSettings (ini_document.h).
namespace IniValueText {

// A key or a section name as the file spells it, and back.
QString key(QByteArrayView spelled);
void appendKey(const QString &key, QByteArray &out);

// The value after '=' as QSettings reads it: a QString, a QStringList, a QByteArray, a
// QVariantList, a streamed variant; invalid for "@Invalid()".
QVariant value(QByteArrayView spelled);
// The value as QSettings writes it after '='.
void appendValue(const QVariant &value, QByteArray &out);

} // namespace IniValueText

} // namespace velmora
