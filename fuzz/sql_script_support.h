#pragma once

// What the SQL script targets share: a script put in a memory file for the statement reader, a
// whole reading with every failure checked to be one the reader defines, and the checks every
// handed-out statement must pass.

#include "transfer/import/velmora_streaming_sql_reader.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::fuzz {

// A file that lives in memory, removed with the object; path() opens it by name.
class MemoryFile {
public:
    explicit MemoryFile(std::string_view bytes);
    ~MemoryFile();
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;

    std::string path() const;

private:
    int fd_ = -1;
};

struct Reading {
    std::vector<VelmoraStreamingSQLReader::Entry> entries;
    std::string error; // empty when the file was read to its end
    std::int64_t bytesRead = 0;
    std::size_t waits = 0; // how often a reader following the session waited for its quoting
};

// Reads the file to its end or its first failure. A VelmoraTransferError must carry one of the
// reader's messages (a line number no higher than the lines of `bytes`); anything else aborts.
// A reader that follows the session (no quoting in `options`) is handed `answer` each time it
// waits for it, and must then go on with no statement that begins before where it stopped.
Reading readScript(const MemoryFile &file, std::string_view bytes, const VelmoraStreamingSQLReader::Options &options,
                   const VelmoraStreamingSQLReader::Quoting &answer = {});

// A statement is never empty, is UTF-8 and has no white space at either end.
void requireSoundStatement(std::string_view sql);

} // namespace velmora::fuzz
