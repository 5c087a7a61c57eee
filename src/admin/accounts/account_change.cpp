#include "admin/accounts/account_change.h"

#include "model/password_store.h"
#include "model/statement_run.h"
#include "wire/sql_mode.h"
#include "wire/sql_quoting.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {
namespace {

// The texts keep the account manager's translation context: they are its words.
QString tr(const char *text)
{
    return QCoreApplication::translate("velmora::AccountManagerController", text);
}

bool isPasswordStatement(VelmoraAccountAction action)
{
    return action == VelmoraAccountAction::create || action == VelmoraAccountAction::password;
}

// True when the mode, as @@sql_mode writes it (modes in capitals, split at commas), holds
// NO_BACKSLASH_ESCAPES exactly: then the password literal's doubled backslashes would reach the
// server as two characters each.
bool backslashesAreLiteral(std::string_view mode)
{
    for (std::size_t from = 0; from <= mode.size();) {
        const std::size_t comma = std::min(mode.find(',', from), mode.size());
        if (mode.substr(from, comma - from) == "NO_BACKSLASH_ESCAPES") return true;
        from = comma + 1;
    }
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

QCoro::Task<AccountChangeOutcome> runAccountChange(AccountChangeRequest request)
{
    const VelmoraAccountAction action = request.action;
    const ConnectionProfile &profile = request.profile;
    AccountChangeOutcome outcome;

    const std::optional<std::string> profilePassword = PasswordStore::readKnown(profile.id);
    if (isPasswordStatement(action)) {
        // Asked on the session that then runs the statement: the mode is per session. A mode that
        // cannot be learnt is never taken for one without NO_BACKSLASH_ESCAPES.
        QCoro::Task<StatementOutcome> run = runStatementWithPassword(profile, std::string(), profilePassword,
                                                                     std::string(sessionModeQuestion));
        const StatementOutcome mode = co_await run;
        if (!mode.ran())
            outcome.failure = mode.failure;
        else if (mode.result->rows.size() != 1 || mode.result->rows[0].size() != 1)
            outcome.failure = AccountError(tr("Password changes are disabled: the server did not say which SQL "
                                              "mode the session is in."))
                                  .message();
        else if (backslashesAreLiteral(mode.result->rows[0][0]))
            outcome.failure = AccountError(tr("Password changes are disabled for NO_BACKSLASH_ESCAPES SQL mode."))
                                  .message();
        if (outcome.failure) co_return outcome;
    }

    std::vector<std::string> commands{std::move(request.statement.command)};
    if (!request.statement.plainScopeCommand.empty())
        commands.push_back(std::move(request.statement.plainScopeCommand));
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
            if (!refusal) refusal = withoutPassword(ran.failure, request.typedPassword);
            continue;
        }
        outcome.failure = withoutPassword(ran.failure, request.typedPassword);
        break;
    }
    if (!done.isEmpty()) {
        outcome.status = rawValue(action) + tr(" completed successfully.");
        if (action == VelmoraAccountAction::revoke)
            *outcome.status += u' ' + tr("Revoked %1.").arg(done.join(tr(" and ")));
    } else if (!outcome.failure) {
        outcome.failure = refusal;
    }
    // The commands leave memory with this frame; nothing keeps or records them.
    co_return outcome;
}

} // namespace velmora
