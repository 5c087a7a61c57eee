#include "transfer/sql_export.h"

#include "transfer/transfer_controller.h"

namespace velmora {

void beginExport(TransferController &controller)
{
    controller.setStatus(TransferController::tr("Export is not available yet."));
}

} // namespace velmora
