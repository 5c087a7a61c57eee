#pragma once

#include "wire/connection_profile.h"

#include <optional>

namespace velmora {

// What the connection editor did to one profile: the profile as the editor was filled with it
// and as the user left it. Other windows on the same settings file may change the profile while
// the editor is open, so saving takes only the fields the user changed and leaves the rest as
// they are stored by then.
struct ProfileEdit {
    // None for a profile the editor made (New Connection): it is stored whole.
    std::optional<ConnectionProfile> original;
    ConnectionProfile edited;

    // `stored`, the profile as it is stored now, with each field the user changed taken from
    // `edited`. A new profile, or one whose identifier the editor did not start from, is
    // `edited` whole.
    ConnectionProfile appliedTo(const ConnectionProfile &stored) const;
};

} // namespace velmora
