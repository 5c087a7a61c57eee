#pragma once

#include "model/script_file.h"
#include "wire/query_result.h"
#include "wire/uuid.h"

#include <QString>

#include <optional>

namespace velmora {

// One editor tab: its SQL text and last result as last saved from the editor, and the script
// file it was opened from or saved to. Tabs live in memory only.
struct VelmoraQueryTab {
    Uuid id = Uuid::random();
    QString title;
    QString sql;
    QueryResult result;
    std::optional<QString> fileURL; // a local file path
    // What the tab last read from fileURL or wrote to it: a plain save writes only over a file
    // that still holds that.
    std::optional<ScriptFile::Version> fileVersion;
};

} // namespace velmora
