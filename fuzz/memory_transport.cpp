#include "memory_transport.h"

#include "fuzz_guard.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace velmora::fuzz {
namespace {

// Short reads first, so even a small input splits headers and payloads; then whole reads.
constexpr std::array<std::size_t, 8> kPieces = {1, 3, 2, 7, 64, 5, 4096, SIZE_MAX};

// A login or a command is a few hundred bytes; far more means the client lost its way.
constexpr std::size_t kMaxClientBytes = 1 << 20;

} // namespace

std::size_t MemoryTransport::receive(std::span<std::uint8_t> into)
{
    VELMORA_FUZZ_REQUIRE(!into.empty());
    const std::size_t left = input_.size() - position_;
    const std::size_t n = std::min({into.size(), left, kPieces[reads_++ % kPieces.size()]});
    if (n > 0) std::memcpy(into.data(), input_.data() + position_, n);
    position_ += n;
    return n;
}

void MemoryTransport::sendAll(std::span<const ByteView> pieces)
{
    VELMORA_FUZZ_REQUIRE(!pieces.empty() && pieces[0].size() == 4);
    const ByteView header = pieces[0];
    std::size_t payload = 0;
    for (ByteView piece : pieces.subspan(1)) payload += piece.size();
    const std::size_t declared = std::size_t(header[0]) | std::size_t(header[1]) << 8 | std::size_t(header[2]) << 16;
    VELMORA_FUZZ_REQUIRE(declared == payload);
    ++packetsSent_;
    bytesSent_ += 4 + payload;
    VELMORA_FUZZ_REQUIRE(bytesSent_ <= kMaxClientBytes);
}

} // namespace velmora::fuzz
