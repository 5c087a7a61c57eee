#pragma once

#include "wire/mysql_wire_connection.h"

#include <cstdint>
#include <string>

namespace velmora {

// A blocking TCP socket. No time-outs: reads and writes wait until they complete or fail.
class TcpTransport final : public WireTransport {
public:
    TcpTransport(const std::string &host, std::int64_t port);
    ~TcpTransport() override;
    TcpTransport(const TcpTransport &) = delete;
    TcpTransport &operator=(const TcpTransport &) = delete;

    std::size_t receive(std::span<std::uint8_t> into) override;
    void sendAll(std::span<const ByteView> pieces) override;

private:
    int fd_ = -1;
};

} // namespace velmora
