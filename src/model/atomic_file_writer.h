#pragma once

#include <QString>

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
// file that replaces another keeps the old one's permission bits.
//
// Error texts are the system's reason as it stands ("No space left on device", "Not a
// directory"), for the caller to put after its own prefix.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(QString destination, QString temporarySuffix = QStringLiteral(".tmp"));
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

    // Creates the temporary file.
    bool open();
    // Buffers the bytes, writing them out whenever the buffer fills.
    bool write(std::string_view bytes);
    // Writes what is buffered, syncs, closes and puts the file in place.
    bool commit();
    // Drops the temporary file; the destination is left alone.
    void discard();

    const QString &errorString() const { return error_; }
    // Where the bytes go until commit(); empty before open().
    const QString &temporaryPath() const { return temporaryPath_; }

private:
    bool flushBuffer();
    bool fail(const QString &reason);
    bool failWithErrno(int error);

    QString destination_;
    QString suffix_;
    QString target_;
    QString temporaryPath_;
    int fd_ = -1;
    std::string buffer_;
    QString error_;
    bool failed_ = false;
    bool committed_ = false;
};

} // namespace velmora
