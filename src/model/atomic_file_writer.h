#pragma once

#include "model/write_result.h"

#include <QString>

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Writes a file so that readers see either the old file or the complete new one, never a part.
// The bytes go to a hidden temporary file in the destination's folder, named "." + a random
// UUID + the suffix given; commit() flushes them, syncs the file to disk and renames it over the
// destination. Every write, the flush, the sync and the close are checked, so a full disk or a
// file-size limit ends in an error and never in a truncated file put in place. On any failure,
// and when the writer is dropped before commit(), the temporary file is removed and the
// destination keeps what it held.
//
// A destination that is a symbolic link keeps the link: the file it points to is replaced. A
// file that replaces another lets in whom the old one let in: it keeps the old one's group, its
// permission bits and its own ACL, or, where the owner cannot give it those, lets in fewer (see
// FileAccess), and never the people a folder's default ACL names. A new file gets the mode any
// file created in its folder gets (0666 less the umask, or as the folder's default ACL says).
// Until commit() the temporary file is the owner's alone (0600), so no one reads a private
// file's contents while it is being written. The old file's access is read in commit(), just
// before the new file takes its place, so that a change the owner made to it while the new
// file was written (another group, an entry taken off its ACL) holds for the new file too.
//
// Each step's result, and result() after any of them, carry the system's reason as it stands
// ("No space left on device", "Not a directory"), for the caller to put after its own prefix;
// the first failure is kept, and every later step returns it again.
//
// Not thread-safe, but tied to no thread: one thread at a time may take the steps.
class AtomicFileWriter {
public:
    // Large enough that a result of many short records costs few system calls.
    static constexpr std::size_t defaultBufferBytes = 64 * 1024;

    // Writes of `bufferBytes` or more go out at once; smaller ones wait in a buffer of that size.
    explicit AtomicFileWriter(QString destination, QString temporarySuffix = QStringLiteral(".tmp"),
                              std::size_t bufferBytes = defaultBufferBytes);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

    // Creates the temporary file.
    WriteResult open();
    // Buffers the bytes, writing them out whenever the buffer fills.
    WriteResult write(std::string_view bytes);
    // Writes what is buffered, syncs, closes and puts the file in place.
    WriteResult commit();
    // Drops the temporary file; the destination is left alone.
    void discard();

    // The first failure, or success while there is none.
    const WriteResult &result() const { return result_; }
    // Where the bytes go until commit(); empty before open().
    const QString &temporaryPath() const { return temporaryPath_; }

    // Makes a rename in `folder` durable; false when the folder could not be opened or synced.
    // Replaceable only so that tests can make it fail: they run as root, who opens any folder,
    // and no file system at hand fails a folder's sync on demand.
    static bool (*syncFolder)(const QString &folder);

private:
    WriteResult flushBuffer();
    // fsync, retried when interrupted; a failure is recorded and ends the writer.
    bool syncFile();
    // Gives the open file the access of the file it replaces as that file has it now, or, where
    // it replaces none, the mode of a new file in its folder.
    void giveFinalAccess();
    WriteResult writeAll(const char *data, std::size_t size);
    WriteResult fail(const QString &reason);
    WriteResult failWithErrno(int error);
    // A step called out of order: reported, but the writer's state is left as it was.
    WriteResult misuse(const char *reason) const;

    QString destination_;
    QString suffix_;
    std::size_t bufferBytes_;
    QString target_;
    QString temporaryPath_;
    int fd_ = -1;
    // The mode of a new file in the destination's folder, once known.
    std::optional<mode_t> newFileMode_;
    std::string buffer_;
    WriteResult result_;
    bool committed_ = false;
};

} // namespace velmora
