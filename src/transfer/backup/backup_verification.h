#pragma once

#include "transfer/transfer_progress.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QString>

#include <stop_token>

namespace velmora {

// The outcome of checking a dump the user chose against its checksum file, as the transfer
// dialog shows it: `status` is "Verified SHA-256: <file name>", "Verification failed: " and the
// failure's own text, or "Verification cancelled" when a stop ended the hashing. The dialog sets
// its progress to 1 only when `verified`.
struct BackupVerification {
    bool verified = false;
    QString status;
    // How the check ended: a mismatch or an unreadable file is a failure.
    TransferProgress::Ending ending = TransferProgress::Ending::failed;

    // Checks `dump` on the calling thread; never throws.
    static BackupVerification of(const QString &dump, std::stop_token stop = {});
    // The same on the global thread pool, so the window stays responsive while a large dump is
    // hashed. The hashing looks at `stop` before each read, so a stop ends it within one chunk
    // whatever the dump's size, and the exit never waits for a dump nobody wants checked.
    static QFuture<BackupVerification> inBackground(const QString &dump, std::stop_token stop = {});
};

// The dump the user chose to verify.
struct BackupCheckRequest {
    QString dump;
};

// The check as the dialog's operation: progress 0, then the outcome's status, with progress 1
// before it once verified, and how it ended. The stop is its one checkpoint, looked at while the
// dump is hashed.
QCoro::Task<> checkBackup(BackupCheckRequest request, TransferProgress &progress, std::stop_token stop);

} // namespace velmora
