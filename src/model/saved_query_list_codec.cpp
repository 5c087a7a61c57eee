/*
 * Writes the saved queries as a compact JSON array with one object per query holding "id", "name"
 * and "sql", and reads such an array back through the shared json helpers.
 */
#include "model/saved_query_list_codec.h"

#include "model/json_fields.h"

namespace velmora {

std::optional<QByteArray> encodeSavedQueryList(const std::vector<SavedSQLQuery> &queries)
{
    QJsonArray array;
    for (const SavedSQLQuery &query : queries) {
        QJsonObject object;
        object.insert(QStringLiteral("id"), json::identifier(query.id));
        object.insert(QStringLiteral("name"), json::text(query.name));
        object.insert(QStringLiteral("sql"), json::text(query.sql));
        // Objects are appended in the list's own order.
        array.append(object);
    }
    return json::compact(array);
}

std::optional<std::vector<SavedSQLQuery>> decodeSavedQueryList(const QByteArray &bytes)
{
    return json::decodeArray<SavedSQLQuery>(bytes, [](const QJsonObject &object) -> std::optional<SavedSQLQuery> {
        auto id = json::requiredIdentifier(object, "id");
        auto name = json::requiredText(object, "name");
        auto sql = json::requiredText(object, "sql");
        // If any of the three required keys fails, that object yields no query.
        if (!id || !name || !sql) return std::nullopt;
        return SavedSQLQuery{*id, std::move(*name), std::move(*sql)};
    });
}

} // namespace velmora
