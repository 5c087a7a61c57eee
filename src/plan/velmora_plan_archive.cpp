#include "plan/velmora_plan_archive.h"

#include "model/settings_store.h"

#include <QCoreApplication>

#include <algorithm>

namespace velmora::VelmoraPlanArchive {

std::vector<VelmoraPlanSnapshot> load()
{
    const std::optional<QByteArray> bytes = SettingsStore::readData(QString::fromLatin1(key));
    if (!bytes) return {};
    std::optional<std::vector<VelmoraPlanSnapshot>> snapshots = decodePlanSnapshots(*bytes);
    if (!snapshots) return {};
    return std::move(*snapshots);
}

WriteResult save(const std::vector<VelmoraPlanSnapshot> &snapshots)
{
    const auto kept = std::min(snapshots.size(), maxSnapshots);
    const std::optional<QByteArray> bytes = encodePlanSnapshots(
        std::vector<VelmoraPlanSnapshot>(snapshots.begin(), snapshots.begin() + static_cast<std::ptrdiff_t>(kept)));
    // The reasons read after a prefix such as "Settings not saved: ".
    if (!bytes)
        return WriteResult::failure(
            QCoreApplication::translate("VelmoraPlanArchive", "a snapshot holds a number JSON cannot store"));
    if (bytes->size() > maxBytes)
        return WriteResult::failure(
            QCoreApplication::translate("VelmoraPlanArchive", "the saved plans would take more than 2,000,000 bytes"));
    return SettingsStore::writeData(QString::fromLatin1(key), *bytes);
}

} // namespace velmora::VelmoraPlanArchive
