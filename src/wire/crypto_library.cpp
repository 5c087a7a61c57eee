#include "wire/crypto_library.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <mutex>

namespace velmora {

void prepareCryptoLibrary()
{
    static std::once_flag prepared;
    std::call_once(prepared, [] {
        OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
        // A fetched method stays in the store's cache once freed here, for later implicit fetches.
        EVP_MD_free(EVP_MD_fetch(nullptr, "SHA1", nullptr));
        EVP_MD_free(EVP_MD_fetch(nullptr, "SHA256", nullptr));
        EVP_KEYMGMT_free(EVP_KEYMGMT_fetch(nullptr, "RSA", nullptr));
        EVP_ASYM_CIPHER_free(EVP_ASYM_CIPHER_fetch(nullptr, "RSA", nullptr));
        // The random generator fetches its own methods (the DRBG and its cipher) on first use:
        // identifiers and the RSA padding draw from it on any thread.
        unsigned char byte = 0;
        (void)RAND_bytes(&byte, 1);
    });
}

void releaseCryptoThreadState()
{
    OPENSSL_thread_stop();
}

} // namespace velmora
