#pragma once

#include "model/sql_history_entry.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace velmora {

// The stored history: a compact JSON array, newest first, of objects with the keys "id",
// "executedAt" (seconds since 2001-01-01 UTC as a JSON number), "connectionName", "database",
// "sql", "succeeded" (a JSON Boolean) and "detail".
// No value when a date is not finite: JSON has no spelling for it, and writing one anyway would
// leave a list that no longer reads back.
std::optional<QByteArray> encodeHistoryList(const std::vector<SQLHistoryEntry> &entries);
// All or nothing, as for the other lists; keys beyond the seven are ignored.
std::optional<std::vector<SQLHistoryEntry>> decodeHistoryList(const QByteArray &bytes);

} // namespace velmora
