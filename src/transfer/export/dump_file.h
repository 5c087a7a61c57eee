#pragma once

#include "model/atomic_file_writer.h"

#include <QString>

#include <cstddef>
#include <string_view>

namespace velmora {

// The file a dump is written to: the atomic file writer, with failures thrown for the export's
// steps. The bytes go to a hidden temporary file ("." + a random upper-case UUID + ".sql.tmp")
// in the destination's folder (for a symbolic link, the folder of the file it points to, so the
// rename never crosses file systems) until place() puts them there in one rename; a dump that
// replaces a file keeps its permission bits, and a link stays a link.
//
// Not thread-safe: one thread at a time appends (the export's row stream does so on the session
// thread while the GUI thread waits for the stream to end).
class DumpFile {
public:
    // A dump is millions of short lines: a large buffer makes them few system calls, and memory
    // stays the same whatever the dump's size.
    static constexpr std::size_t bufferBytes = 1 << 20;

    // Creates the empty temporary file; throws VelmoraTransferError "Cannot create temporary
    // export file" when it cannot.
    explicit DumpFile(const QString &destination);

    // Where the bytes go until place().
    const QString &temporaryPath() const { return writer_.temporaryPath(); }

    // Appends the bytes; a failed write throws VelmoraTransferError naming the reason, and the
    // temporary file is gone.
    void append(std::string_view bytes);
    // Writes what is buffered, makes it durable and renames it over the destination. Throws
    // VelmoraTransferError naming the reason only when the dump did not get there; the
    // destination then holds what it held before.
    void place();
    // Removes the temporary file unless it was placed. Safe to repeat.
    void discard() noexcept;

private:
    AtomicFileWriter writer_;
};

} // namespace velmora
