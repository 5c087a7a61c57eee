/*
 * Extracts the RSA public key from a caching_sha2_password key packet and uses it to encrypt a
 * password. The bytes after the packet's 0x01 marker are decoded as UTF-8. pemBody then drops the
 * armour lines and blanks, decodeBase64 turns the rest into DER, and DerReader walks the
 * SubjectPublicKeyInfo down to the BIT STRING that holds the PKCS#1 key. mysqlRSAPublicKey hands
 * those bytes to OpenSSL, and encryptPassword masks the password with the nonce before OAEP
 * encryption. Failures are thrown as wireError, with OpenSSL's message where it gave one.
 */
#include "wire/rsa_public_key.h"

#include "wire/crypto_library.h"
#include "wire/utf8.h"
#include "wire/wire_messages.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <array>
#include <string_view>

namespace velmora {
namespace {

// The newline characters that split PEM text into lines, as UTF-8.
bool newlineAt(std::string_view text, std::size_t i, std::size_t &width)
{
    const auto c = static_cast<unsigned char>(text[i]);
    // 0x0A to 0x0D covers LF, VT, FF and CR, so CRLF counts as two newlines with an empty line
    // between them.
    if (c >= 0x0A && c <= 0x0D) {
        width = 1;
        return true;
    }
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
        width = 2; // U+0085
        return true;
    }
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
        width = 3; // U+2028, U+2029
        return true;
    }
    return false;
}

// Any other byte sets width to 1, so callers can always advance by width.
bool isTrimmable(std::string_view text, std::size_t i, std::size_t &width)
{
    if (newlineAt(text, i, width)) return true;
    const auto c = static_cast<unsigned char>(text[i]);
    width = 1;
    return c == ' ' || c == '\t';
}

// Joins every line that does not start with five dashes, so BEGIN and END lines drop out whatever
// their label, and base64 split over lines joins up.
std::string pemBody(std::string_view text)
{
    std::string joined;
    std::size_t lineStart = 0;
    const auto flushLine = [&](std::size_t end) {
        const std::string_view line = text.substr(lineStart, end - lineStart);
        if (line.substr(0, 5) != "-----") joined.append(line);
    };
    for (std::size_t i = 0; i < text.size();) {
        std::size_t width = 0;
        if (newlineAt(text, i, width)) {
            flushLine(i);
            i += width;
            lineStart = i;
        } else {
            ++i;
        }
    }
    // The last line has no newline after it, so it is flushed here.
    flushLine(text.size());

    // Trim blanks and newlines at both ends (joined lines hold no newline, only what was inside them).
    std::size_t begin = 0;
    std::size_t width = 0;
    while (begin < joined.size() && isTrimmable(joined, begin, width)) begin += width;
    std::size_t end = joined.size();
    while (end > begin) {
        const auto c = static_cast<unsigned char>(joined[end - 1]);
        if (c == ' ' || c == '\t' || (c >= 0x0A && c <= 0x0D)) {
            --end;
        } else {
            break;
        }
    }
    return joined.substr(begin, end - begin);
}

// Returns -1 for any byte outside the standard alphabet, including '=', which decodeBase64 handles
// before calling this.
int base64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Strict base64: whole groups of four, padding only at the very end, nothing outside the alphabet.
bool decodeBase64(std::string_view text, Bytes &out)
{
    // A length that is not a multiple of 4 fails, so unpadded base64 is rejected.
    if (text.size() % 4 != 0) return false;
    out.clear();
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            // '=' counts only in the third or fourth place of the final group: "QQ==" yields one
            // byte and "QUI=" yields two.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0) return false; // data after padding
            v[k] = base64Value(c);
            if (v[k] < 0) return false;
        }
        // Four 6-bit values make 24 bits, written high byte first; each '=' drops one trailing
        // byte.
        const std::uint32_t group = std::uint32_t(v[0]) << 18 | std::uint32_t(v[1]) << 12 | std::uint32_t(v[2]) << 6 |
                                    std::uint32_t(v[3]);
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        if (padding < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
        if (padding < 1) out.push_back(static_cast<std::uint8_t>(group));
    }
    return true;
}

// A minimal DER walk: just enough to reach the key inside a SubjectPublicKeyInfo.
class DerReader {
public:
    explicit DerReader(ByteView der) : der_(der) {}

