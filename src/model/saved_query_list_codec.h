#pragma once

#include "model/saved_sql_query.h"

#include <QByteArray>

#include <optional>
#include <vector>

namespace velmora {

// The stored saved queries: a compact JSON array, newest first, of objects with the keys
// "id", "name" and "sql". Encoding cannot fail today; the optional keeps the list codecs alike.
std::optional<QByteArray> encodeSavedQueryList(const std::vector<SavedSQLQuery> &queries);
// All or nothing, as for the other lists; keys beyond the three are ignored.
std::optional<std::vector<SavedSQLQuery>> decodeSavedQueryList(const QByteArray &bytes);

} // namespace velmora
