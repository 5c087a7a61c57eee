#pragma once

#include "wire/bytes.h"

#include <cstdint>
#include <string>

namespace velmora {

// The server's protocol-10 greeting, as far as the login needs it.
struct ServerGreeting {
    // The server's number for the session: what CONNECTION_ID() returns and the process list shows.
    std::uint32_t connectionId = 0;
    std::uint32_t capabilities = 0;
    // The session's status flags before its first statement (autocommit, above all).
    std::uint16_t status = 0;
    Bytes salt;
    std::string plugin;
};

inline constexpr std::uint32_t kClientFlagMask = 0x0008A205;
inline constexpr std::uint32_t kClientMaxPacket = 0x01000000;
inline constexpr std::uint8_t kClientCharset = 45; // utf8mb4_general_ci

ServerGreeting parseGreeting(ByteView payload);

// HandshakeResponse41 with the user name, a one-byte-length auth response and the plugin name.
Bytes buildHandshakeResponse(std::uint32_t serverCapabilities, const std::string &user, ByteView authResponse,
                             const std::string &plugin);

// An authentication-method switch request (first byte 0xFE): the new plugin and nonce.
struct AuthSwitchRequest {
    std::string plugin;
    Bytes salt;
};
AuthSwitchRequest parseAuthSwitch(ByteView payload);

} // namespace velmora
