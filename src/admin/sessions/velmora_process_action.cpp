/*
 * Maps each session action to a fixed, untranslated label and back, turns a session id's text into
 * a number, and builds the KILL statement that terminateProcess sends for an action and a number.
 */
#include "admin/sessions/velmora_process_action.h"

#include "model/strict_number.h"


namespace velmora {

QString rawValue(VelmoraProcessAction action)
{
    switch (action) {
    case VelmoraProcessAction::query:
        return QStringLiteral("Stop query for");
    case VelmoraProcessAction::connection:
        return QStringLiteral("Disconnect");
    }
    // This is reached only for a value outside the enum; the empty label it gives matches no
    // action in processActionFromRawValue.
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
    const std::optional<std::uint64_t> value = StrictNumber::unsignedInteger(text);
    // Zero is rejected along with malformed text, so "0" gives nothing even though it parses.
    if (!value || *value == 0) return std::nullopt;
    return value;
}

std::string killStatement(VelmoraProcessAction action, std::uint64_t session)
{
    // The number is written from the uint64 and not from the caller's text, so only digits follow
    // the keyword: connection and 42 give "KILL CONNECTION 42".
    const char *what = action == VelmoraProcessAction::query ? "KILL QUERY " : "KILL CONNECTION ";
    return what + std::to_string(session);
}

} // namespace velmora
