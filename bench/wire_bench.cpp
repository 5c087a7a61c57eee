// Reads the same results through Velmora's protocol core and through libmariadb, and through a
// reader that only frames the packets (the floor), in rounds of one run each, and prints the
// ratio within each round with its spread. Runs vary by a third on a shared machine, mostly with
// the server's pace: compare the per-round ratios, not one side's best run with the other's.
//
//   wire_bench [--rounds N] [--only query|stream] [host [port [user [password]]]]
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
    int rounds = 30;
    std::string only; // "query" or "stream": that comparison alone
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
        if (arg == "--rounds" && i + 1 < argc) {
            options.rounds = static_cast<int>(parseInt(argv[++i], "round count"));
        } else if (arg == "--only" && i + 1 < argc) {
            options.only = argv[++i];
            if (options.only != "query" && options.only != "stream")
                throw std::runtime_error("--only takes query or stream");
        } else if (arg == "-h" || arg == "--help") {
            std::printf("usage: wire_bench [--rounds N] [--only query|stream] [host [port [user [password]]]]\n");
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

// The floor: the command, then every packet of the answer framed and dropped.
Outcome framesOnly(velmora::MySQLWireConnection &conn, std::string_view sql)
{
    velmora::Bytes command{0x03};
    command.insert(command.end(), sql.begin(), sql.end());
    conn.setSequence(0);
    conn.send(command);
    velmora::MySQLWireConnection::checkError(conn.readPacket()); // the column count
    Outcome out;
    for (int eofs = 0; eofs < 2;) {
        const velmora::ByteView packet = conn.readPacket();
        velmora::MySQLWireConnection::checkError(packet);
        if (!packet.empty() && packet[0] == 0xFE && packet.size() < 9) {
            ++eofs;
        } else if (eofs == 1) {
            ++out.rows;
        }
    }
    return out;
}

// --- timing ------------------------------------------------------------------------------
//
// The server's own pace varies from run to run by more than the clients differ, so one client's
// best run against the other's says little. Instead every round runs each contender once, back to
// back, in an order that rotates from round to round, and the figure is the ratio within each
// round: the server's drift over a round is small, and the spread of the ratios shows how far any
// one of them can be trusted. The floor reads the same answer framed into packets and dropped,
// nothing decoded: what a client of this connection cannot go below, mostly the server's time.

struct Sample {
    double wall = 0;   // seconds
    double cpu = 0;    // this process only: the server's share is left out
    double server = 0; // CPU of the server thread that ran the statement; negative when unknown
};

// The CPU time of the server thread behind one connection, from the kernel's nanosecond
// scheduler statistics (a server on this machine only). It tells whether a read was the server's
// pace: a server thread busy for the whole wall time was never waiting for the client.
class ServerThreadClock {
public:
    ServerThreadClock() = default;
    ServerThreadClock(long long serverPid, long long threadId)
        : path_(serverPid > 0 && threadId > 0
                    ? "/proc/" + std::to_string(serverPid) + "/task/" + std::to_string(threadId) + "/schedstat"
                    : "")
    {
    }

    double seconds() const
    {
        if (path_.empty()) return -1;
        std::FILE *file = std::fopen(path_.c_str(), "r");
        if (file == nullptr) return -1;
        unsigned long long nanos = 0;
        const bool read = std::fscanf(file, "%llu", &nanos) == 1;
        std::fclose(file);
        return read ? static_cast<double>(nanos) * 1e-9 : -1;
    }

private:
    std::string path_;
};

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

Sample timeOnce(const std::function<Outcome()> &f, const ServerThreadClock &server, Outcome &outcome)
{
    const double serverStart = server.seconds();
    const double cpuStart = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    outcome = f();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = processCpuSeconds() - cpuStart;
    const double serverEnd = server.seconds();
    return {wall, cpu, serverStart < 0 || serverEnd < 0 ? -1 : serverEnd - serverStart};
}

// Quantile q of the values, linearly interpolated between the sorted neighbours.
double quantile(std::vector<double> values, double q)
{
    std::sort(values.begin(), values.end());
    const double at = q * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(at);
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - static_cast<double>(below));
}

void printSpread(const char *label, const std::vector<double> &values, double scale = 1)
{
    std::printf("  %-34s min %7.2f  q1 %7.2f  median %7.2f  q3 %7.2f  max %7.2f  (IQR %.2f, n=%zu)\n", label,
                quantile(values, 0) * scale, quantile(values, 0.25) * scale, quantile(values, 0.5) * scale,
                quantile(values, 0.75) * scale, quantile(values, 1) * scale,
                (quantile(values, 0.75) - quantile(values, 0.25)) * scale, values.size());
}

struct Contender {
    const char *name;
    std::function<Outcome()> read;
    ServerThreadClock server{};
    std::vector<Sample> samples{};
};

std::vector<double> perRound(const Contender &a, const Contender &b, double Sample::*field)
{
    std::vector<double> ratios;
    for (std::size_t i = 0; i < a.samples.size(); ++i) ratios.push_back(a.samples[i].*field / b.samples[i].*field);
    return ratios;
}

std::vector<double> overFloor(const Contender &c, const Contender &floor)
{
    std::vector<double> excess;
    for (std::size_t i = 0; i < c.samples.size(); ++i) excess.push_back(c.samples[i].wall - floor.samples[i].wall);
    return excess;
}

