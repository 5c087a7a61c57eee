#include "transfer/backup/restore_validation.h"

#include "transfer/backup/restore_validation_run.h"
#include "transfer/dialog/transfer_controller.h"

#include <optional>
#include <utility>

namespace velmora {

void beginRestoreValidation(TransferController &controller)
{
    FileChooser *chooser = controller.fileChooser();
    if (!chooser) return;
    const std::optional<QString> dump =
        chooser->chooseFileToOpen({TransferController::tr("Select Exported SQL Backup to Validate")});
    if (!dump || dump->isEmpty()) return;
    // The controller outlives its operations (TransferController::release), so the body may hold it.
    TransferController *owner = &controller;
    controller.startOperation([owner, path = *dump](std::stop_token stop) {
        return validateRestoredDatabase(*owner, path, std::move(stop));
    });
}

QCoro::Task<> validateRestoredDatabase(TransferController &controller, QString dump, std::stop_token stop)
{
    TransferController *owner = &controller;
    // Every statement runs in the database the validation started on, whatever the picker shows
    // later.
    std::string database = controller.database().toStdString();
    RestoreValidationRequest request{
        [owner, database](std::string sql) { return owner->executeIn(database, std::move(sql)); }, database,
        std::move(dump)};
    controller.setWorking(true);
    QCoro::Task<> validation = validateRestore(std::move(request), controller, std::move(stop));
    co_await validation;
    controller.endOperation();
}

} // namespace velmora
