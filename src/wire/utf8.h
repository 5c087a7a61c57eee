#pragma once

#include "wire/bytes.h"

#include <string>

namespace velmora {

// True when every byte is below 0x80.
bool isAscii(ByteView bytes);

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(ByteView bytes);

// Appends the bytes as UTF-8 text; every maximal ill-formed subsequence becomes one U+FFFD.
void appendUtf8Lossy(std::string &out, ByteView bytes);

// The bytes as UTF-8 text, ill-formed subsequences replaced by U+FFFD.
std::string decodeUtf8Lossy(ByteView bytes);

struct Utf8CodePoint {
    char32_t value;
    std::size_t length; // bytes taken, at least 1
};

// The code point the bytes start with (they must not be empty). A maximal ill-formed
// subsequence reads as one U+FFFD spanning its bytes, as in decodeUtf8Lossy.
Utf8CodePoint decodeUtf8CodePoint(ByteView bytes);

} // namespace velmora
