#include "wire/server_address.h"

#include <netdb.h>
#include <netinet/in.h>

#include <cstring>

namespace velmora {
namespace {

struct Endpoint {
    std::string host;
    std::uint16_t port = 0;
    bool loopback = false;
};

std::optional<Endpoint> endpointOf(const sockaddr_storage &address)
{
    sockaddr_storage plain = address;
    if (address.ss_family == AF_INET6) {
        // An IPv6 socket reaches an IPv4 server at its mapped address (::ffff:127.0.0.1): that is
        // the IPv4 address, and is written so.
        const auto &six = reinterpret_cast<const sockaddr_in6 &>(address);
        if (IN6_IS_ADDR_V4MAPPED(&six.sin6_addr)) {
            sockaddr_in four{};
            four.sin_family = AF_INET;
            four.sin_port = six.sin6_port;
            std::memcpy(&four.sin_addr, six.sin6_addr.s6_addr + 12, sizeof four.sin_addr);
            plain = {};
            std::memcpy(&plain, &four, sizeof four);
        }
    }
    Endpoint endpoint;
    socklen_t length = 0;
    if (plain.ss_family == AF_INET) {
        const auto &four = reinterpret_cast<const sockaddr_in &>(plain);
        endpoint.port = ntohs(four.sin_port);
        endpoint.loopback = (ntohl(four.sin_addr.s_addr) >> 24) == 127;
        length = sizeof four;
    } else if (plain.ss_family == AF_INET6) {
        const auto &six = reinterpret_cast<const sockaddr_in6 &>(plain);
        endpoint.port = ntohs(six.sin6_port);
        endpoint.loopback = IN6_IS_ADDR_LOOPBACK(&six.sin6_addr);
        length = sizeof six;
    } else {
        return std::nullopt;
    }
    // Numeric, with an IPv6 link-local address's zone: the same address on two links is two hosts.
    char host[NI_MAXHOST];
    const auto *raw = reinterpret_cast<const sockaddr *>(&plain);
    if (::getnameinfo(raw, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) return std::nullopt;
    endpoint.host = host;
    return endpoint;
}

} // namespace

std::optional<ServerAddress> serverAddress(const sockaddr_storage &peer, const sockaddr_storage &local)
{
    const std::optional<Endpoint> server = endpointOf(peer);
    if (!server) return std::nullopt;
    // A connection to one of this machine's own addresses leaves from that same address.
    const std::optional<Endpoint> client = endpointOf(local);
    const bool thisMachine = server->loopback || (client && client->host == server->host);
    return ServerAddress{thisMachine ? std::string() : server->host, server->port};
}

std::optional<ServerAddress> connectedServerAddress(int fd)
{
    sockaddr_storage peer{};
    sockaddr_storage local{};
    socklen_t peerLength = sizeof peer;
    socklen_t localLength = sizeof local;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLength) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLength) != 0)
        return std::nullopt;
    return serverAddress(peer, local);
}

} // namespace velmora
