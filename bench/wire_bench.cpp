// Reads the same results through Velmora's protocol core and through libmariadb, back to back in
// one process, and prints both timings and their ratio. Runs vary by a third on a shared machine,
// so the two sides alternate within each repetition and the minimum is the figure to compare.
//
//   wire_bench [--reps N] [host [port [user [password]]]]
//
// Unset arguments come from VELMORA_BENCH_HOST, _PORT, _USER, _PASSWORD (a password in the
// environment stays out of `ps`), then 127.0.0.1:3306, velmora, velmora-pw.

#include "wire/mysql_wire_connection.h"
#include "wire/query_result.h"
#include "wire/wire_error.h"

#include <mysql.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kWideRows = 100000;
constexpr std::int64_t kNarrowRows = 1000000;
constexpr const char *kWideQuery = "SELECT * FROM velmora_bench.t100k";
constexpr const char *kNarrowQuery = "SELECT v FROM velmora_bench.t1m";

struct Options {
    std::string host = "127.0.0.1";
    std::int64_t port = 3306;
    std::string user = "velmora";
    std::string password = "velmora-pw";
    int reps = 7;
};

std::string envOr(const char *name, std::string fallback)
{
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

std::int64_t parseInt(const std::string &text, const char *what)
{
    try {
        std::size_t used = 0;
        const long long value = std::stoll(text, &used);
        if (used == text.size() && value > 0) return value;
    } catch (const std::exception &) {
    }
    throw std::runtime_error(std::string("invalid ") + what + ": " + text);
}

Options parseOptions(int argc, char **argv)
{
    Options options;
    options.host = envOr("VELMORA_BENCH_HOST", options.host);
    options.port = parseInt(envOr("VELMORA_BENCH_PORT", std::to_string(options.port)), "port");
    options.user = envOr("VELMORA_BENCH_USER", options.user);
    options.password = envOr("VELMORA_BENCH_PASSWORD", options.password);

    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--reps" && i + 1 < argc) {
            options.reps = static_cast<int>(parseInt(argv[++i], "repetition count"));
        } else if (arg == "-h" || arg == "--help") {
            std::printf("usage: wire_bench [--reps N] [host [port [user [password]]]]\n");
            std::exit(0);
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() > 4) throw std::runtime_error("too many arguments; see --help");
    if (positional.size() > 0) options.host = positional[0];
    if (positional.size() > 1) options.port = parseInt(positional[1], "port");
    if (positional.size() > 2) options.user = positional[2];
    if (positional.size() > 3) options.password = positional[3];
    return options;
}

// --- libmariadb, the peer ------------------------------------------------------------------

class Peer {
public:
    explicit Peer(const Options &o) : mysql_(mysql_init(nullptr))
    {
        if (mysql_ == nullptr) throw std::runtime_error("mysql_init failed");
        mysql_optionsv(mysql_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        if (mysql_real_connect(mysql_, o.host.c_str(), o.user.c_str(), o.password.c_str(), nullptr,
                               static_cast<unsigned>(o.port), nullptr, 0) == nullptr) {
            const std::string message = mysql_error(mysql_);
            mysql_close(mysql_);
            throw std::runtime_error("libmariadb connect: " + message);
        }
    }
    ~Peer() { mysql_close(mysql_); }
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

    MYSQL *get() const { return mysql_; }

    void exec(const std::string &sql)
    {
        if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0) fail(sql);
        if (MYSQL_RES *res = mysql_store_result(mysql_)) mysql_free_result(res);
        else if (mysql_field_count(mysql_) != 0) fail(sql);
    }

    std::int64_t scalar(const std::string &sql)
    {
        if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0) fail(sql);
        MYSQL_RES *res = mysql_store_result(mysql_);
        if (res == nullptr) fail(sql);
        MYSQL_ROW row = mysql_fetch_row(res);
        const std::int64_t value = row != nullptr && row[0] != nullptr ? std::atoll(row[0]) : -1;
        mysql_free_result(res);
        return value;
    }

    [[noreturn]] void fail(const std::string &sql)
    {
        throw std::runtime_error("libmariadb: " + std::string(mysql_error(mysql_)) + "\n  in: " + sql);
    }

