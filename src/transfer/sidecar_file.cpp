/*
 * Reads and writes whole small files, turning each failure into an exception that names only the
 * file's quoted base name. read() opens the path itself, rejects a folder, and gathers the bytes
 * in 64 KiB chunks up to maxBytes; write() hands the bytes to an atomic writer and commits them.
 */
#include "transfer/sidecar_file.h"

#include "model/atomic_file_writer.h"
#include "model/failure_text.h"
#include "transfer/velmora_transfer_error.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace velmora::SidecarFile {
namespace {

std::string quotedName(const QString &path)
{
    return '"' + QFileInfo(path).fileName().toStdString() + '"';
}

} // namespace

void throwReadError(const QString &path, int error)
{
    throw std::system_error(error, std::generic_category(), "Cannot read " + quotedName(path));
}

QByteArray read(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throwReadError(path, errno);
    // Closes the descriptor on every way out, the throws below included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat info {};
    if (::fstat(fd, &info) != 0) throwReadError(path, errno);
    // read() on a folder fails with EISDIR anyway; saying so before allocating anything is clearer.
    if (S_ISDIR(info.st_mode)) throwReadError(path, EISDIR);

    QByteArray bytes;
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            throwReadError(path, errno);
        }
        if (n == 0) return bytes;
        // Checked before appending, so the array never grows past maxBytes; a file of exactly
        // maxBytes is accepted.
        if (bytes.size() + n > maxBytes)
            throw VelmoraTransferError("Cannot read " + quotedName(path) + ": the file is too large");
        bytes.append(chunk, n);
    }
}

void write(const QString &path, const QByteArray &bytes)
{
    AtomicFileWriter writer(path);
    // Commit runs only when both open and write report success; the writer's result is checked
    // either way.
    if (writer.open() && writer.write(std::string_view(bytes.constData(), std::size_t(bytes.size())))) writer.commit();
    const WriteResult &result = writer.result();
    if (!result) throw VelmoraTransferError("Cannot write " + quotedName(path) + ": " + failureText(result).toStdString());
}

} // namespace velmora::SidecarFile
