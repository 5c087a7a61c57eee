#pragma once

#include "model/write_result.h"
#include "plan/velmora_plan_snapshot.h"

#include <QObject>

#include <cstddef>
#include <functional>
#include <vector>

namespace velmora {

// Every plan snapshot, newest first, as one JSON data value in the settings store. The list is
// read when a plan sheet opens; each save or delete is applied to the list as stored when the
// settings thread gets to it, so another window's snapshots are kept.
namespace VelmoraPlanArchive {

inline constexpr const char *key = "Velmora.explainSnapshots.v1";
inline constexpr std::size_t maxSnapshots = 40;
inline constexpr qsizetype maxBytes = 2'000'000;

// The stored list in stored order; empty when nothing is stored or the value cannot be read
// (one unreadable snapshot makes the whole list unreadable).
std::vector<VelmoraPlanSnapshot> load();

// Stores the first `maxSnapshots` of the list. A list that cannot be encoded, or whose JSON is
// longer than `maxBytes`, writes nothing and leaves the stored list as it was: older snapshots
// are never dropped to make room. The result says why nothing was stored.
WriteResult save(const std::vector<VelmoraPlanSnapshot> &snapshots);

// Applies `edit` to the stored list on the settings thread (an empty list when none is stored)
// and stores it as save() does; `shown` (the sheet's list, edited) is stored when the stored list
// does not decode, after its text is kept in a file beside the settings file. `done` runs on the
// GUI thread with how the write went and where such a copy went (empty: none was made), unless
// `context` is gone.
void change(std::function<void(std::vector<VelmoraPlanSnapshot> &)> edit, std::vector<VelmoraPlanSnapshot> shown,
            QObject *context, std::function<void(WriteResult written, QString keptCopy)> done);

} // namespace VelmoraPlanArchive

} // namespace velmora
