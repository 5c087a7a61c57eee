#pragma once

#include "model/write_result.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

namespace velmora {

// The user-defaults store: one INI file, $XDG_CONFIG_HOME/Velmora/Velmora.conf (the file
// QSettings("Velmora", "Velmora") names on Linux).
//
// Every call opens the file afresh rather than keeping one QSettings: QSettings resolves its
// organisation path once per process, which would pin a test (or anything that changes
// XDG_CONFIG_HOME) to whichever folder was current at the first use. Writes reach the disk
// before the call returns; one that does not fails with a reason that names the file ("<path>
// cannot be written"), since the settings layer does not say which system call failed.
// The file is readable and writable by the user only (0600): a write creates it so, and takes
// group and other access from a file that has it.
namespace SettingsStore {

// The store's file as the environment names it now.
QString filePath();

// The stored value, or an invalid QVariant when the key is absent. An INI file keeps no scalar
// types: values written earlier by this process may read back typed, values read from the disk
// come back as text (or a QStringList when the text held unquoted commas).
QVariant value(const QString &key);
WriteResult setValue(const QString &key, const QVariant &value);

// A data value: the bytes of a value stored as a byte array (written as @ByteArray(...)).
// Anything else under the key, text that happens to hold the same JSON included, counts as
// absent.
std::optional<QByteArray> readData(const QString &key);
WriteResult writeData(const QString &key, const QByteArray &bytes);

WriteResult remove(const QString &key);

} // namespace SettingsStore

} // namespace velmora
