/*
 * Starts restore validation, which for now only sets the dialog's status to say it is not
 * available.
 */
#include "transfer/restore_validation.h"

#include "transfer/transfer_controller.h"

namespace velmora {

void beginRestoreValidation(TransferController &controller)
{
    controller.setStatus(TransferController::tr("Restore validation is not available yet."));
}

} // namespace velmora
