#pragma once

#include "wire/uuid.h"

#include <array>
#include <cstdint>
#include <string>

namespace velmora {

// Where and as whom to connect. The password is not part of it: it lives in the system keyring
// under `id`, which also keys the profile's open session.
struct ConnectionProfile {
    Uuid id = Uuid::random();
    std::string name = "Local MySQL";
    std::string host = "127.0.0.1";
    std::int64_t port = 3306;
    std::string username = "root";
    std::string database; // default schema; empty for none

    // All six fields: a session opened for a profile is replaced when any of them changes.
    bool operator==(const ConnectionProfile &) const = default;
};

// The key of a profile's second session. The views that select a database of their own choosing
// (the schema editor, the transfer dialog) run there, so that the USE they need never moves the
// session the editor's statements run on. It is the profile's identifier with the variant bits
// that no random identifier carries, so it is never a profile's own.
inline Uuid asideSessionKey(const Uuid &profileID)
{
    std::array<std::uint8_t, 16> key = profileID.bytes();
    key[8] ^= 0x40;
    return Uuid::fromBytes(key);
}

// The same profile keyed for its second session.
inline ConnectionProfile onAsideSession(ConnectionProfile profile)
{
    profile.id = asideSessionKey(profile.id);
    return profile;
}

} // namespace velmora

template <>
struct std::hash<velmora::ConnectionProfile> {
    std::size_t operator()(const velmora::ConnectionProfile &p) const noexcept
    {
        std::size_t h = std::hash<velmora::Uuid>{}(p.id);
        const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
        mix(std::hash<std::string>{}(p.name));
        mix(std::hash<std::string>{}(p.host));
        mix(std::hash<std::int64_t>{}(p.port));
        mix(std::hash<std::string>{}(p.username));
        mix(std::hash<std::string>{}(p.database));
        return h;
    }
};
