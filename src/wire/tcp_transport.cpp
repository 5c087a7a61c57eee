#include "wire/tcp_transport.h"

#include "wire/wire_error.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace velmora {

TcpTransport::TcpTransport(const std::string &host, std::int64_t port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const std::string service = std::to_string(port);
    const int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (status != 0) {
        const std::string message = status == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(status);
        throw MySQLWireError(message);
    }

    // "localhost" may resolve to ::1 first while the server listens on 127.0.0.1 only: try each.
    int lastError = ECONNREFUSED;
    for (addrinfo *ai = found; ai != nullptr && fd_ < 0; ai = ai->ai_next) {
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        int rc;
        do {
            rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        } while (rc != 0 && errno == EINTR);
        if (rc == 0) {
            // Each command is one write followed by a wait for the answer: never hold it back.
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            fd_ = fd;
        } else {
            lastError = errno;
            ::close(fd);
        }
    }
    freeaddrinfo(found);
    if (fd_ < 0) throw MySQLWireError(std::strerror(lastError));
}

TcpTransport::~TcpTransport()
{
    if (fd_ >= 0) ::close(fd_);
}

std::size_t TcpTransport::receive(std::span<std::uint8_t> into)
{
    for (;;) {
        const ssize_t n = ::recv(fd_, into.data(), into.size(), 0);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        throw MySQLWireError(std::strerror(errno));
    }
}

void TcpTransport::sendAll(std::span<const ByteView> pieces)
{
    std::vector<iovec> iov;
    iov.reserve(pieces.size());
    for (ByteView piece : pieces)
        if (!piece.empty()) iov.push_back({const_cast<std::uint8_t *>(piece.data()), piece.size()});
    std::size_t first = 0;
    while (first < iov.size()) {
        msghdr message{};
        message.msg_iov = iov.data() + first;
        message.msg_iovlen = iov.size() - first;
        // MSG_NOSIGNAL: a peer that went away must give an error, not kill the process.
        const ssize_t n = ::sendmsg(fd_, &message, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw MySQLWireError(n < 0 ? std::strerror(errno) : "MySQL write failed");
        auto written = static_cast<std::size_t>(n);
        while (first < iov.size() && written >= iov[first].iov_len) {
            written -= iov[first].iov_len;
            ++first;
        }
        if (first < iov.size()) {
            iov[first].iov_base = static_cast<std::uint8_t *>(iov[first].iov_base) + written;
            iov[first].iov_len -= written;
        }
    }
}

} // namespace velmora
