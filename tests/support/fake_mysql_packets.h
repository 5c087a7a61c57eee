#pragma once

// Builders for the server side of the MySQL protocol, used by the fake server and by tests that
// need to hand it a broken packet. Each returns a payload (or, for framePacket, a whole frame);
// none of them checks its input, so a test can build exactly the malformed bytes it wants.

#include "wire/bytes.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::test {

using velmora::Bytes;
using velmora::ByteView;

Bytes bytesOf(std::string_view text);
// The pieces one after the other, for hand-made payloads.
Bytes concat(std::initializer_list<ByteView> pieces);
// Space-separated lower-case hex, for failure messages ("01 00 00 03 02"); past `limit` bytes it
// ends in " ... (N bytes)".
std::string hexOf(ByteView bytes, std::size_t limit = SIZE_MAX);

// One packet as it travelled: the sequence id and the payload.
struct Packet {
    std::uint8_t seq = 0;
    Bytes payload;
    friend bool operator==(const Packet &, const Packet &) = default;
};

// Header (3-byte little-endian length, sequence id) + payload. The length is taken modulo 2^24,
// so an oversized payload yields a lying header on purpose rather than an error.
Bytes framePacket(std::uint8_t seq, ByteView payload);

// Splits a byte stream into frames. Throws std::runtime_error when the stream ends inside a frame.
std::vector<Packet> splitPackets(ByteView stream);

// Length-encoded integer in its shortest form; lenencNull is the SQL NULL marker 0xFB.
Bytes lenencInt(std::uint64_t value);
Bytes lenencString(std::string_view text);
Bytes lenencNull();

// Column types a canned result set is likely to need.
inline constexpr std::uint8_t kTypeLong = 0x03;
inline constexpr std::uint8_t kTypeLongLong = 0x08;
inline constexpr std::uint8_t kTypeDateTime = 0x0c;
inline constexpr std::uint8_t kTypeVarString = 0xfd;
inline constexpr std::uint8_t kTypeBlob = 0xfc;

// One column of a canned result set. Implicit from a name so `{"id", "name"}` is a column list.
struct Column {
    Column(const char *name, std::uint8_t type = kTypeVarString) : name(name), type(type) {}
    Column(std::string name, std::uint8_t type = kTypeVarString) : name(std::move(name)), type(type) {}

    std::string name;
    std::uint8_t type;
    std::string schema = "test";
    std::string table = "t";
    std::string orgTable = "t";
    std::optional<std::string> orgName{}; // the name when unset
    std::uint16_t charset = 255;         // utf8mb4_0900_ai_ci, MySQL 8's default
    std::uint32_t length = 1020;
    std::uint16_t flags = 0;
    std::uint8_t decimals = 0;
};

// A row of text cells; no value is SQL NULL.
using Row = std::vector<std::optional<std::string>>;

// ColumnDefinition41: catalog "def", schema, table, org_table, name, org_name, 0x0c, charset,
// length, type, flags, decimals, two filler bytes.
Bytes columnDefinition(const Column &column);
Bytes rowPacket(const Row &cells);

Bytes okPacket(std::uint64_t affectedRows = 0, std::uint64_t lastInsertId = 0, std::uint16_t status = 0x0002,
               std::uint16_t warnings = 0);
// Protocol-4.1 ERR: 0xFF, code (LE16), '#', the five-character SQLSTATE, the text.
Bytes errPacket(std::uint16_t code, std::string_view sqlState, std::string_view message);
Bytes eofPacket(std::uint16_t warnings = 0, std::uint16_t status = 0x0002);

// 0xFE, plugin name, 0x00, nonce and (when trailingNul) a closing 0x00 as real servers send it.
Bytes authSwitchPacket(std::string_view plugin, ByteView nonce, bool trailingNul = true);
// 0x01 + data: caching_sha2_password's status bytes and its PEM key.
Bytes authMoreDataPacket(ByteView data);

inline constexpr std::uint32_t kDefaultServerCapabilities = 0x81fff7ff;

struct GreetingOptions {
    std::uint8_t protocolVersion = 10;
    std::string serverVersion = "8.0.36";
    std::uint32_t connectionId = 8;
    std::uint32_t capabilities = kDefaultServerCapabilities;
    std::uint8_t charset = 255;
    std::uint16_t status = 0x0002;
    // 20 random printable bytes when unset. Bytes past part 1 go into part 2; part 2 is padded
    // with 0x00 to its width and cut to it.
    std::optional<Bytes> nonce{};
    // nonce length + 1 when unset (21 for the usual 20-byte nonce).
    std::optional<std::uint8_t> authLen{};
    // No value omits the plugin name altogether.
    std::optional<std::string> plugin = std::string("caching_sha2_password");
    bool pluginNul = true;
    // What a newer server may send after the fields a client knows.
    Bytes trailing{};
};

Bytes randomNonce(std::size_t length = 20);

// A protocol-10 greeting. The nonce's part 2 is max(13, authLen - 8) bytes wide, as a client
// reads it whatever the capability flags say.
Bytes greetingPacket(const GreetingOptions &options);

// The nonce a client derives from such a greeting: part 1 and the first max(0, authLen - 9)
// bytes of part 2.
Bytes greetingNonce(const GreetingOptions &options);

} // namespace velmora::test
