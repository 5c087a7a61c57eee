#pragma once

#include "wire/ascii_case.h"

#include <algorithm>
#include <string_view>

namespace velmora {

// Whether an SQL mode, as @@sql_mode and SHOW CREATE write it (a comma-separated list, combination
// modes spelled out), holds `mode`; letter case does not count.
inline bool sqlModeHolds(std::string_view sqlMode, std::string_view mode)
{
    for (std::size_t from = 0; from <= sqlMode.size();) {
        const std::size_t comma = std::min(sqlMode.find(',', from), sqlMode.size());
        if (equalsIgnoringAsciiCase(sqlMode.substr(from, comma - from), mode)) return true;
        from = comma + 1;
    }
    return false;
}

// How the program asks a session for its SQL mode. The LIMIT takes precedence over the session's
// sql_select_limit, which may be 0 and would otherwise leave the answer without its row.
inline constexpr std::string_view sessionModeQuestion = "SELECT @@SESSION.sql_mode LIMIT 1";

} // namespace velmora
