#pragma once

#include <QString>

#include <cstddef>
#include <memory>
#include <string_view>

namespace velmora {

// The hidden temporary file a dump is written to, beside its destination, until it is complete.
// It is created anew (never opened when something, a symbolic link included, already has its
// name), filled through a buffer of its own, and then either put in the destination's place in
// one rename or removed.
//
// Not thread-safe: one thread at a time appends (the export's row stream does so on the session
// thread while the GUI thread waits for the stream to end).
class DumpFile {
public:
    // What one write to the system takes at most; memory stays the same whatever the dump's size.
    static constexpr std::size_t bufferBytes = 1 << 20;

    // "<destination's folder>/.<UUID>.sql.tmp", with a new random identifier in upper case.
    static QString temporaryPath(const QString &destination);

    // Creates the empty file; throws VelmoraTransferError "Cannot create temporary export file"
    // when it cannot.
    explicit DumpFile(QString path);
    // Discards the file unless it was placed.
    ~DumpFile();
    DumpFile(const DumpFile &) = delete;
    DumpFile &operator=(const DumpFile &) = delete;

    const QString &path() const { return path_; }

    // Appends the bytes; a failed write throws std::system_error naming the reason.
    void append(std::string_view bytes);
    // Writes what is buffered, makes it durable and closes the file, renames it over the
    // destination (replacing a file there) and makes the rename durable. Throws std::system_error
    // when any step fails; the temporary file is then still there for discard().
    void place(const QString &destination);
    // Closes the file, ignoring failures, and removes it unless it was placed. Safe to repeat.
    void discard() noexcept;

private:
    void flush();
    void writeAll(const char *data, std::size_t size);

    QString path_;
    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    // Nothing of ours is left under path_: the file was renamed away or removed.
    bool gone_ = false;
};

} // namespace velmora
