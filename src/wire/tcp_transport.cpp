#include "wire/tcp_transport.h"

#include "wire/host_lookup.h"
#include "wire/wire_messages.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace velmora {
namespace {

MySQLWireError systemError(int error)
{
    return wireError(WireMessage::SystemError, std::strerror(error));
}

// Waits until the socket is ready for `events` (or has an error or hang-up the next call will
// report). Past the limit's deadline it fails with the limit's error, even while bytes keep
// trickling in: the bound covers the whole exchange, not each read.
void waitReady(int fd, short events, const WaitLimit &limit)
{
    for (;;) {
        const auto left = limit.deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) throw limit.error();
        const auto millis = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        pollfd waiting{fd, events, 0};
        const int n = ::poll(&waiting, 1, static_cast<int>(std::min<decltype(millis)>(millis, INT_MAX)));
        if (n > 0) return;
        if (n < 0 && errno != EINTR) throw systemError(errno);
    }
}

// A connected socket to one address, or -1 with the reason in `error`.
int connectTo(const addrinfo &address, const WaitLimit &limit, int &error)
{
    // Non-blocking only while connecting, so the connect can give up at the deadline.
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address.ai_protocol);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    try {
        if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
            if (errno != EINPROGRESS && errno != EINTR) {
                error = errno;
                ::close(fd);
                return -1;
            }
            waitReady(fd, POLLOUT, limit);
            int result = 0;
            socklen_t length = sizeof result;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &length) != 0) result = errno;
            if (result != 0) {
                error = result;
                ::close(fd);
                return -1;
            }
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    // Each command is one write followed by a wait for the answer: never hold it back.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

} // namespace

TcpTransport::TcpTransport(const std::string &host, std::uint16_t port, const WaitLimit &connecting)
{
    const AddressList found = lookUpHost(host, port, connecting);
    // "localhost" may resolve to ::1 first while the server listens on 127.0.0.1 only: try each.
    int lastError = ECONNREFUSED;
    for (const addrinfo *ai = found.get(); ai != nullptr && fd_ < 0; ai = ai->ai_next)
        fd_ = connectTo(*ai, connecting, lastError);
    if (fd_ < 0) throw systemError(lastError);
    serverAddress_ = connectedServerAddress(fd_);
}

TcpTransport::~TcpTransport()
{
    if (fd_ >= 0) ::close(fd_);
}

void TcpTransport::limitWaits(std::optional<WaitLimit> limit)
{
    limit_ = std::move(limit);
}

std::size_t TcpTransport::receive(std::span<std::uint8_t> into)
{
    for (;;) {
        // While bounded, poll first and never let the read itself block.
        if (limit_) waitReady(fd_, POLLIN, *limit_);
        const ssize_t n = ::recv(fd_, into.data(), into.size(), limit_ ? MSG_DONTWAIT : 0);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR || (limit_ && (errno == EAGAIN || errno == EWOULDBLOCK))) continue;
        throw systemError(errno);
    }
}

bool TcpTransport::sendNow(ByteView bytes) noexcept
{
    for (;;) {
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        return n == static_cast<ssize_t>(bytes.size());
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
        const ssize_t n = ::sendmsg(fd_, &message, MSG_NOSIGNAL | (limit_ ? MSG_DONTWAIT : 0));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && limit_ && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            waitReady(fd_, POLLOUT, *limit_);
            continue;
        }
        if (n < 0) throw systemError(errno);
        if (n == 0) throw wireError(WireMessage::WriteFailed);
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
