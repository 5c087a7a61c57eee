#pragma once

#include "model/write_result.h"

#include <QString>

#include <optional>

namespace velmora {

// SQL script files: UTF-8 text, read whole and written in one atomic step.
namespace ScriptFile {

// Larger files are refused like unreadable ones: the editor holds its text in memory several
// times over, and a script this size is a dump, which the import reads as a stream instead.
inline constexpr qint64 maxBytes = 64 * 1024 * 1024;

// The file's text, or none when it is not a regular file, cannot be read, is larger than
// `maxBytes` or is not valid UTF-8. A leading byte order mark is dropped.
std::optional<QString> read(const QString &path);

// Writes `text` as UTF-8 through a temporary file in the destination's folder that replaces the
// destination only once it is complete and on disk. A failure leaves the destination as it was
// and no temporary file behind.
WriteResult write(const QString &path, const QString &text);

} // namespace ScriptFile

} // namespace velmora
