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
// The import as the dialog's one operation: the dialog's profile and database with `path` as its
// request, importFile() under `isWorking`, then endOperation(). Never throws.
QCoro::Task<> importSQL(TransferController &controller, QString path, std::stop_token stop);
#endif

} // namespace velmora
