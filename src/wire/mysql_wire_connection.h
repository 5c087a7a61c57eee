#pragma once

#include "wire/bytes.h"
#include "wire/query_result.h"
#include "wire/server_address.h"
#include "wire/wire_messages.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// A point in time past which a transport stops waiting, and the error it then fails with.
struct WaitLimit {
    std::chrono::steady_clock::time_point deadline;
    WireMessage expired;             // one of the "No answer" entries, naming the wait
    std::chrono::milliseconds bound; // the whole bound, which that message names

    MySQLWireError error() const { return wireError(expired, describeBound(bound)); }
};

// Moves bytes between the connection and its peer. A TCP socket in the program; an in-memory
// script in tests and fuzz targets.
class WireTransport {
public:
    virtual ~WireTransport() = default;
    // Reads at least one byte into `into`; returns 0 at the end of the stream. Throws
    // MySQLWireError with the system's description when the read fails.
    virtual std::size_t receive(std::span<std::uint8_t> into) = 0;
    // Writes every byte of every piece in order, or throws a MySQLWireError with the system's
    // description ("MySQL write failed" when it gives none).
    virtual void sendAll(std::span<const ByteView> pieces) = 0;
    // Bounds every later receive and send until called again: one that would still be waiting at
    // the deadline fails with limit->error(). No value: waits are unbounded again.
    // A transport that never waits has nothing to bound.
    virtual void limitWaits(std::optional<WaitLimit> /*limit*/) {}
    // Writes the bytes only when all of them can go out at once; never waits and never throws.
    // Returns whether they went. A transport that never waits writes them as sendAll() does.
    virtual bool sendNow(ByteView bytes) noexcept
    {
        try {
            const std::array<ByteView, 1> pieces{bytes};
            sendAll(pieces);
            return true;
        } catch (...) {
            return false;
        }
    }
    // Where the transport is connected; none for a transport that is no socket.
    virtual std::optional<ServerAddress> serverAddress() const { return std::nullopt; }
};

// One connection to one MySQL server: packet framing, login and text queries. Not thread-safe;
// every call blocks. After a failure the stream position is lost and the owner drops it, unless
// the error says the connection is intact (MySQLWireError::connectionIntact).
class MySQLWireConnection {
public:
    static constexpr std::int64_t maxPacket = 0xFFFFFF;
    static constexpr std::int64_t maxColumns = 4096;
    static constexpr std::size_t maxRows = 100000;
    // The largest row query() joins from continued packets: the largest max_allowed_packet a
    // server takes, so no server sends a longer one.
    static constexpr std::size_t maxRowPacket = std::size_t(1) << 30;
    // Opening a session (connect, greeting, login, the USE of its database) must be done within
    // this; a server that accepts and then stays silent must not hold the session thread. The
    // statements after it have no bound.
    static constexpr std::chrono::milliseconds openingTimeout = std::chrono::seconds(10);

    // Opens a TCP connection to host:port (the host exactly as given; every address it resolves
    // to is tried in turn). The opening bound runs from here: connecting and authenticate()
    // together must finish within it.
    MySQLWireConnection(const std::string &host, std::int64_t port,
                        std::chrono::milliseconds openingBound = openingTimeout);
    explicit MySQLWireConnection(std::unique_ptr<WireTransport> transport,
                                 std::chrono::milliseconds openingBound = openingTimeout);
    ~MySQLWireConnection();
    MySQLWireConnection(const MySQLWireConnection &) = delete;
    MySQLWireConnection &operator=(const MySQLWireConnection &) = delete;

    // Login (mysql_authenticate.cpp).
    void markHost(std::string_view host);
    void authenticate(const std::string &user, const std::string &password, const std::string &database);

    // Text queries (mysql_query.cpp). An ERR from the server, as the first reply or in place of a
    // row, ends the command and fails it with the connection intact; so does a command too long
    // for one packet, which is refused before any of it is sent.
    QueryResult query(std::string_view sql);
    using RowCallback = std::function<void(std::string_view)>;
    // Hands each row's one value to `onRow`, its bytes unchanged (not checked for UTF-8), and
    // returns their number. A row of 16 MiB or more, and an end of rows that reports warnings,
    // fail the stream.
    std::int64_t streamFirstColumn(std::string_view sql, const RowCallback &onRow);
    // Tells the server the session ends (COM_QUIT), so it closes it as a normal end rather than
    // counting an aborted client. Only for a connection in step, just before it is destroyed.
    // Never waits and never fails: when the command cannot go out at once it is not sent.
    void quit() noexcept;

    // Packet layer.
    Bytes readExact(std::int64_t count);
    // The next packet's payload; valid until the next read on this connection. A payload of
    // maxPacket bytes is returned as it is: the packet that continues it comes next.
    ByteView readPacket();
    // The next packet's payload joined with the packets that continue it, as the server sends a
    // payload of 16 MiB or more; valid until the next read. Fails past maxRowPacket bytes.
    ByteView readJoinedPacket();
    void send(ByteView payload);
    static void checkError(ByteView payload);

    std::uint8_t sequence() const { return sequence_; }
    void setSequence(std::uint8_t sequence) { sequence_ = sequence; }
    bool hostIsLoopback() const { return hostIsLoopback_; }
    // The server's number for this session, from its greeting; 0 before authenticate().
    std::uint32_t connectionId() const { return connectionId_; }
    // The session's status flags as the server last reported them: its greeting's, then the OK
    // that ends the login's, then those that end each command. A reply without them (an ERR, a
    // short OK) leaves them as they were.
    std::uint16_t serverStatus() const { return serverStatus_; }
    // Where the connection reached its server; none when its transport cannot say.
    std::optional<ServerAddress> serverAddress() const { return transport_->serverAddress(); }

private:
    // Makes `count` bytes available contiguously at readPos_, reading as much as is there.
    void fill(std::size_t count);
    // One packet whose payload is the pieces back to back (at most three).
    void sendPieces(std::span<const ByteView> payload);
    // Sends COM_QUERY as a new command and returns the first packet of the answer (not an ERR).
    ByteView startQuery(std::string_view sql);
    // The status flags of an OK packet, when it is long enough to carry them.
    static std::optional<std::uint16_t> okStatus(ByteView packet);
    // Fails when the packet is an ERR, which ends the command wherever it comes: the connection is
    // left in step, ready for the next command.
    void endOnError(ByteView packet);
    // The text of the first warning of the command just ended, or their number when the server
    // shows none.
    std::string firstWarning(std::uint16_t count);
    // Called once a command's answer is read to its end.
    void trimBuffer();
    // Bounds the transport's waits by the opening deadline, failing with `wait`'s message; no
    // value lifts the bound.
    void limitOpening(std::optional<WireMessage> wait);

    std::chrono::milliseconds openingBound_;
    std::chrono::steady_clock::time_point openingDeadline_;
    std::unique_ptr<WireTransport> transport_;
    std::uint8_t sequence_ = 0;
    bool hostIsLoopback_ = false;
    std::uint32_t connectionId_ = 0;
    std::uint16_t serverStatus_ = 0;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t readPos_ = 0;
    std::size_t writePos_ = 0;
    // A continued packet's pieces, joined (readJoinedPacket).
    std::unique_ptr<std::uint8_t[]> joined_;
    std::size_t joinedCapacity_ = 0;
};

} // namespace velmora
