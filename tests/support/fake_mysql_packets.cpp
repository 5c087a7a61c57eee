/*
 * Builds and takes apart MySQL wire bytes for a fake server. framePacket and splitPackets add and
 * strip the 4-byte header, and the other builders produce payloads: length-encoded values, column
 * definitions, rows, OK, ERR, EOF, auth switch, auth more data and greeting packets. Each builder
 * returns fresh Bytes and shares only the small append helpers. greetingPacket and greetingNonce
 * split the nonce with splitNonce under the same auth length, so a test that gives a nonce can
 * learn which bytes a client should read back from the greeting.
 */
#include "fake_mysql_packets.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <stdexcept>

namespace velmora::test {

namespace {

void append(Bytes &out, ByteView bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void appendText(Bytes &out, std::string_view text)
{
    append(out, asBytes(text));
}

// Writes the low width bytes of value, least significant first, and drops the higher bytes. 0x0201
// with width 2 gives 01 02.
void appendLE(Bytes &out, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

} // namespace

Bytes bytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

Bytes concat(std::initializer_list<ByteView> pieces)
{
    Bytes out;
    for (ByteView piece : pieces)
        append(out, piece);
    return out;
}

// Prints two hex digits per byte, separated by spaces, for at most limit bytes. With 40 bytes and
// a limit of 32, it prints 32 pairs and then " ... (40 bytes)". digits holds the two characters
// plus the closing null.
std::string hexOf(ByteView bytes, std::size_t limit)
{
    std::string out;
    char digits[4];
    for (std::uint8_t b : bytes.first(std::min(limit, bytes.size()))) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        if (!out.empty())
            out += ' ';
        out += digits;
    }
    if (bytes.size() > limit)
        out += " ... (" + std::to_string(bytes.size()) + " bytes)";
    return out;
}

// The header is the payload length in 3 little-endian bytes, followed by the sequence number. A
// 5-byte payload with seq 2 gets 05 00 00 02.
Bytes framePacket(std::uint8_t seq, ByteView payload)
{
    Bytes out;
    out.reserve(payload.size() + 4);
    appendLE(out, payload.size(), 3);
    out.push_back(seq);
    append(out, payload);
    return out;
}

// Reads packets back to back until the stream is used up. An empty stream gives no packets, and a
// stream that ends inside a header or payload throws instead of returning a partial packet.
std::vector<Packet> splitPackets(ByteView stream)
{
    std::vector<Packet> packets;
    std::size_t at = 0;
    while (at < stream.size()) {
        if (stream.size() - at < 4)
            throw std::runtime_error("stream ends inside a packet header: " + hexOf(stream.subspan(at)));
        std::size_t length = stream[at] | (stream[at + 1] << 8) | (stream[at + 2] << 16);
        // The header check above guarantees at + 4 <= size, so this subtraction cannot wrap.
        if (stream.size() - at - 4 < length)
            throw std::runtime_error("stream ends inside a packet of " + std::to_string(length) + " bytes");
        Packet packet;
        packet.seq = stream[at + 3];
        packet.payload.assign(stream.begin() + at + 4, stream.begin() + at + 4 + length);
        packets.push_back(std::move(packet));
        at += 4 + length;
    }
    return packets;
}

// Only values below 0xfb fit in one byte, because first bytes from 0xfb up are taken by the NULL
// marker and the wider prefixes. So 300 gives fc 2c 01, and 0xfb itself gives fc fb 00.
Bytes lenencInt(std::uint64_t value)
{
    Bytes out;
    if (value < 0xfb) {
        out.push_back(static_cast<std::uint8_t>(value));
    } else if (value <= 0xffff) {
        out.push_back(0xfc);
        appendLE(out, value, 2);
    } else if (value <= 0xffffff) {
        out.push_back(0xfd);
        appendLE(out, value, 3);
    } else {
        out.push_back(0xfe);
        appendLE(out, value, 8);
    }
    return out;
}

Bytes lenencString(std::string_view text)
{
    Bytes out = lenencInt(text.size());
    appendText(out, text);
    return out;
}

Bytes lenencNull()
{
    return {0xfb};
}

// The catalog is always "def", and the original name falls back to the name when orgName is not
// given.
Bytes columnDefinition(const Column &column)
{
    Bytes out = lenencString("def");
    append(out, lenencString(column.schema));
    append(out, lenencString(column.table));
    append(out, lenencString(column.orgTable));
    append(out, lenencString(column.name));
    append(out, lenencString(column.orgName.value_or(column.name)));
    // 0x0c counts the 12 bytes that follow: charset 2, length 4, type 1, flags 2, decimals 1 and
    // filler 2.
    out.push_back(0x0c); // length of the fixed fields below
    appendLE(out, column.charset, 2);
    appendLE(out, column.length, 4);
    out.push_back(column.type);
    appendLE(out, column.flags, 2);
    out.push_back(column.decimals);
    appendLE(out, 0, 2);
    return out;
}

Bytes rowPacket(const Row &cells)
{
    Bytes out;
    for (const auto &cell : cells)
        append(out, cell ? lenencString(*cell) : lenencNull());
    return out;
}

Bytes okPacket(std::uint64_t affectedRows, std::uint64_t lastInsertId, std::uint16_t status, std::uint16_t warnings)
{
    Bytes out{0x00};
    append(out, lenencInt(affectedRows));
    append(out, lenencInt(lastInsertId));
    appendLE(out, status, 2);
    appendLE(out, warnings, 2);
    return out;
}

Bytes errPacket(std::uint16_t code, std::string_view sqlState, std::string_view message)
{
    Bytes out{0xff};
    appendLE(out, code, 2);
    out.push_back('#');
    // The state has no length prefix; the protocol reads it as exactly 5 characters, and the
    // message begins right after.
    appendText(out, sqlState);
    appendText(out, message);
    return out;
}

Bytes eofPacket(std::uint16_t warnings, std::uint16_t status)
{
    Bytes out{0xfe};
    // Warnings come before status here, the reverse of the order in okPacket.
    appendLE(out, warnings, 2);
    appendLE(out, status, 2);
    return out;
}

Bytes authSwitchPacket(std::string_view plugin, ByteView nonce, bool trailingNul)
{
    Bytes out{0xfe};
    appendText(out, plugin);
    out.push_back(0x00);
    append(out, nonce);
    // trailingNul adds a 0x00 after the nonce, so the switch can be built both with and without
    // it.
    if (trailingNul)
        out.push_back(0x00);
    return out;
}

Bytes authMoreDataPacket(ByteView data)
{
    Bytes out{0x01};
    append(out, data);
    return out;
}

Bytes randomNonce(std::size_t length)
{
    // Printable like a real server's, so a nonce never holds the 0x00 that ends part 2.
    static thread_local std::mt19937 engine{std::random_device{}()};
    // The range 0x21 to 0x7e leaves out 0x00 and the space, and each thread seeds its own engine
    // once.
    std::uniform_int_distribution<int> printable(0x21, 0x7e);
    Bytes out(length);
    for (auto &b : out)
        b = static_cast<std::uint8_t>(printable(engine));
    return out;
}

namespace {

// By default authLen is the nonce length plus one, counting the 0x00 that closes part 2, so a
// 20-byte nonce gives 21. options.authLen replaces it with any given value.
std::uint8_t authLenOf(const GreetingOptions &options, const Bytes &nonce)
{
    return options.authLen.value_or(static_cast<std::uint8_t>(nonce.size() + 1));
}

// The nonce's part 1 is 8 bytes, its part 2 max(13, authLen - 8) bytes; the nonce is cut or
// padded with 0x00 to fill both.
struct NonceParts {
    Bytes part1;
    Bytes part2;
};

// With a 20-byte nonce and authLen 21, part1 takes bytes 0 to 7 and part2 is max(13, 13) = 13
// bytes: bytes 8 to 19 and then one 0x00. A shorter nonce leaves zero padding, and a longer one is
// cut to the parts' sizes.
NonceParts splitNonce(const Bytes &nonce, std::uint8_t authLen)
{
    NonceParts parts{Bytes(8, 0x00), Bytes(std::max<int>(13, authLen - 8), 0x00)};
    std::copy_n(nonce.begin(), std::min<std::size_t>(8, nonce.size()), parts.part1.begin());
    if (nonce.size() > 8)
        std::copy_n(nonce.begin() + 8, std::min(nonce.size() - 8, parts.part2.size()), parts.part2.begin());
    return parts;
}

} // namespace

Bytes greetingPacket(const GreetingOptions &options)
{
    const Bytes nonce = options.nonce.value_or(randomNonce());
    const std::uint8_t authLen = authLenOf(options, nonce);
    const auto [part1, part2] = splitNonce(nonce, authLen);

    Bytes out{options.protocolVersion};
    appendText(out, options.serverVersion);
    out.push_back(0x00);
    appendLE(out, options.connectionId, 4);
    append(out, part1);
    // This 0x00 is the filler after part1. The capabilities are split into low and high 16 bits
    // around the charset and status.
    out.push_back(0x00);
    appendLE(out, options.capabilities & 0xffff, 2);
    out.push_back(options.charset);
    appendLE(out, options.status, 2);
    appendLE(out, options.capabilities >> 16, 2);
    out.push_back(authLen);
    out.insert(out.end(), 10, 0x00);
    append(out, part2);
    // With pluginNul false the name goes out unterminated, and trailing adds any extra bytes after
    // it.
    if (options.plugin) {
        appendText(out, *options.plugin);
        if (options.pluginNul)
            out.push_back(0x00);
    }
    append(out, options.trailing);
    return out;
}

// Returns the nonce bytes a client should take from the greeting: all of part1 plus authLen - 9
// bytes of part2, where 9 is part1's 8 bytes and the closing 0x00. For authLen 21 that is 8 + 12 =
// 20 bytes. An authLen of 9 or less gives only part1.
Bytes greetingNonce(const GreetingOptions &options)
{
    // A nonce from randomNonce inside greetingPacket cannot be recovered afterwards, so the nonce
    // must be given explicitly.
    if (!options.nonce)
        throw std::logic_error("greetingNonce needs the greeting's nonce to be given");
    const Bytes &nonce = *options.nonce;
    const std::uint8_t authLen = authLenOf(options, nonce);
    const auto [part1, part2] = splitNonce(nonce, authLen);

    Bytes out = part1;
    const std::size_t fromPart2 = std::max(0, authLen - 9);
    out.insert(out.end(), part2.begin(), part2.begin() + std::min(fromPart2, part2.size()));
    return out;
}

} // namespace velmora::test
