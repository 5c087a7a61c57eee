#include "transfer/import/velmora_streaming_sql_reader.h"

#include "transfer/import/sql_script_text.h"
#include "transfer/velmora_transfer_error.h"
#include "wire/ascii_case.h"
#include "wire/utf8.h"

#include <fcntl.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

namespace velmora {
namespace {

using sql_script::isSpace;
using sql_script::startsDashComment;

constexpr char byteOrderMark[] = "\xEF\xBB\xBF";
constexpr std::size_t npos = std::string_view::npos;

bool isQuote(char c)
{
    return c == '\'' || c == '"' || c == '`';
}

bool opensComment(std::string_view s, std::size_t at)
{
    return s[at] == '/' && at + 1 < s.size() && s[at + 1] == '*';
}

// The first position from `p` on whose byte is one of `signs`, or the size of `s`. Sixteen bytes
// at a time where the processor has the instructions for it.
template <std::size_t count>
inline std::size_t findAny(std::string_view s, std::size_t p, const std::array<char, count> &signs)
{
    const std::size_t n = s.size();
#if defined(__SSE2__)
    __m128i wanted[count];
    for (std::size_t k = 0; k < count; ++k) wanted[k] = _mm_set1_epi8(signs[k]);
    for (; p + 16 <= n; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s.data() + p));
        __m128i hits = _mm_cmpeq_epi8(block, wanted[0]);
        for (std::size_t k = 1; k < count; ++k) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, wanted[k]));
        if (const int mask = _mm_movemask_epi8(hits)) return p + std::size_t(__builtin_ctz(unsigned(mask)));
    }
#endif
    for (; p < n; ++p)
        for (const char sign : signs)
            if (s[p] == sign) return p;
    return n;
}

std::size_t find(std::string_view s, std::size_t p, char sign)
{
    const void *hit = p < s.size() ? std::memchr(s.data() + p, sign, s.size() - p) : nullptr;
    return hit ? std::size_t(static_cast<const char *>(hit) - s.data()) : s.size();
}

} // namespace

VelmoraStreamingSQLReader::Buffer::~Buffer()
{
    std::free(data);
}

void VelmoraStreamingSQLReader::Buffer::reserve(std::size_t size)
{
    if (size <= capacity) return;
    const std::size_t grown = std::max(size, capacity + capacity / 2);
    void *moved = std::realloc(data, grown);
    if (!moved) throw std::bad_alloc();
    data = static_cast<char *>(moved);
    capacity = grown;
}

VelmoraStreamingSQLReader::VelmoraStreamingSQLReader(const std::filesystem::path &path, const Options &options)
    : options_(options), quoting_(options.quoting)
{
    options_.chunkSize = std::max<std::size_t>(options_.chunkSize, 1);
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category());
}

VelmoraStreamingSQLReader::VelmoraStreamingSQLReader(RegularFile file, const Options &options)
    : fd_(file.descriptor()), options_(options), quoting_(options.quoting)
{
    options_.chunkSize = std::max<std::size_t>(options_.chunkSize, 1);
    sizeLimit_ = file.size();
    file_.emplace(std::move(file));
}

VelmoraStreamingSQLReader::~VelmoraStreamingSQLReader()
{
    close();
}

