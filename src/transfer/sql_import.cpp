/*
 * Lets the user pick an SQL file, confirm it, and then run it statement by statement in the
 * dialog's database. chooseImportFile stores the chosen path as pending and shows the
 * confirmation, and startConfirmedImport starts importSQL on that path as the dialog's operation.
 * importSQL verifies the checksum sidecar when one exists and records the file's size. It then
 * takes statements from the streaming reader and runs each one on an ImportSession, updating
 * status and progress. Success, cancellation and failure each set a status, after which the reader
 * and session are closed and the operation ends.
 */
#include "transfer/sql_import.h"

#include "model/database_model.h"
#include "model/failure_text.h"
#include "transfer/import_session.h"
#include "transfer/operation_task.h"
#include "transfer/transfer_controller.h"
#include "transfer/transfer_file_chooser.h"
#include "transfer/velmora_backup_integrity.h"
#include "transfer/velmora_streaming_sql_reader.h"
#include "transfer/velmora_transfer_error.h"

#include <QCoro/QCoroFuture>
#include <QFile>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

namespace velmora {
namespace {

QString tr(const char *text)
{
    // Translations go through TransferController's context, so these strings share its catalogue.
    return TransferController::tr(text);
}

// The file's size when the run begins: progress is measured against it, not against a file that
// grows meanwhile.
std::int64_t fileSize(const QString &path)
{
    struct stat attributes {};
    // A failing stat throws a system_error carrying errno, which importSQL's catch-all reports as
    // "Import failed".
    if (::stat(QFile::encodeName(path).constData(), &attributes) != 0)
        throw std::system_error(errno, std::generic_category());
    return std::int64_t(attributes.st_size);
}

// The bar follows the bytes the reader has taken, which run ahead of the statements; while the
// file is still being read it moves every tenth statement only, so that a long file of short
// statements does not redraw the dialog for each one.
void updateProgress(TransferController &controller, std::int64_t count, std::int64_t bytesRead, std::int64_t size)
{
    // Example: with a size of 1000, statement 7 at 400 bytes read returns early, and statement 10
    // sets 0.4. Once every byte has been read, each statement updates. An empty file shows 1.0,
    // which avoids a division by zero.
    if (count % 10 != 0 && bytesRead < size) return;
    controller.setProgress(size > 0 ? std::min(1.0, double(bytesRead) / double(size)) : 1.0);
}

} // namespace

void chooseImportFile(TransferController &controller)
{
    TransferFileChooser *chooser = controller.fileChooser();
    // Without a chooser, or when the dialog is cancelled, nothing becomes pending.
    if (!chooser) return;
    const std::optional<QString> file = chooser->chooseFileToOpen(tr("Import MySQL SQL File"));
    if (!file) return;
    controller.setPendingImportURL(*file);
    controller.setShowingImportConfirmation(true);
}

void startConfirmedImport(TransferController &controller)
{
    const std::optional<QString> file = controller.pendingImportURL();
    if (!file) return;
    // The lambda captures a pointer to the controller, so the controller must outlive the
    // operation.
    TransferController *target = &controller;
    controller.startOperation(
        [target, path = *file](std::stop_token stop) { return importSQL(*target, path, std::move(stop)); });
}

QCoro::Task<> importSQL(TransferController &controller, QString path, std::stop_token stop)
{
    controller.setWorking(true);
    controller.setProgress(0);
    controller.setStatus(tr("Reading SQL file…"));

    // The session is built before the try so that its close below runs on every way out. The
    // reader is optional so that it is closed only if it was opened.
    ImportSession session(controller.selectedProfile(), controller.database().toStdString());
    std::optional<VelmoraStreamingSQLReader> reader;
    std::int64_t count = 0;
    try {
        if (VelmoraBackupIntegrity::hasSidecar(path)) {
            controller.setStatus(tr("Verifying SQL backup checksum…"));
            QFuture<void> check = VelmoraBackupIntegrity::verifyInBackground(path);
            // Any exception from the check reaches the handlers below before any statement runs.
            co_await check;
        }
        OperationTask::checkCancellation(stop);

        // The size is taken before the reader opens, and progress is measured against this figure.
        const std::int64_t size = fileSize(path);
        reader.emplace(std::filesystem::path(QFile::encodeName(path).toStdString()));
        while (std::optional<VelmoraStreamingSQLReader::Entry> entry = reader->nextStatement()) {
            OperationTask::checkCancellation(stop);
            ++count;
            const std::int64_t line = entry->line;
            controller.setStatus(tr("Importing statement %1 · line %2").arg(count).arg(line));
            std::exception_ptr failure;
            try {
                QCoro::Task<> statement = session.run(std::move(entry->sql));
                co_await statement;
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure)
                throw VelmoraTransferError(
                    tr("Statement %1, line %2: %3").arg(count).arg(line).arg(failureText(failure)).toStdString());
            // Progress moves only after a statement has succeeded.
            updateProgress(controller, count, reader->bytesRead(), size);
        }

        controller.setProgress(1);
        controller.setStatus(tr("Import complete: %1 statements. Use Verify Restored Database to compare with the "
                                "export manifest.")
                                 .arg(count));
        // Databases the file created belong in the main window's list; nothing waits for it.
        controller.model().loadDatabases();
    } catch (const OperationCancelled &) {
        controller.setStatus(tr("Import cancelled; previously executed statements may remain applied"));
    } catch (...) {
        controller.setStatus(tr("Import failed: %1").arg(failureText(std::current_exception())));
    }

    // The reader closes first, then the session; awaiting the close keeps endOperation until the
    // session is shut.
    if (reader) reader->close();
    QFuture<void> closed = session.close();
    co_await closed;
    controller.endOperation();
}

} // namespace velmora
