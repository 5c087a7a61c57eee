#pragma once

#include "admin/accounts/velmora_account_action.h"
#include "wire/connection_profile.h"

#ifndef Q_MOC_RUN // moc cannot parse the coroutine headers
#include <QCoro/QCoroTask>
#endif
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmora {

// The account manager's state and its two steps without a window: the form, the preview under
// confirmation, and the outcome of the last review or run. Every change goes review (the
// statement is built and its masked preview is offered for confirmation), then execute (built
// again and run on the profile's session). A statement that carries a password is never logged
// or kept once it has run, and a server message that echoes the password shows '<secret>'.
//
// A confirmed change runs to its end even when its sheet goes meanwhile: the sheet hands the
// controller over with release() instead of deleting it, and the controller goes once the change
// has run; what the change would have shown is dropped.
class AccountManagerController : public QObject {
    Q_OBJECT

public:
    // `selectedAccount` is an account key (user, U+001F, host); one that splits into exactly
    // two parts fills the user and host fields.
    AccountManagerController(ConnectionProfile profile, std::optional<QString> selectedAccount,
                             QObject *parent = nullptr);
    ~AccountManagerController() override;

    // The sheet is gone: the controller deletes itself at once when no change runs (so the caller
    // must not touch it after this call), otherwise once the running change has ended.
    void release();

    const ConnectionProfile &profile() const { return profile_; }
    const std::optional<QString> &selectedAccount() const { return selectedAccount_; }
    const QStringList &privileges() const { return accountPrivileges(); }

    // The form. Hidden fields keep their values when the action changes.
    VelmoraAccountAction action() const { return form_.action; }
    void setAction(VelmoraAccountAction action);
    const QString &username() const { return form_.username; }
    void setUsername(const QString &text);
    const QString &hostname() const { return form_.hostname; }
    void setHostname(const QString &text);
    const QString &password() const { return form_.password; }
    void setPassword(const QString &text);
    const QString &databaseName() const { return form_.databaseName; }
    void setDatabaseName(const QString &text);
    const QString &privilege() const { return form_.privilege; }
    void setPrivilege(const QString &text);

    const QString &previewSQL() const { return previewSQL_; }
    bool confirm() const { return confirm_; }
    bool running() const { return running_; }
    const std::optional<QString> &status() const { return status_; }
    const std::optional<QString> &failure() const { return failure_; }

    // The statement of the form as it stands; throws AccountError.
    AccountStatement sql() const { return accountStatement(form_); }

    // Checks the form: a refusal becomes `failure`; otherwise the preview goes up for
    // confirmation.
    void review();
    // The confirmation's answers: Cancel drops the preview and keeps the typed password; Apply
    // runs the change.
    void cancelConfirmation();
    void applyConfirmation();

#ifndef Q_MOC_RUN
    // Runs the form's statement as it stands now through runAccountChange
    // (admin/account_change.h), which sees only a copy, so the form may change meanwhile.
    // Never throws; ends with `status` or `failure` set, not running and the password emptied.
    QCoro::Task<> execute();
#endif

signals:
    void actionChanged();
    void usernameChanged();
    void hostnameChanged();
    void passwordChanged();
    void databaseNameChanged();
    void privilegeChanged();
    void previewSQLChanged();
    void confirmChanged();
    void runningChanged();
    void statusChanged();
    void failureChanged();

private:
    void setPreviewSQL(const QString &text);
    void setConfirm(bool on);
    void setRunning(bool on);
    void setOutcome(std::optional<QString> status, std::optional<QString> failure);

    const ConnectionProfile profile_;
    const std::optional<QString> selectedAccount_;
    AccountForm form_;
    QString previewSQL_;
    bool confirm_ = false;
    bool running_ = false;
    std::optional<QString> status_;
    std::optional<QString> failure_;
    // Changes under way, and whether the sheet has let go of the controller.
    int runs_ = 0;
    bool released_ = false;
};

} // namespace velmora
