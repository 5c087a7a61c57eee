#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <stop_token>

namespace velmora {

class TransferController;

// "Verify Restored Database…": asks for a dump and, when one is chosen, runs
// validateRestoredDatabase() as the dialog's one operation.
void beginRestoreValidation(TransferController &controller);

// The validation as the dialog's one operation: the dialog's `database` as it starts, the
// executor in that database and `dump` as its request, validateRestore() under `isWorking`, then
// endOperation(). Never throws.
QCoro::Task<> validateRestoredDatabase(TransferController &controller, QString dump, std::stop_token stop);

} // namespace velmora
