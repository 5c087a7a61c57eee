#pragma once

#include "model/regular_file.h"
#include "transfer/velmora_transfer_error.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velmora {

// Turns an SQL script file of any size into its statements, one at a time, without holding the
// file: it reads fixed-size chunks, cuts them into lines at line feeds, checks each line is UTF-8
// and scans it. It follows the client-side DELIMITER directive, quoted text ('…', "…", `…`) with
// backslash escapes and doubled quotes, "#" and "-- " line comments (dropped) and block comments
// (kept in the statement). A UTF-8 byte order mark at the very start of the file is dropped.
//
// It reads the text as the server does: code points, of which only ASCII ones mean anything. A
// quote, comment sign or delimiter is its ASCII bytes whatever follows them, white space is
// ASCII white space, and the DELIMITER keyword is matched in ASCII letter case. Whether a
// backslash escapes and what a double quote opens depend on the session's SQL mode (Quoting).
//
// A line is scanned only as far as the statement handed out next, so a long line of many
// statements is never held as statements, only as the line.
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

    // How the session the statements run on reads quoted text.
    struct Quoting {
        // Off under NO_BACKSLASH_ESCAPES: a backslash is then an ordinary character everywhere.
        bool backslashEscapes = true;
        // ANSI_QUOTES: "…" is an identifier, inside which (as inside `…`) a backslash is ordinary.
        bool ansiQuotes = false;
        bool operator==(const Quoting &) const = default;
    };

    static constexpr std::size_t defaultChunkSize = 65536;

    // Thrown at the end of the reading of a file that was written to while it was read.
    struct FileChanged : VelmoraTransferError {
        FileChanged() : VelmoraTransferError("The file changed while it was read") {}
    };

    struct Options {
        std::size_t chunkSize = defaultChunkSize;
        // Walks every line one byte at a time, the plain reading of the rules that the fast scan
        // must agree with; the fuzz targets compare the two.
        bool plainScan = false;
        // The reading of quoted text throughout. None: the reading of the session the statements
        // run on, which the reader is told with setQuoting() before the first statement and
        // again after every statement that may change the session's SQL mode (see
        // quotingWanted()).
        std::optional<Quoting> quoting = Quoting{};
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

    // The next statement, or none once the file is exhausted (and on every call after that), or
    // none while quotingWanted() says the reader waits for the session's reading of quoted text.
    std::optional<Entry> nextStatement();

    // When the reader follows the session (Options::quoting is none) and does not know how it
    // reads quoted text now: at the start, and after handing out a statement that may have changed
    // the session's SQL mode. The reader then stops in front of the next statement, without
    // reading into it, and this gives the line it begins on; nextStatement() returns none until
    // setQuoting() says how the session reads quoted text once the statements before have run.
    std::optional<std::int64_t> quotingWanted() const { return waitingAt_; }
    void setQuoting(const Quoting &quoting);

    // Whether a statement may change how its session reads quoted text: it names the session's
    // SQL mode, in any ASCII letter case, anywhere in its text (an executable comment included).
    static bool mayChangeQuoting(std::string_view sql);

    // Bytes read from the file so far, a whole chunk at a time: it runs ahead of the statements.
    std::int64_t bytesRead() const { return bytesRead_; }

    // Closes the file; nothing is read after it.
    void close();

private:
    // What the statement being gathered holds so far.
    enum class Gathered {
        nothing,  // white space at most: no statement has begun
        comments, // comments the server skips, and white space: a DELIMITER line may still follow
        code,     // anything else
    };

    // The bytes of the file: a hand-grown block, so that a long line grows in place (realloc
    // moves the pages of a large block rather than copying them) and costs its length once.
    struct Buffer {
        char *data = nullptr;
        std::size_t capacity = 0;
        ~Buffer();
        void reserve(std::size_t size);
    };

    std::optional<std::string_view> readLine();
    bool fillBuffer();
    void dropByteOrderMark();
    void beginLine(std::string_view line);
    bool directive(std::string_view line);
    void scanFast();
    void scanPlain();
    bool beginStatement(std::size_t at);
    void dropRestOfLine(std::size_t at);
    void completeStatement(std::size_t end, std::size_t next);
    void flushRun(std::size_t end);
    bool delimiterAt(std::size_t at) const;
    bool backslashEscapes() const;

    int fd_ = -1;
    std::optional<RegularFile> file_; // owns fd_ when given
    std::int64_t sizeLimit_ = -1;     // none when negative
    Options options_;
    Buffer buffer_;
    std::size_t begin_ = 0; // unread bytes are buffer_[begin_, end_)
    std::size_t end_ = 0;
    std::size_t searched_ = 0; // no line feed in buffer_[begin_, searched_)
    bool reachedEOF_ = false;
    bool byteOrderMarkChecked_ = false;
    bool finished_ = false;
    std::int64_t bytesRead_ = 0;
    std::int64_t lineNumber_ = 0;

    // The line being scanned (a view into the buffer, which is not read again before the line
    // is done), how far, and where the part of it that belongs to the statement begins.
    std::string_view line_;
    std::size_t at_ = 0;
    std::size_t runStart_ = std::string_view::npos;

    std::int64_t statementStart_ = 1;
    std::string statement_; // the statement's text from earlier lines
    Gathered gathered_ = Gathered::nothing;
    std::string delimiter_ = ";";
    std::optional<Quoting> quoting_;
    std::optional<std::int64_t> waitingAt_;
    char quote_ = 0;
    bool escaped_ = false;
    bool blockComment_ = false;
    std::optional<Entry> ready_; // the statement the scan completed, not yet handed out
};

} // namespace velmora
