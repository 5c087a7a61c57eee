/*
 * Lets the user pick a dump, then runs its checksum check as the transfer controller's operation,
 * with working set before the check and endOperation called after it.
 */
#include "transfer/backup/backup_check.h"

#include "transfer/backup/backup_verification.h"
#include "transfer/dialog/transfer_controller.h"

#include <optional>
#include <utility>

namespace velmora {
namespace {

QCoro::Task<> verifyChosenBackup(TransferController &controller, QString dump, std::stop_token stop)
{
    BackupCheckRequest request{std::move(dump)};
    controller.setWorking(true);
    QCoro::Task<> check = checkBackup(std::move(request), controller, std::move(stop));
    co_await check;
    controller.endOperation();
}

} // namespace

void beginBackupVerification(TransferController &controller)
{
    FileChooser *chooser = controller.fileChooser();
    if (!chooser) return;
    const std::optional<QString> dump = chooser->chooseFileToOpen({TransferController::tr("Verify SQL Backup")});
    // A cancelled chooser or an empty path starts nothing.
    if (!dump || dump->isEmpty()) return;
    // The controller outlives its operations (TransferController::release), so the body may hold it.
    TransferController *owner = &controller;
    controller.startOperation(
        [owner, path = *dump](std::stop_token stop) { return verifyChosenBackup(*owner, path, std::move(stop)); });
}

} // namespace velmora
