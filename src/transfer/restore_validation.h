#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <stop_token>

namespace velmora {

class TransferController;

// "Verify Restored Database…": asks for a dump and, when one is chosen, runs
// validateRestoredDatabase() as the dialog's one operation.
void beginRestoreValidation(TransferController &controller);

// Compares the dialog's `database` on the server with the manifest beside `dump`: the manifest
// must name that database (case-sensitively), the dump must still match its checksum file when it
// has one, then every table is counted exactly and every view, trigger and routine is looked up
// with SHOW CREATE, one statement at a time through the dialog's executor. Only reads.
//
// The outcome is dialog state: `status`, `progress` and `lastVerificationReport` (the PASS report,
// or one line per problem in check order). A failing statement becomes a problem line and the
// checks go on; a failure of the manifest, the database test or the checksum ends the run with
// "Validation failed: …". The token is looked at before each object only, giving "Validation
// cancelled".
//
// A routine's kind comes from a file anyone can edit: only PROCEDURE and FUNCTION (any letter
// case) reach the server, and any other kind is a problem line of its own with nothing sent.
QCoro::Task<> validateRestoredDatabase(TransferController &controller, QString dump, std::stop_token stop);

} // namespace velmora
