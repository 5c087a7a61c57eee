#pragma once

// Reads a fuzz input front to back: option bytes first, then the bytes under test. Reads past
// the end give zero bytes, so every input is usable whatever its length.

#include "wire/bytes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace velmora::fuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t *data, std::size_t size) : bytes_(data, size) {}

    std::uint8_t byte() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }

    ByteView take(std::size_t count)
    {
        const std::size_t n = std::min(count, bytes_.size() - at_);
        const ByteView out = bytes_.subspan(at_, n);
        at_ += n;
        return out;
    }

    ByteView rest() { return take(bytes_.size() - at_); }
    bool atEnd() const { return at_ >= bytes_.size(); }

private:
    ByteView bytes_;
    std::size_t at_ = 0;
};

} // namespace velmora::fuzz
