#include "admin/account_manager_controller.h"

#include "admin/account_grants.h"
#include "model/failure_text.h"
#include "model/password_store.h"
#include "model/statement_run.h"
#include "model/utf8_qstring.h"
#include "wire/sql_quoting.h"

#include <QPointer>

#include <string_view>
#include <utility>
#include <vector>

namespace velmora {
namespace {

bool isPasswordStatement(VelmoraAccountAction action)
{
    return action == VelmoraAccountAction::create || action == VelmoraAccountAction::password;
}

// True when the mode, as @@sql_mode writes it, holds NO_BACKSLASH_ESCAPES: then the password
// literal's doubled backslashes would reach the server as two characters each.
bool backslashesAreLiteral(const QueryResult &mode)
{
    const std::string_view text = mode.rows.empty() ? std::string_view() : mode.rows[0][0];
    for (const QString &part : utf8QString(text).split(u',', Qt::SkipEmptyParts))
        if (part == QLatin1String("NO_BACKSLASH_ESCAPES")) return true;
    return false;
}

// A server message may quote the statement it refused (a syntax error shows the text "near"
// the fault), and with it the password: both the literal's text as sent and the password as
// typed become '<secret>', the server logs' own word for it.
QString withoutPassword(QString message, const QString &password)
{
    if (password.isEmpty()) return message;
    const std::string sent = quoteStringLiteral(password.toStdString());
    const QString escaped = QString::fromStdString(sent.substr(1, sent.size() - 2));
    message.replace(escaped, QStringLiteral("<secret>"));
    message.replace(password, QStringLiteral("<secret>"));
    return message;
}

// What a revoke took away, as SHOW GRANTS writes it: "SELECT ON `my\_db`.*".
QString revokedGrant(const std::string &command)
{
    const QString text = QString::fromStdString(command);
    const qsizetype from = text.indexOf(QLatin1String(" FROM "));
    return text.mid(7, from - 7); // after "REVOKE "
}

} // namespace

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
    // What runs is what the form holds now; the answer is read against the same values.
    const VelmoraAccountAction action = form_.action;
    const QString password = form_.password;
    const ConnectionProfile profile = profile_;
    std::optional<QString> status;
    std::optional<QString> failure;

    AccountStatement statement;
    try {
        statement = sql();
    } catch (const AccountError &error) {
        failure = error.message();
    }

    const std::string profilePassword = failure ? std::string() : PasswordStore::read(profile.id);
    if (!failure && isPasswordStatement(action)) {
        // Asked on the session that then runs the statement: the mode is per session.
        QCoro::Task<StatementOutcome> run =
            runStatementWithPassword(profile, std::string(), profilePassword, "SELECT @@SESSION.sql_mode");
        const StatementOutcome mode = co_await run;
        if (!mode.ran())
            failure = mode.failure;
        else if (backslashesAreLiteral(*mode.result))
            failure = AccountError(tr("Password changes are disabled for NO_BACKSLASH_ESCAPES SQL mode.")).message();
    }

    if (!failure) {
        std::vector<std::string> commands{statement.command};
        if (!statement.plainScopeCommand.empty()) commands.push_back(statement.plainScopeCommand);
        QStringList done;
        std::optional<QString> refusal;
        for (const std::string &command : commands) {
            QCoro::Task<StatementOutcome> run = runStatementWithPassword(profile, std::string(), profilePassword, command);
            const StatementOutcome ran = co_await run;
            if (ran.ran()) {
                // Only a revoke's text is kept: another statement may hold the password.
                done << (action == VelmoraAccountAction::revoke ? revokedGrant(command) : QString());
                continue;
            }
            // The server's refusal of one form of a revoke ("There is no such grant") leaves the
            // other form to try; a broken session ends the change.
            if (ran.refusedOnIntactSession()) {
                if (!refusal) refusal = withoutPassword(ran.failure, password);
                continue;
            }
            failure = withoutPassword(ran.failure, password);
            break;
        }
        if (!done.isEmpty()) {
            status = rawValue(action) + tr(" completed successfully.");
            if (action == VelmoraAccountAction::revoke) *status += u' ' + tr("Revoked %1.").arg(done.join(tr(" and ")));
        } else if (!failure) {
            failure = refusal;
        }
        // The commands leave memory with this frame; nothing keeps or records them.
    }

    if (!self) co_return; // deleted outright, not released: nothing left to tell
    if (--runs_ == 0 && released_) {
        delete this;
        co_return;
    }
    setOutcome(std::move(status), std::move(failure));
    setRunning(false);
    setPassword(QString());
}

void AccountManagerController::release()
{
    released_ = true;
    if (runs_ == 0) delete this;
}

} // namespace velmora
