#pragma once

namespace velmora {

class TransferController;

// "Export SQL…": asks where the dump goes, then exports the dialog's database there as the
// dialog's one operation.
void beginExport(TransferController &controller);

} // namespace velmora
