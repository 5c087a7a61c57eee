#include "transfer/backup_check.h"

#include "transfer/transfer_controller.h"

namespace velmora {

void beginBackupVerification(TransferController &controller)
{
    controller.setStatus(TransferController::tr("Backup verification is not available yet."));
}

} // namespace velmora
