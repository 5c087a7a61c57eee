/*
 * Computes the password scrambles of two login plugins from SHA digests, and checks a host string
 * against three loopback spellings. digest wraps the crypto library's one-shot hash; concat and
 * xorBytes assemble a scramble from its stages.
 */
#include "wire/auth_scramble.h"

#include "wire/ascii_case.h"
#include "wire/crypto_library.h"
#include "wire/wire_messages.h"

#include <openssl/evp.h>

namespace velmora {
namespace {

Bytes digest(const EVP_MD *md, ByteView data)
{
    prepareCryptoLibrary();
    // Sized to the algorithm's digest length, then trimmed to what was written: 20 bytes for
    // SHA-1, 32 for SHA-256.
    Bytes out(static_cast<std::size_t>(EVP_MD_get_size(md)));
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &length, md, nullptr) != 1)
        throw wireError(WireMessage::DigestFailed);
    out.resize(length);
    return out;
}

Bytes concat(ByteView a, ByteView b)
{
    Bytes out(a.begin(), a.end());
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

Bytes xorBytes(const Bytes &a, const Bytes &b)
{
    Bytes out(a.size());
    // The output has a's length, and b must be at least as long. Both callers pass two digests of
    // one algorithm.
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = a[i] ^ b[i];
    return out;
}

} // namespace

Bytes sha1(ByteView data)
{
    return digest(EVP_sha1(), data);
}

Bytes sha256(ByteView data)
{
    return digest(EVP_sha256(), data);
}

Bytes authResponse(const std::string &password, ByteView salt, const std::string &plugin)
{
    // Checked before the plugin name, so an empty password never throws for an unsupported plugin.
    if (password.empty()) return {};
    const ByteView p = asBytes(password);
    if (plugin == "mysql_native_password") {
        const Bytes stage1 = sha1(p);
        // SHA1(p) XOR SHA1(salt + SHA1(SHA1(p))), with the salt placed first.
        return xorBytes(stage1, sha1(concat(salt, sha1(stage1))));
    }
    if (plugin == "caching_sha2_password") {
        const Bytes stage1 = sha256(p);
        // SHA256(p) XOR SHA256(SHA256(SHA256(p)) + salt), with the salt placed last, unlike the
        // branch above.
        return xorBytes(stage1, sha256(concat(sha256(stage1), salt)));
    }
    throw wireError(WireMessage::UnsupportedPlugin, plugin);
}

bool isLoopbackHost(std::string_view host)
{
    return equalsIgnoringAsciiCase(host, "localhost") || host == "127.0.0.1" || host == "::1";
}

} // namespace velmora
