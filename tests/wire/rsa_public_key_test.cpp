/*
 * Tests how a caching_sha2_password public-key packet (0x01 followed by PEM text) becomes PKCS#1
 * key bytes and an RSAPublicKey, and how encryptPassword encrypts with that key. The helpers make
 * one RSA key with OpenSSL and encode it as SubjectPublicKeyInfo or bare PKCS#1 DER. They wrap the
 * DER in a PEM packet and decrypt the results with the private key. Every refusal is compared by
 * the message wireErrorOf returns, so each stage's text is pinned.
 */
#include "wire/rsa_public_key.h"
#include "support/fake_wire_client.h"
#include "wire/wire_error.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <string>

using namespace velmora;
using velmora::test::wireErrorOf;

namespace {

struct KeyFree {
    void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
using PrivateKey = std::unique_ptr<EVP_PKEY, KeyFree>;

// One small key for the whole binary: generation is the slow part.
EVP_PKEY *testKey()
{
    // A function-local static is generated on first use and kept until exit. At 1024 bits every
    // ciphertext is 128 bytes.
    static PrivateKey key(EVP_RSA_gen(1024));
    return key.get();
}

// With out set to null, an i2d_* encoder allocates the buffer itself and returns its length. The
// bytes are copied into Bytes, then the buffer goes back through OPENSSL_free.
Bytes der(int (*encode)(const EVP_PKEY *, unsigned char **))
{
    unsigned char *out = nullptr;
    const int n = encode(testKey(), &out);
    Bytes bytes(out, out + n);
    OPENSSL_free(out);
    return bytes;
}

// i2d_PUBKEY writes SubjectPublicKeyInfo, which is an algorithm identifier plus a BIT STRING.
// i2d_PublicKey on an RSA key writes only the PKCS#1 RSAPublicKey, the bytes the parser should
// extract.
Bytes spki() { return der(&i2d_PUBKEY); }
Bytes pkcs1() { return der(reinterpret_cast<int (*)(const EVP_PKEY *, unsigned char **)>(&i2d_PublicKey)); }

std::string base64(const Bytes &bytes)
{
    // Base64 needs 4 characters per 3 input bytes, rounded up, plus one byte for the NUL that
    // EVP_EncodeBlock writes. For 3 bytes the buffer is 5 and n is 4, so the resize drops the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()), bytes.data(), int(bytes.size()));
    out.resize(std::size_t(n));
    return out;
}

// The key packet a server sends: 0x01, then PEM with the given line ending.
Bytes keyPacket(const Bytes &derBytes, const std::string &eol = "\n")
{
    const std::string b64 = base64(derBytes);
    std::string pem = "-----BEGIN PUBLIC KEY-----" + eol;
    // Breaks the text into 64-character lines, each followed by eol, so only the last line can be
    // shorter.
    for (std::size_t i = 0; i < b64.size(); i += 64) pem += b64.substr(i, 64) + eol;
    pem += "-----END PUBLIC KEY-----" + eol;
    Bytes packet{0x01};
    packet.insert(packet.end(), pem.begin(), pem.end());
    return packet;
}

// A packet with the 0x01 marker but bare text and no PEM armour. The base64 cases use it.
Bytes rawPacket(const std::string &text)
{
    Bytes packet{0x01};
    packet.insert(packet.end(), text.begin(), text.end());
    return packet;
}

// Decrypts with OAEP, using SHA-1 for both the digest and MGF1, so encryptPassword must use the
// same padding. On any failure it returns an empty Bytes, which then fails the size assertion.
Bytes decrypt(const Bytes &cipher)
{
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(testKey(), nullptr),
                                                                     &EVP_PKEY_CTX_free);
    EVP_PKEY_decrypt_init(ctx.get());
    EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING);
    EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha1());
    EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha1());
    // On input size is the buffer's capacity; on output it is the plaintext length.
    std::size_t size = cipher.size();
    Bytes plain(size);
    if (EVP_PKEY_decrypt(ctx.get(), plain.data(), &size, cipher.data(), cipher.size()) <= 0) return {};
    plain.resize(size);
    return plain;
}

} // namespace

TEST(RSAPublicKey, ExtractsThePkcs1KeyWhateverTheLineEndings)
{
    const Bytes expected = pkcs1();
    // The line ending may be \n, \r\n or U+2028; each still yields the PKCS#1 bytes inside the BIT
    // STRING.
    EXPECT_EQ(mysqlRSAPublicKeyBytes(keyPacket(spki())), expected);
    EXPECT_EQ(mysqlRSAPublicKeyBytes(keyPacket(spki(), "\r\n")), expected);
    EXPECT_EQ(mysqlRSAPublicKeyBytes(keyPacket(spki(), "\xE2\x80\xA8")), expected); // U+2028
    EXPECT_NE(mysqlRSAPublicKey(keyPacket(spki(), "\r\n")), nullptr);
}

