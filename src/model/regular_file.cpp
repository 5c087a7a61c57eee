/*
 * Opens a chosen path read-only only after both the path and the opened descriptor prove to be a
 * regular file, and keeps the descriptor's stat for change checks. Any failure closes the
 * descriptor and records errno with a readable reason. release() hands the descriptor out, so the
 * destructor no longer closes it.
 */
#include "model/regular_file.h"

#include <QFile>

#include <cerrno>
#include <system_error>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace velmora {
namespace {

bool sameTime(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

RegularFile::RegularFile(const QString &path)
{
    open(QFile::encodeName(path));
}

bool RegularFile::open(const QByteArray &name)
{
    struct stat found {};
    // Looked at before opening too: opening some devices already does something.
    if (::stat(name.constData(), &found) != 0) return fail(errno);
    if (!S_ISREG(found.st_mode)) return fail(S_ISDIR(found.st_mode) ? EISDIR : 0);

    // O_NONBLOCK: should the path have become a FIFO since, the open returns at once.
    fd_ = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return fail(errno);
    // Checked again on the descriptor, since the path may name something else by the time it is
    // opened.
    if (::fstat(fd_, &opened_) != 0) return fail(errno);
    if (!S_ISREG(opened_.st_mode)) return fail(S_ISDIR(opened_.st_mode) ? EISDIR : 0);
    const int flags = ::fcntl(fd_, F_GETFL);
    // With the file known to be regular, O_NONBLOCK is cleared so that later reads are ordinary
    // blocking reads.
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(errno);
    return true;
}

RegularFile::~RegularFile()
{
    if (fd_ >= 0) ::close(fd_);
}

RegularFile::RegularFile(RegularFile &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(other.error_), reason_(std::move(other.reason_)),
      opened_(other.opened_)
{
}

bool RegularFile::fail(int error)
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    error_ = error;
    // Error 0 stands only for the not-regular case.
    reason_ = error != 0 ? std::generic_category().message(error) : "not a regular file";
    return false;
}

bool RegularFile::changedSinceOpened() const
{
    struct stat now {};
    if (fd_ < 0 || ::fstat(fd_, &now) != 0) return true;
    return now.st_size != opened_.st_size || !sameTime(now.st_mtim, opened_.st_mtim);
}

int RegularFile::release()
{
    return std::exchange(fd_, -1);
}

} // namespace velmora
