/*
 * Generates a 2048-bit RSA key, keeps its public half as PEM text, and decrypts RSA-OAEP
 * ciphertexts with SHA-1 digests using the private half; OpenSSL failures throw through fail().
 */
#include "fake_rsa_key.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <stdexcept>

namespace velmora::test {

namespace {

[[noreturn]] void fail(const std::string &what)
{
    // Reports only the oldest queued OpenSSL error, then clears the queue so a later failure shows
    // no stale reason.
    char reason[256] = "no OpenSSL reason";
    if (unsigned long code = ERR_get_error())
        ERR_error_string_n(code, reason, sizeof reason);
    ERR_clear_error();
    throw std::runtime_error(what + ": " + reason);
}

} // namespace

RsaKeyPair::RsaKeyPair()
{
    key_ = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048));
    if (!key_)
        fail("RSA key generation failed");

    BIO *bio = BIO_new(BIO_s_mem());
    if (!bio || PEM_write_bio_PUBKEY(bio, key_) != 1) {
        BIO_free(bio);
        // Freed here because a constructor that throws never runs the destructor.
        EVP_PKEY_free(key_);
        fail("writing the RSA public key failed");
    }
    char *data = nullptr;
    // Memory BIO data is not NUL-terminated, so the returned length bounds the copy.
    long length = BIO_get_mem_data(bio, &data);
    pem_.assign(data, static_cast<std::size_t>(length));
    BIO_free(bio);
}

RsaKeyPair::~RsaKeyPair()
{
    EVP_PKEY_free(key_);
}

const RsaKeyPair &RsaKeyPair::shared()
{
    static const RsaKeyPair key;
    return key;
}

Bytes RsaKeyPair::decryptOaepSha1(ByteView ciphertext) const
{
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(key_, nullptr);
    std::size_t length = 0;
    // The null-buffer decrypt call only reports an upper bound on the plaintext size; the second
    // call fills out and lowers length to the real size, which resize applies.
    bool ok = ctx && EVP_PKEY_decrypt_init(ctx) == 1
        && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) == 1
        && EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha1()) == 1
        && EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha1()) == 1
        && EVP_PKEY_decrypt(ctx, nullptr, &length, ciphertext.data(), ciphertext.size()) == 1;
    Bytes out(length);
    ok = ok && EVP_PKEY_decrypt(ctx, out.data(), &length, ciphertext.data(), ciphertext.size()) == 1;
    EVP_PKEY_CTX_free(ctx);
    if (!ok)
        fail("RSA-OAEP decryption of " + std::to_string(ciphertext.size()) + " bytes failed");
    out.resize(length);
    return out;
}

} // namespace velmora::test
