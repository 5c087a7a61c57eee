/*
 * Converts SQL history entries to compact JSON array bytes and back, one object of seven keys per
 * entry, read and written through the shared json helpers. Encoding gives up on the whole list at
 * the first non-finite execution time. Decoding gives json::decodeArray one lambda that turns each
 * object into an entry.
 */
#include "model/history_list_codec.h"

#include "model/json_fields.h"

#include <cmath>

namespace velmora {

std::optional<QByteArray> encodeHistoryList(const std::vector<SQLHistoryEntry> &entries)
{
    QJsonArray array;
    for (const SQLHistoryEntry &entry : entries) {
        // A single NaN or infinite time rejects the whole list, not just this entry, so no partial
        // output is ever returned.
        if (!std::isfinite(entry.executedAt)) return std::nullopt;
        QJsonObject object;
        object.insert(QStringLiteral("id"), json::identifier(entry.id));
        // The writer prints the shortest text that reads back as the same double.
        object.insert(QStringLiteral("executedAt"), entry.executedAt);
        object.insert(QStringLiteral("connectionName"), json::text(entry.connectionName));
        object.insert(QStringLiteral("database"), json::text(entry.database));
        object.insert(QStringLiteral("sql"), json::text(entry.sql));
        object.insert(QStringLiteral("succeeded"), entry.succeeded);
        object.insert(QStringLiteral("detail"), json::text(entry.detail));
        array.append(object);
    }
    return json::compact(array);
}

std::optional<std::vector<SQLHistoryEntry>> decodeHistoryList(const QByteArray &bytes)
{
    return json::decodeArray<SQLHistoryEntry>(bytes, [](const QJsonObject &object) -> std::optional<SQLHistoryEntry> {
        auto id = json::requiredIdentifier(object, "id");
        auto executedAt = json::requiredNumber(object, "executedAt");
        auto connectionName = json::requiredText(object, "connectionName");
        auto database = json::requiredText(object, "database");
        auto sql = json::requiredText(object, "sql");
        auto succeeded = json::requiredBool(object, "succeeded");
        auto detail = json::requiredText(object, "detail");
        // Every field is read before any is checked, so any one the required readers return empty
        // for leaves this object with no entry.
        if (!id || !executedAt || !connectionName || !database || !sql || !succeeded || !detail) return std::nullopt;
        // The values follow the order of SQLHistoryEntry's members, and the text fields are moved
        // out of their optionals.
        return SQLHistoryEntry{*id, *executedAt, std::move(*connectionName), std::move(*database),
                               std::move(*sql), *succeeded, std::move(*detail)};
    });
}

} // namespace velmora
