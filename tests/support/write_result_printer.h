#pragma once

// Readable WriteResult values in test failure messages.
#include "model/write_result.h"

#include <ostream>

namespace velmora {

inline void PrintTo(const WriteResult &result, std::ostream *out)
{
    if (result.ok)
        *out << "success";
    else
        *out << "failure \"" << result.reason.toStdString() << '"';
}

} // namespace velmora
