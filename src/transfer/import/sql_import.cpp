/*
 * Wires the transfer dialog's import actions together. Choosing a file stores it as pending and
 * shows the confirmation. Confirming hands importSQL to the controller as its one operation.
 * importSQL copies the dialog's profile and database into a request, runs importFile under the
 * working flag and then ends the operation.
 */
#include "transfer/import/sql_import.h"

#include "transfer/dialog/transfer_controller.h"
#include "transfer/import/sql_import_run.h"

#include <optional>
#include <utility>

namespace velmora {
namespace {

QString tr(const char *text)
{
    return TransferController::tr(text);
}

} // namespace

void chooseImportFile(TransferController &controller)
{
    FileChooser *chooser = controller.fileChooser();
    if (!chooser) return;
    // If the chooser is dismissed, the pending file and the confirmation stay as they were.
    const std::optional<QString> file = chooser->chooseFileToOpen({tr("Import MySQL SQL File")});
    if (!file) return;
    controller.setPendingImportURL(*file);
    controller.setShowingImportConfirmation(true);
}

void startConfirmedImport(TransferController &controller)
{
    const std::optional<QString> file = controller.pendingImportURL();
    if (!file) return;
    // The lambda keeps a pointer to the controller and a copy of the path, so it still works after
    // this function returns.
    TransferController *target = &controller;
    controller.startOperation(
        [target, path = *file](std::stop_token stop) { return importSQL(*target, path, std::move(stop)); });
}

QCoro::Task<> importSQL(TransferController &controller, QString path, std::stop_token stop)
{
    ImportRequest request{controller.selectedProfile(), controller.database().toStdString(), std::move(path)};
    controller.setWorking(true);
    QCoro::Task<> run = importFile(std::move(request), controller, std::move(stop));
    // importFile never throws, so endOperation is reached however the import ends.
    co_await run;
    controller.endOperation();
}

} // namespace velmora
