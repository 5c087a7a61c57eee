/*
 * Writes a dump through a fixed buffer to a temporary file beside its destination, then either
 * renames it over the destination or unlinks it. The constructor opens the file exclusively,
 * append and flush pass bytes through the buffer to writeAll, and place syncs, closes, renames and
 * syncs the folder, in that order. discard, which the destructor also runs, closes the file and
 * unlinks it unless gone_ records that the name was already renamed away.
 */
#include "transfer/dump_file.h"

#include "transfer/velmora_transfer_error.h"
#include "wire/uuid.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace velmora {
namespace {

// Reads errno at the throw, so it must be called right after the failing system call, before
// anything else can change errno.
[[noreturn]] void fail(const char *what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

QString DumpFile::temporaryPath(const QString &destination)
{
    const QString folder = QFileInfo(destination).absolutePath();
    return folder + QStringLiteral("/.") + QString::fromStdString(Uuid::random().toString())
           + QStringLiteral(".sql.tmp");
}

DumpFile::DumpFile(QString path) : path_(std::move(path))
{
    const QByteArray name = QFile::encodeName(path_);
    // With O_EXCL and O_NOFOLLOW, open fails on any existing name instead of reusing or following
    // it; the process umask reduces the 0666 mode.
    fd_ = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) throw VelmoraTransferError("Cannot create temporary export file");
    buffer_ = std::make_unique<char[]>(bufferBytes);
}

DumpFile::~DumpFile()
{
    discard();
}

void DumpFile::append(std::string_view bytes)
{
    if (fd_ < 0) throw std::system_error(EBADF, std::generic_category(), "Cannot write the export file");
    // With 1000 bytes buffered, a 500-byte append is copied in; a 2 MiB append flushes those 1000
    // bytes and is then written directly, bypassing the buffer.
    if (bytes.size() <= bufferBytes - used_) {
        std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
        return;
    }
    flush();
    if (bytes.size() >= bufferBytes) {
        writeAll(bytes.data(), bytes.size());
        return;
    }
    std::memcpy(buffer_.get(), bytes.data(), bytes.size());
    used_ = bytes.size();
}

void DumpFile::flush()
{
    writeAll(buffer_.get(), used_);
    used_ = 0;
}

void DumpFile::writeAll(const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0) {
            // An interrupted write is retried, and a partial write advances data and size so the
            // loop writes the rest.
            if (errno == EINTR) continue;
            fail("Cannot write the export file");
        }
        data += written;
        size -= std::size_t(written);
    }
}

void DumpFile::place(const QString &destination)
{
    if (fd_ < 0) throw std::system_error(EBADF, std::generic_category(), "Cannot write the export file");
    flush();
    if (::fsync(fd_) != 0) fail("Cannot write the export file");
    // fd_ is cleared before close, so discard() never closes the descriptor a second time after a
    // failed close.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail("Cannot write the export file");

    const QByteArray from = QFile::encodeName(path_);
    const QByteArray to = QFile::encodeName(destination);
    if (::rename(from.constData(), to.constData()) != 0) fail("Cannot put the export in place");
    // After the rename the temporary name no longer exists, so discard() must not unlink it.
    gone_ = true;

    // The rename is only durable once the folder's entry is.
    const QByteArray folder = QFile::encodeName(QFileInfo(destination).absolutePath());
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) fail("Cannot put the export in place");
    const int synced = ::fsync(dir);
    // errno is saved here because the close below may overwrite it.
    const int reason = errno;
    ::close(dir);
    if (synced != 0) throw std::system_error(reason, std::generic_category(), "Cannot put the export in place");
}

void DumpFile::discard() noexcept
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    used_ = 0;
    if (!gone_) {
        const QByteArray name = QFile::encodeName(path_);
        ::unlink(name.constData());
        gone_ = true;
    }
}

} // namespace velmora
