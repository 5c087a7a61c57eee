#pragma once

#include "model/write_result.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace velmora {

// SQL script files: UTF-8 text, read whole and written in one atomic step.
namespace ScriptFile {

// Larger files are refused like unreadable ones: the editor holds its text in memory several
// times over, and a script this size is a dump, which the import reads as a stream instead.
inline constexpr qint64 maxBytes = 64 * 1024 * 1024;

// What a file held when this program read it or wrote it: its size and a SHA-256 digest of its
// bytes. Compared with the file later, it tells whether anyone has written other bytes into it
// since, however they did: in place or by putting another file there, and within the same tick
// of the clock as the file's modification time, which the size and that time alone miss.
struct Version {
    qint64 size = 0;
    QByteArray digest;
    bool operator==(const Version &) const = default;
};

// A script as read: its text and the version of the file it was read from.
struct Script {
    QString text;
    Version version;
};

// The file's text, or none when it is not a regular file, cannot be read, is larger than
// `maxBytes` or is not valid UTF-8. A leading byte order mark is dropped.
std::optional<Script> load(const QString &path);

// Writes `text` as UTF-8 through a temporary file in the destination's folder that replaces the
// destination only once it is complete and on disk. A failure leaves the destination as it was
// and no temporary file behind.
WriteResult write(const QString &path, const QString &text);
// The version of the file write() leaves for `text`.
Version versionOf(const QString &text);

// Whether the file at `path` holds other bytes than `version` was taken of. A file that cannot be
// read to tell counts as changed; one that is no longer there does not, since writing it again
// would lose no one's text.
bool changedSince(const QString &path, const Version &version);

// A tab's script file: where a plain save writes the tab's text, and what the tab last read from
// it or wrote to it. Neither while the tab has no file.
struct Place {
    std::optional<QString> path; // absolute
    std::optional<Version> version;
    bool operator==(const Place &) const = default;
};

// What one save did.
struct Saved {
    enum class Ending {
        written,
        changedOnDisk, // a plain save found other bytes in the file than the tab's version: not written
        failed,        // `written` says why
        // A plain save not made: the tab has no file, or (script_saves.h) the Save As before it
        // failed, whose `written` and `path` it keeps.
        nowhere,
    };
    Ending ending = Ending::nowhere;
    WriteResult written;
    QString path; // the file written or left alone, absolute
    Place after;  // the tab's file once the save is over: the one written, else the one before
};

// A save of `text` for a tab whose file is `before`: to `destination` when one is given (Save
// As, which writes over anything), else to the tab's own file, as long as that still holds
// what the tab last read or wrote there. Reads, hashes and writes files: for a large script
// that is most of a second, so it runs away from the GUI thread.
Saved save(const Place &before, const QString &text, const std::optional<QString> &destination);

} // namespace ScriptFile

} // namespace velmora
