// Writes the seed corpora of the fuzz targets from real exchanges: what the scratch MariaDB
// server sends (when its folder is given) and what the scripted fake server sends for the MySQL 8
// paths MariaDB lacks (caching_sha2_password, the RSA step). The client is Velmora's own, over
// TCP, with every byte it receives kept; each seed is those bytes in the target's input format.
//
//   fuzz_seed_recorder <corpus folder> [<MariaDB fixture folder with server.env>]

#include "seed_formats.h"

#include "support/fake_mysql_server.h"
#include "support/test_server.h"

#include "wire/mysql_wire_connection.h"
#include "wire/tcp_transport.h"
#include "wire/wire_error.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

using namespace velmora;
using namespace velmora::fuzz;
using namespace velmora::test;

namespace {

namespace fs = std::filesystem;

// A TCP connection that keeps what the server sent, so an exchange can be cut into seeds.
class RecordingTransport final : public WireTransport {
public:
    // The log is a buffer owned by the caller, held by reference; it must stay alive for every
    // receive.
    RecordingTransport(const std::string &host, std::int64_t port, Bytes &log) : tcp_(host, port), log_(log) {}

    std::size_t receive(std::span<std::uint8_t> into) override
    {
        // Only the `n` bytes this read filled are appended, never the whole buffer, so the log
        // matches the server's stream byte for byte and a zero-byte read adds nothing.
        const std::size_t n = tcp_.receive(into);
        log_.insert(log_.end(), into.begin(), into.begin() + static_cast<std::ptrdiff_t>(n));
        return n;
    }
    // What the client sends is passed on but not logged; every seed holds only server bytes, since
    // that is what the targets play back.
    void sendAll(std::span<const ByteView> pieces) override { tcp_.sendAll(pieces); }

private:
    TcpTransport tcp_;
    Bytes &log_;
};

// The connection's transport writes into `log`, so the two are kept together in one heap object.
struct Recorded {
    std::unique_ptr<MySQLWireConnection> connection;
    Bytes log;
};

// The Recorded is returned through a unique_ptr so `log` keeps its address; returning it by value
// would move the buffer and leave the transport's reference pointing at the old one.
std::unique_ptr<Recorded> connect(const std::string &host, std::int64_t port)
{
    auto recorded = std::make_unique<Recorded>();
    recorded->connection = std::make_unique<MySQLWireConnection>(
        std::make_unique<RecordingTransport>(host, port, recorded->log));
    recorded->connection->markHost(host);
    return recorded;
}

// Runs `step`, which may fail with the protocol core's error (some seeds are failures on purpose).
std::string outcome(const std::function<void()> &step)
{
    try {
        step();
    } catch (const MySQLWireError &error) {
        return error.message;
    }
    return "ok";
}

class SeedWriter {
public:
    explicit SeedWriter(fs::path root) : root_(std::move(root)) {}

    // Creates the target's folder if needed and truncates an existing seed of the same name, so
    // running again overwrites the corpus instead of adding to it. A failed write throws, and only
    // a written seed is counted.
    void write(const std::string &target, const std::string &name, ByteView bytes)
    {
        const fs::path folder = root_ / target;
        fs::create_directories(folder);
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + (folder / name).string());
        std::printf("  %-13s %-40s %6zu bytes\n", target.c_str(), name.c_str(), bytes.size());
        ++count_;
    }

    // Prefixes the single option byte that seed_formats.h defines for the target. For example,
    // kReplyKey (2) followed by the key packet gives the auth_reply input [2][payload...].
    void write(const std::string &target, const std::string &name, std::uint8_t option, ByteView bytes)
    {
        Bytes seed{option};
        seed.insert(seed.end(), bytes.begin(), bytes.end());
        write(target, name, seed);
    }

    int count() const { return count_; }

private:
    fs::path root_;
    int count_ = 0;
};

// The payload of the `index`th packet of a recorded stream.
Bytes packetPayload(const Bytes &stream, std::size_t index)
{
    // Index 0 is the first packet the server sent, which is the greeting in every login recording.
    // `.at` throws std::out_of_range when the stream has fewer packets, and main reports that like
    // any other failure.
    return splitPackets(stream).at(index).payload;
}

// A byte_cursor program: the payload, then the readers to run over it.
Bytes cursorProgram(ByteView payload, std::initializer_list<std::uint8_t> program)
{
    // The payload length is stored in one leading byte, hence the 255 limit. A 13-byte payload
    // becomes [13][13 payload bytes][program bytes].
    if (payload.size() > 255) throw std::runtime_error("a cursor payload is at most 255 bytes");
    Bytes seed{static_cast<std::uint8_t>(payload.size())};
    seed.insert(seed.end(), payload.begin(), payload.end());
    seed.insert(seed.end(), program);
    return seed;
}

