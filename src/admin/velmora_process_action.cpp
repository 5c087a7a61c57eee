#include "admin/velmora_process_action.h"

namespace velmora {

QString rawValue(VelmoraProcessAction action)
{
    switch (action) {
    case VelmoraProcessAction::query:
        return QStringLiteral("Stop query for");
    case VelmoraProcessAction::connection:
        return QStringLiteral("Disconnect");
    }
    return {};
}

std::optional<VelmoraProcessAction> processActionFromRawValue(const QString &rawValue)
{
    for (VelmoraProcessAction action : {VelmoraProcessAction::query, VelmoraProcessAction::connection})
        if (velmora::rawValue(action) == rawValue) return action;
    return std::nullopt;
}

} // namespace velmora
