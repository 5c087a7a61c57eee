// The caching_sha2_password public key: the PEM text, the DER walk to the PKCS#1 key, OpenSSL's
// import and the encryption with whatever key that gives. [form][bytes]: the bytes are either the
// key packet as it arrives, or DER that is wrapped in PEM here, so mutations reach the DER walk
// without first having to keep the base64 intact.

#include "fuzz_input.h"
#include "seed_formats.h"
#include "fuzz_guard.h"

#include "wire/rsa_public_key.h"

#include <openssl/evp.h>

#include <algorithm>
#include <string_view>

using namespace velmora;
using namespace velmora::fuzz;

namespace {

const Bytes kNonce = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9',
                      'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};

// As a server writes its key: 0x01, then PEM with lines of 64 characters.
Bytes keyPacketFromDer(ByteView der)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string base64;
    for (std::size_t i = 0; i < der.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, der.size() - i);
        std::uint32_t group = std::uint32_t(der[i]) << 16;
        if (n > 1) group |= std::uint32_t(der[i + 1]) << 8;
        if (n > 2) group |= der[i + 2];
        base64 += kAlphabet[group >> 18 & 63];
        base64 += kAlphabet[group >> 12 & 63];
        base64 += n > 1 ? kAlphabet[group >> 6 & 63] : '=';
        base64 += n > 2 ? kAlphabet[group & 63] : '=';
    }
    std::string pem = "-----BEGIN PUBLIC KEY-----\n";
    for (std::size_t i = 0; i < base64.size(); i += 64) pem += base64.substr(i, 64) + "\n";
    pem += "-----END PUBLIC KEY-----\n";
    Bytes packet{0x01};
    packet.insert(packet.end(), pem.begin(), pem.end());
    return packet;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint8_t form = input.byte() % kKeyForms;
    const ByteView rest = input.rest();
    const Bytes packet = form == kKeyAsDer ? keyPacketFromDer(rest) : Bytes(rest.begin(), rest.end());

    Bytes pkcs1;
    const bool found = runGuarded(WireOperation::KeyPacket, [&] { pkcs1 = mysqlRSAPublicKeyBytes(packet); });
    if (found) {
        VELMORA_FUZZ_REQUIRE(!pkcs1.empty() && pkcs1.size() < packet.size());
        // The key is a piece of the DER, never bytes made up on the way.
        if (form == kKeyAsDer)
            VELMORA_FUZZ_REQUIRE(std::search(rest.begin(), rest.end(), pkcs1.begin(), pkcs1.end()) != rest.end());
    }

    RSAPublicKey key;
    const unsigned keyOperations = WireOperation::KeyPacket | WireOperation::KeyImport;
    const bool imported = runGuarded(keyOperations, [&] { key = mysqlRSAPublicKey(packet); });
    VELMORA_FUZZ_REQUIRE(!imported || (found && key != nullptr));
    if (!imported) return 0;

    for (const ByteView nonce : {ByteView(kNonce), ByteView()}) {
        const bool encrypted = runGuarded(WireOperation::Encrypt, [&] {
            const Bytes cipher = encryptPassword(key, "a password longer than the twenty-byte nonce", nonce);
            VELMORA_FUZZ_REQUIRE(static_cast<int>(cipher.size()) == EVP_PKEY_get_size(key.get()));
        });
        VELMORA_FUZZ_REQUIRE(!nonce.empty() || !encrypted);
    }
    return 0;
}