// Reader codes of byte_cursor_fuzz.cpp.
enum : std::uint8_t { kTake = 0, kU8 = 1, kU16 = 2, kU32 = 3, kNul = 4, kLenInt = 5, kLenStr = 6, kLenBytes = 7, kSeek = 8 };

// Parses the PEM public key and writes it out again as DER. i2d_PUBKEY allocates the buffer
// because `der` starts as null, so it is released with OPENSSL_free after being copied into `out`.
Bytes derOf(const std::string &pem)
{
    BIO *bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY *key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!key) throw std::runtime_error("cannot read the fake server's PEM key");
    unsigned char *der = nullptr;
    const int length = i2d_PUBKEY(key, &der);
    EVP_PKEY_free(key);
    if (length <= 0) throw std::runtime_error("cannot write the key as DER");
    Bytes out(der, der + length);
    OPENSSL_free(der);
    return out;
}

// Makes a fresh RSA key of `bits` bits and returns only its public half as PEM. This gives the
// rsa_key corpus a key size other than the shared key pair's.
std::string pemOfNewKey(int bits)
{
    EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(bits));
    BIO *bio = BIO_new(BIO_s_mem());
    if (!key || !bio || PEM_write_bio_PUBKEY(bio, key) != 1) throw std::runtime_error("RSA key generation failed");
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    EVP_PKEY_free(key);
    return pem;
}

// ---------------------------------------------------------------------------------------------
// The fake server: MySQL 8's login paths and result shapes MariaDB does not produce.

const Bytes kNonce = bytesOf("ABCDEFGHIJKLMNOPQRST");
// Sent in the auth switch requests, so the login that switches to caching_sha2_password must
// finish full authentication against this nonce instead of kNonce.
const Bytes kSwitchNonce = bytesOf("0123456789abcdefghij");

// Plays `script` to Velmora's client running `client`; returns what the server sent.
Bytes recordFake(const FakeMySQLServer::Script &script, const std::function<void(MySQLWireConnection &)> &client)
{
    // The client runs in an inner scope, so its connection is torn down before finish() collects
    // the script's failures. The log is copied out first because it dies with `recorded`.
    FakeMySQLServer server(script);
    Bytes log;
    std::string result;
    {
        auto recorded = connect("127.0.0.1", server.port());
        result = outcome([&] { client(*recorded->connection); });
        log = recorded->log;
    }
    const std::string failures = server.finish();
    if (!failures.empty()) throw std::runtime_error("fake server: " + failures);
    // A client error does not stop the recording: some exchanges end in an error on purpose, and
    // only a script failure throws.
    std::printf("    (client: %s)\n", result.c_str());
    return log;
}

