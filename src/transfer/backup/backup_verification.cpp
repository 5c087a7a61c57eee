/*
 * Turns a checksum verification of a dump into an outcome the progress display can show. of() runs
 * VelmoraBackupIntegrity::verify on the calling thread and maps each result to a verified flag, a
 * translated status and an ending. inBackground() runs of() on a pool thread. checkBackup() awaits
 * that future, so the caller's event loop keeps running, and then reports the outcome to the
 * progress object.
 */
#include "transfer/backup/backup_verification.h"

#include "model/failure_text.h"
#include "transfer/background_work.h"
#include "transfer/backup/velmora_backup_integrity.h"
#include "transfer/transfer_progress.h"

#include <QCoro/QCoroFuture>
#include <QCoreApplication>
#include <QFileInfo>

#include <exception>
#include <utility>

namespace velmora {

BackupVerification BackupVerification::of(const QString &dump, std::stop_token stop)
{
    try {
        VelmoraBackupIntegrity::verify(dump, std::move(stop));
    } catch (const VelmoraBackupIntegrity::DigestCancelled &) {
        // Caught before the catch-all so that a stop during hashing ends as stopped and not as
        // failed.
        return {false, QCoreApplication::translate("velmora::BackupVerification", "Verification cancelled"),
                TransferProgress::Ending::stopped};
    } catch (...) {
        // Any other exception, such as a read error or a mismatch, becomes a failure whose text
        // failureText draws from the exception itself.
        return {false,
                QCoreApplication::translate("velmora::BackupVerification", "Verification failed: %1")
                    .arg(failureText(std::current_exception())),
                TransferProgress::Ending::failed};
    }
    return {true,
            QCoreApplication::translate("velmora::BackupVerification", "Verified SHA-256: %1")
                .arg(QFileInfo(dump).fileName()),
            TransferProgress::Ending::completed};
}

QFuture<BackupVerification> BackupVerification::inBackground(const QString &dump, std::stop_token stop)
{
    // The lambda copies both `dump` and `stop`, so the pool task does not depend on the caller's
    // arguments after this returns.
    return velmora::inBackground<BackupVerification>([dump, stop] { return of(dump, stop); });
}

QCoro::Task<> checkBackup(BackupCheckRequest request, TransferProgress &progress, std::stop_token stop)
{
    progress.setProgress(0);
    // A large dump takes seconds to hash: the window stays responsive meanwhile.
    QFuture<BackupVerification> check = BackupVerification::inBackground(request.dump, std::move(stop));
    const BackupVerification outcome = co_await check;
    // A failed or cancelled check leaves progress at the 0 set above.
    if (outcome.verified) progress.setProgress(1);
    progress.setStatus(outcome.status);
    progress.setEnding(outcome.ending);
}

} // namespace velmora
