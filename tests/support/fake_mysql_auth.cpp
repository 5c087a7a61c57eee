/*
 * Plays the server side of a test login. A Reader walks a HandshakeResponse41 payload field by
 * field and throws on any short or malformed field, and parseHandshakeResponse fills a
 * HandshakeResponse from it in wire order. The scramble functions hash the password with OpenSSL
 * through digest and combine the stages with xorBytes. The match functions compare a client's
 * response with that result, and scrambleFor picks the scheme by plugin name. unmaskRsaPassword
 * reverses the client's nonce XOR on a decrypted password.
 */
#include "fake_mysql_auth.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace velmora::test {

namespace {

// A forward-only cursor over one payload. at_ never passes bytes_.size(), so the subtractions in
// take and remaining cannot wrap.
class Reader {
public:
    explicit Reader(ByteView bytes) : bytes_(bytes) {}

    ByteView take(std::size_t count, const char *field)
    {
        // The check compares against the bytes left rather than testing at_ + count, so a huge
        // count cannot overflow the sum.
        if (bytes_.size() - at_ < count)
            throw std::runtime_error(std::string("handshake response ends inside the ") + field);
        ByteView out = bytes_.subspan(at_, count);
        at_ += count;
        return out;
    }

    // Reads a little-endian integer of 1 to 4 bytes. Bytes 01 02 read with width 2 give 0x0201,
    // which is 513.
    std::uint32_t le(std::size_t width, const char *field)
    {
        std::uint32_t value = 0;
        ByteView b = take(width, field);
        for (std::size_t i = 0; i < width; ++i)
            value |= std::uint32_t(b[i]) << (8 * i);
        return value;
    }

    // Returns the bytes up to the next 0x00 and moves past that 0x00. An empty string comes back
    // when the 0x00 is the very next byte.
    std::string nulString(const char *field)
    {
        for (std::size_t end = at_; end < bytes_.size(); ++end) {
            if (bytes_[end] == 0) {
                std::string out(asText(bytes_.subspan(at_, end - at_)));
                at_ = end + 1;
                return out;
            }
        }
        throw std::runtime_error(std::string("handshake response has no 0x00 after the ") + field);
    }

    std::size_t remaining() const { return bytes_.size() - at_; }

private:
    ByteView bytes_;
    std::size_t at_ = 0;
};

// Hashes the parts in order as one message. The context is freed before any throw, and
// EVP_MD_CTX_free accepts the null that a failed EVP_MD_CTX_new leaves.
Bytes digest(const EVP_MD *md, std::initializer_list<ByteView> parts)
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    Bytes out(EVP_MD_get_size(md));
    unsigned int length = 0;
    bool ok = ctx && EVP_DigestInit_ex(ctx, md, nullptr) == 1;
    for (ByteView part : parts)
        ok = ok && EVP_DigestUpdate(ctx, part.data(), part.size()) == 1;
    ok = ok && EVP_DigestFinal_ex(ctx, out.data(), &length) == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok)
        throw std::runtime_error("OpenSSL digest failed");
    return out;
}

// XORs b into a copy of a. The result has a's length, and as many bytes of b are read as a holds.
Bytes xorBytes(Bytes a, ByteView b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] ^= b[i];
    return a;
}

} // namespace

HandshakeResponse parseHandshakeResponse(const Packet &packet)
{
    Reader in(packet.payload);
    HandshakeResponse out;
    out.seq = packet.seq;
    out.flags = in.le(4, "client flags");
    out.maxPacket = in.le(4, "maximum packet size");
    out.charset = static_cast<std::uint8_t>(in.le(1, "character set"));
    // If the zero check fails, the error message lists all 23 filler bytes in hex.
    ByteView reserved = in.take(23, "filler");
    out.reserved.assign(reserved.begin(), reserved.end());
    for (std::uint8_t b : reserved)
        if (b != 0)
            throw std::runtime_error("handshake response filler is not zero: " + hexOf(reserved));
    out.user = in.nulString("user name");
    // The auth response is one length byte followed by that many bytes, so a length of 20 consumes
    // 21 bytes in all.
    ByteView auth = in.take(in.le(1, "auth response length"), "auth response");
    out.authResponse.assign(auth.begin(), auth.end());
    out.plugin = in.nulString("plugin name");
    // Nothing may follow the plugin name, so a database name or connection attributes would fail
    // here.
    if (in.remaining() != 0)
        throw std::runtime_error("handshake response has " + std::to_string(in.remaining())
                                 + " bytes after the plugin name");
    return out;
}

Bytes nativeScramble(const std::string &password, ByteView nonce)
{
    // An empty password gives an empty scramble, so only an empty response matches it.
    if (password.empty())
        return {};
    // Stage1 is SHA1 of the password and stage2 is SHA1 of stage1. Here the nonce is hashed before
    // stage2, while sha2Scramble puts stage2 first.
    const Bytes stage1 = digest(EVP_sha1(), {asBytes(password)});
    const Bytes stage2 = digest(EVP_sha1(), {stage1});
    return xorBytes(stage1, digest(EVP_sha1(), {nonce, stage2}));
}

Bytes sha2Scramble(const std::string &password, ByteView nonce)
{
    if (password.empty())
        return {};
    const Bytes stage1 = digest(EVP_sha256(), {asBytes(password)});
    const Bytes stage2 = digest(EVP_sha256(), {stage1});
    return xorBytes(stage1, digest(EVP_sha256(), {stage2, nonce}));
}

bool nativeScrambleMatches(const std::string &password, ByteView nonce, ByteView response)
{
    const Bytes expected = nativeScramble(password, nonce);
    return Bytes(response.begin(), response.end()) == expected;
}

bool sha2ScrambleMatches(const std::string &password, ByteView nonce, ByteView response)
{
    const Bytes expected = sha2Scramble(password, nonce);
    return Bytes(response.begin(), response.end()) == expected;
}

Bytes scrambleFor(const std::string &plugin, const std::string &password, ByteView nonce)
{
    // This check runs before the plugin is looked at, so an unknown plugin with an empty password
    // returns empty instead of throwing.
    if (password.empty())
        return {};
    if (plugin == "mysql_native_password")
        return nativeScramble(password, nonce);
    if (plugin == "caching_sha2_password")
        return sha2Scramble(password, nonce);
    throw std::runtime_error("no scramble for plugin " + plugin);
}

std::string unmaskRsaPassword(ByteView decrypted, ByteView nonce)
{
    if (nonce.empty())
        throw std::runtime_error("cannot unmask a password with an empty nonce");
    std::string out;
    // The nonce repeats: with a 20-byte nonce, byte 20 is XORed with nonce[0] again.
    for (std::size_t i = 0; i < decrypted.size(); ++i)
        out.push_back(static_cast<char>(decrypted[i] ^ nonce[i % nonce.size()]));
    if (out.empty() || out.back() != '\0')
        throw std::runtime_error("decrypted password does not end in 0x00: " + hexOf(asBytes(out)));
    out.pop_back();
    return out;
}

} // namespace velmora::test