private:
    MYSQL *mysql_;
};

// --- the data set ------------------------------------------------------------------------

void ensureTable(Peer &peer, const std::string &table, std::int64_t rows, const std::string &create,
                 const std::string &fill)
{
    const std::string name = "velmora_bench." + table;
    const std::int64_t present =
        peer.scalar("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'velmora_bench' "
                    "AND TABLE_NAME = '" + table + "'");
    if (present == 1 && peer.scalar("SELECT COUNT(*) FROM " + name) == rows) return;

    std::printf("building %s (%lld rows)...\n", name.c_str(), static_cast<long long>(rows));
    std::fflush(stdout);
    peer.exec("DROP TABLE IF EXISTS " + name);
    peer.exec(create);
    peer.exec(fill);
}

void ensureDataSet(Peer &peer)
{
    peer.exec("CREATE DATABASE IF NOT EXISTS velmora_bench CHARACTER SET utf8mb4");
    // The sequence engine's seq_1_to_N tables resolve only inside a current database.
    if (mysql_select_db(peer.get(), "velmora_bench") != 0) peer.fail("USE velmora_bench");
    ensureTable(peer, "t100k", kWideRows,
                "CREATE TABLE velmora_bench.t100k (id INT NOT NULL PRIMARY KEY, k INT NOT NULL, "
                "n BIGINT NOT NULL, name VARCHAR(40) NOT NULL, label VARCHAR(40) NOT NULL, "
                "amount DECIMAL(12,2) NOT NULL, created DATETIME NOT NULL, note TEXT NULL) ENGINE=InnoDB",
                "INSERT INTO velmora_bench.t100k SELECT seq, seq % 1000, seq * 7919, "
                "CONCAT('name-', LEFT(MD5(seq), 20)), LEFT(SHA1(seq), 40), (seq % 100000) / 7, "
                "'2020-01-01 00:00:00' + INTERVAL seq MINUTE, "
                "IF(seq % 3 = 0, NULL, CONCAT('note for row ', seq, ': ', REPEAT('x', seq % 50))) "
                "FROM seq_1_to_100000");
    ensureTable(peer, "t1m", kNarrowRows,
                "CREATE TABLE velmora_bench.t1m (v VARCHAR(40) NOT NULL) ENGINE=InnoDB",
                "INSERT INTO velmora_bench.t1m SELECT CONCAT('row-', seq, '-', LEFT(MD5(seq), 12)) "
                "FROM seq_1_to_1000000");
}

// --- the four reads ------------------------------------------------------------------------

// What each read hands back, so both sides demonstrably saw the same data.
struct Outcome {
    std::int64_t rows = 0;
    std::int64_t bytes = 0;
    bool operator==(const Outcome &) const = default;
};

Outcome velmoraWide(velmora::MySQLWireConnection &conn)
{
    const velmora::QueryResult result = conn.query(kWideQuery);
    Outcome out;
    for (const velmora::ResultRow row : result.rows) {
        for (std::size_t i = 0; i < result.columns.size(); ++i) {
            // The core spells SQL NULL as the text "NULL"; libmariadb gives no text at all.
            if (row[i] != "NULL") out.bytes += static_cast<std::int64_t>(row[i].size());
        }
        ++out.rows;
    }
    return out;
}

