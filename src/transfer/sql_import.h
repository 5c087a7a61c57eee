#pragma once

namespace velmora {

class TransferController;

// "Import SQL…": asks for the SQL file; a chosen file becomes `pendingImportURL` and the
// confirmation is shown.
void chooseImportFile(TransferController &controller);

// The confirmation's "Import SQL": runs the pending file in the dialog's database as the
// dialog's one operation. Without a pending file it does nothing.
void startConfirmedImport(TransferController &controller);

} // namespace velmora