void compare(const char *title, int rounds, Contender ours, Contender theirs, Contender floor,
             std::int64_t expectedRows)
{
    // One untimed pass each warms the server's buffer pool and the clients' allocators.
    const Outcome a = ours.read();
    const Outcome b = theirs.read();
    const Outcome f = floor.read();
    if (a.rows != expectedRows || !(a == b) || f.rows != a.rows) {
        throw std::runtime_error(std::string(title) + ": the readers disagree: velmora " + std::to_string(a.rows)
                                 + " rows / " + std::to_string(a.bytes) + " bytes, libmariadb "
                                 + std::to_string(b.rows) + " rows / " + std::to_string(b.bytes) + " bytes, floor "
                                 + std::to_string(f.rows) + " rows");
    }

    // The six orders of three, in turn: each client runs as often before the other as after it,
    // and as often right after the floor.
    static constexpr int kOrders[6][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {0, 2, 1}, {1, 2, 0}};
    Contender *const all[3] = {&ours, &theirs, &floor};
    Outcome seen;
    for (int round = 0; round < rounds; ++round) {
        for (int slot : kOrders[round % 6])
            all[slot]->samples.push_back(timeOnce(all[slot]->read, all[slot]->server, seen));
    }

    const double mib = static_cast<double>(a.bytes) / (1024.0 * 1024.0);
    std::printf("\n%s\n  %lld rows, %.1f MiB of cell text, %d rounds of all three, order rotating; medians:\n",
                title, static_cast<long long>(a.rows), mib, rounds);
    for (const Contender *c : all) {
        std::vector<double> wall, cpu, server, busy;
        for (const Sample &sample : c->samples) {
            wall.push_back(sample.wall);
            cpu.push_back(sample.cpu);
            if (sample.server < 0) continue;
            server.push_back(sample.server);
            busy.push_back(sample.server / sample.wall);
        }
        std::printf("  %-20s wall min %6.1f  median %6.1f ms   client CPU %6.1f ms", c->name, quantile(wall, 0) * 1e3,
                    quantile(wall, 0.5) * 1e3, quantile(cpu, 0.5) * 1e3);
        if (server.size() == c->samples.size()) {
            std::printf("   server CPU %6.1f ms, busy %3.0f%% of wall", quantile(server, 0.5) * 1e3,
                        quantile(busy, 0.5) * 100);
        }
        std::printf("\n");
    }
    const std::vector<double> wallRatios = perRound(ours, theirs, &Sample::wall);
    printSpread("velmora/libmariadb wall, per round", wallRatios);
    printSpread("velmora/libmariadb CPU, per round", perRound(ours, theirs, &Sample::cpu));
    printSpread("velmora over the floor, ms", overFloor(ours, floor), 1e3);
    printSpread("libmariadb over the floor, ms", overFloor(theirs, floor), 1e3);
    printSpread("floor/libmariadb wall, per round", perRound(floor, theirs, &Sample::wall));
    const auto faster = std::count_if(wallRatios.begin(), wallRatios.end(), [](double r) { return r < 1; });
    std::printf("  velmora faster in %lld of %zu rounds\n", static_cast<long long>(faster), wallRatios.size());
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

// --- the server's side ----------------------------------------------------------------------

constexpr const char *kServerThreadQuery =
    "SELECT THREAD_OS_ID FROM performance_schema.threads WHERE PROCESSLIST_ID = CONNECTION_ID()";

long long serverThreadOf(velmora::MySQLWireConnection &conn)
{
    const velmora::QueryResult result = conn.query(kServerThreadQuery);
    return result.rows.empty() ? -1 : std::atoll(std::string(result.rows[0][0]).c_str());
}

// The server's process id from its pid file, when the server runs on this machine.
long long serverPid(velmora::MySQLWireConnection &conn)
{
    const velmora::QueryResult result = conn.query("SELECT @@pid_file");
    if (result.rows.empty()) return -1;
    std::FILE *file = std::fopen(std::string(result.rows[0][0]).c_str(), "r");
    if (file == nullptr) return -1;
    long long pid = -1;
    if (std::fscanf(file, "%lld", &pid) != 1) pid = -1;
    std::fclose(file);
    return pid;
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

    const ServerThreadClock ourServerThread(serverPid(conn), serverThreadOf(conn));
    const ServerThreadClock theirServerThread(serverPid(conn), peer.scalar(kServerThreadQuery));

    if (options.only.empty() || options.only == "query") {
        compare("read 100,000 rows x 8 columns: query() vs mysql_store_result", options.rounds,
                {"velmora query()", [&] { return velmoraWide(conn); }, ourServerThread},
                {"libmariadb store", [&] { return peerWide(peer); }, theirServerThread},
                {"floor (packets only)", [&] { return framesOnly(conn, kWideQuery); }, ourServerThread}, kWideRows);
    }
    if (options.only.empty() || options.only == "stream") {
        compare("stream 1,000,000 rows x 1 column: streamFirstColumn() vs mysql_use_result", options.rounds,
                {"velmora stream", [&] { return velmoraNarrow(conn); }, ourServerThread},
                {"libmariadb use", [&] { return peerNarrow(peer); }, theirServerThread},
                {"floor (packets only)", [&] { return framesOnly(conn, kNarrowQuery); }, ourServerThread},
                kNarrowRows);
    }
    if (options.only.empty()) measureMemory(conn, peer);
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
