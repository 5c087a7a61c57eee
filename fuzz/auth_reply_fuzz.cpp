// The replies a server sends after the handshake response, each to its own reader:
// [kind][payload], the kind one of seed_formats.h's ReplyKind. The method switch and its
// scramble, the OK/ERR check, and the caching_sha2_password key packet with the encryption it feeds.

#include "fuzz_input.h"
#include "seed_formats.h"
#include "fuzz_guard.h"

#include "wire/auth_scramble.h"
#include "wire/greeting.h"
#include "wire/mysql_wire_connection.h"
#include "wire/rsa_public_key.h"
#include "wire/utf8.h"

#include <openssl/evp.h>

using namespace velmora;
using namespace velmora::fuzz;

namespace {

const Bytes kNonce = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J',
                      'K', 'L', 'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T'};

void authSwitch(const Bytes &payload)
{
    AuthSwitchRequest request;
    if (!runGuarded(WireOperation::AuthSwitch, [&] { request = parseAuthSwitch(payload); })) return;
    VELMORA_FUZZ_REQUIRE(isValidUtf8(asBytes(request.plugin)));
    // 0xFE, the name, its 0x00: the nonce is what follows, never more.
    VELMORA_FUZZ_REQUIRE(request.salt.size() + 2 <= payload.size());
    runGuarded(WireOperation::Login, [&] {
        const Bytes response = authResponse("secret", request.salt, request.plugin);
        VELMORA_FUZZ_REQUIRE(response.size() == 20 || response.size() == 32);
    });
}

void okOrErr(const Bytes &payload)
{
    const bool refused =
        !runGuarded(WireOperation::ErrCheck, [&] { MySQLWireConnection::checkError(payload); });
    VELMORA_FUZZ_REQUIRE(refused == (!payload.empty() && payload[0] == 0xFF));
}

void keyPacket(const Bytes &payload)
{
    RSAPublicKey key;
    const unsigned keyOperations = WireOperation::KeyPacket | WireOperation::KeyImport;
    if (!runGuarded(keyOperations, [&] { key = mysqlRSAPublicKey(payload); })) return;
    VELMORA_FUZZ_REQUIRE(key != nullptr);
    runGuarded(WireOperation::Encrypt, [&] {
        const Bytes cipher = encryptPassword(key, "secret", kNonce);
        VELMORA_FUZZ_REQUIRE(static_cast<int>(cipher.size()) == EVP_PKEY_get_size(key.get()));
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint8_t kind = input.byte() % kReplyKinds;
    const ByteView rest = input.rest();
    const Bytes payload(rest.begin(), rest.end());
    switch (kind) {
    case kReplySwitch: authSwitch(payload); break;
    case kReplyOkErr: okOrErr(payload); break;
    case kReplyKey: keyPacket(payload); break;
    }
    return 0;
}
