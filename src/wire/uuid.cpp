/*
 * Generates, imports, parses and prints 16-byte identifiers. random() fills the bytes from
 * OpenSSL's generator, or from std::random_device when RAND_bytes fails, then stamps the version
 * and variant bits. parse() and toString() share the 8-4-4-4-12 layout: parse takes either case,
 * toString writes upper case.
 */
#include "wire/uuid.h"

#include "wire/ascii_case.h"
#include "wire/crypto_library.h"

#include <openssl/rand.h>

#include <random>
#include <stdexcept>

namespace velmora {

Uuid Uuid::random()
{
    prepareCryptoLibrary();
    Uuid id;
    if (RAND_bytes(id.bytes_.data(), static_cast<int>(id.bytes_.size())) != 1) {
        std::random_device device;
        for (auto &b : id.bytes_) b = static_cast<std::uint8_t>(device());
    }
    // Top nibble of byte 6 becomes the version 4, e.g. 0xA7 becomes 0x47.
    id.bytes_[6] = static_cast<std::uint8_t>((id.bytes_[6] & 0x0F) | 0x40);
    // Top two bits of byte 8 become binary 10, e.g. 0xF3 becomes 0xB3.
    id.bytes_[8] = static_cast<std::uint8_t>((id.bytes_[8] & 0x3F) | 0x80);
    return id;
}

Uuid Uuid::fromBytes(const std::array<std::uint8_t, 16> &bytes)
{
    Uuid id;
    id.bytes_ = bytes;
    return id;
}

namespace {

bool isDashPosition(std::size_t i)
{
    return i == 8 || i == 13 || i == 18 || i == 23;
}

} // namespace

std::optional<Uuid> Uuid::parse(std::string_view text)
{
    if (text.size() != 36) return std::nullopt;
    Uuid id;
    std::size_t byte = 0;
    // Dashes advance i by one and hex pairs by two, so the 32 digits fill all 16 bytes.
    for (std::size_t i = 0; i < 36;) {
        if (isDashPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int hi = asciiHexValue(text[i]);
        const int lo = asciiHexValue(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        id.bytes_[byte++] = static_cast<std::uint8_t>(hi << 4 | lo);
        i += 2;
    }
    return id;
}

std::string Uuid::toString() const
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // A dash before bytes 4, 6, 8 and 10 lands at text positions 8, 13, 18 and 23, which are
        // the ones parse() expects.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(digits[bytes_[i] >> 4]);
        out.push_back(digits[bytes_[i] & 0x0F]);
    }
    return out;
}

bool Uuid::isNull() const
{
    for (std::uint8_t b : bytes_)
        if (b != 0) return false;
    return true;
}

} // namespace velmora
