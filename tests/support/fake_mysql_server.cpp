/*
 * Plays the server side of MySQL connections for tests on a background thread. FakeMySQLServer
 * listens on a loopback port chosen by the kernel and accepts connections one after another; each
 * one is wrapped in a FakeSession, the script runs against it, and finishConnection then drains
 * what the client still sends. A session queues its sends in output_ and writes them out before
 * any wait for the client, and keeps unread input in input_ from inputPos_ on. Every wait also
 * polls the wake pipe, so join() can end a blocked script. Failures become text lines prefixed
 * with the connection number, returned by finish() or reported by the destructor.
 */
#include "fake_mysql_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace velmora::test {

namespace {

// Sends are gathered and written when the script next waits for the client, closes or ends, so a
// result set of 100,000 rows costs a few writes instead of one per row.
constexpr std::size_t kFlushThreshold = 256 * 1024;
// Failure messages show at most this many bytes of a packet.
constexpr std::size_t kShownBytes = 96;

// Reads errno when called, so it must come straight after the failing call, before anything else
// can change errno.
std::string systemError(const char *what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

std::string millis(std::chrono::milliseconds timeout)
{
    return std::to_string(timeout.count()) + " ms";
}

} // namespace

void require(bool condition, const std::string &message)
{
    if (!condition)
        throw FakeServerFailure(message);
}

// ---------------------------------------------------------------------------------------------
// FakeSession

FakeSession::FakeSession(int fd, int wakeFd, std::chrono::milliseconds timeout, std::size_t index, Bytes &record)
    : fd_(fd), wakeFd_(wakeFd), timeout_(timeout), index_(index), record_(record)
{
}

FakeSession::Wait FakeSession::wait(short events)
{
    pollfd fds[2] = {{fd_, events, 0}, {wakeFd_, POLLIN, 0}};
    for (;;) {
        // The timeout applies to each poll call, so every wait gets the full timeout_ again.
        int n = ::poll(fds, 2, static_cast<int>(timeout_.count()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw FakeServerFailure(systemError("poll"));
        // The connection first: bytes already sent count even when the test is finishing.
        if (fds[0].revents != 0)
            return Wait::Ready;
        if (fds[1].revents != 0)
            return Wait::Stopped;
        return Wait::TimedOut;
    }
}

bool FakeSession::receiveSome()
{
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n > 0) {
            // Every byte goes into both buffers; record_ keeps the whole stream even after input_
            // drops the bytes already consumed.
            record_.insert(record_.end(), buffer, buffer + n);
            input_.insert(input_.end(), buffer, buffer + n);
            return true;
        }
        // A reset connection counts as end of stream, not as an error.
        if (n == 0 || errno == ECONNRESET)
            return false;
        if (errno == EINTR)
            continue;
        // The socket is non-blocking. When nothing is there yet, the call reports success with no
        // bytes added, and fill() simply waits again.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return true;
        throw FakeServerFailure(systemError("recv"));
    }
}

bool FakeSession::fill(std::size_t count)
{
    // Buffered packets are sent before waiting. Otherwise the client would still be waiting for
    // them and would never answer, and the wait would run until the timeout.
    flush();
    while (input_.size() - inputPos_ < count) {
        switch (wait(POLLIN)) {
        case Wait::TimedOut:
            throw FakeServerFailure("the client sent nothing for " + millis(timeout_)
                                    + " while the script waited for a packet");
        case Wait::Stopped:
            throw FakeServerFailure("the test finished while the script waited for a packet");
        case Wait::Ready:
            if (!receiveSome())
                return false;
        }
    }
    return true;
}

Packet FakeSession::readPacket()
{
    if (!fill(4)) {
        // Tells an end of stream between packets apart from one that cuts a header short.
        const std::size_t partial = input_.size() - inputPos_;
        throw FakeServerFailure(partial == 0 ? "the client closed the connection where the script expected a packet"
                                             : "the client closed the connection inside a packet header");
    }
    const std::uint8_t *header = input_.data() + inputPos_;
    // The 3-byte little-endian length: header bytes 05 00 00 give 5, so the whole frame needs 4 +
    // 5 = 9 unread bytes.
    const std::size_t length = header[0] | (header[1] << 8) | (header[2] << 16);
    if (!fill(4 + length))
        throw FakeServerFailure("the client closed the connection inside a packet of " + std::to_string(length)
                                + " bytes");
    Packet packet;
    packet.seq = input_[inputPos_ + 3];
    packet.payload.assign(input_.begin() + inputPos_ + 4, input_.begin() + inputPos_ + 4 + length);
    inputPos_ += 4 + length;
    // Consumed bytes are dropped once everything is read, or once more than kFlushThreshold bytes
    // have been consumed, so a long session does not keep its whole input in input_.
    if (inputPos_ == input_.size() || inputPos_ > kFlushThreshold) {
        input_.erase(input_.begin(), input_.begin() + inputPos_);
        inputPos_ = 0;
    }
    // The next send follows the client's id; the uint8 cast wraps 255 to 0.
    nextSeq_ = static_cast<std::uint8_t>(packet.seq + 1);
    return packet;
}

Packet FakeSession::expectReply()
{
    // Taken before readPacket, which overwrites nextSeq_ with the received id + 1.
    const std::uint8_t expected = nextSeq_;
    Packet packet = readPacket();
    require(packet.seq == expected, "client packet has sequence id " + std::to_string(packet.seq) + ", expected "
                                        + std::to_string(expected)
                                        + "; payload: " + hexOf(packet.payload, kShownBytes));
    return packet;
}

Packet FakeSession::expectReply(const Bytes &payload)
{
    Packet packet = expectReply();
    require(packet.payload == payload,
            "unexpected packet from the client\n  sent:     " + hexOf(packet.payload, kShownBytes)
                + "\n  expected: " + hexOf(payload, kShownBytes));
    return packet;
}

std::string FakeSession::expectQuery()
{
    Packet packet = readPacket();
    // After this, readPacket has set nextSeq_ to 1, so the server's first answer to the command
    // goes out with id 1.
    require(packet.seq == 0, "a command must start with sequence id 0, got " + std::to_string(packet.seq));
    require(!packet.payload.empty() && packet.payload[0] == 0x03,
            "expected COM_QUERY (0x03), client sent " + hexOf(packet.payload, kShownBytes));
    // Drops the command byte; the rest of the payload is the SQL text.
    return std::string(asText(ByteView(packet.payload).subspan(1)));
}

std::optional<std::string> FakeSession::nextQuery()
{
    Packet packet;
    try {
        // Any FakeServerFailure here yields no query, whether it came from end of stream, a
        // time-out or the test finishing.
        packet = readPacket();
    } catch (const FakeServerFailure &) {
        return std::nullopt;
    }
    if (packet.payload.empty() || packet.payload[0] != 0x03) return std::nullopt;
    return std::string(asText(ByteView(packet.payload).subspan(1)));
}

void FakeSession::expectQuery(std::string_view sql)
{
    const std::string sent = expectQuery();
    require(sent == sql, "client queried \"" + sent + "\", expected \"" + std::string(sql) + "\"");
}

HandshakeResponse FakeSession::expectHandshakeResponse()
{
    return parseHandshakeResponse(expectReply());
}

void FakeSession::sendPacket(const Bytes &payload)
{
    // The sequence id is taken before the increment.
    sendRaw(framePacket(nextSeq_, payload));
    ++nextSeq_;
}

void FakeSession::sendPacket(std::uint8_t seq, const Bytes &payload)
{
    nextSeq_ = seq;
    sendPacket(payload);
}

void FakeSession::sendContinued(const Bytes &payload)
{
    // A payload of exactly 0xFFFFFF bytes goes out as one full piece and then an empty one,
    // because the loop ends only on a piece shorter than 0xFFFFFF. A 10-byte or empty payload is a
    // single packet.
    constexpr std::size_t piece = 0xFFFFFF;
    std::size_t at = 0;
    for (;;) {
        const std::size_t n = std::min(piece, payload.size() - at);
        const auto begin = payload.begin() + static_cast<std::ptrdiff_t>(at);
        sendPacket(Bytes(begin, begin + static_cast<std::ptrdiff_t>(n)));
        at += n;
        if (n < piece) return;
    }
}

void FakeSession::sendRaw(const Bytes &bytes)
{
    require(!writeClosed_, "the script sent after close()");
    output_.insert(output_.end(), bytes.begin(), bytes.end());
    // Below the threshold, bytes stay queued until the next wait, close or the end of the script.
    if (output_.size() >= kFlushThreshold)
        flush();
}

void FakeSession::flush()
{
    std::size_t sent = 0;
    while (sent < output_.size()) {
        ssize_t n = ::send(fd_, output_.data() + sent, output_.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (errno == EINTR)
            continue;
        const std::size_t left = output_.size() - sent;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            const std::string reason = systemError("send");
            // The queue is cleared before throwing, so a later flush does not try to send the same
            // bytes again.
            output_.clear();
            throw FakeServerFailure("the client stopped reading with " + std::to_string(left)
                                    + " bytes still to send (" + reason + ")");
        }
        // A time-out and a finishing test both end the write with a failure.
        if (wait(POLLOUT) != Wait::Ready) {
            output_.clear();
            throw FakeServerFailure("the client read nothing for " + millis(timeout_) + " with "
                                    + std::to_string(left) + " bytes still to send");
        }
    }
    output_.clear();
}

void FakeSession::close()
{
    flush();
    // shutdown is called at most once; the script's close() and finishConnection can both get
    // here.
    if (!writeClosed_)
        ::shutdown(fd_, SHUT_WR);
    writeClosed_ = true;
}

void FakeSession::stall()
{
    // Loops on received bytes, which keeps recording them, and returns only when the client closes
    // its end.
    flush();
    for (;;) {
        switch (wait(POLLIN)) {
        case Wait::TimedOut:
            throw FakeServerFailure("the client still waited after " + millis(timeout_) + " of silence");
        case Wait::Stopped:
            throw FakeServerFailure("the test finished while the server stalled");
        case Wait::Ready:
            if (!receiveSome())
                return;
        }
    }
}

bool FakeSession::sendSlowly(const Bytes &bytes, std::chrono::milliseconds pause)
{
    flush();
    // Buffered packets go first; after that the drip writes to the socket directly, bypassing
    // output_.
    for (const std::uint8_t byte : bytes) {
        // The pause watches the test too, so a finishing test is not held up by the drip.
        pollfd stop{wakeFd_, POLLIN, 0};
        // The pause is a poll on the wake pipe alone, so a finishing test ends the drip at once
        // instead of after every pause.
        if (::poll(&stop, 1, static_cast<int>(pause.count())) > 0)
            throw FakeServerFailure("the test finished while the server sent slowly");
        for (;;) {
            const ssize_t n = ::send(fd_, &byte, 1, MSG_NOSIGNAL);
            if (n == 1)
                break;
            // A closed client ends the drip with false rather than with a failure.
            if (n < 0 && (errno == EPIPE || errno == ECONNRESET))
                return false;
            if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
                throw FakeServerFailure(systemError("send"));
            if (n < 0 && errno != EINTR && wait(POLLOUT) != Wait::Ready)
                throw FakeServerFailure("the client read nothing for " + millis(timeout_) + " of a slow answer");
        }
    }
    return true;
}

Bytes FakeSession::greeting(GreetingOptions options)
{
    // The nonce is chosen here, once, so the packet that is sent and the nonce that is returned
    // come from the same bytes.
    if (!options.nonce)
        options.nonce = randomNonce();
    sendPacket(greetingPacket(options));
    return greetingNonce(options);
}

void FakeSession::columns(const std::vector<Column> &columns)
{
    sendPacket(lenencInt(columns.size()));
    for (const Column &column : columns)
        sendPacket(columnDefinition(column));
    // Column definitions end with an EOF; resultSet sends a second EOF after the rows.
    eof();
}

void FakeSession::resultSet(const std::vector<Column> &columns, const std::vector<Row> &rows)
{
    this->columns(columns);
    for (const Row &cells : rows)
        row(cells);
    eof();
}

HandshakeResponse FakeSession::acceptLogin(const std::string &password, GreetingOptions options)
{
    const Bytes nonce = greeting(std::move(options));
    HandshakeResponse response = expectHandshakeResponse();
    // The expected scramble is computed with the plugin the client named in its response, not the
    // one the greeting offered.
    require(response.authResponse == scrambleFor(response.plugin, password, nonce),
            "the client's " + response.plugin + " scramble does not match the password: "
                + hexOf(response.authResponse, kShownBytes));
    ok();
    return response;
}

std::string FakeSession::fullAuthentication(ByteView nonce, const RsaKeyPair &key)
{
    // 0x04 tells the client that full authentication is needed. The script then expects the key
    // request 0x02, sends the PEM key, and decrypts the client's reply with RSA-OAEP/SHA-1 before
    // unmasking it with the nonce.
    authMoreData({0x04});
    expectReply({0x02});
    authMoreData(bytesOf(key.publicKeyPem()));
    const Packet encrypted = expectReply();
    return unmaskRsaPassword(key.decryptOaepSha1(encrypted.payload), nonce);
}

void FakeSession::finishConnection(bool scriptFailed)
{
    // After a script failure, queued bytes are not sent.
    if (!scriptFailed)
        flush();
    if (!writeClosed_)
        ::shutdown(fd_, SHUT_WR);
    writeClosed_ = true;
    // Until the client closes its end, so the record holds everything it sent; the test finishing
    // or a quiet client ends the wait too.
    while (wait(POLLIN) == Wait::Ready && receiveSome()) {
    }
    std::size_t unread = input_.size() - inputPos_;
    // A client that ends its session in step says so with COM_QUIT, which has no answer: a
    // script need not read it. (The record keeps it for tests that look.)
    static const Bytes quit{0x01, 0x00, 0x00, 0x00, 0x01};
    // The bytes are a COM_QUIT frame: length 1, sequence id 0, command 0x01. They are forgiven
    // only when they are exactly the unread input.
    if (unread == quit.size() && std::equal(quit.begin(), quit.end(), input_.begin() + std::ptrdiff_t(inputPos_)))
        unread = 0;
    // A failed script reports only its own failure, not the bytes it left unread.
    if (!scriptFailed && !allowUnreadInput_ && unread > 0) {
        throw FakeServerFailure("the client sent " + std::to_string(unread) + " bytes the script did not read: "
                                + hexOf(ByteView(input_).subspan(inputPos_), kShownBytes));
    }
}

// ---------------------------------------------------------------------------------------------
// FakeMySQLServer

FakeMySQLServer::FakeMySQLServer(Script script, std::size_t connections, std::chrono::milliseconds timeout)
    : FakeMySQLServer(IndexedScript([script = std::move(script)](FakeSession &s, std::size_t) { script(s); }),
                      connections, timeout)
{
}

FakeMySQLServer::FakeMySQLServer(IndexedScript script, std::size_t connections, std::chrono::milliseconds timeout)
    : timeout_(timeout)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        throw std::runtime_error(systemError("socket"));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below reads it back.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int pipeFds[2];
    if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(listener_, 16) != 0
        || ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0
        || ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        // The reason is taken before close, which could change errno.
        const std::string reason = systemError("fake server setup");
        ::close(listener_);
        throw std::runtime_error(reason);
    }
    port_ = ntohs(address.sin_port);
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];
    // The thread starts last, because run() uses listener_, the wake pipe and timeout_, which must
    // already be set.
    thread_ = std::thread([this, script = std::move(script), connections] { run(script, connections); });
}

