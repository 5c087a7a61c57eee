#include "admin/accounts/account_manager_controller.h"

#include "admin/accounts/account_change.h"
#include "admin/accounts/account_grants.h"

#include <QPointer>

#include <utility>

namespace velmora {

AccountManagerController::AccountManagerController(ConnectionProfile profile, std::optional<QString> selectedAccount,
                                                   QObject *parent)
    : QObject(parent), profile_(std::move(profile)), selectedAccount_(std::move(selectedAccount))
{
    // The anonymous account has an empty user name; a key that does not split in two fills
    // nothing.
    if (selectedAccount_) {
        if (const auto account = splitAccountKey(*selectedAccount_)) {
            form_.username = account->first;
            form_.hostname = account->second;
        }
    }
}

AccountManagerController::~AccountManagerController() = default;

// --- the form ----------------------------------------------------------------------------------

void AccountManagerController::setAction(VelmoraAccountAction action)
{
    form_.action = action;
    emit actionChanged();
}

void AccountManagerController::setUsername(const QString &text)
{
    form_.username = text;
    emit usernameChanged();
}

void AccountManagerController::setHostname(const QString &text)
{
    form_.hostname = text;
    emit hostnameChanged();
}

void AccountManagerController::setPassword(const QString &text)
{
    form_.password = text;
    emit passwordChanged();
}

void AccountManagerController::setDatabaseName(const QString &text)
{
    form_.databaseName = text;
    emit databaseNameChanged();
}

void AccountManagerController::setPrivilege(const QString &text)
{
    form_.privilege = text;
    emit privilegeChanged();
}

void AccountManagerController::setPreviewSQL(const QString &text)
{
    previewSQL_ = text;
    emit previewSQLChanged();
}

void AccountManagerController::setConfirm(bool on)
{
    confirm_ = on;
    emit confirmChanged();
}

void AccountManagerController::setRunning(bool on)
{
    running_ = on;
    emit runningChanged();
}

void AccountManagerController::setOutcome(std::optional<QString> status, std::optional<QString> failure)
{
    status_ = std::move(status);
    failure_ = std::move(failure);
    emit statusChanged();
    emit failureChanged();
}

// --- review and run ----------------------------------------------------------------------------

void AccountManagerController::review()
{
    setOutcome(std::nullopt, std::nullopt);
    try {
        // Only the preview is kept: the command, which may hold the password, is built again
        // when the change is applied.
        setPreviewSQL(sql().preview);
    } catch (const AccountError &error) {
        setOutcome(std::nullopt, error.message());
        return;
    }
    setConfirm(true);
}

void AccountManagerController::cancelConfirmation()
{
    setConfirm(false);
    setPreviewSQL(QString());
}

void AccountManagerController::applyConfirmation()
{
    setConfirm(false);
    execute();
}

QCoro::Task<> AccountManagerController::execute()
{
    // Held until the end even when the sheet goes: once confirmed, the change is sent whatever
    // becomes of the window; only what it would have shown is dropped.
    QPointer<AccountManagerController> self(this);
    ++runs_;
    setRunning(true);

    AccountChangeRequest request{profile_, form_.action, {}, form_.password};
    AccountChangeOutcome outcome;
    try {
        request.statement = sql();
    } catch (const AccountError &error) {
        outcome.failure = error.message();
    }
    if (!outcome.failure) {
        QCoro::Task<AccountChangeOutcome> run = runAccountChange(std::move(request));
        outcome = co_await run;
    }

    if (!self) co_return; // deleted outright, not released: nothing left to tell
    if (--runs_ == 0 && released_) {
        delete this;
        co_return;
    }
    setOutcome(std::move(outcome.status), std::move(outcome.failure));
    setRunning(false);
    setPassword(QString());
}

void AccountManagerController::release()
{
    released_ = true;
    if (runs_ == 0) delete this;
}

} // namespace velmora
