#pragma once

#include <QString>

#include <optional>

namespace velmora {

// What a termination does to a session: stop its statement (KILL QUERY, the session stays)
// or end the session (KILL CONNECTION).
enum class VelmoraProcessAction { query, connection };

// "Stop query for" or "Disconnect": the action's identity, never translated.
QString rawValue(VelmoraProcessAction action);
// The action whose raw value is exactly `rawValue` (letter case counts), if any.
std::optional<VelmoraProcessAction> processActionFromRawValue(const QString &rawValue);

} // namespace velmora