void recordFakeServer(SeedWriter &seeds)
{
    const RsaKeyPair &key = RsaKeyPair::shared();
    const std::string password = kLoginPassword;
    const std::string longPassword = kLoginLongPasswordText;
    // Builds a client step with the password captured by value; the user is kLoginUser and the
    // database is empty, as the authenticate target uses by default.
    const auto login = [](const std::string &pw) {
        return [pw](MySQLWireConnection &c) { c.authenticate(kLoginUser, pw, ""); };
    };

    std::printf("fake server:\n");
    const Bytes fast = recordFake(
        [&](FakeSession &s) {
            s.greeting({.nonce = kNonce, .plugin = "caching_sha2_password"});
            s.expectHandshakeResponse();
            s.authMoreData({0x03});
            s.ok();
        },
        login(password));
    // Option 0 sets no LoginFlags, so the authenticate target replays this stream with
    // kLoginPassword on this machine and without a database, matching this recording.
    seeds.write("authenticate", "fake-sha2-fast-auth", 0, fast);
    seeds.write("greeting", "fake-mysql8", packetPayload(fast, 0));

    const Bytes full = recordFake(
        [&](FakeSession &s) {
            const Bytes nonce = s.greeting({.nonce = kNonce, .plugin = "caching_sha2_password"});
            s.expectHandshakeResponse();
            require(s.fullAuthentication(nonce, key) == password, "wrong password over RSA");
            s.ok();
        },
        login(password));
    seeds.write("authenticate", "fake-sha2-full-auth-rsa", 0, full);
    // The third packet the server sent in the full-authentication exchange is saved as the key
    // packet. It serves both auth_reply and rsa_key in packet form.
    const Bytes keyPacket = packetPayload(full, 2);
    seeds.write("auth_reply", "key-packet", kReplyKey, keyPacket);
    seeds.write("rsa_key", "packet-2048", kKeyAsPacket, keyPacket);
    std::string crlf;
    // Rewrites every line ending as CRLF and wraps the result in a packet, so the key parser also
    // gets seeds with the other line ending.
    for (char c : key.publicKeyPem()) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    seeds.write("rsa_key", "packet-2048-crlf", kKeyAsPacket, authMoreDataPacket(bytesOf(crlf)));
    // In DER form the target wraps these bytes in PEM itself, so mutations reach the DER walk
    // directly.
    seeds.write("rsa_key", "der-2048", kKeyAsDer, derOf(key.publicKeyPem()));
    seeds.write("rsa_key", "der-1024", kKeyAsDer, derOf(pemOfNewKey(1024)));

    const Bytes emptyFull = recordFake(
        [&](FakeSession &s) {
            s.greeting({.nonce = kNonce, .plugin = "caching_sha2_password"});
            s.expectHandshakeResponse();
            s.authMoreData({0x04});
            // With an empty password the client's only reply is a single zero byte, and the script
            // checks exactly that.
            s.expectReply({0x00});
            s.ok();
        },
        login(""));
    // kLoginEmptyPassword makes the target log in with "" as well; otherwise the replayed stream
    // would not match what the client sends.
    seeds.write("authenticate", "fake-sha2-full-auth-empty-password", kLoginEmptyPassword, emptyFull);

    const Bytes toNative = recordFake(
        [&](FakeSession &s) {
            s.greeting({.nonce = kNonce, .plugin = "caching_sha2_password"});
            s.expectHandshakeResponse();
            s.authSwitch("mysql_native_password", kSwitchNonce);
            s.expectReply();
            s.ok();
        },
        login(password));
    seeds.write("authenticate", "fake-switch-to-native", 0, toNative);
    // Packet 1 is the server's switch request, which follows the greeting.
    seeds.write("auth_reply", "switch-to-native", kReplySwitch, packetPayload(toNative, 1));

    const Bytes toSha2 = recordFake(
        [&](FakeSession &s) {
            s.greeting({.nonce = kNonce, .plugin = "mysql_native_password"});
            s.expectHandshakeResponse();
            s.authSwitch("caching_sha2_password", kSwitchNonce);
            s.expectReply();
            require(s.fullAuthentication(kSwitchNonce, key) == longPassword, "wrong password over RSA");
            s.ok();
        },
        login(longPassword));
    // The long password exceeds the 20-byte switch nonce. kLoginLongPassword selects the same
    // text, so the RSA step repeats the nonce as it did here.
    seeds.write("authenticate", "fake-switch-to-sha2-full-auth", kLoginLongPassword, toSha2);

    const Bytes noPlugin = recordFake(
        [&](FakeSession &s) {
            // A 29-byte nonce with an auth length of 30 and no plugin name; only the greeting is
            // kept as a seed.
            s.greeting({.nonce = bytesOf("ABCDEFGHIJKLMNOPQRSTUVWXYZabc"), .authLen = 30, .plugin = std::nullopt});
            s.expectHandshakeResponse();
            s.ok();
        },
        login(password));
    seeds.write("greeting", "fake-no-plugin-long-nonce", packetPayload(noPlugin, 0));

    // Result shapes: rows that begin with 0xFE, a NULL column name, a cell with a 2-byte length,
    // invalid UTF-8; then an OK and an ERR, so one seed walks a session of several commands.
    const Bytes nullName = concat({lenencString("def"), lenencString("test"), lenencString("t"), lenencString("t"),
                                   lenencNull(), lenencNull(),
                                   Bytes{0x0c, 0xff, 0x00, 0xfc, 0x03, 0x00, 0x00, 0xfd, 0x00, 0x00, 0x00, 0x00, 0x00}});
    // One script branch per query. The third query draws the ERR, so the client step ends with a
    // MySQLWireError, which outcome() turns into text.
    const Bytes shapes = recordFake(
        [&](FakeSession &s) {
            s.expectQuery();
            s.sendPacket(lenencInt(2));
            s.sendPacket(columnDefinition({"v"}));
            s.sendPacket(nullName);
            s.eof();
            s.sendPacket({0xfe, 0, 0, 0, 0, 0, 0, 0, 0, 0xfb});
            s.row({std::string(300, 'm'), "caf\xc3\xa9 \xff"});
            s.eof();
            s.expectQuery();
            s.ok();
            s.expectQuery();
            s.err(1064, "42000", "You have an error in your SQL syntax");
        },
        [](MySQLWireConnection &c) {
            c.query("SELECT 1");
            c.query("DO 1");
            c.query("SELEC");
        });
    seeds.write("query", "fake-result-shapes-ok-err", shapes);

    // The third stream gets one row and then an ERR, so one seed covers rows, an OK and an
    // interrupted result on one connection.
    const Bytes stream = recordFake(
        [&](FakeSession &s) {
            s.expectQuery();
            s.resultSet({"stmt"}, {{"INSERT INTO t VALUES (1);"}, {""}, {"bad \xc3\x28 utf-8"}});
            s.expectQuery();
            s.ok();
            s.expectQuery();
            s.columns({"stmt"});
            s.row({"a"});
            s.err(1317, "70100", "Query execution was interrupted");
        },
        [](MySQLWireConnection &c) {
            const auto ignore = [](std::string_view) {};
            c.streamFirstColumn("SELECT stmt FROM dump", ignore);
            c.streamFirstColumn("DO 1", ignore);
            c.streamFirstColumn("SELECT stmt FROM dump", ignore);
        });
    seeds.write("stream", "fake-rows-ok-interrupted", stream);

    const Bytes fakeGreeting = packetPayload(fast, 0);
    // Each kTake here is followed by its count byte. The payload is the fake greeting, which must
    // stay within cursorProgram's 255-byte limit or the recorder stops.
    seeds.write("byte_cursor", "greeting-walk",
                cursorProgram(fakeGreeting, {kU8, kNul, kTake, 4, kTake, 8, kTake, 1, kU16, kTake, 1, kTake, 2, kU16,
                                             kU8, kTake, 10, kTake, 13, kNul, kNul}));
    const Bytes row = rowPacket({std::string(250, 'r'), std::nullopt, "x"});
    seeds.write("byte_cursor", "row-walk",
                cursorProgram(row, {kLenBytes, kLenStr, kLenInt, kSeek, 0, kLenStr, kLenBytes, kLenBytes, kU8}));
}

