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

} // namespace ScriptFile

} // namespace velmora
