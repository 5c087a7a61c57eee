#pragma once

#include "wire/bytes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// Reads the protocol's integers and strings from one payload. The cursor is a view: the payload
// must outlive it. Every read checks its bytes are there first and fails with a MySQLWireError.
class ByteCursor {
public:
    explicit ByteCursor(ByteView bytes, std::int64_t offset = 0) : bytes_(bytes), offset_(offset) {}

    ByteView take(std::int64_t count);
    std::uint8_t u8();
    std::int64_t u16();
    std::int64_t u32();
    std::string nulString();
    std::optional<std::int64_t> lenInt();
    std::optional<std::string> lenString();
    // The raw bytes of a length-encoded string (no value for SQL NULL), without decoding them.
    std::optional<ByteView> lenBytes();

    std::int64_t offset() const { return offset_; }
    ByteView bytes() const { return bytes_; }
    std::size_t remaining() const;
    bool atEnd() const { return remaining() == 0; }

private:
    ByteView bytes_;
    std::int64_t offset_;
};

// The low 32 bits of a value, least significant byte first.
std::array<std::uint8_t, 4> le32(std::int64_t value);

} // namespace velmora