void VelmoraStreamingSQLReader::close()
{
    if (file_)
        file_.reset();
    else if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void VelmoraStreamingSQLReader::setQuoting(const Quoting &quoting)
{
    quoting_ = quoting;
    waitingAt_.reset();
}

bool VelmoraStreamingSQLReader::mayChangeQuoting(std::string_view sql)
{
    constexpr std::string_view name = "sql_mode";
    for (std::size_t at = sql.find('_'); at != npos; at = sql.find('_', at + 1))
        if (at >= 3 && at - 3 + name.size() <= sql.size()
            && equalsIgnoringAsciiCase(sql.substr(at - 3, name.size()), name))
            return true;
    return false;
}

std::optional<VelmoraStreamingSQLReader::Entry> VelmoraStreamingSQLReader::nextStatement()
{
    if (finished_) return std::nullopt;
    for (;;) {
        if (ready_) {
            Entry entry = std::move(*ready_);
            ready_.reset();
            return entry;
        }
        if (waitingAt_) return std::nullopt;
        if (at_ < line_.size()) {
            if (options_.plainScan)
                scanPlain();
            else
                scanFast();
            continue;
        }
        // The line is done; its bytes are not looked at again.
        flushRun(line_.size());
        line_ = {};
        at_ = 0;
        if (const std::optional<std::string_view> line = readLine()) {
            ++lineNumber_;
            beginLine(*line);
            continue;
        }
        if (quote_ != 0 || blockComment_)
            throw VelmoraTransferError("Unterminated quote or comment near line " + std::to_string(lineNumber_));
        if (gathered_ != Gathered::nothing) {
            gathered_ = Gathered::nothing;
            std::string sql(sql_script::trimmed(statement_));
            statement_ = std::string();
            if (!sql.empty()) return Entry{std::move(sql), statementStart_};
        }
        finished_ = true;
        return std::nullopt;
    }
}

// A line is a view into the buffer, valid until the next read.
std::optional<std::string_view> VelmoraStreamingSQLReader::readLine()
{
    for (;;) {
        if (!byteOrderMarkChecked_) dropByteOrderMark();
        if (byteOrderMarkChecked_) {
            const char *base = buffer_.data;
            if (const void *feed = searched_ < end_ ? std::memchr(base + searched_, '\n', end_ - searched_) : nullptr) {
                const std::size_t stop = std::size_t(static_cast<const char *>(feed) - base) + 1;
                const std::string_view line(base + begin_, stop - begin_);
                begin_ = searched_ = stop;
                if (!isValidUtf8(asBytes(line)))
                    throw VelmoraTransferError("Invalid UTF-8 at line " + std::to_string(lineNumber_ + 1));
                return line;
            }
            searched_ = end_;
        }
        if (!reachedEOF_) {
            fillBuffer();
            continue;
        }
        if (begin_ == end_) return std::nullopt;
        const std::string_view line(buffer_.data + begin_, end_ - begin_);
        begin_ = searched_ = end_;
        if (!isValidUtf8(asBytes(line))) throw VelmoraTransferError("Invalid UTF-8 at end of SQL file");
        return line;
    }
}

// Reads one chunk after the unread bytes, which move to the front first: the buffer holds the
// line being cut and one chunk, however long the file.
bool VelmoraStreamingSQLReader::fillBuffer()
{
    if (begin_ > 0) {
        std::memmove(buffer_.data, buffer_.data + begin_, end_ - begin_);
        end_ -= begin_;
        searched_ -= begin_;
        begin_ = 0;
    }
    buffer_.reserve(end_ + options_.chunkSize);
    const std::size_t wanted =
        sizeLimit_ < 0 ? options_.chunkSize
                       : std::size_t(std::min<std::int64_t>(std::int64_t(options_.chunkSize), sizeLimit_ - bytesRead_));
    ssize_t got = 0;
    if (wanted > 0) {
        do {
            got = ::read(fd_, buffer_.data + end_, wanted);
        } while (got < 0 && errno == EINTR);
    }
    if (got < 0) throw std::system_error(errno, std::generic_category());
    bytesRead_ += got;
    if (got == 0) {
        if (file_ && file_->changedSinceOpened()) throw FileChanged();
        reachedEOF_ = true;
        return false;
    }
    end_ += std::size_t(got);
    return true;
}

// Decides once enough bytes are there: three, or the end of a shorter file.
void VelmoraStreamingSQLReader::dropByteOrderMark()
{
    const std::size_t have = std::min<std::size_t>(end_ - begin_, 3);
    if (have == 0 && !reachedEOF_) return;
    if (have == 0 || std::memcmp(buffer_.data + begin_, byteOrderMark, have) != 0 || reachedEOF_) {
        byteOrderMarkChecked_ = true;
    } else if (have == 3) {
        begin_ += 3;
        searched_ = std::max(searched_, begin_);
        byteOrderMarkChecked_ = true;
    }
}

void VelmoraStreamingSQLReader::beginLine(std::string_view line)
{
    line_ = line;
    at_ = 0;
    // A statement begun on an earlier line goes on with this one from its first byte.
    runStart_ = gathered_ == Gathered::nothing ? npos : 0;
    if (quote_ == 0 && !blockComment_ && gathered_ != Gathered::code && directive(line)) {
        at_ = line.size();
        runStart_ = npos;
    }
}

// The directive as the mariadb client reads it: after white space, the word DELIMITER in any
// letter case ended by a space or a tab (or the line's end), and as its value the first word
// after it, or the text inside the quotes that open it; the rest of the line is ignored. Comments
// the server skips do not make a statement of their own, so after them the line still counts, and
// they are dropped with it.
bool VelmoraStreamingSQLReader::directive(std::string_view line)
{
    std::string_view body = line;
    if (body.ends_with('\n')) body.remove_suffix(1);
    if (body.ends_with('\r')) body.remove_suffix(1);
    std::size_t word = 0;
    while (word < body.size() && isSpace(body[word])) ++word;
    std::size_t wordEnd = word;
    while (wordEnd < body.size() && body[wordEnd] != ' ' && body[wordEnd] != '\t') ++wordEnd;
    if (!equalsIgnoringAsciiCase(body.substr(word, wordEnd - word), "DELIMITER")) return false;

    std::size_t from = wordEnd;
    while (from < body.size() && isSpace(body[from])) ++from;
    std::string_view value;
    if (from < body.size() && isQuote(body[from])) {
        const std::size_t close = body.find(body[from], from + 1);
        value = body.substr(from + 1, (close == npos ? body.size() : close) - from - 1);
    } else {
        std::size_t to = from;
        while (to < body.size() && !isSpace(body[to])) ++to;
        value = body.substr(from, to - from);
    }
    if (value.empty()) throw VelmoraTransferError("Invalid DELIMITER at line " + std::to_string(lineNumber_));
    delimiter_.assign(value);
    statement_.clear();
    gathered_ = Gathered::nothing;
    return true;
}

bool VelmoraStreamingSQLReader::delimiterAt(std::size_t at) const
{
    return line_.compare(at, delimiter_.size(), delimiter_) == 0;
}

bool VelmoraStreamingSQLReader::backslashEscapes() const
{
    const Quoting quoting = quoting_.value_or(Quoting{});
    return quote_ != '`' && quoting.backslashEscapes && !(quote_ == '"' && quoting.ansiQuotes);
}

// Called at the first byte of a statement: it begins there, unless the session's reading of
// quoted text is not known yet, in which case the scan stops in front of it.
bool VelmoraStreamingSQLReader::beginStatement(std::size_t at)
{
    at_ = at;
    if (!quoting_) {
        waitingAt_ = lineNumber_;
        return false;
    }
    statementStart_ = lineNumber_;
    gathered_ = Gathered::comments; // until the byte at `at` says more
    runStart_ = at;
    return true;
}

void VelmoraStreamingSQLReader::flushRun(std::size_t end)
{
    if (runStart_ == npos) return;
    statement_.append(line_.substr(runStart_, end - runStart_));
    runStart_ = npos;
}

// The comment and the line feed after it are dropped; one line feed stands in for them.
void VelmoraStreamingSQLReader::dropRestOfLine(std::size_t at)
{
    flushRun(at);
    if (gathered_ != Gathered::nothing) statement_.push_back('\n');
    at_ = line_.size();
}

// The statement ends at `end` of the line, and the scan goes on at `next`, past the delimiter.
void VelmoraStreamingSQLReader::completeStatement(std::size_t end, std::size_t next)
{
    std::string sql;
    if (statement_.empty() && runStart_ != npos) {
        // The whole statement stands on this line: one copy, of its own length.
        sql.assign(sql_script::trimmed(line_.substr(runStart_, end - runStart_)));
        runStart_ = npos;
    } else {
        flushRun(end);
        const std::string_view kept = sql_script::trimmed(statement_);
        if (kept.size() != statement_.size()) {
            statement_.resize(std::size_t(kept.data() - statement_.data()) + kept.size());
            statement_.erase(0, std::size_t(kept.data() - statement_.data()));
        }
        sql = std::move(statement_);
        statement_ = std::string();
    }
    gathered_ = Gathered::nothing;
    at_ = next;
    if (!options_.quoting && mayChangeQuoting(sql)) quoting_.reset();
    if (!sql.empty()) ready_ = Entry{std::move(sql), statementStart_};
}

// The fast scan: inside quoted text, comments and statements it jumps from one byte that may
// mean something to the next, sixteen bytes at a time.
void VelmoraStreamingSQLReader::scanFast()
{
    const std::string_view s = line_;
    const std::size_t n = s.size();
    std::size_t i = at_;
    while (i < n) {
        if (blockComment_) {
            std::size_t p = find(s, i, '*');
            while (p < n && !(p + 1 < n && s[p + 1] == '/')) p = find(s, p + 1, '*');
            if (p == n) break;
            blockComment_ = false;
            i = p + 2;
            continue;
        }
        if (quote_ != 0) {
            if (escaped_) {
                escaped_ = false;
                ++i;
                continue;
            }
            const std::size_t p = backslashEscapes() ? findAny(s, i, std::array<char, 2>{quote_, '\\'})
                                                     : find(s, i, quote_);
            if (p == n) break;
            i = p + 1;
            if (s[p] != quote_)
                escaped_ = true;
            else if (i < n && s[i] == quote_)
                ++i; // a doubled quote stays inside
            else
                quote_ = 0;
            continue;
        }
        std::size_t p = i;
        if (gathered_ == Gathered::nothing) {
            const char c = s[i];
            if (!isQuote(c) && !opensComment(s, i)) {
                if (c == '#' || startsDashComment(s, i)) {
                    dropRestOfLine(i);
                    return;
                }
                if (delimiterAt(i)) {
                    i += delimiter_.size(); // nothing between two delimiters
                    continue;
                }
                if (isSpace(c)) {
                    ++i;
                    continue;
                }
            }
            if (!beginStatement(i)) return;
        } else if (gathered_ == Gathered::code) {
            p = findAny(s, i, std::array<char, 7>{'\'', '"', '`', '#', '-', '/', delimiter_[0]});
            if (p == n) break;
        }
        const char c = s[p];
        i = p + 1;
        if (isQuote(c)) {
            quote_ = c;
            gathered_ = Gathered::code;
        } else if (c == '#' || startsDashComment(s, p)) {
            dropRestOfLine(p);
            return;
        } else if (opensComment(s, p)) {
            blockComment_ = true;
            if (sql_script::opensExecutableComment(s, p)) gathered_ = Gathered::code;
            i = p + 2;
        } else if (delimiterAt(p)) {
            completeStatement(p, p + delimiter_.size());
            return;
        } else if (!isSpace(c)) {
            gathered_ = Gathered::code;
        }
    }
    at_ = n;
}

// The rules read literally, one byte after another.
void VelmoraStreamingSQLReader::scanPlain()
{
    const std::string_view s = line_;
    const std::size_t n = s.size();
    std::size_t i = at_;
    while (i < n) {
        const char c = s[i];
        if (blockComment_) {
            if (c == '*' && i + 1 < n && s[i + 1] == '/') {
                blockComment_ = false;
                i += 2;
            } else {
                ++i;
            }
            continue;
        }
        if (quote_ != 0) {
            ++i;
            if (escaped_) {
                escaped_ = false;
            } else if (c == '\\' && backslashEscapes()) {
                escaped_ = true;
            } else if (c == quote_) {
                if (i < n && s[i] == quote_)
                    ++i;
                else
                    quote_ = 0;
            }
            continue;
        }
        const bool begun = gathered_ != Gathered::nothing;
        if (isQuote(c)) {
            if (!begun && !beginStatement(i)) return;
            quote_ = c;
            gathered_ = Gathered::code;
            ++i;
        } else if (c == '#' || startsDashComment(s, i)) {
            dropRestOfLine(i);
            return;
        } else if (opensComment(s, i)) {
            if (!begun && !beginStatement(i)) return;
            blockComment_ = true;
            if (sql_script::opensExecutableComment(s, i)) gathered_ = Gathered::code;
            i += 2;
        } else if (delimiterAt(i)) {
            if (begun) {
                completeStatement(i, i + delimiter_.size());
                return;
            }
            i += delimiter_.size();
        } else if (isSpace(c)) {
            ++i;
        } else {
            if (!begun && !beginStatement(i)) return;
            gathered_ = Gathered::code;
            ++i;
        }
    }
    at_ = n;
}

} // namespace velmora
