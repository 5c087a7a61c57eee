#pragma once

#include "wire/connection_profile.h"
// The import asks sessionModeQuestion before the file's first statement and after each one that
// names sql_mode, to learn how the session reads quoted text.
#include "wire/sql_mode.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace velmora {

class TransferProgress;

// What the user chose for one SQL file import, copied when it starts.
struct ImportRequest {
    // None: every statement fails with "No MySQL connection selected".
    std::optional<ConnectionProfile> profile;
    std::string database;
    QString path;
};

// Imports `request.path`: refuses a file that is no regular file, checks it against its checksum
// file when one lies beside it, then runs its statements one after another in `request.database`
// on a session of the import's own (ImportSession), and ends every way out in the status. The file
// is read and split on a worker, never further than the size it had when the import began; when
// its size or modification time differ at the end of the reading, the import fails without
// running what its last line held. It stops before the next statement once `stop` is requested,
// and while it hashes the file for the checksum check; statements already run stay applied. Never
// throws.
QCoro::Task<> importFile(ImportRequest request, TransferProgress &progress, std::stop_token stop);

} // namespace velmora