Outcome peerWide(Peer &peer)
{
    if (mysql_real_query(peer.get(), kWideQuery, std::char_traits<char>::length(kWideQuery)) != 0)
        peer.fail(kWideQuery);
    MYSQL_RES *res = mysql_store_result(peer.get());
    if (res == nullptr) peer.fail(kWideQuery);
    const unsigned columns = mysql_num_fields(res);
    Outcome out;
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const unsigned long *lengths = mysql_fetch_lengths(res);
        for (unsigned i = 0; i < columns; ++i) {
            if (row[i] != nullptr) out.bytes += static_cast<std::int64_t>(lengths[i]);
        }
        ++out.rows;
    }
    mysql_free_result(res);
    return out;
}

Outcome velmoraNarrow(velmora::MySQLWireConnection &conn)
{
    Outcome out;
    out.rows = conn.streamFirstColumn(kNarrowQuery,
                                      [&](std::string_view v) { out.bytes += static_cast<std::int64_t>(v.size()); });
    return out;
}

Outcome peerNarrow(Peer &peer)
{
    if (mysql_real_query(peer.get(), kNarrowQuery, std::char_traits<char>::length(kNarrowQuery)) != 0)
        peer.fail(kNarrowQuery);
    MYSQL_RES *res = mysql_use_result(peer.get());
    if (res == nullptr) peer.fail(kNarrowQuery);
    Outcome out;
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const unsigned long *lengths = mysql_fetch_lengths(res);
        if (row[0] != nullptr) out.bytes += static_cast<std::int64_t>(lengths[0]);
        ++out.rows;
    }
    if (mysql_errno(peer.get()) != 0) peer.fail(kNarrowQuery);
    mysql_free_result(res);
    return out;
}

// --- timing ------------------------------------------------------------------------------

struct Timings {
    std::vector<double> seconds;
    std::vector<double> cpuSeconds; // this process only: the server's share is left out
    double minCpu() const { return *std::min_element(cpuSeconds.begin(), cpuSeconds.end()); }
    double min() const { return *std::min_element(seconds.begin(), seconds.end()); }
    double median() const
    {
        std::vector<double> s = seconds;
        std::sort(s.begin(), s.end());
        const std::size_t n = s.size();
        return n % 2 == 1 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
    }
};

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <typename F>
void timeOnce(F &&f, Outcome &outcome, Timings &timings)
{
    const double cpuStart = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    outcome = f();
    timings.seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    timings.cpuSeconds.push_back(processCpuSeconds() - cpuStart);
}

void compare(const char *title, int reps, const std::function<Outcome()> &ours,
             const std::function<Outcome()> &theirs, std::int64_t expectedRows)
{
    // One untimed pass each warms the server's buffer pool and both clients' allocators.
    const Outcome a = ours();
    const Outcome b = theirs();
    if (a.rows != expectedRows || !(a == b)) {
        throw std::runtime_error(std::string(title) + ": the clients disagree: velmora " + std::to_string(a.rows)
                                 + " rows / " + std::to_string(a.bytes) + " bytes, libmariadb "
                                 + std::to_string(b.rows) + " rows / " + std::to_string(b.bytes) + " bytes");
    }

    Timings velmoraTimes, peerTimes;
    Outcome seen;
    for (int i = 0; i < reps; ++i) {
        // Alternate which side goes first so neither always inherits a warmer machine.
        if (i % 2 == 0) {
            timeOnce(ours, seen, velmoraTimes);
            timeOnce(theirs, seen, peerTimes);
        } else {
            timeOnce(theirs, seen, peerTimes);
            timeOnce(ours, seen, velmoraTimes);
        }
    }

    const double mib = static_cast<double>(a.bytes) / (1024.0 * 1024.0);
    std::printf("\n%s\n  %lld rows, %.1f MiB of cell text, %d repetitions\n", title, static_cast<long long>(a.rows),
                mib, reps);
    std::printf("  %-12s min %8.1f ms   median %8.1f ms\n", "velmora", velmoraTimes.min() * 1e3,
                velmoraTimes.median() * 1e3);
    std::printf("  %-12s min %8.1f ms   median %8.1f ms\n", "libmariadb", peerTimes.min() * 1e3,
                peerTimes.median() * 1e3);
    std::printf("  ratio velmora/libmariadb   min %.2f   median %.2f\n", velmoraTimes.min() / peerTimes.min(),
                velmoraTimes.median() / peerTimes.median());
    std::printf("  client CPU min: velmora %.1f ms, libmariadb %.1f ms, ratio %.2f\n", velmoraTimes.minCpu() * 1e3,
                peerTimes.minCpu() * 1e3, velmoraTimes.minCpu() / peerTimes.minCpu());
}

