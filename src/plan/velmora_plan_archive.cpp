/*
 * Reads, writes and edits the list of plan snapshots kept under one settings key. load and save go
 * straight to SettingsStore, while change passes the edit to changeStoredList along with a format
 * built from storedForm and decodePlanSnapshots. Both write paths therefore go through the same
 * truncation and size checks. storedForm returns either the bytes to store or a failure that
 * explains the refusal, so a refused list is never written.
 */
#include "plan/velmora_plan_archive.h"

#include "model/settings_store.h"
#include "model/stored_list.h"

#include <QCoreApplication>

#include <algorithm>
#include <variant>

namespace velmora::VelmoraPlanArchive {

namespace {

// The stored form of the first `maxSnapshots` of a list, or why it cannot be stored; the reasons
// read after a prefix such as "Settings not saved: ".
std::variant<QByteArray, WriteResult> storedForm(const std::vector<VelmoraPlanSnapshot> &snapshots)
{
    // The list is cut before encoding, so with 55 snapshots only the first 40 are encoded; with 3,
    // all 3 are.
    const auto kept = std::min(snapshots.size(), maxSnapshots);
    std::optional<QByteArray> bytes = encodePlanSnapshots(
        std::vector<VelmoraPlanSnapshot>(snapshots.begin(), snapshots.begin() + static_cast<std::ptrdiff_t>(kept)));
    if (!bytes)
        return WriteResult::failure(
            QCoreApplication::translate("VelmoraPlanArchive", "a snapshot holds a number JSON cannot store"));
    // The size test applies to the encoded bytes of the already truncated list, so even fewer than
    // 40 snapshots can be refused.
    if (bytes->size() > maxBytes)
        return WriteResult::failure(
            QCoreApplication::translate("VelmoraPlanArchive", "the saved plans would take more than 2,000,000 bytes"));
    return std::move(*bytes);
}

} // namespace

std::vector<VelmoraPlanSnapshot> load()
{
    const std::optional<QByteArray> bytes = SettingsStore::readData(QString::fromLatin1(key));
    if (!bytes) return {};
    // A value that does not decode is treated like a missing one, so callers see an empty list
    // either way.
    std::optional<std::vector<VelmoraPlanSnapshot>> snapshots = decodePlanSnapshots(*bytes);
    if (!snapshots) return {};
    return std::move(*snapshots);
}

WriteResult save(const std::vector<VelmoraPlanSnapshot> &snapshots)
{
    std::variant<QByteArray, WriteResult> form = storedForm(snapshots);
    // A refusal is returned before SettingsStore is touched, so the stored value stays as it was.
    if (auto *refusal = std::get_if<WriteResult>(&form)) return *refusal;
    return SettingsStore::writeData(QString::fromLatin1(key), std::get<QByteArray>(form));
}

void change(std::function<void(std::vector<VelmoraPlanSnapshot> &)> edit, std::vector<VelmoraPlanSnapshot> shown,
            QObject *context, std::function<void(WriteResult written, QString keptCopy)> done)
{
    // Built once, on the first call, and shared by every later call.
    static const StoredListFormat<VelmoraPlanSnapshot> format{QString::fromLatin1(key), storedForm,
                                                              decodePlanSnapshots};
    changeStoredList<VelmoraPlanSnapshot>(
        SettingsStore::filePath(), format,
        [edit = std::move(edit)](std::vector<VelmoraPlanSnapshot> &stored) {
            edit(stored);
            // The edit itself cannot fail, so any failure reported to done comes from reading or
            // storing the list.
            return WriteResult::success();
        },
        std::move(shown), context,
        [done = std::move(done)](StoredListChange<VelmoraPlanSnapshot> changed) {
            done(std::move(changed.written), std::move(changed.keptCopy));
        });
}

} // namespace velmora::VelmoraPlanArchive
