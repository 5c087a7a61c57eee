#include "transfer/sql_import.h"

#include "transfer/transfer_controller.h"

namespace velmora {

void chooseImportFile(TransferController &controller)
{
    controller.setStatus(TransferController::tr("Import is not available yet."));
}

void startConfirmedImport(TransferController &controller)
{
    if (!controller.pendingImportURL()) return;
    controller.setStatus(TransferController::tr("Import is not available yet."));
}

} // namespace velmora
