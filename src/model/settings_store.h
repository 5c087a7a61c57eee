#pragma once

#include "model/write_result.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace velmora {

// The user-defaults store: one INI file, $XDG_CONFIG_HOME/Velmora/Velmora.conf (the file
// QSettings("Velmora", "Velmora") names on Linux).
//
// The file is named afresh at every call rather than through one QSettings: QSettings resolves
// its organisation path once per process, which would pin a test (or anything that changes
// XDG_CONFIG_HOME) to whichever folder was current at the first use.
//
// Reads come from a copy of the file kept in memory, loaded at the first read and again when
// the file changed on disk while nothing of this process was writing it: a read never waits for
// a write in progress on the settings thread (settings_queue.h), which may take a while when the
// file holds large statements. Values this process wrote keep their type until they are read
// back from the disk, as in QSettings' own cache.
//
// Writes reach the disk before the call returns; one that does not fails with a reason that
// names the file ("<path> cannot be written"), since the settings layer does not say which
// system call failed. Every write takes the file's change lock, which every instance of the
// program takes to change the file, so a change computed from what a key holds is never
// computed from a value another instance is replacing. The file is readable and writable by the
// user only (0600): a write creates it so, and takes group and other access from a file that
// has it.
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
std::optional<QByteArray> dataValue(const QVariant &stored);

WriteResult remove(const QString &key);

// What a change makes of one key.
struct Update {
    enum class Kind { leave, write, remove };
    Kind kind = Kind::leave;
    QVariant value;                           // what `write` stores
    WriteResult refusal = WriteResult::success(); // with `leave`: why nothing was written

    static Update leave(WriteResult refusal = WriteResult::success()) { return {Kind::leave, {}, std::move(refusal)}; }
    static Update write(QVariant value) { return {Kind::write, std::move(value), WriteResult::success()}; }
    static Update erase() { return {Kind::remove, {}, WriteResult::success()}; }
};
// Runs with what the key holds on disk at that moment (invalid when absent).
using Change = std::function<Update(const QVariant &stored)>;

// Reads `key` of the file at `path` from the disk and writes what `change` makes of it, all
// under the change lock. A `leave` gives its refusal back and writes nothing.
WriteResult update(const QString &path, const QString &key, const Change &change);

// The key as the disk holds it now (not the copy in memory): for work that must see what
// another instance wrote. It may have to read the whole file.
QVariant valueOnDisk(const QString &path, const QString &key);

// For the settings thread. While work on `path` is queued the copy in memory is not reloaded,
// whatever the disk holds, so a read never waits for that work; `preview` puts a value that
// such work is about to write into the copy at once.
void beginQueuedWork(const QString &path);
void endQueuedWork(const QString &path);
void preview(const QString &path, const QString &key, const QVariant &value);

} // namespace SettingsStore

} // namespace velmora