TEST(RSAPublicKey, TheAlgorithmIdentifierIsNotExamined)
{
    // SEQUENCE { SEQUENCE { INTEGER 5 }, BIT STRING { 0, pkcs1 } }, with long-form lengths.
    const Bytes key = pkcs1();
    // 0x03 is the BIT STRING tag. 0x82 says two length bytes follow, high byte first. The length
    // is the key plus one for the leading 0x00 unused-bits byte.
    Bytes bits{0x03, 0x82, std::uint8_t((key.size() + 1) >> 8), std::uint8_t(key.size() + 1), 0x00};
    bits.insert(bits.end(), key.begin(), key.end());
    Bytes body{0x30, 0x03, 0x02, 0x01, 0x05};
    body.insert(body.end(), bits.begin(), bits.end());
    // The outer SEQUENCE also uses a two-byte length, covering the algorithm part and the BIT
    // STRING.
    Bytes outer{0x30, 0x82, std::uint8_t(body.size() >> 8), std::uint8_t(body.size())};
    outer.insert(outer.end(), body.begin(), body.end());
    outer.push_back(0x99); // bytes after the outer SEQUENCE are ignored
    EXPECT_EQ(mysqlRSAPublicKeyBytes(keyPacket(outer)), key);
}

TEST(RSAPublicKey, MalformedKeyPacketsFailWithTheirMessage)
{
    struct Case {
        const char *name;
        Bytes packet;
        std::string message;
    } const cases[] = {
        {"empty packet", {}, "Expected caching_sha2_password public-key response"},
        {"wrong first byte", {0x02, 'M', 'I'}, "Expected caching_sha2_password public-key response"},
        {"character outside base64", rawPacket("MII@"), "Invalid MySQL RSA public key"},
        {"blank inside a line", rawPacket("MI IB"), "Invalid MySQL RSA public key"},
        {"length not a multiple of four", rawPacket("MII"), "Invalid MySQL RSA public key"},
        {"nothing at all", rawPacket(""), "Invalid RSA DER element"},
        {"outer tag is not a SEQUENCE", keyPacket({0x31, 0x00}), "Invalid RSA DER element"},
        {"indefinite length", keyPacket({0x30, 0x80, 0x00, 0x00}), "Invalid RSA DER length"},
        {"length of five bytes", keyPacket({0x30, 0x85, 1, 1, 1, 1, 1}), "Invalid RSA DER length"},
        {"length bytes missing", keyPacket({0x30, 0x82, 0x01}), "Invalid RSA DER length"},
        {"content longer than the bytes", keyPacket({0x30, 0x05, 0x30, 0x00}), "Truncated RSA DER"},
        {"no BIT STRING", keyPacket({0x30, 0x02, 0x30, 0x00}), "Invalid RSA DER element"},
        {"BIT STRING of one byte", keyPacket({0x30, 0x05, 0x30, 0x00, 0x03, 0x01, 0x00}),
         "Invalid RSA public key bit string"},
        {"BIT STRING with unused bits", keyPacket({0x30, 0x06, 0x30, 0x00, 0x03, 0x02, 0x01, 0xAA}),
         "Invalid RSA public key bit string"},
    };
    // The message tells which stage refused each case. A bad first byte fails before base64; bad
    // text fails in base64; an empty text decodes to nothing and fails at the first DER element.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wireErrorOf([&] { mysqlRSAPublicKeyBytes(c.packet); }), c.message);
    }
}

TEST(RSAPublicKey, AKeyTheCryptoLibraryRefusesIsReported)
{
    // A BIT STRING with zero unused bits around 0xAA passes the DER walk, but it is no RSA key, so
    // only the import step refuses it. Its message is a fixed prefix followed by the library's own
    // reason, which must not be empty.
    const std::string message =
        wireErrorOf([] { mysqlRSAPublicKey(keyPacket({0x30, 0x06, 0x30, 0x00, 0x03, 0x02, 0x00, 0xAA})); });
    EXPECT_EQ(message.rfind("Cannot import MySQL RSA public key: ", 0), 0u) << message;
    EXPECT_GT(message.size(), std::string("Cannot import MySQL RSA public key: ").size());
}

TEST(RSAPublicKey, PasswordIsXoredWithTheRepeatedNonceThenEncrypted)
{
    const RSAPublicKey key = mysqlRSAPublicKey(keyPacket(spki()));
    const Bytes nonce{1, 2, 3, 4};
    for (const std::string password : {"ab", "a longer password"}) {
        SCOPED_TRACE(password);
        const Bytes cipher = encryptPassword(key, password, nonce);
        EXPECT_EQ(cipher.size(), 128u); // the modulus length
        Bytes plain = decrypt(cipher);
        // The plaintext is the password plus a terminating NUL, each byte XORed with nonce[i % 4].
        // For "ab" that is 'a'^1, 'b'^2 and 0^3, so undoing the XOR must leave a final 0.
        ASSERT_EQ(plain.size(), password.size() + 1);
        for (std::size_t i = 0; i < plain.size(); ++i) plain[i] ^= nonce[i % nonce.size()];
        EXPECT_EQ(std::string(plain.begin(), plain.end() - 1), password);
        EXPECT_EQ(plain.back(), 0);
    }
}

TEST(RSAPublicKey, EncryptionFailures)
{
    const RSAPublicKey key = mysqlRSAPublicKey(keyPacket(spki()));
    // An empty nonce is refused before any encryption.
    EXPECT_EQ(wireErrorOf([&] { encryptPassword(key, "pw", {}); }), "Missing MySQL authentication nonce");
    // OAEP with SHA-1 on a 128-byte modulus fits at most 128 - 2*20 - 2 = 86 bytes, so 201 bytes
    // fail inside the library. The error carries the library's reason after the prefix.
    const std::string tooLong = wireErrorOf([&] { encryptPassword(key, std::string(200, 'p'), Bytes{7}); });
    EXPECT_EQ(tooLong.rfind("MySQL RSA encryption failed: ", 0), 0u) << tooLong;
}
