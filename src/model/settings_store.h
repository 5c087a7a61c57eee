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
// Reads come from a copy of the file kept in memory: a read never waits for a write in progress
// on the settings thread (settings_queue.h), nor for the file to be read again, which may take a
// while when the file holds large statements. The copy is loaded at the first read; when the file
// has changed on disk since (another instance wrote it), a read starts reading it again on the
// settings thread and gives what the copy holds meanwhile, so another instance's value may come
// a moment late. A value this process set is read back from the moment it was set, never one
// set before it. Values this process wrote keep their type until they are read back from the
// disk.
//
// The file is read and written as bytes (ini_document.h), never through QSettings, whose
// per-process cache would keep a change that failed to reach the disk and write it later. A
// write takes the file's change lock, which every instance of the program takes to change the
// file, reads the file, changes the key's line and puts the whole new file in place at once
// (model/atomic_file_writer.h), so a change computed from what a key holds is never computed
// from a value another instance is replacing. A write that cannot take the lock, or does not
// reach the disk, is not made and fails with a reason that names the file ("<path> cannot be
// written"); it leaves nothing behind in this process either. The file is readable and writable
// by the user only (0600): a write creates it so, and takes group and other access from a file
// that has it.
namespace SettingsStore {

// The store's file as the environment names it now.
QString filePath();

// The stored value, or an invalid QVariant when the key is absent. An INI file keeps no scalar
// types: values written earlier by this process may read back typed, values read from the disk
// come back as text (or a QStringList when the text held unquoted commas). Keys are top-level
// names: a key holding '/' is never written.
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
// under the change lock. A `leave` gives its refusal back and writes nothing; so does the removal
// of a key the file does not hold.
WriteResult update(const QString &path, const QString &key, const Change &change);

// The key as the disk holds it now (not the copy in memory, nor a value set and not yet
// written): for work that must see what another instance wrote. It may have to read the whole
// file.
QVariant valueOnDisk(const QString &path, const QString &key);
// The key's value as the file spells it now (its bytes after '=', escapes and quotes
// included): for keeping a value no reader makes sense of.
std::optional<QByteArray> spellingOnDisk(const QString &path, const QString &key);

// For the settings thread. While work on `path` is queued the copy in memory is not read again
// from the disk: that work leaves it up to date.
void beginQueuedWork(const QString &path);
void endQueuedWork(const QString &path);
// Puts a value that queued work is about to write into the copy at once; reads give it until
// endPreview() with the same ticket, by which time the write has either reached the copy or
// failed and left the copy as the disk holds it. A later preview of the key wins over an
// earlier one whatever order their writes end in.
quint64 preview(const QString &path, const QString &key, const QVariant &value);
void endPreview(const QString &path, const QString &key, quint64 ticket);

} // namespace SettingsStore

} // namespace velmora
