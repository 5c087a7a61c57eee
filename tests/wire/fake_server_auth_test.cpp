// Login against the scripted server: greeting parsing, the loopback rule, the handshake response,
// the method switch, caching_sha2_password's fast and full authentication, database selection.

#include "support/fake_mysql_server.h"
#include "support/fake_wire_client.h"

#include "wire/mysql_wire_connection.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::test {
namespace {

// Error text the client gives for a host that is not loopback; the host test expects it for every
// non-loopback spelling.
const std::string kTlsRefusal =
    "Direct remote connections require TLS, which is not yet implemented. Use a local SSH tunnel.";
// ERR text shared by many scripts; the expected error joins "#", the SQLSTATE and this text with
// no separator, giving "MySQL error: #28000Access denied…".
const std::string kAccessDenied = "Access denied for user 'app'@'localhost' (using password: YES)";
const char *const kNative = "mysql_native_password";
const char *const kSha2 = "caching_sha2_password";

// kNonce and kSwitchNonce differ in every byte, so a scramble built from the greeting's nonce
// where the switch's was due can never match an expected reply.
const Bytes kNonce = bytesOf("ABCDEFGHIJKLMNOPQRST");
const Bytes kSwitchNonce = bytesOf("0123456789abcdefghij");

// Default login: user "app", password "secret", no database, a loopback host; cases override
// single fields with designated initializers.
struct Login {
    std::string user = "app";
    std::string password = "secret";
    std::string database{};
    std::string host = "127.0.0.1";
};

// Returns the error text wireErrorOf captures from the whole login, compared against "" for
// success.
std::string login(const FakeMySQLServer &server, const Login &login)
{
    return wireErrorOf([&] {
        // The socket always goes to the local fake server; markHost changes only the host the
        // client judges for the loopback rule.
        MySQLWireConnection client("127.0.0.1", server.port());
        client.markHost(login.host);
        client.authenticate(login.user, login.password, login.database);
    });
}

// The handshake response the client must send, written out field by field.
Bytes handshakeResponse(std::uint32_t serverCapabilities, const std::string &user, const Bytes &auth,
                        const std::string &plugin)
{
    // Expected payload built by hand, so the test does not share the client's encoder.
    Bytes out;
    // Appends a value as four little-endian bytes: 0x01000000 becomes 00 00 00 01.
    auto le32 = [&out](std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    // The client sends the server's offered capabilities masked with 0x0008A205. An offer of 0
    // yields 0, and an offer of 0xffffffff yields the mask itself.
    le32(serverCapabilities & 0x0008A205u);
    // This value and the 45 after it are fixed, whatever the greeting says; 23 zero bytes complete
    // the fixed part.
    le32(0x01000000u);
    out.push_back(45);
    out.insert(out.end(), 23, 0x00);
    // User name as raw bytes with no length prefix, ended by 0x00; "app_üser" is sent as its UTF-8
    // bytes.
    out.insert(out.end(), user.begin(), user.end());
    out.push_back(0x00);
    // Scramble length fits one byte for the lengths used here: 0, 20 or 32.
    out.push_back(static_cast<std::uint8_t>(auth.size()));
    out.insert(out.end(), auth.begin(), auth.end());
    // Plugin name and its 0x00 close the packet. An empty plugin name leaves a lone 0x00, and no
    // database field is written.
    out.insert(out.end(), plugin.begin(), plugin.end());
    out.push_back(0x00);
    return out;
}

// Cuts a packet after length bytes to build a greeting that ends early; length must not exceed
// bytes.size().
Bytes prefix(const Bytes &bytes, std::size_t length)
{
    return Bytes(bytes.begin(), bytes.begin() + length);
}

// Puts '\r' before each '\n', so "a\nb" becomes "a\r\nb"; a pem that already has CRLF would get
// two '\r'.
std::string withCrlf(const std::string &pem)
{
    std::string out;
    for (char ch : pem) {
        if (ch == '\n')
            out += '\r';
        out += ch;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

struct GreetingCase {
    const char *name;
    GreetingOptions greeting;
    // Sequence id of the greeting; the response must carry this plus one, taken modulo 256.
    std::uint8_t greetingSeq;
    std::string password;
    std::string plugin; // the plugin the client names in its response
    Bytes nonce;        // the nonce the client must scramble with
};

TEST(FakeServerAuthTest, GreetingsAreAnsweredWithTheExactHandshakeResponse)
{
    // 29 bytes: with authLen 30, part 1 holds 8 and part 2 is 22 wide, and the expected nonce
    // takes 8 + 21 = 29 bytes.
    const Bytes nonce29 = bytesOf("ABCDEFGHIJKLMNOPQRSTUVWXYZabc");
    // Expected nonce length follows authLen: 0 gives part 1 only (8 bytes), 10 gives 8 + 1 = 9,
    // and 30 gives 29. A greeting without a plugin name, or without its 0x00, makes the client
    // name native.
    const GreetingCase cases[] = {
        {"native plugin, 20-byte nonce", {.nonce = kNonce, .plugin = kNative}, 0, "secret", kNative, kNonce},
        {"caching_sha2_password plugin", {.nonce = kNonce, .plugin = kSha2}, 0, "secret", kSha2, kNonce},
        {"greeting ends after part 2: native assumed", {.nonce = kNonce, .plugin = std::nullopt}, 0, "secret",
         kNative, kNonce},
        {"plugin name without its 0x00: native assumed", {.nonce = kNonce, .plugin = kSha2, .pluginNul = false}, 0,
         "secret", kNative, kNonce},
        {"fields a newer server adds after the plugin name are left alone",
         {.nonce = kNonce, .plugin = kSha2, .trailing = bytesOf(std::string("\x05extra\0more", 11))}, 0, "secret",
         kSha2, kNonce},
        {"a 0x00 after part 2 is an empty plugin name", {.nonce = kNonce, .plugin = "", .trailing = bytesOf("x")}, 0,
         "", "", kNonce},
        {"authLen 0: part 1 only, part 2 still 13 wide", {.nonce = kNonce, .authLen = 0, .plugin = kSha2}, 0,
         "secret", kSha2, bytesOf("ABCDEFGH")},
        {"authLen 10: one byte of part 2, still 13 wide", {.nonce = kNonce, .authLen = 10, .plugin = kSha2}, 0,
         "secret", kSha2, bytesOf("ABCDEFGHI")},
        {"authLen 30 widens part 2 to 22 bytes", {.nonce = nonce29, .authLen = 30, .plugin = kSha2}, 0, "secret",
         kSha2, nonce29},
        {"empty server version", {.serverVersion = "", .nonce = kNonce, .plugin = kNative}, 0, "secret", kNative,
         kNonce},
        {"every capability offered", {.capabilities = 0xffffffff, .nonce = kNonce, .plugin = kNative}, 0, "secret",
         kNative, kNonce},
        {"no capability offered", {.capabilities = 0, .nonce = kNonce, .plugin = kNative}, 0, "secret", kNative,
         kNonce},
        {"server without plugin auth", {.capabilities = 0x0000f7ff, .nonce = kNonce, .plugin = kNative}, 0,
         "secret", kNative, kNonce},
        {"greeting with sequence id 254", {.nonce = kNonce, .plugin = kNative}, 254, "secret", kNative, kNonce},
        {"greeting with sequence id 255: response wraps to 0", {.nonce = kNonce, .plugin = kNative}, 255, "secret",
         kNative, kNonce},
        {"empty password, native", {.nonce = kNonce, .plugin = kNative}, 0, "", kNative, kNonce},
        {"empty password, caching_sha2_password", {.nonce = kNonce, .plugin = kSha2}, 0, "", kSha2, kNonce},
        {"empty password, unsupported plugin", {.nonce = kNonce, .plugin = "sha256_password"}, 0, "",
         "sha256_password", kNonce},
        {"UTF-8 password", {.nonce = kNonce, .plugin = kSha2}, 0, "pässwörd ✓", kSha2, kNonce},
    };
    for (const GreetingCase &c : cases) {
        SCOPED_TRACE(c.name);
        // One greeting at the case's sequence id, one packet read, then OK; receivedPackets then
        // holds exactly the handshake response.
        FakeMySQLServer server([&](FakeSession &s) {
            s.sendPacket(c.greetingSeq, greetingPacket(c.greeting));
            s.readPacket();
            s.ok();
        });
        // A non-ASCII user checks that the name goes out byte for byte.
        EXPECT_EQ(login(server, {.user = "app_üser", .password = c.password}), "");
        EXPECT_EQ(server.finish(), "");

        const std::vector<Packet> sent = server.receivedPackets();
        ASSERT_EQ(sent.size(), 1u);
        // The cast makes 255 + 1 wrap to 0, as the sequence-255 case expects.
        EXPECT_EQ(sent[0].seq, static_cast<std::uint8_t>(c.greetingSeq + 1));
        const Bytes auth = scrambleFor(c.plugin, c.password, c.nonce);
        // Scramble length: 0 for an empty password whatever the plugin, unsupported plugins
        // included; 20 for native; 32 otherwise.
        EXPECT_EQ(auth.size(), c.password.empty() ? 0u : c.plugin == kNative ? 20u : 32u);
        // Compared as hex so a mismatch prints readable bytes.
        EXPECT_EQ(hexOf(sent[0].payload),
                  hexOf(handshakeResponse(c.greeting.capabilities, "app_üser", auth, c.plugin)));
    }
}

struct GreetingFailure {
    const char *name;
    Bytes greeting;
    std::string password;
    std::string error;
};

TEST(FakeServerAuthTest, BadGreetingsFailBeforeAnythingIsSent)
{
    // 0 version, 1..7 "8.0.36\0", 8 connection id, 12 part 1, 20 filler, 21 capabilities, 23 charset,
    // 24 status, 26 capabilities, 28 authLen, 29 reserved, 39 part 2 (13 bytes), 52 plugin name.
    const Bytes good = greetingPacket({.nonce = kNonce, .plugin = kNative});
    // 52 bytes up to the plugin name, plus "mysql_native_password" (21) and its 0x00, make 74.
    ASSERT_EQ(good.size(), 74u);
    Bytes version9 = good;
    version9[0] = 9;
    // Drops the plugin name but keeps all 13 bytes of part 2, then claims authLen 30. The client
    // now looks for 22 bytes of part 2 and finds 13.
    Bytes authLen30 = prefix(good, 52);
    authLen30[28] = 30;

    // Each cut lands inside one field of the layout above: 10 in the connection id (8–11), 15 in
    // part 1 (12–19), 33 in the reserved bytes (29–38), 51 one byte before part 2 ends.
    const GreetingFailure cases[] = {
        {"protocol version 9", version9, "secret", "Unsupported MySQL handshake"},
        {"ERR instead of a greeting", errPacket(1040, "08004", "Too many connections"), "secret",
         "Unsupported MySQL handshake"},
        {"empty greeting", {}, "secret", "Malformed MySQL packet"},
        {"no 0x00 after the server version", bytesOf("\x0a" "8.0.36"), "secret", "Unterminated server string"},
        {"ends inside the connection id", prefix(good, 10), "secret", "Malformed MySQL packet"},
        {"ends inside part 1 of the nonce", prefix(good, 15), "secret", "Malformed MySQL packet"},
        {"ends before the upper capability flags", prefix(good, 26), "secret", "Malformed MySQL packet"},
        {"ends inside the reserved bytes", prefix(good, 33), "secret", "Malformed MySQL packet"},
        {"part 2 one byte short of 13", prefix(good, 51), "secret", "Malformed MySQL packet"},
        {"authLen 30 but part 2 only 13 bytes", authLen30, "secret", "Malformed MySQL packet"},
        {"unsupported plugin with a password", greetingPacket({.nonce = kNonce, .plugin = "sha256_password"}),
         "secret", "Authentication plugin sha256_password is not yet supported"},
        {"another unsupported plugin", greetingPacket({.nonce = kNonce, .plugin = "dialog"}), "x",
         "Authentication plugin dialog is not yet supported"},
    };
    for (const GreetingFailure &c : cases) {
        SCOPED_TRACE(c.name);
        // The script only sends the greeting; every case must fail with nothing written back.
        FakeMySQLServer server([&](FakeSession &s) { s.sendPacket(c.greeting); });
        EXPECT_EQ(login(server, {.password = c.password}), c.error);
        EXPECT_EQ(server.finish(), "");
        // Empty received bytes prove the client refused before sending its handshake response.
        EXPECT_EQ(hexOf(server.received()), "");
    }
}

struct HostCase {
    const char *host;
    bool loopback;
};

TEST(FakeServerAuthTest, OnlyLoopbackHostsMayLogInWithoutTls)
{
    const HostCase cases[] = {
        {"127.0.0.1", true},
        {"localhost", true},
        {"LOCALHOST", true},
        {"LocalHost", true},
        {"::1", true},
        {"127.0.0.2", false},
        {"127.1", false},
        {"LOCALHOST ", false},
        {" localhost", false},
        {"localhost.", false},
        {"[::1]", false},
        {"0:0:0:0:0:0:0:1", false},
        {"::ffff:127.0.0.1", false},
        {"db.example.com", false},
        {"", false},
    };
    for (const HostCase &c : cases) {
        SCOPED_TRACE(std::string("host \"") + c.host + "\"");
        // The greeting goes out in every case; only a loopback host may answer it, so the script
        // reads a response and sends OK only then.
        FakeMySQLServer server([&](FakeSession &s) {
            s.greeting({.plugin = kNative});
            if (c.loopback) {
                s.expectHandshakeResponse();
                s.ok();
            }
        });
        bool markedLoopback = false;
        const std::string error = wireErrorOf([&] {
            MySQLWireConnection client("127.0.0.1", server.port());
            client.markHost(c.host);
            // Read before authenticate, so the marking is checked even when authenticate then
            // throws.
            markedLoopback = client.hostIsLoopback();
            client.authenticate("app", "secret", "");
        });
        EXPECT_EQ(markedLoopback, c.loopback);
        EXPECT_EQ(error, c.loopback ? "" : kTlsRefusal);
        EXPECT_EQ(server.finish(), "");
        if (!c.loopback) {
            // A refused host must not have written a single byte, not even a partial handshake
            // response.
            EXPECT_EQ(hexOf(server.received()), "");
        }
    }
}

// ---------------------------------------------------------------------------------------------
// What the server says after the handshake response. Each script checks every packet the client
// sends (sequence id and payload); bytes the client sends beyond what a script reads fail the case.

using Serve = std::function<void(FakeSession &, const Bytes &nonce, const std::string &password)>;

struct ReplyCase {
    const char *name;
    std::string plugin; // the greeting's
    std::string password;
    Serve serve;
    std::string error; // empty: the login succeeds
};

// Each script first checks the handshake response with require: it must name the greeting's plugin
// and carry the scramble of the nonce the greeting actually sent. Only then does the case's serve
// run with that nonce and the password.
void runReplyCases(const std::vector<ReplyCase> &cases)
{
    for (const ReplyCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeMySQLServer server([&](FakeSession &s) {
            const Bytes nonce = s.greeting({.nonce = kNonce, .plugin = c.plugin});
            const HandshakeResponse response = s.expectHandshakeResponse();
            require(response.plugin == c.plugin, "client answered with plugin " + response.plugin);
            require(response.authResponse == scrambleFor(c.plugin, c.password, nonce),
                    "wrong scramble in the handshake response: " + hexOf(response.authResponse));
            c.serve(s, nonce, c.password);
        });
        EXPECT_EQ(login(server, {.password = c.password}), c.error);
        EXPECT_EQ(server.finish(), "");
    }
}

// A 3-byte ERR has no SQLSTATE or text, leaving just "MySQL error: ". An empty packet or an
// unknown first byte ends as an incomplete login, and a close gets its own message.
TEST(FakeServerAuthTest, FirstReply)
{
    runReplyCases({
        {"OK logs in", kNative, "secret", [](FakeSession &s, auto &, auto &) { s.ok(); }, ""},
        {"ERR carries the SQLSTATE and text", kNative, "secret",
         [](FakeSession &s, auto &, auto &) { s.err(1045, "28000", kAccessDenied); },
         "MySQL error: #28000" + kAccessDenied},
        {"ERR of only 3 bytes", kNative, "secret",
         [](FakeSession &s, auto &, auto &) { s.sendPacket({0xff, 0x15, 0x04}); }, "MySQL error: "},
        {"empty packet", kNative, "secret", [](FakeSession &s, auto &, auto &) { s.sendPacket({}); },
         "Authentication did not complete"},
        {"unknown first byte", kSha2, "secret", [](FakeSession &s, auto &, auto &) { s.sendPacket({0x02, 0x00}); },
         "Authentication did not complete"},
        {"connection closed", kNative, "secret", [](FakeSession &, auto &, auto &) {}, "MySQL connection closed"},
    });
}

TEST(FakeServerAuthTest, MethodSwitch)
{
    // 20 bytes whose last byte is 0x00. Sent with a closing 0x00 appended, the client must drop
    // only that appended byte and scramble with all 20.
    const Bytes nonceEndingInZero = bytesOf(std::string("0123456789abcdefghi\0", 20));
    runReplyCases({
        {"to native, nonce with its closing 0x00", kSha2, "secret",
         [](FakeSession &s, auto &, auto &pw) {
             // The reply must use the switch's nonce, not the greeting's, and its sequence id is
             // checked by expectReply.
             s.authSwitch(kNative, kSwitchNonce);
             s.expectReply(nativeScramble(pw, kSwitchNonce));
             s.ok();
         },
         ""},
        {"nonce without a closing 0x00 keeps every byte", kSha2, "secret",
         [](FakeSession &s, auto &, auto &pw) {
             // Without a closing 0x00 every byte of the 20 stays in the nonce.
             s.authSwitch(kNative, kSwitchNonce, false);
             s.expectReply(nativeScramble(pw, kSwitchNonce));
             s.ok();
         },
         ""},
        {"only the closing 0x00 is dropped", kSha2, "secret",
         [&](FakeSession &s, auto &, auto &pw) {
             s.authSwitch(kNative, nonceEndingInZero, true);
             s.expectReply(nativeScramble(pw, nonceEndingInZero));
             s.ok();
         },
         ""},
        {"to caching_sha2_password, then fast authentication", kNative, "secret",
         [](FakeSession &s, auto &, auto &pw) {
             s.authSwitch(kSha2, kSwitchNonce);
             s.expectReply(sha2Scramble(pw, kSwitchNonce));
             // Status 0x03 after the switched scramble needs no answer; the next packet is the OK.
             s.authMoreData({0x03});
             s.ok();
         },
         ""},
        {"empty password answers with an empty packet", kSha2, "",
         [](FakeSession &s, auto &, auto &) {
             s.authSwitch(kNative, kSwitchNonce);
             // An empty password is answered with an empty payload, not with a scramble of
             // nothing.
             s.expectReply(Bytes{});
             s.ok();
         },
         ""},
        {"unsupported plugin with an empty password", kSha2, "",
         [](FakeSession &s, auto &, auto &) {
             s.authSwitch("sha256_password", kSwitchNonce);
             // A switch to an unsupported plugin succeeds when the password is empty, since only
             // an empty reply is needed; with a password it fails (below).
             s.expectReply(Bytes{});
             s.ok();
         },
         ""},
        {"switch sent with sequence id 255: answer wraps to 0", kSha2, "secret",
         [](FakeSession &s, auto &, auto &pw) {
             // Sent raw so the switch carries sequence id 255.
             s.sendPacket(255, authSwitchPacket(kNative, kSwitchNonce));
             s.expectReply(nativeScramble(pw, kSwitchNonce)); // checks the id is 0
             s.ok();
         },
         ""},
        {"unsupported plugin with a password", kSha2, "secret",
         [](FakeSession &s, auto &, auto &) { s.authSwitch("sha256_password", kSwitchNonce); },
         "Authentication plugin sha256_password is not yet supported"},
        {"no 0x00 after the plugin name", kSha2, "secret",
         [](FakeSession &s, auto &, auto &) { s.sendPacket(bytesOf("\xfe" "mysql_native_password")); },
         "Unterminated server string"},
        {"bare switch marker", kSha2, "secret", [](FakeSession &s, auto &, auto &) { s.sendPacket({0xfe}); },
         "Unterminated server string"},
        {"a second switch", kSha2, "secret",
         [](FakeSession &s, auto &, auto &pw) {
             s.authSwitch(kNative, kSwitchNonce);
             s.expectReply(nativeScramble(pw, kSwitchNonce));
             // A second switch after the first has been answered ends the login as incomplete.
             s.authSwitch(kNative, kSwitchNonce);
         },
         "Authentication did not complete"},
        {"ERR after the switch", kSha2, "secret",
         [](FakeSession &s, auto &, auto &pw) {
             s.authSwitch(kNative, kSwitchNonce);
             s.expectReply(nativeScramble(pw, kSwitchNonce));
             s.err(1045, "28000", kAccessDenied);
         },
         "MySQL error: #28000" + kAccessDenied},
        {"more data after a switch to native", kSha2, "secret",
         [](FakeSession &s, auto &, auto &pw) {
             s.authSwitch(kNative, kSwitchNonce);
             s.expectReply(nativeScramble(pw, kSwitchNonce));
             // More data after a switch to native is judged by the plugin in force after the
             // switch, not the greeting's caching_sha2_password.
             s.authMoreData({0x03});
         },
         "Unsupported authentication continuation"},
    });
}

TEST(FakeServerAuthTest, CachingSha2Continuation)
{
    runReplyCases({
        {"more data under mysql_native_password", kNative, "secret",
         [](FakeSession &s, auto &, auto &) { s.authMoreData({0x03}); }, "Unsupported authentication continuation"},
        {"more data of a single byte", kSha2, "secret", [](FakeSession &s, auto &, auto &) { s.sendPacket({0x01}); },
         "Unsupported authentication continuation"},
        {"fast authentication, then OK", kSha2, "secret",
         [](FakeSession &s, auto &, auto &) {
             s.authMoreData({0x03});
             s.ok();
         },
         ""},
        {"fast authentication, then ERR", kSha2, "secret",
         [](FakeSession &s, auto &, auto &) {
             s.authMoreData({0x03});
             s.err(1045, "28000", kAccessDenied);
         },
         "MySQL error: #28000" + kAccessDenied},
        {"fast authentication, then the connection closes", kSha2, "secret",
         [](FakeSession &s, auto &, auto &) { s.authMoreData({0x03}); }, "MySQL connection closed"},
        {"fast authentication twice", kSha2, "secret",
         [](FakeSession &s, auto &, auto &) {
             // A second fast-authentication status where OK or ERR is due ends the login as
             // incomplete, as does a switch at that point.
             s.authMoreData({0x03});
             s.authMoreData({0x03});
         },
         "Authentication did not complete"},
        {"fast authentication, then a switch", kSha2, "secret",
         [](FakeSession &s, auto &, auto &) {
             s.authMoreData({0x03});
             s.authSwitch(kNative, kSwitchNonce);
         },
         "Authentication did not complete"},
        {"status 5", kSha2, "secret", [](FakeSession &s, auto &, auto &) { s.authMoreData({0x05}); },
         "Unsupported caching_sha2_password response: 5"},
        {"status 0", kSha2, "secret", [](FakeSession &s, auto &, auto &) { s.authMoreData({0x00}); },
         "Unsupported caching_sha2_password response: 0"},
        {"status 255", kSha2, "secret", [](FakeSession &s, auto &, auto &) { s.authMoreData({0xff}); },
         "Unsupported caching_sha2_password response: 255"},
        {"full authentication with an empty password sends 0x00, never asks for the key", kSha2, "",
         [](FakeSession &s, auto &, auto &) {
             // Full authentication with an empty password gets a single 0x00 at once: no 0x02 key
             // request and no encryption.
             s.authMoreData({0x04});
             s.expectReply({0x00});
             s.ok();
         },
         ""},
    });
}

TEST(FakeServerAuthTest, CachingSha2FullAuthenticationWithRsa)
{
    const std::string pem = RsaKeyPair::shared().publicKeyPem();
    // The key starts with an LF header, so withCrlf really changes it.
    ASSERT_EQ(pem.rfind("-----BEGIN PUBLIC KEY-----\n", 0), 0u);
    const std::string longPassword = "a password well past twenty bytes, with ümlauts ✓";
    // More than twice the 20-byte nonce, so masking wraps past the nonce's end at least twice.
    ASSERT_GT(longPassword.size(), 2 * kNonce.size());

    // Sends the key packet, decrypts the answer and insists it is the password.
    auto rsaStep = [](FakeSession &s, const Bytes &payload, const Bytes &nonce, const std::string &pw) {
        s.authMoreData({0x04});
        s.expectReply({0x02});
        s.sendPacket(payload);
        const Packet encrypted = s.expectReply();
        // The ciphertext must be exactly 256 bytes.
        require(encrypted.payload.size() == 256,
                "ciphertext of " + std::to_string(encrypted.payload.size()) + " bytes");
        const std::string recovered = unmaskRsaPassword(RsaKeyPair::shared().decryptOaepSha1(encrypted.payload), nonce);
        require(recovered == pw, "client encrypted \"" + recovered + "\"");
    };
    // Wraps the PEM text as a more-data packet, whose leading 0x01 marker the client requires.
    auto keyPacket = [](const std::string &text) { return authMoreDataPacket(bytesOf(text)); };

    runReplyCases({
        {"password recovered from the ciphertext", kSha2, "secret",
         [&](FakeSession &s, auto &nonce, auto &pw) {
             rsaStep(s, keyPacket(pem), nonce, pw);
             s.ok();
         },
         ""},
        {"password longer than the nonce reuses it from the start", kSha2, longPassword,
         [&](FakeSession &s, auto &nonce, auto &pw) {
             rsaStep(s, keyPacket(pem), nonce, pw);
             s.ok();
         },
         ""},
        {"PEM with CRLF line ends", kSha2, "secret",
         [&](FakeSession &s, auto &nonce, auto &pw) {
             rsaStep(s, keyPacket(withCrlf(pem)), nonce, pw);
             s.ok();
         },
         ""},
        {"after a switch, the switch's nonce masks the password", kNative, "secret",
         [&](FakeSession &s, auto &, auto &pw) {
             s.authSwitch(kSha2, kSwitchNonce);
             s.expectReply(sha2Scramble(pw, kSwitchNonce));
             // After a switch the password is masked with the switch's nonce, so rsaStep unmasks
             // with kSwitchNonce.
             rsaStep(s, keyPacket(pem), kSwitchNonce, pw);
             s.ok();
         },
         ""},
        {"ERR after the encrypted password", kSha2, "secret",
         [&](FakeSession &s, auto &nonce, auto &pw) {
             rsaStep(s, keyPacket(pem), nonce, pw);
             s.err(1045, "28000", kAccessDenied);
         },
         "MySQL error: #28000" + kAccessDenied},
        {"more data after the encrypted password", kSha2, "secret",
         [&](FakeSession &s, auto &nonce, auto &pw) {
             rsaStep(s, keyPacket(pem), nonce, pw);
             // Any more data after the encrypted password ends the login as incomplete.
             s.authMoreData({0x03});
         },
         "Authentication did not complete"},
        {"ERR instead of the key", kSha2, "secret",
         [](FakeSession &s, auto &, auto &) {
             s.authMoreData({0x04});
             s.expectReply({0x02});
             s.err(1045, "28000", kAccessDenied);
         },
         "MySQL error: #28000" + kAccessDenied},
        {"empty key packet", kSha2, "secret",
         [](FakeSession &s, auto &, auto &) {
             s.authMoreData({0x04});
             s.expectReply({0x02});
             // An empty packet and a PEM without the 0x01 marker both fail as a missing public-key
             // response.
             s.sendPacket({});
         },
         "Expected caching_sha2_password public-key response"},
        {"key packet without the 0x01 marker", kSha2, "secret",
         [&](FakeSession &s, auto &, auto &) {
             s.authMoreData({0x04});
             s.expectReply({0x02});
             s.sendPacket(bytesOf(pem));
         },
         "Expected caching_sha2_password public-key response"},
        {"key that is not base64", kSha2, "secret",
         [&](FakeSession &s, auto &, auto &) {
             s.authMoreData({0x04});
             s.expectReply({0x02});
             // Well-formed PEM armour around invalid base64 fails at key parsing, not at the
             // marker check.
             s.sendPacket(keyPacket("-----BEGIN PUBLIC KEY-----\nnot base64!\n-----END PUBLIC KEY-----\n"));
         },
         "Invalid MySQL RSA public key"},
        {"switch to an empty nonce, then full authentication", kNative, "secret",
         [&](FakeSession &s, auto &, auto &pw) {
             // An empty switch nonce without a closing 0x00 still gets a fast scramble. The login
             // fails only once the key arrives and the password must be masked with that nonce.
             s.authSwitch(kSha2, Bytes{}, false);
             s.expectReply(sha2Scramble(pw, Bytes{}));
             s.authMoreData({0x04});
             s.expectReply({0x02});
             s.sendPacket(keyPacket(pem));
         },
         "Missing MySQL authentication nonce"},
    });
}

// ---------------------------------------------------------------------------------------------

struct DatabaseCase {
    const char *name;
    std::string database;
    std::optional<std::string> use; // the statement the client must send, if any
};

// The database is selected with a separate USE, with the name in backticks and each backtick
// doubled. "``" becomes "````" inside the quotes, giving "USE ``````".
TEST(FakeServerAuthTest, DatabaseIsSelectedWithUseAfterLogin)
{
    const DatabaseCase cases[] = {
        {"no database sends no USE", "", std::nullopt},
        {"plain name", "shop", "USE `shop`"},
        {"backtick doubled inside the quotes", "we`ird", "USE `we``ird`"},
        {"only backticks", "``", "USE ``````"},
        {"spaces and UTF-8 kept as they are", "dépôt 2024", "USE `dépôt 2024`"},
    };
    for (const DatabaseCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeMySQLServer server([&](FakeSession &s) {
            s.acceptLogin("secret", {.plugin = kSha2});
            // A script with no USE expected makes any USE the client sends fail the case.
            if (c.use) {
                s.expectQuery(*c.use);
                s.ok();
            }
        });
        EXPECT_EQ(login(server, {.database = c.database}), "");
        EXPECT_EQ(server.finish(), "");
        // One packet is the handshake response; a second is present only when a USE is due.
        EXPECT_EQ(server.receivedPackets().size(), c.use ? 2u : 1u);
    }
}

// An ERR answering the USE fails the whole login with the same "MySQL error: #" + SQLSTATE + text
// form as a login ERR.
TEST(FakeServerAuthTest, FailedUseFailsTheLogin)
{
    FakeMySQLServer server([](FakeSession &s) {
        s.acceptLogin("secret", {.plugin = kNative});
        s.expectQuery("USE `nope`");
        s.err(1049, "42000", "Unknown database 'nope'");
    });
    EXPECT_EQ(login(server, {.database = "nope"}), "MySQL error: #42000Unknown database 'nope'");
    EXPECT_EQ(server.finish(), "");
}

} // namespace
} // namespace velmora::test
