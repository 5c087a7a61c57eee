// The SQL file import must not be slower than the mariadb client on the same dump, and the
// statement reader may take only a small share of it. Writes dump-like files of about 200 MB
// (one INSERT per row, then long extended INSERTs, both with quotes, escapes, comments, text
// beyond ASCII and a DELIMITER block) and reads each with the reader several times, printing the
// fastest and the median throughput, the throughput of reading the same file in the same chunks
// and only cutting it into lines (the floor the reader stands on), and the peak resident memory
// while reading.
//
//   sql_reader_bench [folder for the files (the system's temporary folder)] [megabytes (200)]
#include "transfer/import/velmora_streaming_sql_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int runs = 5;

// A row like a wide table's: numbers, names, a decimal, a date and a note that is sometimes
// NULL and sometimes holds escaped quotes, backslashes, a semicolon or text beyond ASCII.
std::string row(std::uint64_t id, std::mt19937_64 &random)
{
    static const char *const notes[] = {"'note for row'",
                                        "NULL",
                                        "'it\\'s here; really'",
                                        "'a \\\\ b -- c # d'",
                                        "'caf\xC3\xA9 cr\xC3\xA8me'",
                                        "'\xD0\xB7\xD0\xB0\xD0\xBA\xD0\xB0\xD0\xB7'",
                                        "'line\\nbreak'",
                                        "'\"quoted\" ''twice'''"};
    char digest[41];
    const std::uint64_t a = random(), b = random(), c = random();
    std::snprintf(digest, sizeof digest, "%016llx%016llx%08llx", (unsigned long long)a, (unsigned long long)b,
                  (unsigned long long)(c & 0xFFFFFFFF));
    // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on a literal + string chain.
    std::string out = "(";
    for (const std::uint64_t number : {id, id % 1000, id * 7919}) out.append(std::to_string(number)).append(",");
    out.append("'name-").append(digest, 20).append("','").append(digest).append("',");
    out.append(std::to_string(id % 100000 / 7)).append(".").append(std::to_string(id % 100));
    out.append(",'2020-01-01 00:00:00',").append(notes[random() % 8]).append(")");
    return out;
}

// Writes the dump; `extended` puts rows into INSERTs of about a megabyte each, as dump tools do.
std::uint64_t writeDump(const fs::path &file, std::uint64_t targetBytes, bool extended)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    std::mt19937_64 random(42);
    std::string block = "/*M!999999\\- enable the sandbox mode */ \n-- Dump of `shop`\n"
                        "/*!40101 SET NAMES utf8mb4 */;\nDROP TABLE IF EXISTS `t`;\n"
                        "CREATE TABLE `t` (\n  `id` int NOT NULL,\n  `note` text,\n  PRIMARY KEY (`id`)\n)"
                        " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;\n"
                        "DELIMITER ;;\nCREATE PROCEDURE `p`() BEGIN SELECT 1; SELECT ';;'; END ;;\nDELIMITER ;\n";
    std::uint64_t written = 0;
    std::uint64_t id = 0;
    while (written < targetBytes) {
        if (extended) {
            block += "INSERT INTO `t` VALUES ";
            for (std::size_t line = 0; line < 1 << 20;) {
                const std::string r = row(++id, random);
                block += r;
                block += ',';
                line += r.size() + 1;
            }
            block.back() = ';';
            block += '\n';
        } else {
            for (int k = 0; k < 1000; ++k) {
                if (k % 250 == 0) block += "-- rows from " + std::to_string(id + 1) + "\n";
                block += "INSERT INTO `t` VALUES " + row(++id, random) + ";\n";
            }
        }
        out.write(block.data(), std::streamsize(block.size()));
        written += block.size();
        block.clear();
    }
    return written;
}

// Reading the file in the reader's chunks and finding its line feeds, nothing more.
std::uint64_t cutLines(const fs::path &file)
{
    const int fd = ::open(file.c_str(), O_RDONLY);
    std::vector<char> chunk(velmora::VelmoraStreamingSQLReader::defaultChunkSize);
    std::uint64_t lines = 0;
    for (ssize_t got; (got = ::read(fd, chunk.data(), chunk.size())) > 0;) {
        for (const char *p = chunk.data(), *end = p + got;
             (p = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p)))); ++p)
            ++lines;
    }
    ::close(fd);
    return lines;
}

std::uint64_t readStatements(const fs::path &file)
{
    velmora::VelmoraStreamingSQLReader reader(file);
    std::uint64_t statements = 0;
    while (reader.nextStatement()) ++statements;
    reader.close();
    return statements;
}

long statusKilobytes(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return -1;
}

// The peak resident size starts again from the current one.
void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct Timing {
    double fastest;
    double median;
};

Timing time(const std::function<std::uint64_t()> &work, std::uint64_t &result)
{
    std::vector<double> seconds;
    for (int k = 0; k < runs; ++k) {
        const auto start = Clock::now();
        result = work();
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    return {seconds.front(), seconds[seconds.size() / 2]};
}

} // namespace

int main(int argc, char **argv)
{
    const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
    const std::uint64_t megabytes = argc > 2 ? std::stoull(argv[2]) : 200;
    std::printf("%-26s %9s %11s %12s %12s %12s %10s\n", "dump", "MB", "statements", "reader MB/s", "median MB/s",
                "lines MB/s", "peak RSS");
    for (const bool extended : {false, true}) {
        const fs::path file = folder / (extended ? "velmora-bench-extended.sql" : "velmora-bench-rows.sql");
        const double mb = double(writeDump(file, megabytes << 20, extended)) / double(1 << 20);
        std::uint64_t lines = 0, statements = 0;
        const Timing floor = time([&] { return cutLines(file); }, lines);
        const long before = statusKilobytes("VmRSS:");
        resetPeakMemory();
        const Timing reader = time([&] { return readStatements(file); }, statements);
        const long peak = statusKilobytes("VmHWM:");
        std::printf("%-26s %9.1f %11llu %12.0f %12.0f %12.0f %7.1f MB (+%.1f MB)\n",
                    extended ? "extended INSERTs (1 MB)" : "one INSERT per row", mb, (unsigned long long)statements,
                    mb / reader.fastest, mb / reader.median, mb / floor.fastest, double(peak) / 1024,
                    double(peak - before) / 1024);
        fs::remove(file);
    }
    return 0;
}
