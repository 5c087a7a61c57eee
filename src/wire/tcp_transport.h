#pragma once

#include "wire/mysql_wire_connection.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// A TCP socket. Looking up the host and connecting give up at the deadline they are given; later
// reads and writes wait without a bound unless limitWaits() sets one.
class TcpTransport final : public WireTransport {
public:
    TcpTransport(const std::string &host, std::uint16_t port, const WaitLimit &connecting);
    ~TcpTransport() override;
    TcpTransport(const TcpTransport &) = delete;
    TcpTransport &operator=(const TcpTransport &) = delete;

    std::size_t receive(std::span<std::uint8_t> into) override;
    void sendAll(std::span<const ByteView> pieces) override;
    void limitWaits(std::optional<WaitLimit> limit) override;
    bool sendNow(ByteView bytes) noexcept override;
    std::optional<ServerAddress> serverAddress() const override { return serverAddress_; }

private:
    int fd_ = -1;
    std::optional<ServerAddress> serverAddress_;
    std::optional<WaitLimit> limit_;
};

} // namespace velmora
