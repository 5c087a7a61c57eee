#include "wire/greeting.h"

#include "wire/byte_cursor.h"
#include "wire/wire_messages.h"

#include <algorithm>

namespace velmora {

ServerGreeting parseGreeting(ByteView payload)
{
    ByteCursor cursor(payload);
    // An ERR packet in place of the greeting fails here too: its first byte is 0xFF.
    if (cursor.u8() != 10) throw wireError(WireMessage::UnsupportedHandshake);
    cursor.nulString();  // server version
    const std::int64_t connectionId = cursor.u32();
    const ByteView part1 = cursor.take(8);
    cursor.take(1);      // filler
    const std::int64_t lower = cursor.u16();
    cursor.take(1);      // character set
    const std::int64_t status = cursor.u16();
    const std::int64_t upper = cursor.u16();
    const std::int64_t authLen = cursor.u8();
    cursor.take(10);     // reserved
    // Part 2 is read at its full width whatever the capability flags say.
    const ByteView part2 = cursor.take(std::max<std::int64_t>(13, authLen - 8));

    ServerGreeting greeting;
    greeting.connectionId = static_cast<std::uint32_t>(connectionId);
    greeting.capabilities = static_cast<std::uint32_t>(lower | upper << 16);
    greeting.status = static_cast<std::uint16_t>(status);
    greeting.salt.assign(part1.begin(), part1.end());
    const auto fromPart2 = static_cast<std::size_t>(std::max<std::int64_t>(0, authLen - 9));
    greeting.salt.insert(greeting.salt.end(), part2.begin(),
                         part2.begin() + static_cast<std::ptrdiff_t>(std::min(fromPart2, part2.size())));
    // Servers without plugin authentication end here; a name without its 0x00 counts as none.
    // Whatever a newer server adds after the name is left unread.
    const ByteView rest = payload.subspan(static_cast<std::size_t>(cursor.offset()));
    const bool named = std::find(rest.begin(), rest.end(), std::uint8_t{0}) != rest.end();
    greeting.plugin = named ? cursor.nulString() : "mysql_native_password";
    return greeting;
}

Bytes buildHandshakeResponse(std::uint32_t serverCapabilities, const std::string &user, ByteView authResponse,
                             const std::string &plugin)
{
    Bytes out;
    out.reserve(32 + user.size() + 2 + authResponse.size() + plugin.size() + 1);
    const auto append = [&out](auto bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); };
    append(le32(serverCapabilities & kClientFlagMask));
    append(le32(kClientMaxPacket));
    out.push_back(kClientCharset);
    out.insert(out.end(), 23, 0);
    append(asBytes(user));
    out.push_back(0);
    out.push_back(static_cast<std::uint8_t>(authResponse.size()));
    append(authResponse);
    append(asBytes(plugin));
    out.push_back(0);
    return out;
}

AuthSwitchRequest parseAuthSwitch(ByteView payload)
{
    ByteCursor cursor(payload, 1);
    AuthSwitchRequest request;
    request.plugin = cursor.nulString();
    const ByteView rest = payload.subspan(static_cast<std::size_t>(cursor.offset()));
    request.salt.assign(rest.begin(), rest.end());
    if (!request.salt.empty() && request.salt.back() == 0) request.salt.pop_back();
    return request;
}

} // namespace velmora
