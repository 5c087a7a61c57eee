#include "transfer/import/velmora_streaming_sql_reader.h"

#include "model/grapheme_clusters.h"
#include "transfer/import/sql_script_text.h"
#include "transfer/velmora_transfer_error.h"
#include "wire/utf8.h"

#include <fcntl.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>
#include <system_error>

namespace velmora {
namespace {

using sql_script::isWhiteSpaceAt;

constexpr char byteOrderMark[] = "\xEF\xBB\xBF";

unsigned char byteAt(std::string_view s, std::size_t i)
{
    return static_cast<unsigned char>(s[i]);
}

bool isControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

bool isAsciiSpace(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

Utf8CodePoint codePointAt(std::string_view s, std::size_t at)
{
    return decodeUtf8CodePoint(asBytes(s.substr(at)));
}

// The character rules on bytes. Between ASCII signs the only joins are CR LF, a mark (or ZWJ or
// spacing mark) after a sign, and a prepended code point before one; everything else is a
// character boundary. So a sign found by a byte search is tested with its two neighbours only.

// Whether the code point at `k` joins the character before it. Below U+0300 (every lead byte
// under 0xCC) nothing does.
inline bool extendsAt(std::string_view s, std::size_t k)
{
    return byteAt(s, k) >= 0xCC && unicode::extendsCharacter(codePointAt(s, k).value);
}

// Whether the code point that ends at `p` is prepended to the (non-control) character at `p`.
bool prependedBefore(std::string_view s, std::size_t p)
{
    std::size_t at = p - 1;
    while ((byteAt(s, at) & 0xC0) == 0x80) --at;
    return unicode::prependsCharacter(codePointAt(s, at).value);
}

// Whether the ASCII byte at `p` starts a character.
inline bool startsCharacter(std::string_view s, std::size_t p)
{
    if (p == 0) return true;
    const unsigned char before = byteAt(s, p - 1);
    if (before < 0x80) return !(before == '\r' && s[p] == '\n');
    return isControl(byteAt(s, p)) || !prependedBefore(s, p);
}

// Whether the ASCII byte at `p`, which starts a character, is that whole character.
inline bool standsAlone(std::string_view s, std::size_t p)
{
    const unsigned char c = byteAt(s, p);
    if (p + 1 == s.size()) return true;
    if (c == '\r') return s[p + 1] != '\n';
    return isControl(c) || !extendsAt(s, p + 1);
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

// Whether the character at `p`, known to start one, is exactly `c`.
bool isLone(std::string_view s, std::size_t p, char c)
{
    return p < s.size() && s[p] == c && standsAlone(s, p);
}

// The delimiter (ASCII) at `p`, which starts a character: the bytes match and no mark joins its
// last character. An ASCII delimiter holds no CR, so no break inside it is in question.
bool asciiDelimiterAt(std::string_view s, std::size_t p, std::string_view delimiter)
{
    const std::size_t m = delimiter.size();
    if (s.size() - p < m || std::memcmp(s.data() + p, delimiter.data(), m) != 0) return false;
    const std::size_t end = p + m;
    return end == s.size() || isControl(static_cast<unsigned char>(delimiter.back())) || !extendsAt(s, end);
}

} // namespace

VelmoraStreamingSQLReader::VelmoraStreamingSQLReader(const std::filesystem::path &path, const Options &options)
    : options_(options)
{
    options_.chunkSize = std::max<std::size_t>(options_.chunkSize, 1);
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw std::system_error(errno, std::generic_category());
    setDelimiter(";");
}

VelmoraStreamingSQLReader::VelmoraStreamingSQLReader(RegularFile file, const Options &options)
    : fd_(file.descriptor()), options_(options)
{
    options_.chunkSize = std::max<std::size_t>(options_.chunkSize, 1);
    sizeLimit_ = file.size();
    file_.emplace(std::move(file));
    setDelimiter(";");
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

std::optional<VelmoraStreamingSQLReader::Entry> VelmoraStreamingSQLReader::nextStatement()
{
    if (finished_) return std::nullopt;
    for (;;) {
        if (!pending_.empty()) {
            Entry entry = std::move(pending_.front());
            pending_.pop_front();
            return entry;
        }
        if (const std::optional<std::string_view> line = readLine()) {
            ++lineNumber_;
            consume(*line);
            continue;
        }
        if (quote_ != 0 || blockComment_)
            throw VelmoraTransferError("Unterminated quote or comment near line " + std::to_string(lineNumber_));
        const std::string_view last = sql_script::trimmed(statement_);
        std::optional<Entry> entry;
        if (!last.empty()) entry = Entry{std::string(last), statementStart_};
        statement_.clear();
        statementBlank_ = true;
        if (!entry) finished_ = true;
        return entry;
    }
}

// A line is a view into the buffer, valid until the next read.
std::optional<std::string_view> VelmoraStreamingSQLReader::readLine()
{
    for (;;) {
        if (!byteOrderMarkChecked_) dropByteOrderMark();
        if (byteOrderMarkChecked_) {
            const char *base = buffer_.data();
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
        const std::string_view line(buffer_.data() + begin_, end_ - begin_);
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
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        searched_ -= begin_;
        begin_ = 0;
    }
    if (buffer_.size() < end_ + options_.chunkSize) buffer_.resize(end_ + options_.chunkSize);
    const std::size_t wanted =
        sizeLimit_ < 0 ? options_.chunkSize
                       : std::size_t(std::min<std::int64_t>(std::int64_t(options_.chunkSize), sizeLimit_ - bytesRead_));
    ssize_t got = 0;
    if (wanted > 0) {
        do {
            got = ::read(fd_, buffer_.data() + end_, wanted);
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
    if (have == 0 || std::memcmp(buffer_.data() + begin_, byteOrderMark, have) != 0 || reachedEOF_) {
        byteOrderMarkChecked_ = true;
    } else if (have == 3) {
        begin_ += 3;
        searched_ = std::max(searched_, begin_);
        byteOrderMarkChecked_ = true;
    }
}

void VelmoraStreamingSQLReader::setDelimiter(std::string_view delimiter)
{
    delimiter_.assign(delimiter);
    delimiterAscii_ = isAscii(asBytes(delimiter));
}

void VelmoraStreamingSQLReader::consume(std::string_view line)
{
    if (quote_ == 0 && !blockComment_ && statementBlank_ && directive(line)) return;
    lineComment_ = false;
    // A delimiter beyond ASCII needs real character boundaries, found only by walking them.
    if (options_.characterByCharacter || (!delimiterAscii_ && !isAscii(asBytes(line))))
        scanCharacters(line);
    else
        scanBytes(line);
    if (lineComment_ && !statement_.empty()) statement_.push_back('\n');
}

bool VelmoraStreamingSQLReader::directive(std::string_view line)
{
    std::size_t first = 0;
    while (first < line.size() && isWhiteSpaceAt(line, first)) first += codePointAt(line, first).length;
    if (first == line.size() || (line[first] | 0x20) != 'd') return false;

    const std::string_view text = sql_script::trimmed(line);
    GraphemeClusters<char> characters(text.data(), text.size());
    const std::size_t keyword = sql_script::keywordEnd(characters, text, 0);
    if (keyword == sql_script::npos || !isLone(text, keyword, ' ')) return false;
    std::string_view value = text.substr(keyword + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (value.empty() || sql_script::holdsWhiteSpace(value))
        throw VelmoraTransferError("Invalid DELIMITER at line " + std::to_string(lineNumber_));
    setDelimiter(value);
    return true;
}

void VelmoraStreamingSQLReader::completeStatement()
{
    if (!statementBlank_) pending_.push_back(Entry{std::string(sql_script::trimmed(statement_)), statementStart_});
    statement_.clear();
    statementBlank_ = true;
}

// The byte scan. Runs of bytes that start no rule are passed sixteen at a time and copied to the
// statement in one piece when something other than plain text follows (a delimiter, a comment
// that drops the rest of the line, the line's end). Only while the statement is still blank are
// characters taken one at a time, to find the line its first character stands on.
void VelmoraStreamingSQLReader::scanBytes(std::string_view s)
{
    const std::size_t n = s.size();
    std::size_t copied = 0;
    auto copyUpTo = [&](std::size_t end) {
        statement_.append(s.data() + copied, end - copied);
        copied = end;
    };
    auto startStatement = [&] {
        statementStart_ = lineNumber_;
        statementBlank_ = false;
    };

    std::size_t i = 0;
    while (i < n) {
        if (blockComment_) {
            std::size_t p = i;
            bool closed = false;
            while (!closed && p < n) {
                const void *star = std::memchr(s.data() + p, '*', n - p);
                if (!star) break;
                p = std::size_t(static_cast<const char *>(star) - s.data());
                closed = startsCharacter(s, p) && standsAlone(s, p) && isLone(s, p + 1, '/');
                p += closed ? 2 : 1;
            }
            if (!closed) break;
            blockComment_ = false;
            i = p;
            continue;
        }

        if (quote_ != 0) {
            if (escaped_) {
                // The escaped character's further bytes are marks or follow a prepended code
                // point; neither starts anything, so passing its first byte is enough.
                escaped_ = false;
                ++i;
                continue;
            }
            const char q = quote_;
            // Inside backticks a backslash is plain, so looking for a second backtick is the same.
            const std::size_t p = findAny(s, i, std::array<char, 2>{q, q == '`' ? q : '\\'});
            if (p == n) break;
            i = p + 1;
            if (!startsCharacter(s, p) || !standsAlone(s, p)) continue;
            if (s[p] != q) {
                escaped_ = true;
            } else if (isLone(s, p + 1, q)) {
                ++i; // a doubled quote stays inside
            } else {
                quote_ = 0;
            }
            continue;
        }

        const unsigned char c = byteAt(s, i);
        if (statementBlank_ && (c >= 0x80 || isAsciiSpace(c))) {
            // White space before a statement, one character at a time; a mark on a space leaves
            // the character white space but the statement no longer blank.
            const Utf8CodePoint cp = codePointAt(s, i);
            if (!unicode::isWhiteSpace(cp.value)) {
                startStatement();
                i += cp.length;
                continue;
            }
            std::size_t e = i + cp.length;
            if (c == '\r' && e < n && s[e] == '\n') {
                ++e;
            } else if (!isControl(c) && cp.value != 0x85) {
                while (e < n && extendsAt(s, e)) {
                    e += codePointAt(s, e).length;
                    statementBlank_ = false;
                }
            }
            i = e;
            continue;
        }

        std::size_t p = i;
        if (!statementBlank_) {
            p = findAny(s, i, std::array<char, 7>{'\'', '"', '`', '#', '-', '/', delimiter_[0]});
            if (p == n) break;
        }
        const unsigned char sign = byteAt(s, p);
        i = p + 1;
        if (sign >= 0x80 || !startsCharacter(s, p)) continue;
        const bool alone = standsAlone(s, p);
        if (alone && (sign == '\'' || sign == '"' || sign == '`')) {
            if (statementBlank_) startStatement();
            quote_ = char(sign);
        } else if (alone
                   && (sign == '#'
                       || (sign == '-' && isLone(s, p + 1, '-') && (p + 2 == n || isWhiteSpaceAt(s, p + 2))))) {
            copyUpTo(p);
            copied = n;
            lineComment_ = true;
            break;
        } else if (alone && sign == '/' && isLone(s, p + 1, '*')) {
            if (statementBlank_) startStatement();
            blockComment_ = true;
            i = p + 2;
        } else if (delimiterAscii_ && sign == byteAt(delimiter_, 0) && asciiDelimiterAt(s, p, delimiter_)) {
            copyUpTo(p);
            copied = p + delimiter_.size();
            completeStatement();
            i = copied;
        } else if (statementBlank_) {
            startStatement();
        }
    }
    copyUpTo(n);
}

void VelmoraStreamingSQLReader::appendCharacter(std::string_view text)
{
    statement_.append(text);
    if (statementBlank_) statementBlank_ = sql_script::isBlank(text);
}

// The rules read literally, one user-perceived character after another.
void VelmoraStreamingSQLReader::scanCharacters(std::string_view s)
{
    const std::size_t n = s.size();
    GraphemeClusters<char> characters(s.data(), s.size());
    auto is = [&](std::size_t at, char c) { return at < n && s[at] == c && characters.end(at) == at + 1; };
    auto startIfBlank = [&] {
        if (statementBlank_) statementStart_ = lineNumber_;
    };
    std::size_t i = 0;
    while (i < n) {
        const std::size_t e = characters.end(i);
        const char c = e == i + 1 ? s[i] : '\0';
        const std::string_view character = s.substr(i, e - i);
        if (blockComment_) {
            if (c == '*' && is(e, '/')) {
                appendCharacter("*/");
                blockComment_ = false;
                i = e + 1;
            } else {
                appendCharacter(character);
                i = e;
            }
            continue;
        }
        if (quote_ != 0) {
            appendCharacter(character);
            i = e;
            if (escaped_) {
                escaped_ = false;
            } else if (c == '\\' && quote_ != '`') {
                escaped_ = true;
            } else if (c == quote_) {
                if (is(e, quote_)) {
                    appendCharacter(s.substr(e, 1));
                    i = e + 1;
                } else {
                    quote_ = 0;
                }
            }
            continue;
        }
        if (c == '\'' || c == '"' || c == '`') {
            startIfBlank();
            appendCharacter(character);
            quote_ = c;
            i = e;
        } else if (c == '#' || (c == '-' && is(e, '-') && (e + 1 == n || isWhiteSpaceAt(s, e + 1)))) {
            lineComment_ = true;
            return;
        } else if (c == '/' && is(e, '*')) {
            startIfBlank();
            appendCharacter("/*");
            blockComment_ = true;
            i = e + 1;
        } else if (sql_script::delimiterAt(characters, s, i, delimiter_)) {
            completeStatement();
            i += delimiter_.size();
        } else {
            if (!isWhiteSpaceAt(s, i)) startIfBlank();
            appendCharacter(character);
            i = e;
        }
    }
}

} // namespace velmora