// --- memory ------------------------------------------------------------------------------

// Bytes the allocator hands out: small chunks plus separately mapped large ones.
std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

double mib(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

void measureMemory(velmora::MySQLWireConnection &conn, Peer &peer)
{
    malloc_trim(0);
    const std::size_t before = heapInUse();
    const velmora::QueryResult result = conn.query(kWideQuery);
    const std::size_t heldByMalloc = heapInUse() - before;

    std::size_t names = result.columns.capacity() * sizeof(std::string);
    for (const std::string &name : result.columns) {
        // Short names live inside the std::string itself.
        if (name.capacity() > std::string().capacity()) names += name.capacity() + 1;
    }
    const std::size_t text = result.rows.textBytes();
    const std::size_t held = result.rows.memoryBytes() + names;

    malloc_trim(0);
    const std::size_t peerBefore = heapInUse();
    if (mysql_real_query(peer.get(), kWideQuery, std::char_traits<char>::length(kWideQuery)) != 0)
        peer.fail(kWideQuery);
    MYSQL_RES *res = mysql_store_result(peer.get());
    if (res == nullptr) peer.fail(kWideQuery);
    const std::size_t peerHeld = heapInUse() - peerBefore;
    mysql_free_result(res);

    std::printf("\nmemory of the held %zu-row result (%s)\n", result.rows.size(), kWideQuery);
    std::printf("  cell text (textBytes)                   %8.2f MiB\n", mib(text));
    std::printf("  velmora rows + column names (counted)   %8.2f MiB   ratio to text %.2f\n", mib(held),
                static_cast<double>(held) / static_cast<double>(text));
    std::printf("  velmora result (mallinfo2 delta)        %8.2f MiB   ratio to text %.2f\n", mib(heldByMalloc),
                static_cast<double>(heldByMalloc) / static_cast<double>(text));
    std::printf("  libmariadb stored result (mallinfo2)    %8.2f MiB   ratio to text %.2f\n", mib(peerHeld),
                static_cast<double>(peerHeld) / static_cast<double>(text));
}

int run(const Options &options)
{
    Peer peer(options);
    std::printf("wire_bench: %s:%lld as %s, server %s\n", options.host.c_str(),
                static_cast<long long>(options.port), options.user.c_str(), mysql_get_server_info(peer.get()));
    ensureDataSet(peer);

    velmora::MySQLWireConnection conn(options.host, options.port);
    conn.markHost(options.host);
    conn.authenticate(options.user, options.password, "velmora_bench");

    compare("read 100,000 rows x 8 columns: query() vs mysql_store_result", options.reps,
            [&] { return velmoraWide(conn); }, [&] { return peerWide(peer); }, kWideRows);
    compare("stream 1,000,000 rows x 1 column: streamFirstColumn() vs mysql_use_result", options.reps,
            [&] { return velmoraNarrow(conn); }, [&] { return peerNarrow(peer); }, kNarrowRows);
    measureMemory(conn, peer);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (mysql_library_init(0, nullptr, nullptr) != 0) {
        std::fprintf(stderr, "wire_bench: mysql_library_init failed\n");
        return 1;
    }
    int status = 1;
    try {
        status = run(parseOptions(argc, argv));
    } catch (const velmora::MySQLWireError &e) {
        std::fprintf(stderr, "wire_bench: velmora: %s\n", e.what());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "wire_bench: %s\n", e.what());
    }
    mysql_library_end();
    return status;
}