// ---------------------------------------------------------------------------------------------
// The scratch MariaDB: the native login, its refusals, a real method switch, real result sets.

void recordMariaDB(SeedWriter &seeds, const fs::path &serverDir)
{
    ::setenv("VELMORA_TEST_SERVER_DIR", serverDir.c_str(), 1);
    // The fixture folder was exported just above, so mariadb() is called only after it is set.
    const TestServer &db = mariadb();
    std::printf("MariaDB on %s:%lld:\n", db.host.c_str(), static_cast<long long>(db.port));

    auto session = connect(db.host, db.port);
    MySQLWireConnection &c = *session->connection;
    std::printf("    (login: %s)\n", outcome([&] { c.authenticate(db.user, db.password, ""); }).c_str());
    // The log holds everything since connect: packet 0 is the greeting and packet 1 is the reply
    // to the handshake response.
    seeds.write("authenticate", "mariadb-native-login", 0, session->log);
    seeds.write("greeting", "mariadb", packetPayload(session->log, 0));
    seeds.write("auth_reply", "ok-after-login", kReplyOkErr, packetPayload(session->log, 1));

    // One seed per target walks a few commands on the same connection, as a session does.
    session->log.clear();
    // Clearing the log before this query leaves only the result set's packets in `result`.
    c.query("SELECT 1 AS n, 'd\xc3\xa9j\xc3\xa0' AS word, NULL AS nothing, REPEAT('x', 300) AS long_text, "
            "CAST('2024-02-29 12:00:00' AS DATETIME) AS at_time UNION ALL SELECT 2, '', 'z', '', NULL");
    const Bytes result = session->log;
    session->log.clear();
    c.query("DO 1");
    const std::string refused = outcome([&] { c.query("SELEC 1"); });
    std::printf("    (SELEC 1: %s)\n", refused.c_str());
    // The SELECT's result is followed by the DO's OK and the SELEC's ERR, so the seed walks a
    // session of three commands.
    Bytes queries = result;
    queries.insert(queries.end(), session->log.begin(), session->log.end());
    seeds.write("query", "mariadb-rows-ok-err", queries);
    // The last packet logged is the ERR that SELEC 1 drew.
    seeds.write("auth_reply", "err-syntax", kReplyOkErr, splitPackets(session->log).back().payload);

    // Packet 0 of the result is the column count and packet 1 the definition of the first column,
    // so packet 2 defines the second.
    const Bytes columnDefinition = packetPayload(result, 2); // the word column
    seeds.write("byte_cursor", "column-definition-walk",
                cursorProgram(columnDefinition, {kLenStr, kLenStr, kLenStr, kLenStr, kLenStr, kLenStr, kLenInt, kU16,
                                                 kU32, kU8, kU16, kU8, kTake, 2, kU8}));

    session->log.clear();
    c.query("SHOW VARIABLES LIKE 'character_set_c%'");
    // Only this command's answer is in the log, because it was cleared just before the query.
    seeds.write("query", "mariadb-show-variables", session->log);

    session->log.clear();
    const auto ignore = [](std::string_view) {};
    c.streamFirstColumn("SELECT CONCAT('INSERT INTO t VALUES (', seq, ', ''\xc3\xa9'');') FROM mysql.seq_1_to_5", ignore);
    std::printf("    (stream of two columns: %s)\n",
                outcome([&] { c.streamFirstColumn("SELECT 1, 2", ignore); }).c_str());
    // The seed holds both streams: five rows, then the answer that the two-column stream refused.
    seeds.write("stream", "mariadb-rows-two-columns", session->log);

    // The failed stream left its result unread: a fresh connection for the refusal.
    auto refusal = connect(db.host, db.port);
    refusal->connection->authenticate(db.user, db.password, "");
    // Cleared after the login so the seed starts at the command's answer, as the stream target
    // expects.
    refusal->log.clear();
    std::printf("    (stream of a missing table: %s)\n",
                outcome([&] { refusal->connection->streamFirstColumn("SELECT a FROM no_such_db.t", ignore); }).c_str());
    seeds.write("stream", "mariadb-error", refusal->log);

    // A login that names a database adds its USE.
    auto withDatabase = connect(db.host, db.port);
    withDatabase->connection->authenticate(db.user, db.password, "mysql");
    // The log is not cleared, so the seed is the whole login including the USE that
    // kLoginWithDatabase makes the target send.
    seeds.write("authenticate", "mariadb-login-use-database", kLoginWithDatabase, withDatabase->log);

    auto noPassword = connect(db.host, db.port);
    std::printf("    (empty password: %s)\n",
                outcome([&] { noPassword->connection->authenticate(db.noPasswordUser, "", ""); }).c_str());
    seeds.write("authenticate", "mariadb-empty-password", kLoginEmptyPassword, noPassword->log);

    auto denied = connect(db.host, db.port);
    std::printf("    (wrong password: %s)\n",
                outcome([&] { denied->connection->authenticate(db.user, "wrong", ""); }).c_str());
    seeds.write("authenticate", "mariadb-access-denied", 0, denied->log);
    // Packet 1 is the server's refusal of the handshake response.
    seeds.write("auth_reply", "err-access-denied", kReplyOkErr, packetPayload(denied->log, 1));

    // An account of another plugin makes the server switch methods after the native response.
    auto admin = connect(db.host, db.port);
    admin->connection->authenticate(db.user, db.password, "");
    // Wrapped in outcome() so an error from this statement is ignored instead of ending the
    // recording.
    outcome([&] { admin->connection->query("INSTALL SONAME 'auth_ed25519'"); }); // fails when already there
    // IF NOT EXISTS lets the recorder run again against the same server.
    admin->connection->query(
        "CREATE USER IF NOT EXISTS 'velmora_ed'@'127.0.0.1' IDENTIFIED VIA ed25519 USING PASSWORD('ed-pw')");
    auto switched = connect(db.host, db.port);
    std::printf("    (ed25519 account: %s)\n",
                outcome([&] { switched->connection->authenticate("velmora_ed", "ed-pw", ""); }).c_str());
    seeds.write("authenticate", "mariadb-switch-to-ed25519", 0, switched->log);
    // Packet 1 is the server's switch request to the account's method.
    seeds.write("auth_reply", "switch-to-ed25519", kReplySwitch, packetPayload(switched->log, 1));
}

} // namespace

// Exits with 2 on bad arguments, 1 when any step throws a std::exception and 0 otherwise. The fake
// server is always recorded, and MariaDB only when its folder is given.
int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s <corpus folder> [<MariaDB fixture folder>]\n", argv[0]);
        return 2;
    }
    try {
        SeedWriter seeds(argv[1]);
        recordFakeServer(seeds);
        if (argc == 3) recordMariaDB(seeds, argv[2]);
        std::printf("%d seeds written under %s\n", seeds.count(), argv[1]);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "fuzz_seed_recorder: %s\n", error.what());
        return 1;
    }
    return 0;
}
