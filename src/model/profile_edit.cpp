/*
 * Merges an edit into the profile as stored now, copying only the fields whose edited value
 * differs from the editor's original.
 */
#include "model/profile_edit.h"

namespace velmora {

ConnectionProfile ProfileEdit::appliedTo(const ConnectionProfile &stored) const
{
    // With no original or any identifier mismatch, edited is returned whole.
    if (!original || original->id != edited.id || stored.id != edited.id) return edited;
    ConnectionProfile applied = stored;
    const auto take = [&](auto ConnectionProfile::*field) {
        if (edited.*field != (*original).*field) applied.*field = edited.*field;
    };
    take(&ConnectionProfile::name);
    take(&ConnectionProfile::host);
    take(&ConnectionProfile::port);
    take(&ConnectionProfile::username);
    take(&ConnectionProfile::database);
    return applied;
}

} // namespace velmora
