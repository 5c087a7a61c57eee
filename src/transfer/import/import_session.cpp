/*
 * Gives one import a server session of its own by copying the chosen profile under a fresh
 * identifier, opened on the chosen database. The constructor reads the password once, under the
 * original profile's identifier. runEach() and run() hand the copy, the database and the password
 * to NativeMySQLRunner, and close() disconnects the copy's identifier. Without a profile, each
 * call ends at once: statements fail and close() has nothing to do.
 */
#include "transfer/import/import_session.h"

#include "model/password_store.h"
#include "transfer/transfer_progress.h"
#include "transfer/velmora_transfer_error.h"
#include "wire/native_mysql_runner.h"

#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace velmora {

ImportSession::ImportSession(const std::optional<ConnectionProfile> &profile, std::string database)
    : database_(std::move(database))
{
    // With no profile, profile_ stays empty and the password is never read; every other method
    // checks profile_ first.
    if (!profile) return;
    // The keyring knows the password under the original's identifier only.
    password_ = PasswordStore::read(profile->id);
    profile_ = *profile;
    // This must come after the password read, which needs the original identifier; the new
    // identifier is the one that runEach, run and close use to address the session.
    profile_->id = Uuid::random();
}

QFuture<NativeMySQLRunner::SequenceOutcome> ImportSession::runEach(std::vector<std::string> sqls, std::stop_token stop,
                                                                   std::function<void(std::size_t)> onStart)
{
    if (!profile_) {
        NativeMySQLRunner::SequenceOutcome none;
        none.failure = std::make_exception_ptr(
            VelmoraTransferError(transferTr("No MySQL connection selected").toStdString()));
        // The failure travels inside the outcome rather than as an exceptional future, just as a
        // failing statement's error does.
        return QtFuture::makeReadyFuture(none);
    }
    return NativeMySQLRunner::runEach(*profile_, database_, password_, std::move(sqls), std::move(stop),
                                      std::move(onStart));
}

QFuture<QueryResult> ImportSession::run(const std::string &sql)
{
    if (!profile_)
        return QtFuture::makeExceptionalFuture<QueryResult>(
            std::make_exception_ptr(VelmoraTransferError(transferTr("No MySQL connection selected").toStdString())));
    return NativeMySQLRunner::run(*profile_, database_, password_, sql);
}

QFuture<void> ImportSession::close()
{
    if (!profile_) return QtFuture::makeReadyFuture();
    // The lambda captures the identifier by value, so the worker does not depend on this session
    // object staying alive.
    return QtConcurrent::run([id = profile_->id] { NativeMySQLRunner::disconnect(id); });
}

} // namespace velmora
