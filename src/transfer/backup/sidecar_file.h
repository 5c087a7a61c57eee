#pragma once

#include "model/regular_file.h"

#include <QByteArray>
#include <QString>

namespace velmora {

// The small files kept beside a dump (its checksum and its manifest): read whole, written in one
// atomic step. Failures throw with the file's name and the system's reason, as in
// 'Cannot read "shop.sql.sha256": Permission denied'.
namespace SidecarFile {

// Far beyond any real sidecar; a larger file is refused rather than read into memory.
inline constexpr qint64 maxBytes = 256 * 1024 * 1024;

// Opens a file the user chose (a dump, or a file beside one) for reading as a RegularFile. Throws
// std::system_error as read() does when it cannot be opened, and VelmoraTransferError
// 'Cannot read "shop.sql": not a regular file' for a FIFO, a device or a socket.
RegularFile open(const QString &path);

// The whole file, opened through open(). Throws as open() does, std::system_error when it cannot
// be read, and VelmoraTransferError 'Cannot read "…": the file is too large' when it is larger
// than `limit`.
QByteArray read(const QString &path, qint64 limit = maxBytes);

// Throws the std::system_error that read() throws for the system's `error` on `path`, for the
// other readers of files beside a dump.
[[noreturn]] void throwReadError(const QString &path, int error);

// Puts `bytes` in place through the atomic file writer: the file is whole or unchanged, and an
// existing one is replaced. Throws VelmoraTransferError with the writer's reason.
void write(const QString &path, const QByteArray &bytes);

} // namespace SidecarFile

} // namespace velmora
