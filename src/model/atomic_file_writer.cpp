#include "model/atomic_file_writer.h"

#include "model/file_access.h"
#include "wire/uuid.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {
namespace {

QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

bool syncFolderOnDisk(const QString &folder)
{
    const int descriptor = ::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return false;
    const bool synced = ::fsync(descriptor) == 0;
    ::close(descriptor);
    return synced;
}

// The mode a file created with 0666 in `folder` gets: 0666 less the process's umask, or, where
// the folder has a default ACL, what that ACL allows in the umask's place. Asked of the file
// system rather than worked out, so that every rule the kernel applies counts: an unnamed file
// of the folder's (O_TMPFILE), or a hidden empty one removed at once where the file system
// cannot make those. None when neither can be made; the file then stays owner-only.
std::optional<mode_t> newFileModeIn(const QString &folder)
{
    const QByteArray folderPath = nativePath(folder);
    int probe = ::open(folderPath.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    QByteArray named;
    if (probe < 0) {
        named = nativePath(folder + QStringLiteral("/.") + QString::fromStdString(Uuid::random().toString())
                           + QStringLiteral(".mode"));
        probe = ::open(named.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (probe < 0) return std::nullopt;
    }
    struct stat made {};
    const bool known = ::fstat(probe, &made) == 0;
    ::close(probe);
    if (!named.isEmpty()) ::unlink(named.constData());
    if (!known) return std::nullopt;
    return mode_t(made.st_mode & 07777);
}

} // namespace

bool (*AtomicFileWriter::syncFolder)(const QString &folder) = syncFolderOnDisk;

AtomicFileWriter::AtomicFileWriter(QString destination, QString temporarySuffix, std::size_t bufferBytes)
    : destination_(std::move(destination)), suffix_(std::move(temporarySuffix)), bufferBytes_(bufferBytes)
{
}

AtomicFileWriter::~AtomicFileWriter()
{
    discard();
}

WriteResult AtomicFileWriter::open()
{
    if (!result_) return result_;
    // One file per writer.
    if (fd_ >= 0 || committed_) return misuse(QT_TRANSLATE_NOOP("AtomicFileWriter", "The file is already open"));
    if (destination_.isEmpty()) return fail(QCoreApplication::translate("AtomicFileWriter", "No file name specified"));

    // Writing through a link replaces the file it points to; replacing the link itself would
    // quietly cut it loose from that file.
    const QFileInfo info(destination_);
    target_ = info.isSymLink() && info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();

    struct stat existing {};
    const bool exists = ::stat(nativePath(target_).constData(), &existing) == 0;
    // Caught now rather than by the rename, after the whole file was written for nothing.
    if (exists && S_ISDIR(existing.st_mode))
        return fail(QCoreApplication::translate("AtomicFileWriter", "Filename refers to a directory"));

    const QString folder = QFileInfo(target_).absolutePath();
    temporaryPath_ = folder + QStringLiteral("/.") + QString::fromStdString(Uuid::random().toString()) + suffix_;
    // O_EXCL: whatever already has the name, a symbolic link included, is never opened. Owner
    // only until commit(): a process that opens the file while it is readable keeps reading it
    // whatever its mode becomes later, so it is never wider than the file it replaces.
    fd_ = ::open(nativePath(temporaryPath_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        const int error = errno;
        // Nothing was created, and a file of that name would not be ours to remove.
        temporaryPath_.clear();
        return failWithErrno(error);
    }
    // Read and write for the owner whatever the umask took away (0200 leaves it 0400).
    (void)::fchmod(fd_, 0600);
    // The mode a new file gets here, as the umask and the folder's default ACL have it while
    // the file is made. A file that replaces another takes that file's access at commit().
    if (!exists || !S_ISREG(existing.st_mode)) newFileMode_ = newFileModeIn(folder);
    buffer_.reserve(bufferBytes_);
    return result_;
}

WriteResult AtomicFileWriter::write(std::string_view bytes)
{
    if (!result_) return result_;
    if (fd_ < 0) return misuse(QT_TRANSLATE_NOOP("AtomicFileWriter", "The file is not open"));
    if (buffer_.size() + bytes.size() > bufferBytes_) {
        if (!flushBuffer()) return result_;
        // Too large to be worth copying: straight out.
        if (bytes.size() >= bufferBytes_) return writeAll(bytes.data(), bytes.size());
    }
    buffer_.append(bytes);
    return result_;
}

WriteResult AtomicFileWriter::flushBuffer()
{
    if (!writeAll(buffer_.data(), buffer_.size())) return result_;
    buffer_.clear();
    return result_;
}

WriteResult AtomicFileWriter::writeAll(const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return failWithErrno(errno);
        }
        // A short write is followed by another, which reports why it stopped (EFBIG, ENOSPC).
        if (written == 0) return failWithErrno(EIO);
        data += written;
        size -= std::size_t(written);
    }
    return result_;
}

WriteResult AtomicFileWriter::commit()
{
    if (!result_) return result_;
    if (fd_ < 0) return misuse(QT_TRANSLATE_NOOP("AtomicFileWriter", "The file is not open"));
    if (!flushBuffer()) return result_;
    // Without the sync a crash soon after the rename can leave an empty or partial file under
    // the destination's name, with the old contents gone. The data goes first: for a large file
    // that takes longest, and the old file's access is read only once it is done.
    if (!syncFile()) return result_;
    giveFinalAccess();
    // Again for the access just given, which is quick with the data already on disk: a crash
    // soon after the rename leaves the file owner-only at worst, and never wider.
    if (!syncFile()) return result_;
    const int fd = fd_;
    fd_ = -1;
    // Some file systems report a failed write only here. Linux closes the descriptor even when
    // close() fails, so it is never retried.
    if (::close(fd) != 0 && errno != EINTR) return failWithErrno(errno);
    if (::rename(nativePath(temporaryPath_).constData(), nativePath(target_).constData()) != 0)
        return failWithErrno(errno);
    committed_ = true;
    // Makes the rename itself durable. The new file is in place by now, so a failure here is
    // not reported: the destination no longer holds the old contents, and saying the write
    // failed would be wrong.
    (void)syncFolder(QFileInfo(target_).absolutePath());
    return result_;
}

bool AtomicFileWriter::syncFile()
{
    int synced;
    do synced = ::fsync(fd_);
    while (synced != 0 && errno == EINTR);
    if (synced != 0) failWithErrno(errno);
    return synced == 0;
}

void AtomicFileWriter::giveFinalAccess()
{
    // Whom the old file lets in as it is now, just before the new one takes its place: a writer
    // can be open for minutes (a large export), and meanwhile the owner may give the old file
    // another group or take someone off its ACL. Read when writing started, that change would be
    // undone, and an entry revoked meanwhile granted again.
    //
    // Best effort: the new file is complete without the old access, and a file left owner-only
    // is narrower than asked, never wider. A file that replaces none gets the mode any new file
    // gets in its folder (one whose old file went meanwhile, the mode as it is now); under a
    // default ACL its group bits are the ACL's mask, so the mode also gives the entries the
    // folder passes on their reach.
    struct stat existing {};
    if (::stat(nativePath(target_).constData(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        FileAccess::of(nativePath(target_), existing).giveTo(fd_);
        return;
    }
    if (!newFileMode_) newFileMode_ = newFileModeIn(QFileInfo(target_).absolutePath());
    if (newFileMode_) (void)::fchmod(fd_, *newFileMode_);
}

void AtomicFileWriter::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!committed_ && !temporaryPath_.isEmpty()) {
        ::unlink(nativePath(temporaryPath_).constData());
        temporaryPath_.clear();
    }
    buffer_.clear();
}

WriteResult AtomicFileWriter::fail(const QString &reason)
{
    if (result_) result_ = WriteResult::failure(reason);
    discard();
    return result_;
}

WriteResult AtomicFileWriter::failWithErrno(int error)
{
    return fail(qt_error_string(error));
}

WriteResult AtomicFileWriter::misuse(const char *reason) const
{
    return WriteResult::failure(QCoreApplication::translate("AtomicFileWriter", reason));
}

} // namespace velmora
