/*
 * Puts a script into an anonymous memory file and reads it through VelmoraStreamingSQLReader,
 * checking each statement and each wait for quoting as they come. readScript pulls statements
 * until nextStatement returns nothing. If the reader then asks for quoting, it is handed `answer`
 * and the loop resumes, so a reader following the session is checked never to wait twice without
 * handing out a statement in between. A VelmoraTransferError ends the reading and must carry one
 * of four texts with a line number in range; any other throw aborts through fail. The returned
 * Reading lets targets compare readers run with different options.
 */
#include "sql_script_support.h"

#include "fuzz_guard.h"

#include "transfer/import/sql_script_text.h"
#include "transfer/velmora_transfer_error.h"
#include "wire/utf8.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <exception>

namespace velmora::fuzz {
namespace {

// Whether `message` is `prefix` followed by a line number from 1 to `lines`.
bool isLineMessage(std::string_view message, std::string_view prefix, std::int64_t lines)
{
    if (message.substr(0, prefix.size()) != prefix) return false;
    const std::string_view digits = message.substr(prefix.size());
    if (digits.empty() || digits.size() > 18 || digits[0] == '0') return false;
    std::int64_t line = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
        line = line * 10 + (c - '0');
    }
    return line <= lines;
}

} // namespace

MemoryFile::MemoryFile(std::string_view bytes)
{
    // MFD_CLOEXEC keeps the descriptor out of child processes; the file has no directory entry and
    // goes when fd_ is closed.
    fd_ = memfd_create("script", MFD_CLOEXEC);
    if (fd_ < 0) fail("memfd_create failed");
    // write may take fewer bytes than asked, so the loop resumes at `written`. A result of zero or
    // less aborts rather than looping forever.
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
        if (n <= 0) fail("cannot write the memory file");
        written += std::size_t(n);
    }
}

MemoryFile::~MemoryFile()
{
    ::close(fd_);
}

std::string MemoryFile::path() const
{
    // Names the memory file through procfs, so the reader can open it by path like any script.
    return "/proc/self/fd/" + std::to_string(fd_);
}

Reading readScript(const MemoryFile &file, std::string_view bytes, const VelmoraStreamingSQLReader::Options &options,
                   const VelmoraStreamingSQLReader::Quoting &answer)
{
    // Counting newlines plus one bounds every line number the reader may report: "a\nb" gives 2,
    // and an empty script gives 1.
    const auto lines = std::int64_t(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
    Reading reading;
    VelmoraStreamingSQLReader reader(file.path(), options);
    try {
        // Holds the line of a wait whose following statement has not yet come; it is cleared once
        // that statement is handed out.
        std::optional<std::int64_t> waitedAt;
        for (;;) {
            std::optional<VelmoraStreamingSQLReader::Entry> entry = reader.nextStatement();
            if (!entry) {
                const std::optional<std::int64_t> wanted = reader.quotingWanted();
                if (!wanted) break;
                // Only a reader with no quoting of its own may ask. It may not ask again before a
                // statement was handed out since its last wait.
                VELMORA_FUZZ_REQUIRE(!options.quoting && !waitedAt);
                VELMORA_FUZZ_REQUIRE(*wanted >= 1 && *wanted <= lines);
                VELMORA_FUZZ_REQUIRE(reading.entries.empty() || *wanted >= reading.entries.back().line);
                // Waiting again before the statement in front of it was handed out would hang an import.
                VELMORA_FUZZ_REQUIRE(reading.waits == 0
                                     || VelmoraStreamingSQLReader::mayChangeQuoting(reading.entries.back().sql));
                ++reading.waits;
                waitedAt = wanted;
                reader.setQuoting(answer);
                continue;
            }
            requireSoundStatement(entry->sql);
            VELMORA_FUZZ_REQUIRE(entry->line >= 1 && entry->line <= lines);
            VELMORA_FUZZ_REQUIRE(reading.entries.empty() || entry->line >= reading.entries.back().line);
            // Not always on that line: comments the server skips go with a DELIMITER line after them.
            VELMORA_FUZZ_REQUIRE(!waitedAt || entry->line >= *waitedAt);
            waitedAt.reset();
            reading.entries.push_back(std::move(*entry));
        }
        // Once finished, the reader must stay finished and must have consumed every byte of the
        // script.
        VELMORA_FUZZ_REQUIRE(!reader.nextStatement() && !reader.quotingWanted());
        VELMORA_FUZZ_REQUIRE(reader.bytesRead() == std::int64_t(bytes.size()));
    } catch (const VelmoraTransferError &error) {
        const std::string &m = error.message;
        if (!isLineMessage(m, "Invalid UTF-8 at line ", lines) && m != "Invalid UTF-8 at end of SQL file"
            && !isLineMessage(m, "Invalid DELIMITER at line ", lines)
            && !isLineMessage(m, "Unterminated quote or comment near line ", lines))
            fail("an undefined reader error", m);
        reading.error = m;
    } catch (const std::exception &error) {
        fail("an exception other than VelmoraTransferError escaped", error.what());
    } catch (...) {
        fail("something that is not a std::exception was thrown");
    }
    // Read on both paths; after an error it may fall short of the script's size.
    reading.bytesRead = reader.bytesRead();
    reader.close();
    return reading;
}

void requireSoundStatement(std::string_view sql)
{
    VELMORA_FUZZ_REQUIRE(!sql.empty());
    VELMORA_FUZZ_REQUIRE(isValidUtf8(asBytes(sql)));
    VELMORA_FUZZ_REQUIRE(sql_script::trimmed(sql).size() == sql.size());
}

} // namespace velmora::fuzz
