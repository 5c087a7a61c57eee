/*
 * Runs an SQL import on a session of its own: the constructor copies the chosen profile under a
 * fresh identifier and keeps the password it read, run() sends each statement on that session and
 * waits for it, and close() disconnects that identifier on a worker thread.
 */
#include "transfer/import_session.h"

#include "model/password_store.h"
#include "transfer/transfer_controller.h"
#include "transfer/velmora_transfer_error.h"
#include "wire/native_mysql_runner.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace velmora {

ImportSession::ImportSession(const std::optional<ConnectionProfile> &profile, std::string database)
    : database_(std::move(database))
{
    if (!profile) return;
    // The keyring knows the password under the original's identifier only.
    password_ = PasswordStore::read(profile->id);
    profile_ = *profile;
    profile_->id = Uuid::random();
}

QCoro::Task<> ImportSession::run(std::string sql)
{
    if (!profile_) throw VelmoraTransferError(TransferController::tr("No MySQL connection selected").toStdString());
    QFuture<QueryResult> statement = NativeMySQLRunner::run(*profile_, database_, password_, sql);
    co_await statement;
}

QFuture<void> ImportSession::close()
{
    // Without a profile no session was opened, so there is nothing to end and the future is
    // already finished.
    if (!profile_) return QtFuture::makeReadyFuture();
    return QtConcurrent::run([id = profile_->id] { NativeMySQLRunner::disconnect(id); });
}

} // namespace velmora
