#pragma once

namespace velmora {

class TransferController;

// "Verify Restored Database…": asks for a dump and checks the dialog's database against the
// dump's manifest as the dialog's one operation.
void beginRestoreValidation(TransferController &controller);

} // namespace velmora
