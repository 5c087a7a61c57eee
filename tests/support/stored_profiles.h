#pragma once

#include "model/database_model.h"
#include "model/profile_list_codec.h"
#include "model/settings_store.h"
#include "wire/connection_profile.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace velmora::test {

// The connection profiles as the settings file holds them now: nothing when the list is
// absent or does not decode.
inline std::optional<std::vector<ConnectionProfile>> storedProfiles()
{
    return decodeProfileList(SettingsStore::readData(DatabaseModel::storageKey).value_or(QByteArray()));
}

} // namespace velmora::test
