#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// What a termination does to a session: stop its statement (KILL QUERY, the session stays)
// or end the session (KILL CONNECTION).
enum class VelmoraProcessAction { query, connection };

// "Stop query for" or "Disconnect": the action's identity, never translated.
QString rawValue(VelmoraProcessAction action);
// The action whose raw value is exactly `rawValue` (letter case counts), if any.
std::optional<VelmoraProcessAction> processActionFromRawValue(const QString &rawValue);

// A session id as the process list writes it: decimal digits only, non-zero, within 64 bits.
std::optional<std::uint64_t> sessionNumber(std::string_view text);

// "KILL QUERY <n>" or "KILL CONNECTION <n>".
std::string killStatement(VelmoraProcessAction action, std::uint64_t session);

} // namespace velmora
