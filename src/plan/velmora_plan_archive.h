#pragma once

#include "model/write_result.h"
#include "plan/velmora_plan_snapshot.h"

#include <cstddef>
#include <vector>

namespace velmora {

// Every plan snapshot, newest first, as one JSON data value in the settings store. The list is
// read when a plan sheet opens and written back whole after each save or delete.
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

} // namespace VelmoraPlanArchive

} // namespace velmora
