/*
 * Converts the profile list to and from a compact JSON array through the shared json helpers, one
 * object per profile with id, name, host, port, username and database.
 */
#include "model/profile_list_codec.h"

#include "model/json_fields.h"

namespace velmora {

std::optional<QByteArray> encodeProfileList(const std::vector<ConnectionProfile> &profiles)
{
    QJsonArray array;
    // Insertion order does not matter here: QJsonObject keeps its keys sorted, so the written keys
    // come out in alphabetical order.
    for (const ConnectionProfile &profile : profiles) {
        QJsonObject object;
        object.insert(QStringLiteral("id"), json::identifier(profile.id));
        object.insert(QStringLiteral("name"), json::text(profile.name));
        object.insert(QStringLiteral("host"), json::text(profile.host));
        // qint64, so the writer keeps it an integer (3306, not 3306.0) at any size.
        object.insert(QStringLiteral("port"), QJsonValue(static_cast<qint64>(profile.port)));
        object.insert(QStringLiteral("username"), json::text(profile.username));
        object.insert(QStringLiteral("database"), json::text(profile.database));
        array.append(object);
    }
    return json::compact(array);
}

std::optional<std::vector<ConnectionProfile>> decodeProfileList(const QByteArray &bytes)
{
    return json::decodeArray<ConnectionProfile>(bytes, [](const QJsonObject &object) -> std::optional<ConnectionProfile> {
        // Every field is read before any is checked, so the test below sees all six results at
        // once.
        auto id = json::requiredIdentifier(object, "id");
        auto name = json::requiredText(object, "name");
        auto host = json::requiredText(object, "host");
        auto port = json::requiredInteger(object, "port");
        auto username = json::requiredText(object, "username");
        auto database = json::requiredText(object, "database");
        // One missing or mistyped key gives nullopt for this element, which leaves the whole list
        // undecoded.
        if (!id || !name || !host || !port || !username || !database) return std::nullopt;
        return ConnectionProfile{*id, std::move(*name), std::move(*host), *port, std::move(*username), std::move(*database)};
    });
}

} // namespace velmora
