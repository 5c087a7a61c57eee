#pragma once

// A scripted MySQL server on 127.0.0.1 for protocol tests: each accepted connection runs a
// script on the server's own thread, which plays the server's side packet by packet, and every
// byte the client sends is recorded for the test to inspect afterwards.
//
//     FakeMySQLServer server([](FakeSession &s) {
//         s.acceptLogin();
//         s.expectQuery("SELECT 1");
//         s.resultSet({"1"}, {{"1"}});
//     });
//     {
//         MySQLWireConnection client("127.0.0.1", server.port());
//         ...                       // the client is gone before finish(), so the server sees EOF
//     }
//     EXPECT_EQ(server.finish(), "");
//
// Every wait of the server is bounded, so a client that goes quiet fails the test with a message
// instead of hanging it: the script's read fails, the server half-closes the connection, and the
// client's own read then ends with "MySQL connection closed".

#include "fake_mysql_auth.h"
#include "fake_mysql_packets.h"
#include "fake_rsa_key.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velmora::test {

// What a script throws (through require() or any helper) to fail the test.
class FakeServerFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws FakeServerFailure with the message unless the condition holds.
void require(bool condition, const std::string &message);

// The server's side of one connection, handed to the script.
class FakeSession {
public:
    FakeSession(int fd, int wakeFd, std::chrono::milliseconds timeout, std::size_t index, Bytes &record);
    FakeSession(const FakeSession &) = delete;
    FakeSession &operator=(const FakeSession &) = delete;

    // Which connection this is, from 0, in the order the server accepted them.
    std::size_t index() const { return index_; }

    // --- Reading what the client sent. Each throws FakeServerFailure on end of stream or time-out.
    Packet readPacket();
    // The next packet of the running exchange: its sequence id must follow the last one sent.
    Packet expectReply();
    // As expectReply(), and the payload must be exactly `payload`.
    Packet expectReply(const Bytes &payload);
    // A new COM_QUERY command (sequence id 0, byte 0x03); returns its SQL text.
    std::string expectQuery();
    void expectQuery(std::string_view sql);
    // For a script that answers whatever comes: the SQL of the next command when it is a
    // COM_QUERY; none once the client ends the session (any other command, or the end of stream).
    std::optional<std::string> nextQuery();
    HandshakeResponse expectHandshakeResponse();

    // --- Writing. Packets are numbered on from the last packet read (its id + 1) or sent,
    // wrapping from 255 to 0; the explicit overload sets the id and numbering goes on from it.
    void sendPacket(const Bytes &payload);
    void sendPacket(std::uint8_t seq, const Bytes &payload);
    // A payload as a server sends one of 16 MiB or more: pieces of 0xFFFFFF bytes, each continued
    // by the next, and a shorter last one (empty when the payload is a multiple of that length).
    void sendContinued(const Bytes &payload);
    // Bytes as they stand, for frames with a lying header or a stream cut short.
    void sendRaw(const Bytes &bytes);
    // Half-closes: the client reads end of stream, and what it still sends is recorded.
    void close();
    // A server that has stopped answering: sends what is buffered, then nothing, and returns once
    // the client has closed its end. Fails when the client waits out the server's own timeout.
    void stall();
    // Sends the bytes one at a time, pausing before each, as a server that drips its answer.
    // Returns false, without failing, when the client closed the connection before the last.
    bool sendSlowly(const Bytes &bytes, std::chrono::milliseconds pause);
    std::uint8_t nextSeq() const { return nextSeq_; }

