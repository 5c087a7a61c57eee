#pragma once

#include "wire/connection_profile.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace velmora {

// The stored profile list: a compact JSON array of objects with the keys "id", "name",
// "host", "port" (a JSON integer), "username" and "database". It never holds a password.
// Encoding cannot fail today; the optional keeps the three list codecs alike for the caller.
std::optional<QByteArray> encodeProfileList(const std::vector<ConnectionProfile> &profiles);
// No value when the bytes are not such an array or any element lacks a key or has a value of
// the wrong type; keys beyond the six are ignored.
std::optional<std::vector<ConnectionProfile>> decodeProfileList(const QByteArray &bytes);

} // namespace velmora
