#pragma once

// The fake server's RSA key for caching_sha2_password's full authentication.

#include "fake_mysql_packets.h"

#include <memory>
#include <string>

struct evp_pkey_st;

namespace velmora::test {

class RsaKeyPair {
public:
    // A fresh 2048-bit key. Generating one takes a noticeable fraction of a second, so tests
    // normally share the one from shared().
    RsaKeyPair();
    ~RsaKeyPair();
    RsaKeyPair(const RsaKeyPair &) = delete;
    RsaKeyPair &operator=(const RsaKeyPair &) = delete;

    // One key for the whole test process, made on first use from any thread.
    static const RsaKeyPair &shared();

    // SubjectPublicKeyInfo PEM ("-----BEGIN PUBLIC KEY-----"), lines ending in "\n", as MySQL
    // sends it after the 0x01 marker.
    const std::string &publicKeyPem() const { return pem_; }

    // RSAES-OAEP with SHA-1 and MGF1-SHA-1; throws std::runtime_error when the ciphertext does not
    // decrypt.
    Bytes decryptOaepSha1(ByteView ciphertext) const;

private:
    evp_pkey_st *key_ = nullptr;
    std::string pem_;
};

} // namespace velmora::test
