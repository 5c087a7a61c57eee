#include "transfer/backup_check.h"

#include "transfer/backup_verification.h"
#include "transfer/transfer_controller.h"

#include <QCoro/QCoroFuture>

#include <optional>

namespace velmora {
namespace {

QCoro::Task<> verifyChosenBackup(TransferController &controller, QString dump)
{
    controller.setWorking(true);
    controller.setProgress(0);
    // A large dump takes seconds to hash: the window stays responsive meanwhile.
    QFuture<BackupVerification> check = BackupVerification::inBackground(dump);
    const BackupVerification outcome = co_await check;
    if (outcome.verified) controller.setProgress(1);
    controller.setStatus(outcome.status);
    controller.endOperation();
}

} // namespace

void beginBackupVerification(TransferController &controller)
{
    FileChooser *chooser = controller.fileChooser();
    if (!chooser) return;
    const std::optional<QString> dump = chooser->chooseFileToOpen({TransferController::tr("Verify SQL Backup")});
    if (!dump || dump->isEmpty()) return;
    // The controller outlives its operations (TransferController::release), so the body may hold it.
    TransferController *owner = &controller;
    controller.startOperation(
        [owner, path = *dump](std::stop_token) { return verifyChosenBackup(*owner, path); });
}

} // namespace velmora
