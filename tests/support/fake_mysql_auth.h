#pragma once

// The server's half of a login: reading the client's HandshakeResponse41 and checking its
// scramble. Computed with OpenSSL directly, never with the client's own code, so a fault in the
// client cannot hide behind the same fault here.

#include "fake_mysql_packets.h"

#include <cstdint>
#include <string>

namespace velmora::test {

// HandshakeResponse41 as this client sends it: no database, no connection attributes.
struct HandshakeResponse {
    std::uint8_t seq = 0;
    std::uint32_t flags = 0;
    std::uint32_t maxPacket = 0;
    std::uint8_t charset = 0;
    Bytes reserved; // the 23 filler bytes, which must be zero
    std::string user;
    Bytes authResponse;
    std::string plugin;
};

// Throws std::runtime_error naming the field when the payload is cut short, a filler byte is not
// zero, or bytes follow the plugin name.
HandshakeResponse parseHandshakeResponse(const Packet &packet);

// SHA1(P) XOR SHA1(nonce || SHA1(SHA1(P))); empty for an empty password.
Bytes nativeScramble(const std::string &password, ByteView nonce);
// SHA256(P) XOR SHA256(SHA256(SHA256(P)) || nonce); empty for an empty password.
Bytes sha2Scramble(const std::string &password, ByteView nonce);
bool nativeScrambleMatches(const std::string &password, ByteView nonce, ByteView response);
bool sha2ScrambleMatches(const std::string &password, ByteView nonce, ByteView response);

// The scramble the named plugin expects; throws for any other plugin with a non-empty password.
Bytes scrambleFor(const std::string &plugin, const std::string &password, ByteView nonce);

// Undoes the client's masking of an RSA-decrypted password: XOR with the nonce repeated, then the
// closing 0x00 removed. Throws when that 0x00 is missing.
std::string unmaskRsaPassword(ByteView decrypted, ByteView nonce);

} // namespace velmora::test
