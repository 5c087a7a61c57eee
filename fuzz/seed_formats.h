#pragma once

// The leading option bytes of the targets whose input is more than the bytes under test. Shared
// by the targets and the seed recorder, so recorded seeds mean what the targets read.

#include <cstdint>

namespace velmora::fuzz {

// auth_reply: [reply kind][payload]; the kind is taken modulo kReplyKinds.
enum ReplyKind : std::uint8_t {
    kReplySwitch = 0, // parseAuthSwitch
    kReplyOkErr = 1,  // checkError
    kReplyKey = 2,    // the key packet: mysqlRSAPublicKey, then encryptPassword
    kReplyKinds = 3,
};

// rsa_key: [form][bytes].
enum KeyForm : std::uint8_t {
    kKeyAsPacket = 0, // the bytes are the key packet as it arrives (0x01 + PEM)
    kKeyAsDer = 1,    // the bytes are DER, which the target wraps in PEM like a server would
    kKeyForms = 2,
};

// authenticate: [flags][everything the server sends].
enum LoginFlags : std::uint8_t {
    kLoginEmptyPassword = 1 << 0,
    kLoginWithDatabase = 1 << 1, // adds the USE of a database after the login
    kLoginRemoteHost = 1 << 2,   // a host other than this machine: refused before anything is sent
    kLoginLongPassword = 1 << 3, // longer than the nonce, so the RSA step repeats it
};

inline constexpr const char *kLoginUser = "app";
inline constexpr const char *kLoginPassword = "secret";
inline constexpr const char *kLoginLongPasswordText = "a password longer than the nonce: pässwörd ✓";
inline constexpr const char *kLoginDatabase = "shop";

} // namespace velmora::fuzz
