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

} // namespace velmora
