#include "wire/utf8.h"

#include <cstring>

namespace velmora {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at p (at most `left` bytes), or 0 when the bytes
// there are ill-formed; `bad` then says how many bytes the maximal ill-formed subpart spans.
std::size_t sequenceLength(const std::uint8_t *p, std::size_t left, std::size_t &bad)
{
    const std::uint8_t b0 = p[0];
    std::size_t need;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b0 < 0x80) {
        return 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        if (b0 == 0xE0) lo = 0xA0;          // no overlongs
        else if (b0 == 0xED) hi = 0x9F;     // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0) lo = 0x90;          // no overlongs
        else if (b0 == 0xF4) hi = 0x8F;     // nothing above U+10FFFF
    } else {
        bad = 1;
        return 0;
    }
    std::size_t i = 1;
    for (; i <= need; ++i) {
        if (i >= left) break;
        const std::uint8_t b = p[i];
        const std::uint8_t low = i == 1 ? lo : 0x80;
        const std::uint8_t high = i == 1 ? hi : 0xBF;
        if (b < low || b > high) break;
    }
    if (i == need + 1) return i;
    bad = i; // the lead byte and the continuation bytes that still fit form one subpart
    return 0;
}

// Index of the first byte that is not plain ASCII, checking eight bytes at a time.
std::size_t asciiPrefix(const std::uint8_t *p, std::size_t n)
{
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ULL) break;
    }
    while (i < n && p[i] < 0x80) ++i;
    return i;
}

} // namespace

bool isAscii(ByteView bytes)
{
    return asciiPrefix(bytes.data(), bytes.size()) == bytes.size();
}

bool isValidUtf8(ByteView bytes)
{
    const std::uint8_t *p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        i += asciiPrefix(p + i, n - i);
        if (i >= n) break;
        std::size_t bad = 0;
        const std::size_t len = sequenceLength(p + i, n - i, bad);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

void appendUtf8Lossy(std::string &out, ByteView bytes)
{
    const std::uint8_t *p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    std::size_t runStart = 0;
    while (i < n) {
        i += asciiPrefix(p + i, n - i);
        if (i >= n) break;
        std::size_t bad = 0;
        const std::size_t len = sequenceLength(p + i, n - i, bad);
        if (len > 0) {
            i += len;
            continue;
        }
        out.append(reinterpret_cast<const char *>(p + runStart), i - runStart);
        out.append(kReplacement, 3);
        i += bad;
        runStart = i;
    }
    out.append(reinterpret_cast<const char *>(p + runStart), n - runStart);
}

Utf8CodePoint decodeUtf8CodePoint(ByteView bytes)
{
    const std::uint8_t *p = bytes.data();
    std::size_t bad = 0;
    const std::size_t len = sequenceLength(p, bytes.size(), bad);
    switch (len) {
    case 0:
        return {U'\uFFFD', bad};
    case 1:
        return {p[0], 1};
    case 2:
        return {char32_t(p[0] & 0x1F) << 6 | char32_t(p[1] & 0x3F), 2};
    case 3:
        return {char32_t(p[0] & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | char32_t(p[2] & 0x3F), 3};
    default:
        return {char32_t(p[0] & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6
                    | char32_t(p[3] & 0x3F),
                4};
    }
}

std::string decodeUtf8Lossy(ByteView bytes)
{
    std::string out;
    out.reserve(bytes.size());
    appendUtf8Lossy(out, bytes);
    return out;
}

} // namespace velmora
