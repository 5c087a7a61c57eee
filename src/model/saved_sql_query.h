#pragma once

#include "wire/uuid.h"

#include <string>

namespace velmora {

// A named statement the user keeps for reuse. Never edited in place: opening one copies its
// text into a new tab.
struct SavedSQLQuery {
    Uuid id = Uuid::random();
    std::string name;
    std::string sql;

    bool operator==(const SavedSQLQuery &) const = default;
};

} // namespace velmora
