#pragma once

#include "wire/bytes.h"

#include <memory>
#include <string>

struct evp_pkey_st;

namespace velmora {

struct RSAPublicKeyDeleter {
    void operator()(evp_pkey_st *key) const;
};
using RSAPublicKey = std::unique_ptr<evp_pkey_st, RSAPublicKeyDeleter>;

// The PKCS#1 RSAPublicKey inside the PEM SubjectPublicKeyInfo of a caching_sha2_password key
// packet (0x01 + PEM), found by a small DER walk.
Bytes mysqlRSAPublicKeyBytes(ByteView payload);

// The key packet's public key, imported for encryption.
RSAPublicKey mysqlRSAPublicKey(ByteView payload);

// (password + 0x00) XOR the nonce (repeated), encrypted with RSA-OAEP (SHA-1, MGF1-SHA-1).
Bytes encryptPassword(const RSAPublicKey &key, const std::string &password, ByteView nonce);

} // namespace velmora
