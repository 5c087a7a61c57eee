/*
 * Converts plan snapshots to and from a compact JSON array of objects with fixed field names, and
 * builds the one-line label shown for a snapshot. Encoding refuses the whole list when any time
 * value is not finite, because JSON has no form for NaN or infinity. Decoding requires every field
 * in each object. The archive uses this pair of functions as its stored form, so their field names
 * define what is on disk.
 */
#include "plan/velmora_plan_snapshot.h"

#include "model/json_fields.h"
#include "model/locale_dates.h"

#include <cmath>

namespace velmora {

QString VelmoraPlanSnapshot::label() const
{
    // A stored date beyond any representable time leaves the date out rather than the label.
    const QString separator = QStringLiteral(" \u00b7 ");
    // Parts are joined with a spaced middle dot, giving a label such as "<date> · Table · sales".
    return abbreviatedDateTime(dateTimeFromReferenceSeconds(capturedAt)) + separator + QString::fromStdString(format)
           + separator + QString::fromStdString(database);
}

std::string planFormatText(bool useJSON)
{
    // The text returned here is what a snapshot's format field holds and what label() shows.
    return useJSON ? "JSON" : "Table";
}

std::optional<QByteArray> encodePlanSnapshots(const std::vector<VelmoraPlanSnapshot> &snapshots)
{
    QJsonArray array;
    for (const VelmoraPlanSnapshot &snapshot : snapshots) {
        // Checked before the object is built, so a NaN capturedAt in the third of five snapshots
        // makes the whole encoding return nullopt.
        if (!std::isfinite(snapshot.capturedAt) || !std::isfinite(snapshot.elapsedSeconds)) return std::nullopt;
        QJsonObject object;
        object.insert(QStringLiteral("id"), json::identifier(snapshot.id));
        object.insert(QStringLiteral("capturedAt"), snapshot.capturedAt);
        object.insert(QStringLiteral("connectionName"), json::text(snapshot.connectionName));
        object.insert(QStringLiteral("database"), json::text(snapshot.database));
        object.insert(QStringLiteral("statement"), json::text(snapshot.statement));
        object.insert(QStringLiteral("format"), json::text(snapshot.format));
        object.insert(QStringLiteral("columnNames"), json::textArray(snapshot.columnNames));
        object.insert(QStringLiteral("resultRows"), json::textTable(snapshot.resultRows));
        object.insert(QStringLiteral("elapsedSeconds"), snapshot.elapsedSeconds);
        array.append(object);
    }
    // Whatever json::compact yields is returned as it is, including an empty optional.
    return json::compact(array);
}

std::optional<std::vector<VelmoraPlanSnapshot>> decodePlanSnapshots(const QByteArray &bytes)
{
    return json::decodeArray<VelmoraPlanSnapshot>(
        bytes, [](const QJsonObject &object) -> std::optional<VelmoraPlanSnapshot> {
            // Every field is looked up before any is checked, so an object missing several fields
            // is rejected in one test.
            auto id = json::requiredIdentifier(object, "id");
            auto capturedAt = json::requiredNumber(object, "capturedAt");
            auto connectionName = json::requiredText(object, "connectionName");
            auto database = json::requiredText(object, "database");
            auto statement = json::requiredText(object, "statement");
            auto format = json::requiredText(object, "format");
            auto columnNames = json::requiredTextArray(object, "columnNames");
            auto resultRows = json::requiredTextTable(object, "resultRows");
            auto elapsedSeconds = json::requiredNumber(object, "elapsedSeconds");
            // One missing or mistyped field rejects this object.
            if (!id || !capturedAt || !connectionName || !database || !statement || !format || !columnNames
                || !resultRows || !elapsedSeconds)
                return std::nullopt;
            // The values are given by position, in the order of VelmoraPlanSnapshot's fields.
            return VelmoraPlanSnapshot{*id,
                                       *capturedAt,
                                       std::move(*connectionName),
                                       std::move(*database),
                                       std::move(*statement),
                                       std::move(*format),
                                       std::move(*columnNames),
                                       std::move(*resultRows),
                                       *elapsedSeconds};
        });
}

} // namespace velmora
