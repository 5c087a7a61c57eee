/*
 * Reads little-endian integers, NUL-terminated strings and length-prefixed values from a byte
 * view, moving a signed offset forward. take holds the one bounds check that every fixed-size read
 * goes through. lenBytes and lenString build on lenInt, and the 0xFB prefix passes SQL NULL up as
 * an empty optional. A failed take leaves the offset unchanged.
 */
#include "wire/byte_cursor.h"

#include "wire/utf8.h"
#include "wire/wire_messages.h"

#include <cstring>

namespace velmora {

std::size_t ByteCursor::remaining() const
{
    const auto size = static_cast<std::int64_t>(bytes_.size());
    // A negative offset and one at or past the end both count as nothing left.
    return offset_ < 0 || offset_ >= size ? 0 : static_cast<std::size_t>(size - offset_);
}

ByteView ByteCursor::take(std::int64_t count)
{
    // Compared as size minus offset in signed arithmetic, so a huge count cannot wrap past the
    // end. With 10 bytes at offset 8, take(2) succeeds and take(3) throws.
    if (count < 0 || offset_ < 0 || count > static_cast<std::int64_t>(bytes_.size()) - offset_)
        throw wireError(WireMessage::MalformedPacket);
    ByteView out = bytes_.subspan(static_cast<std::size_t>(offset_), static_cast<std::size_t>(count));
    offset_ += count;
    return out;
}

std::uint8_t ByteCursor::u8()
{
    return take(1)[0];
}

std::int64_t ByteCursor::u16()
{
    const ByteView b = take(2);
    // Little-endian: the bytes 0x34 0x12 give 0x1234.
    return std::int64_t(b[0]) | std::int64_t(b[1]) << 8;
}

std::int64_t ByteCursor::u32()
{
    const ByteView b = take(4);
    return std::int64_t(b[0]) | std::int64_t(b[1]) << 8 | std::int64_t(b[2]) << 16 | std::int64_t(b[3]) << 24;
}

std::string ByteCursor::nulString()
{
    // A negative offset is treated as the end, so it fails as unterminated.
    const std::size_t start = offset_ < 0 ? bytes_.size() : static_cast<std::size_t>(offset_);
    if (start >= bytes_.size()) throw wireError(WireMessage::UnterminatedString);
    const void *nul = std::memchr(bytes_.data() + start, 0, bytes_.size() - start);
    if (nul == nullptr) {
        // With no terminator the cursor moves to the end before throwing, so remaining() is 0
        // afterwards.
        offset_ = static_cast<std::int64_t>(bytes_.size());
        throw wireError(WireMessage::UnterminatedString);
    }
    const std::size_t end = static_cast<std::size_t>(static_cast<const std::uint8_t *>(nul) - bytes_.data());
    // Steps past the NUL. The string excludes the NUL, and its bytes are decoded lossily rather
    // than rejected.
    offset_ = static_cast<std::int64_t>(end + 1);
    return decodeUtf8Lossy(bytes_.subspan(start, end - start));
}

std::optional<std::int64_t> ByteCursor::lenInt()
{
    const std::uint8_t first = u8();
    // One-byte form: 0 to 250 are the value itself.
    if (first <= 0xFA) return first;
    switch (first) {
    case 0xFB:
        return std::nullopt;
    case 0xFC:
        // Two-byte form: FC 00 01 gives 256.
        return u16();
    case 0xFD: {
        const ByteView b = take(3);
        return std::int64_t(b[0]) | std::int64_t(b[1]) << 8 | std::int64_t(b[2]) << 16;
    }
    case 0xFE: {
        const ByteView b = take(8);
        std::uint64_t value = 0;
        // Reads from the last byte to the first, so the first byte ends up lowest.
        for (int i = 7; i >= 0; --i) value = value << 8 | b[static_cast<std::size_t>(i)];
        // A set top bit would turn negative in int64, so it fails instead.
        if (value >> 63) throw wireError(WireMessage::FieldTooLarge);
        return static_cast<std::int64_t>(value);
    }
    default: // 0xFF is not a valid prefix; it reads as its own value
        return 255;
    }
}

std::optional<ByteView> ByteCursor::lenBytes()
{
    const std::optional<std::int64_t> length = lenInt();
    if (!length) return std::nullopt;
    // take throws when the length exceeds what remains.
    return take(*length);
}

std::optional<std::string> ByteCursor::lenString()
{
    const std::optional<ByteView> raw = lenBytes();
    if (!raw) return std::nullopt;
    return decodeUtf8Lossy(*raw);
}

std::array<std::uint8_t, 4> le32(std::int64_t value)
{
    const auto v = static_cast<std::uint64_t>(value);
    // The cast to unsigned keeps negative values defined: -1 gives FF FF FF FF.
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

} // namespace velmora
