/*
 * Turns the dialog's state into an ExportRequest and runs exportDatabase() as the dialog's one
 * operation. beginExport() asks for a destination file, then startOperation() calls exportSQL()
 * with a stop token. exportSQL() copies the choices and gives the profile a fresh identifier. It
 * publishes that session and its password on the controller while the export runs, then withdraws
 * them and ends the operation.
 */
#include "transfer/export/sql_export.h"

#include "model/password_store.h"
#include "transfer/dialog/transfer_controller.h"
#include "transfer/export/sql_export_run.h"

namespace velmora {
namespace {

// Keeps available's order; a selected name missing from available is dropped.
std::vector<std::string> chosen(const QStringList &available, const QSet<QString> &selected)
{
    std::vector<std::string> names;
    for (const QString &name : available)
        if (selected.contains(name)) names.push_back(name.toStdString());
    return names;
}

ExportRequest::Options optionsOf(const TransferController &c)
{
    // Positional, so the order must follow ExportRequest::Options: structure, data, drop, views,
    // triggers, routines.
    return {c.exportStructure(), c.exportData(),      c.includeDrop(),
            c.includeViews(),    c.includeTriggers(), c.includeRoutines()};
}

// Copies the dialog's choices into the request, then runs the export as the dialog's operation;
// the export's session is published for as long as it may be open.
QCoro::Task<> exportSQL(TransferController &controller, QString destination, std::stop_token stop)
{
    const ExportRequest::Options options = optionsOf(controller);
    if (!options.structure && !options.data) co_return;
    std::vector<std::string> views;
    if (options.structure && options.views) views = chosen(controller.availableViews(), controller.selectedViews());
    // Nothing to write: no tables, no chosen views, and no trigger or routine section. Returns
    // without setting a status.
    if (controller.selectedTables().isEmpty() && views.empty()
        && !(options.structure && (options.triggers || options.routines)))
        co_return;
    const std::optional<ConnectionProfile> selected = controller.selectedProfile();
    if (!selected) {
        controller.setStatus(QStringLiteral("Export failed: No connection selected"));
        co_return;
    }

    ConnectionProfile profile = *selected;
    // A new identifier gives the export a session of its own, while the password is still read
    // under the saved profile's identifier.
    profile.id = Uuid::random();
    ExportRequest request{controller.database().toStdString(),
                                profile,
                                PasswordStore::read(selected->id),
                                options,
                                chosen(controller.availableTables(), controller.selectedTables()),
                                std::move(views),
                                std::move(destination)};
    controller.setExportPassword(request.password);
    controller.setExportSession(request.profile);
    controller.setWorking(true);
    QCoro::Task<> run = exportDatabase(std::move(request), controller, std::move(stop));
    co_await run;
    // Reached once exportDatabase() finishes, which by its contract reports failures in the status
    // instead of throwing them.
    controller.setExportSession(std::nullopt);
    controller.setExportPassword(std::string());
    controller.endOperation();
}

} // namespace

void beginExport(TransferController &controller)
{
    FileChooser *chooser = controller.fileChooser();
    if (chooser == nullptr) return;
    std::optional<QString> destination = chooser->chooseDestination(
        {TransferController::tr("Export MySQL Database"), controller.database() + QStringLiteral(".sql")});
    if (!destination) return;
    controller.startOperation([&controller, destination = *destination](std::stop_token stop) {
        return exportSQL(controller, destination, std::move(stop));
    });
}

} // namespace velmora