    // A first byte below 0x80 is the length itself. Otherwise its low bits count 1 to 4 length
    // bytes that follow, so 0x82 0x01 0x0F reads as 271, and 0x80 or a count above 4 is rejected.
    std::size_t length()
    {
        if (index_ >= der_.size()) throw wireError(WireMessage::InvalidDerLength);
        const std::uint8_t b = der_[index_++];
        if (b < 0x80) return b;
        const std::size_t n = b & 0x7F;
        if (n == 0 || n > 4 || der_.size() - index_ < n) throw wireError(WireMessage::InvalidDerLength);
        std::size_t value = 0;
        for (std::size_t i = 0; i < n; ++i) value = value << 8 | der_[index_++];
        return value;
    }

    // The content range of the element at the index, which must carry `tag`.
    std::pair<std::size_t, std::size_t> element(std::uint8_t tag)
    {
        // Leaves the index just past the content, so repeated calls read siblings; seek to the
        // content start to step inside.
        if (index_ >= der_.size() || der_[index_] != tag) throw wireError(WireMessage::InvalidDerElement);
        ++index_;
        const std::size_t size = length();
        // Comparing against the bytes remaining avoids overflow from adding size to the index.
        if (der_.size() - index_ < size) throw wireError(WireMessage::TruncatedDer);
        const std::size_t start = index_;
        index_ += size;
        return {start, start + size};
    }

    void seek(std::size_t index) { index_ = index; }

private:
    ByteView der_;
    std::size_t index_ = 0;
};

std::string opensslError()
{
    // Takes the earliest queued error and clears the rest, so no stale error shows up in a later
    // message.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "unknown error";
    std::array<char, 256> text{};
    ERR_error_string_n(code, text.data(), text.size());
    return text.data();
}

} // namespace

void RSAPublicKeyDeleter::operator()(evp_pkey_st *key) const
{
    EVP_PKEY_free(key);
}

Bytes mysqlRSAPublicKeyBytes(ByteView payload)
{
    if (payload.empty() || payload[0] != 0x01)
        throw wireError(WireMessage::ExpectedKeyPacket);
    const std::string text = decodeUtf8Lossy(payload.subspan(1));
    Bytes der;
    if (!decodeBase64(pemBody(text), der)) throw wireError(WireMessage::InvalidKeyText);

    DerReader reader(der);
    const auto outer = reader.element(0x30);
    // Returns to the outer SEQUENCE's content, so the next read is its first child rather than the
    // next sibling.
    reader.seek(outer.first);
    reader.element(0x30); // AlgorithmIdentifier, not examined
    const auto bits = reader.element(0x03);
    // The BIT STRING's first content byte counts unused bits and must be 0, and at least one key
    // byte must follow it.
    if (bits.second - bits.first < 2 || der[bits.first] != 0) throw wireError(WireMessage::InvalidKeyBitString);
    return Bytes(der.begin() + static_cast<std::ptrdiff_t>(bits.first + 1),
                 der.begin() + static_cast<std::ptrdiff_t>(bits.second));
}

RSAPublicKey mysqlRSAPublicKey(ByteView payload)
{
    prepareCryptoLibrary();
    const Bytes pkcs1 = mysqlRSAPublicKeyBytes(payload);
    // Emptying the queue first makes opensslError report what d2i_PublicKey queued.
    ERR_clear_error();
    const unsigned char *p = pkcs1.data();
    // d2i_PublicKey advances p past what it parsed, so a copy of the data pointer is passed rather
    // than pkcs1's own.
    RSAPublicKey key(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(pkcs1.size())));
    if (!key) throw wireError(WireMessage::KeyImportFailed, opensslError());
    return key;
}

Bytes encryptPassword(const RSAPublicKey &key, const std::string &password, ByteView nonce)
{
    prepareCryptoLibrary();
    if (nonce.empty()) throw wireError(WireMessage::MissingNonce);
    Bytes plain(password.begin(), password.end());
    // The terminating zero is masked too: with nonce "abc" and password "xy", the bytes x^a, y^b
    // and 0^c are encrypted.
    plain.push_back(0);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] ^= nonce[i % nonce.size()];

    ERR_clear_error();
    // The unique_ptr frees the context on every throw below.
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                     &EVP_PKEY_CTX_free);
    std::size_t size = 0;
    // The first EVP_PKEY_encrypt call, with no output buffer, only reports the maximum size; the
    // second writes the ciphertext and sets size to its real length.
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha1()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha1()) <= 0 ||
        EVP_PKEY_encrypt(ctx.get(), nullptr, &size, plain.data(), plain.size()) <= 0)
        throw wireError(WireMessage::EncryptionFailed, opensslError());
    Bytes cipher(size);
    if (EVP_PKEY_encrypt(ctx.get(), cipher.data(), &size, plain.data(), plain.size()) <= 0)
        throw wireError(WireMessage::EncryptionFailed, opensslError());
    cipher.resize(size);
    return cipher;
}

} // namespace velmora
