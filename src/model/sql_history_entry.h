#pragma once

#include "model/reference_date.h"
#include "wire/uuid.h"

#include <string>

namespace velmora {

// One executed statement, as the history keeps it. Entries are made only by the model and
// never edited afterwards.
struct SQLHistoryEntry {
    Uuid id = Uuid::random();
    double executedAt = referenceSecondsNow(); // seconds since 2001-01-01 UTC, see reference_date.h
    std::string connectionName; // the profile's name when the statement ran
    std::string database;
    std::string sql; // as recorded: password literals already redacted
    bool succeeded = false;
    std::string detail; // the status text on success, the error text on failure

    bool operator==(const SQLHistoryEntry &) const = default;
};

} // namespace velmora
