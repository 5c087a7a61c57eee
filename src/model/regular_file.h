#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace velmora {

// A file the user chose, open for reading only once it is known to be a regular file (a symbolic
// link to one is followed). A FIFO would block the open or the first read for good and a device
// such as /dev/zero never ends, so anything else is refused before a byte is read; the open
// itself never waits. It remembers the size and modification time it found, so that a reader can
// stop at that size and tell whether the file was written to meanwhile.
class RegularFile {
public:
    // Opens `path`; isOpen() tells whether it is open and reason() why not.
    explicit RegularFile(const QString &path);
    ~RegularFile();
    RegularFile(RegularFile &&other) noexcept;
    RegularFile &operator=(RegularFile &&) = delete;
    RegularFile(const RegularFile &) = delete;
    RegularFile &operator=(const RegularFile &) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int descriptor() const { return fd_; }

    // Why the file is not open, as the user reads it: the system's reason ("Permission denied",
    // "Is a directory" for a folder) or "not a regular file". Empty once it is open.
    const std::string &reason() const { return reason_; }
    // The system's error number behind reason(); 0 for "not a regular file" or an open file.
    int error() const { return error_; }

    // The size the file had when it was opened.
    std::int64_t size() const { return std::int64_t(opened_.st_size); }

    // Whether the file's size or modification time is no longer what it was when it was opened;
    // a file that can no longer be examined counts as changed.
    bool changedSinceOpened() const;

    // Hands the descriptor over to the caller, who closes it.
    int release();

private:
    bool open(const QByteArray &name);
    bool fail(int error); // false

    int fd_ = -1;
    int error_ = 0;
    std::string reason_;
    struct stat opened_ {};
};

} // namespace velmora
