#pragma once

#include "wire/query_result.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <stop_token>
#include <string>

namespace velmora {

class TransferProgress;

// What one restore validation checks, copied when it starts.
struct RestoreValidationRequest {
    // Runs one statement on the server being checked; raises the statement's failure.
    std::function<QCoro::Task<QueryResult>(std::string)> execute;
    // The database the manifest must name.
    std::string database;
    QString dump;
};

// Compares the restored database with the manifest beside `request.dump`: the manifest must name
// `request.database` (case-sensitively), the dump must still match its checksum file when it has
// one, then every table is counted exactly and every view, trigger and routine is looked up with
// SHOW CREATE, one statement at a time through `request.execute`. Only reads.
//
// The outcome goes to `progress`: the status, the progress and the verification report (the PASS
// report, or one line per problem in check order). A failing statement becomes a problem line and
// the checks go on; a failure of the manifest, the database test or the checksum ends the run with
// "Validation failed: …". The token is looked at before each object and while the checksum is
// hashed, giving "Validation cancelled". Never throws.
//
// A routine's kind comes from a file anyone can edit: only PROCEDURE and FUNCTION (any letter
// case) reach the server, and any other kind is a problem line of its own with nothing sent.
QCoro::Task<> validateRestore(RestoreValidationRequest request, TransferProgress &progress,
                              std::stop_token stop);

} // namespace velmora