FakeMySQLServer::~FakeMySQLServer()
{
    join();
    // Failures already handed out by finish() are not reported a second time.
    if (!errors_.empty() && !errorsReported_)
        ADD_FAILURE() << "fake MySQL server on port " << port_ << ":\n" << errors_;
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

void FakeMySQLServer::fail(const std::string &message)
{
    errors_ += message;
    errors_ += '\n';
}

void FakeMySQLServer::run(const IndexedScript &script, std::size_t connections)
{
    for (std::size_t i = 0; i < connections; ++i) {
        const std::string prefix = "connection " + std::to_string(i) + ": ";
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        int ready;
        do {
            ready = ::poll(fds, 2, static_cast<int>(timeout_.count()));
        } while (ready < 0 && errno == EINTR);
        // If only the wake pipe is ready, the test stopped before the expected connections
        // arrived, and the count made so far is reported.
        if (ready == 0 || (ready > 0 && fds[0].revents == 0)) {
            fail(prefix
                 + (ready == 0 ? "no client connected within " + millis(timeout_)
                               : "the client made " + std::to_string(i) + " of " + std::to_string(connections)
                                     + " connections"));
            break;
        }
        // Accepted non-blocking, which receiveSome and flush rely on to get EAGAIN instead of
        // blocking.
        const int fd = ready > 0 ? ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK) : -1;
        if (fd < 0) {
            fail(prefix + systemError("accept"));
            break;
        }
        // The session keeps a reference to this record; the deque does not move it on later
        // emplace_back calls.
        received_.emplace_back();
        FakeSession session(fd, wakeRead_, timeout_, i, received_.back());
        // Starts as true, so both catch branches leave the session marked as failed.
        bool failed = true;
        try {
            script(session, i);
            failed = false;
        } catch (const std::exception &e) {
            fail(prefix + e.what());
        } catch (...) {
            fail(prefix + "the script threw something that is not a std::exception");
        }
        try {
            // This runs even after a script failure, so the client is half-closed and its
            // remaining bytes are still recorded.
            session.finishConnection(failed);
        } catch (const std::exception &e) {
            fail(prefix + e.what());
        }
        ::close(fd);
    }
    // Closed at once, so a client connecting beyond the script is refused instead of waiting.
    ::close(listener_);
    listener_ = -1;
}

void FakeMySQLServer::join()
{
    if (!thread_.joinable())
        return;
    // The byte is never read back, so the pipe stays readable. Every later wait, in this session
    // or the accept loop, then sees Stopped at once.
    const char stop = 's';
    while (::write(wakeWrite_, &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
}

std::string FakeMySQLServer::finish()
{
    join();
    // Marks the failures as handed out, so the destructor stays quiet.
    errorsReported_ = true;
    return errors_;
}

std::size_t FakeMySQLServer::connectionCount()
{
    // Joining first means the server thread no longer writes to received_ while it is read.
    join();
    return received_.size();
}

const Bytes &FakeMySQLServer::received(std::size_t connection)
{
    join();
    // at() throws std::out_of_range for a connection that was never accepted.
    return received_.at(connection);
}

std::vector<Packet> FakeMySQLServer::receivedPackets(std::size_t connection)
{
    return splitPackets(received(connection));
}

} // namespace velmora::test
