#pragma once

#include "wire/bytes.h"

#include <string>
#include <string_view>

namespace velmora {

Bytes sha1(ByteView data);
Bytes sha256(ByteView data);

// The login scramble of mysql_native_password (20 bytes) or caching_sha2_password (32 bytes);
// empty for an empty password whatever the plugin.
Bytes authResponse(const std::string &password, ByteView salt, const std::string &plugin);

// True only for "localhost", "127.0.0.1" and "::1", compared case-insensitively; nothing is
// trimmed or resolved.
bool isLoopbackHost(std::string_view host);

} // namespace velmora
