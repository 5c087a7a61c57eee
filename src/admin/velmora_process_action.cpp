/*
 * Converts a termination action to and from its untranslated raw value, reads a session number
 * from text, and spells the KILL statement for an action and a session.
 */
#include "admin/velmora_process_action.h"

#include <algorithm>
#include <charconv>

namespace velmora {

QString rawValue(VelmoraProcessAction action)
{
    switch (action) {
    case VelmoraProcessAction::query:
        return QStringLiteral("Stop query for");
    case VelmoraProcessAction::connection:
        return QStringLiteral("Disconnect");
    }
    // Reached only for a value outside the two enumerators.
    return {};
}

std::optional<VelmoraProcessAction> processActionFromRawValue(const QString &rawValue)
{
    for (VelmoraProcessAction action : {VelmoraProcessAction::query, VelmoraProcessAction::connection})
        if (velmora::rawValue(action) == rawValue) return action;
    return std::nullopt;
}

std::optional<std::uint64_t> sessionNumber(std::string_view text)
{
    // Only digits are allowed, because from_chars stops at the first non-digit: "12a" would
    // otherwise parse as 12.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A run of digits above 2^64-1 gives result_out_of_range, and zero is refused, so "0" and
    // "000" give no session.
    if (error != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
    return value;
}

std::string killStatement(VelmoraProcessAction action, std::uint64_t session)
{
    // For example, query with session 42 gives "KILL QUERY 42".
    const char *what = action == VelmoraProcessAction::query ? "KILL QUERY " : "KILL CONNECTION ";
    return what + std::to_string(session);
}

} // namespace velmora
