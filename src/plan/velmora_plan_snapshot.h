#pragma once

#include "model/reference_date.h"
#include "wire/uuid.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// One saved EXPLAIN result and what it was taken for. Snapshots of every statement and
// connection share one stored list (VelmoraPlanArchive); a sheet matches them to its own
// statement, database and connection before offering one as a baseline.
struct VelmoraPlanSnapshot {
    Uuid id = Uuid::random();
    double capturedAt = referenceSecondsNow(); // seconds since 2001-01-01 UTC, see reference_date.h
    std::string connectionName; // the selected profile's name
    std::string database;       // the effective database of the run
    std::string statement;      // the normalised statement that was explained
    std::string format;         // "Table" or "JSON"
    std::vector<std::string> columnNames;
    std::vector<std::vector<std::string>> resultRows;
    double elapsedSeconds = 0; // 0 when the run's duration was not known

    // "<abbreviated date and short time> · <format> · <database>", in the user's locale and time
    // zone: "Dec 13, 2025 at 6:42 PM · JSON · shop" in American English.
    QString label() const;

    bool operator==(const VelmoraPlanSnapshot &) const = default;
};

// The format text of a plan run: "JSON" for a JSON plan, "Table" for a tabular one. Snapshots
// record it and a comparison expects the baseline's to match the current plan's.
std::string planFormatText(bool useJSON);

// The stored form: a compact JSON array of objects with exactly the nine field names as keys,
// "capturedAt" as seconds since 2001-01-01 UTC and "id" as upper-case UUID text.
// No value when a number is not finite: JSON cannot spell it.
std::optional<QByteArray> encodePlanSnapshots(const std::vector<VelmoraPlanSnapshot> &snapshots);
// All or nothing: every object must have all nine keys with values of the right JSON type.
std::optional<std::vector<VelmoraPlanSnapshot>> decodePlanSnapshots(const QByteArray &bytes);

} // namespace velmora
