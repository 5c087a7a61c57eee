/*
 * Carries out the login on a MySQLWireConnection. It reads the greeting and refuses hosts that are
 * not loopback before sending anything. It then sends the handshake response and follows the
 * server's replies in a fixed order: an optional authentication-method switch, then an optional
 * caching_sha2_password continuation (fast success, or full authentication), then the final OK.
 * Each wait counts against the deadline set when the connection was built.
 */
#include "wire/auth_scramble.h"
#include "wire/greeting.h"
#include "wire/mysql_wire_connection.h"
#include "wire/rsa_public_key.h"
#include "wire/sql_quoting.h"
#include "wire/wire_messages.h"

namespace velmora {
namespace {

constexpr std::uint8_t kOk = 0x00;
constexpr std::uint8_t kMoreData = 0x01;
constexpr std::uint8_t kAuthSwitch = 0xFE;
// kFastAuthOk and kFullAuth are the second byte of a 0x01 reply. kPublicKeyRequest is what the
// client sends to ask for the server's key.
constexpr std::uint8_t kFastAuthOk = 3;
constexpr std::uint8_t kFullAuth = 4;
constexpr std::uint8_t kPublicKeyRequest = 0x02;

} // namespace

void MySQLWireConnection::markHost(std::string_view host)
{
    hostIsLoopback_ = isLoopbackHost(host);
}

void MySQLWireConnection::authenticate(const std::string &user, const std::string &password,
                                       const std::string &database)
{
    // The whole exchange shares the deadline the connect began; each wait is named in the error.
    struct OpeningLimit {
        MySQLWireConnection &connection;
        // Runs on every exit, a throw included, so the statements after login run with no bound.
        ~OpeningLimit() { connection.limitOpening(std::nullopt); }
    } lifted{*this};
    // Re-bounds every wait before it starts, so an expired deadline names the step that was
    // waiting.
    limitOpening(WireMessage::NoAnswerGreeting);
    const ServerGreeting greeting = parseGreeting(readPacket());
    connectionId_ = greeting.connectionId;
    serverStatus_ = greeting.status;
    limitOpening(WireMessage::NoAnswerLogin);

    // There is no TLS: a password never leaves the machine. Checked after the greeting and before
    // anything is sent.
    if (!hostIsLoopback_)
        throw wireError(WireMessage::RemoteNeedsTls);

    const Bytes response = authResponse(password, greeting.salt, greeting.plugin);
    send(buildHandshakeResponse(greeting.capabilities, user, response, greeting.plugin));

    // Replies are copied: the next read reuses the buffer a packet view points into.
    const auto readReply = [this] {
        const ByteView packet = readPacket();
        checkError(packet);
        return Bytes(packet.begin(), packet.end());
    };
    Bytes reply = readReply();

    std::string currentPlugin = greeting.plugin;
    Bytes currentSalt = greeting.salt;

    // After a switch the server has given a new plugin and nonce. The answer is recomputed with
    // them and sent as a bare payload, continuing the packet sequence.
    if (!reply.empty() && reply[0] == kAuthSwitch) {
        AuthSwitchRequest request = parseAuthSwitch(reply);
        currentPlugin = std::move(request.plugin);
        currentSalt = std::move(request.salt);
        send(authResponse(password, currentSalt, currentPlugin));
        reply = readReply();
    }

    if (!reply.empty() && reply[0] == kMoreData) {
        // Only the caching_sha2_password continuation is understood, and it needs a status byte
        // after the 0x01.
        if (currentPlugin != "caching_sha2_password" || reply.size() < 2)
            throw wireError(WireMessage::UnsupportedContinuation);
        const std::uint8_t status = reply[1];
        if (status == kFastAuthOk) {
            reply = readReply();
        } else if (status == kFullAuth) {
            // An empty password is answered with a single zero byte, with no key request and no
            // RSA step.
            if (password.empty()) {
                send(Bytes{0x00});
            } else {
                send(Bytes{kPublicKeyRequest});
                const Bytes keyPacket = readReply();
                const RSAPublicKey key = mysqlRSAPublicKey(keyPacket);
                // The password is encrypted with the nonce currently in force, which is the switch
                // request's nonce if a switch came.
                send(encryptPassword(key, password, currentSalt));
            }
            reply = readReply();
        } else {
            throw wireError(WireMessage::UnsupportedSha2Status, std::to_string(status));
        }
    }

    checkError(reply);
    // Every error reply has already thrown inside readReply, so anything that is not an OK here
    // leaves the login unfinished.
    if (reply.empty() || reply[0] != kOk) throw wireError(WireMessage::AuthenticationIncomplete);
    if (const std::optional<std::uint16_t> status = okStatus(reply)) serverStatus_ = *status;

    // This runs while `lifted` is still alive, so the USE counts against the opening deadline.
    if (!database.empty()) query("USE " + quoteIdentifier(database));
    trimBuffer();
}

} // namespace velmora
