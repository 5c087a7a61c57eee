#pragma once

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QString>

namespace velmora {

class TransferProgress;

// The outcome of checking a dump the user chose against its checksum file, as the transfer
// dialog shows it: `status` is "Verified SHA-256: <file name>" or "Verification failed: " and the
// failure's own text. The dialog sets its progress to 1 only when `verified`.
struct BackupVerification {
    bool verified = false;
    QString status;

    // Checks `dump` on the calling thread; never throws.
    static BackupVerification of(const QString &dump);
    // The same on the global thread pool, so the window stays responsive while a large dump is
    // hashed. The check has no point at which it stops early: once started it runs to its end.
    static QFuture<BackupVerification> inBackground(const QString &dump);
};

// The dump the user chose to verify.
struct BackupCheckRequest {
    QString dump;
};

// The check as the dialog's operation: progress 0, then the outcome's status, with progress 1
// before it once verified. It has no checkpoint, so it takes no stop token.
QCoro::Task<> checkBackup(BackupCheckRequest request, TransferProgress &progress);

} // namespace velmora
