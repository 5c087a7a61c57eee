/*
 * Reads and writes the small files beside a dump, and its exceptions name the file. open() yields
 * a RegularFile or throws. read() pulls the whole file through that descriptor in 64 KiB chunks,
 * up to a size limit. write() passes the bytes to AtomicFileWriter and throws when the writer's
 * result reports a failure.
 */
#include "transfer/backup/sidecar_file.h"

#include "model/atomic_file_writer.h"
#include "model/failure_text.h"
#include "transfer/velmora_transfer_error.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <string>
#include <system_error>
#include <unistd.h>

namespace velmora::SidecarFile {
namespace {

std::string quotedName(const QString &path)
{
    // Messages carry only the file name, in double quotes, as in "shop.sql.sha256", and never its
    // folder.
    return '"' + QFileInfo(path).fileName().toStdString() + '"';
}

} // namespace

void throwReadError(const QString &path, int error)
{
    throw std::system_error(error, std::generic_category(), "Cannot read " + quotedName(path));
}

RegularFile open(const QString &path)
{
    RegularFile file(path);
    if (file.isOpen()) return file;
    // A nonzero error is the system's failure to open the file; with no error, RegularFile refused
    // the file itself, and its reason() is reported.
    if (file.error() != 0) throwReadError(path, file.error());
    throw VelmoraTransferError("Cannot read " + quotedName(path) + ": " + file.reason());
}

QByteArray read(const QString &path, qint64 limit)
{
    const RegularFile file = open(path);
    const auto tooLarge = [&] {
        return VelmoraTransferError("Cannot read " + quotedName(path) + ": the file is too large");
    };
    // Refused before allocating anything; the reads below still stop at the limit should it grow.
    if (file.size() > limit) throw tooLarge();

    QByteArray bytes;
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(file.descriptor(), chunk, sizeof chunk);
        if (n < 0) {
            // A read interrupted by a signal is retried and not reported.
            if (errno == EINTR) continue;
            throwReadError(path, errno);
        }
        if (n == 0) return bytes;
        // Checked for each chunk, so a file that grows after the size check is refused before more
        // than `limit` bytes are held.
        if (bytes.size() + n > limit) throw tooLarge();
        bytes.append(chunk, n);
    }
}

void write(const QString &path, const QByteArray &bytes)
{
    AtomicFileWriter writer(path);
    // commit() runs only when both open and write succeed; in every case result() holds the
    // outcome, so the single check below covers all three steps.
    if (writer.open() && writer.write(std::string_view(bytes.constData(), std::size_t(bytes.size())))) writer.commit();
    const WriteResult &result = writer.result();
    if (!result) throw VelmoraTransferError("Cannot write " + quotedName(path) + ": " + failureText(result).toStdString());
}

} // namespace velmora::SidecarFile
