#pragma once

#include <QString>

#ifndef Q_MOC_RUN
#include <QCoro/QCoroTask>
#endif

#include <stop_token>

namespace velmora {

class TransferController;

// "Import SQL…": asks for the SQL file; a chosen file becomes `pendingImportURL` and the
// confirmation is shown.
void chooseImportFile(TransferController &controller);

// The confirmation's "Import SQL": runs the pending file in the dialog's database as the
// dialog's one operation. Without a pending file it does nothing.
void startConfirmedImport(TransferController &controller);

#ifndef Q_MOC_RUN
// The import of one file as an operation body: refuses a file that is no regular file, checks it
// against its checksum file when one lies beside it, then runs its statements one after another
// in the dialog's database on a session of the import's own, and ends every way out in `status`.
// The file is read and split on a worker, never further than the size it had when the import
// began; when its size or modification time differ at the end of the reading, the import fails
// without running what its last line held. It stops before the next statement once `stop` is
// requested; statements already run stay applied. Never throws.
QCoro::Task<> importSQL(TransferController &controller, QString path, std::stop_token stop);
#endif

} // namespace velmora
