#pragma once

#include "model/regular_file.h"
#include "transfer/velmora_transfer_error.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

// Turns an SQL script file of any size into its statements, one at a time, without holding the
// file: it reads fixed-size chunks, cuts them into lines at line feeds, checks each line is UTF-8
// and scans it. It follows the client-side DELIMITER directive, quoted text ('…', "…", `…`) with
// backslash escapes and doubled quotes, "#" and "-- " line comments (dropped) and block comments
// (kept in the statement). A UTF-8 byte order mark at the very start of the file is dropped.
//
// The rules compare user-perceived characters: CR LF is one white-space character, and a quote,
// comment sign or delimiter with a combining mark on it is another character that matches
// nothing. The scan runs over bytes and asks the Unicode tables only next to a non-ASCII byte.
//
// Failures found in the file are VelmoraTransferError with the line they concern; opening or
// reading the file fails with std::system_error carrying the system's reason.
class VelmoraStreamingSQLReader {
public:
    struct Entry {
        std::string sql;       // trimmed, without its delimiter
        std::int64_t line = 0; // 1-based line of the statement's first character other than white space
        bool operator==(const Entry &) const = default;
    };

    static constexpr std::size_t defaultChunkSize = 65536;

    // Thrown at the end of the reading of a file that was written to while it was read.
    struct FileChanged : VelmoraTransferError {
        FileChanged() : VelmoraTransferError("The file changed while it was read") {}
    };

    struct Options {
        std::size_t chunkSize = defaultChunkSize;
        // Walks every line character by character, the plain reading of the rules that the byte
        // scan must agree with; the fuzz targets compare the two.
        bool characterByCharacter = false;
    };

    explicit VelmoraStreamingSQLReader(const std::filesystem::path &path) : VelmoraStreamingSQLReader(path, Options{})
    {
    }
    VelmoraStreamingSQLReader(const std::filesystem::path &path, const Options &options);
    // Reads a file the caller opened, and no further than the size it had when it was opened:
    // what is appended meanwhile is never read. When, at the end of the reading, the file's size or
    // modification time is no longer what it was, nextStatement() throws FileChanged instead of
    // returning what the last line held, since a writer may have stopped in its middle: a
    // statement that ends there without its delimiter may be only the start of one.
    explicit VelmoraStreamingSQLReader(RegularFile file) : VelmoraStreamingSQLReader(std::move(file), Options{}) {}
    VelmoraStreamingSQLReader(RegularFile file, const Options &options);
    ~VelmoraStreamingSQLReader();
    VelmoraStreamingSQLReader(const VelmoraStreamingSQLReader &) = delete;
    VelmoraStreamingSQLReader &operator=(const VelmoraStreamingSQLReader &) = delete;

    // The next statement, or none once the file is exhausted (and on every call after that).
    std::optional<Entry> nextStatement();

    // Bytes read from the file so far, a whole chunk at a time: it runs ahead of the statements.
    std::int64_t bytesRead() const { return bytesRead_; }

    // Closes the file; nothing is read after it.
    void close();

private:
    std::optional<std::string_view> readLine();
    bool fillBuffer();
    void dropByteOrderMark();
    void consume(std::string_view line);
    bool directive(std::string_view line);
    void scanBytes(std::string_view line);
    void scanCharacters(std::string_view line);
    void completeStatement();
    void setDelimiter(std::string_view delimiter);
    void appendCharacter(std::string_view text);

    int fd_ = -1;
    std::optional<RegularFile> file_; // owns fd_ when given
    std::int64_t sizeLimit_ = -1;     // none when negative
    Options options_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0; // unread bytes are buffer_[begin_, end_)
    std::size_t end_ = 0;
    std::size_t searched_ = 0; // no line feed in buffer_[begin_, searched_)
    bool reachedEOF_ = false;
    bool byteOrderMarkChecked_ = false;
    bool finished_ = false;
    std::int64_t bytesRead_ = 0;
    std::int64_t lineNumber_ = 0;
    std::int64_t statementStart_ = 1;
    std::string statement_;
    bool statementBlank_ = true; // statement_ trims to nothing
    std::string delimiter_ = ";";
    bool delimiterAscii_ = true;
    char quote_ = 0;
    bool escaped_ = false;
    bool blockComment_ = false;
    bool lineComment_ = false;
    std::deque<Entry> pending_;
};

} // namespace velmora
