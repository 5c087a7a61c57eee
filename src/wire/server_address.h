#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// Where a connection reached its server, told by the socket rather than by how a profile spells
// the host: "localhost", "LOCALHOST", "127.0.0.1" and "::1" all reach a server on this machine,
// and a server listening on every address of this machine is one server whichever of them a
// connection went to. So every address of this machine (loopback, or an address the connection
// also leaves from) is one host here; any other is its numeric form.
struct ServerAddress {
    std::string host; // empty: this machine
    std::uint16_t port = 0;

    friend bool operator==(const ServerAddress &, const ServerAddress &) = default;
};

// The server address of a socket connected from `local` to `peer`; none for an address that is
// neither IPv4 nor IPv6.
std::optional<ServerAddress> serverAddress(const sockaddr_storage &peer, const sockaddr_storage &local);

// The same, read from a connected socket; none when the system cannot say.
std::optional<ServerAddress> connectedServerAddress(int fd);

} // namespace velmora