    // --- Canned packets.
    // Sends the greeting and returns the nonce a client derives from it (random unless given).
    Bytes greeting(GreetingOptions options = {});
    void ok() { sendPacket(okPacket()); }
    void err(std::uint16_t code, std::string_view sqlState, std::string_view message)
    {
        sendPacket(errPacket(code, sqlState, message));
    }
    void eof() { sendPacket(eofPacket()); }
    void authSwitch(std::string_view plugin, ByteView nonce, bool trailingNul = true)
    {
        sendPacket(authSwitchPacket(plugin, nonce, trailingNul));
    }
    void authMoreData(const Bytes &data) { sendPacket(authMoreDataPacket(data)); }
    // Column count, definitions and the EOF after them.
    void columns(const std::vector<Column> &columns);
    void row(const Row &cells) { sendPacket(rowPacket(cells)); }
    // A whole text result set: columns(), every row, the closing EOF.
    void resultSet(const std::vector<Column> &columns, const std::vector<Row> &rows);

    // --- Whole exchanges.
    // Greeting, handshake response, OK; checks the response's scramble against `password`.
    HandshakeResponse acceptLogin(const std::string &password = "", GreetingOptions options = {});
    // caching_sha2_password's full authentication after the handshake response: 0x01 0x04, the
    // client's key request 0x02, the PEM key, the client's encrypted password. Returns the
    // password recovered with `nonce`; sends no final reply.
    std::string fullAuthentication(ByteView nonce, const RsaKeyPair &key = RsaKeyPair::shared());

    // Normally bytes the script leaves unread fail the test; a script that serves a client it
    // does not follow closely can allow them.
    void allowUnreadInput() { allowUnreadInput_ = true; }

    // Used by the server once the script has returned: sends what is buffered, half-closes and
    // records what the client still sends until it closes its end.
    void finishConnection(bool scriptFailed);

private:
    enum class Wait { Ready, TimedOut, Stopped };
    Wait wait(short events);
    // Makes at least `count` unread bytes available; false at end of stream.
    bool fill(std::size_t count);
    // One recv into the record; false at end of stream.
    bool receiveSome();
    void flush();

    int fd_;
    int wakeFd_;
    std::chrono::milliseconds timeout_;
    std::size_t index_;
    Bytes &record_;
    Bytes input_;
    std::size_t inputPos_ = 0;
    Bytes output_;
    std::uint8_t nextSeq_ = 0;
    bool writeClosed_ = false;
    bool allowUnreadInput_ = false;
};

class FakeMySQLServer {
public:
    using Script = std::function<void(FakeSession &)>;
    using IndexedScript = std::function<void(FakeSession &, std::size_t connection)>;

    static constexpr std::chrono::milliseconds defaultTimeout{5000};

    // Serves `connections` connections, one after the other, each with the script.
    explicit FakeMySQLServer(Script script, std::size_t connections = 1,
                             std::chrono::milliseconds timeout = defaultTimeout);
    FakeMySQLServer(IndexedScript script, std::size_t connections,
                    std::chrono::milliseconds timeout = defaultTimeout);
    // Joins the server; failures that finish() has not returned fail the running test.
    ~FakeMySQLServer();
    FakeMySQLServer(const FakeMySQLServer &) = delete;
    FakeMySQLServer &operator=(const FakeMySQLServer &) = delete;

    std::int64_t port() const { return port_; }

    // Stops accepting, waits for the server's thread and returns every failure, one per line,
    // each prefixed with its connection ("connection 0: ..."); empty when all went to plan.
    // A connection that was never made counts as a failure.
    [[nodiscard]] std::string finish();

    // What the client sent on a connection; wait for the server like finish(), without taking
    // its failures. Throws std::out_of_range for a connection never made.
    std::size_t connectionCount();
    const Bytes &received(std::size_t connection = 0);
    std::vector<Packet> receivedPackets(std::size_t connection = 0);

private:
    void run(const IndexedScript &script, std::size_t connections);
    void join();
    void fail(const std::string &message);

    int listener_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::int64_t port_ = 0;
    std::chrono::milliseconds timeout_;
    std::thread thread_;
    // A deque, so a session's reference to its record survives later connections.
    std::deque<Bytes> received_;
    std::string errors_;
    bool errorsReported_ = false;
};

} // namespace velmora::test
