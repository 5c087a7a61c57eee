#pragma once

// The server's side of a connection as bytes in memory: a fuzz input played back to the client,
// with the end of the input as the end of the stream.

#include "wire/mysql_wire_connection.h"

#include <cstddef>

namespace velmora::fuzz {

class MemoryTransport final : public WireTransport {
public:
    // `serverBytes` must outlive the transport.
    explicit MemoryTransport(ByteView serverBytes) : input_(serverBytes) {}

    // Hands the bytes over in pieces of changing size, so a packet arrives split at every kind
    // of place as it does from a socket.
    std::size_t receive(std::span<std::uint8_t> into) override;
    // Checks that every packet the client writes is framed right, then drops it.
    void sendAll(std::span<const ByteView> pieces) override;

    std::size_t packetsSent() const { return packetsSent_; }
    std::size_t bytesSent() const { return bytesSent_; }

private:
    ByteView input_;
    std::size_t position_ = 0;
    std::size_t reads_ = 0;
    std::size_t packetsSent_ = 0;
    std::size_t bytesSent_ = 0;
};

} // namespace velmora::fuzz
