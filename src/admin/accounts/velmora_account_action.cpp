/*
 * Turns the account manager's form into the SQL it sends and the text it shows for confirmation,
 * after checking every name against a narrow ASCII set. accountStatement is the entry point for
 * the form. The helpers here check names and write database scopes. rawValue and
 * accountActionFromRawValue map each action to and from its on-screen name.
 */
#include "admin/accounts/velmora_account_action.h"

#include "wire/sql_quoting.h"

#include <QCoreApplication>

namespace velmora {
namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("velmora::accountStatement", text);
}

bool isName(const QString &text)
{
    if (text.isEmpty()) return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Only ASCII letters, digits and _ . - % pass. "app_user" is accepted, while "o'brien" or
        // "ü" stops at the first refused character.
        const bool allowed = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                             u == '_' || u == '.' || u == '-' || u == '%';
        if (!allowed) return false;
    }
    return true;
}

bool holdsWildcard(const QString &database)
{
    // Decides whether a revoke also needs the second, unescaped statement; dots and hyphens play
    // no part in that.
    return database.contains(u'_') || database.contains(u'%');
}

// The database as a grant scope names it: the server reads `_` and `%` in a database-level
// grant as wildcards unless escaped.
std::string databaseScope(const QString &database)
{
    std::string name;
    // Works on the bytes of the UTF-8 form. Its only caller has already run the name through
    // isName, so each byte is one ASCII character. Example: my_db becomes my\_db, is then quoted,
    // and gets .* appended.
    for (char c : database.toStdString()) {
        if (c == '_' || c == '%') name.push_back('\\');
        name.push_back(c);
    }
    return quoteIdentifier(name) + ".*";
}

std::string plainDatabaseScope(const QString &database)
{
    return quoteIdentifier(database.toStdString()) + ".*";
}

} // namespace

QString rawValue(VelmoraAccountAction action)
{
    switch (action) {
    case VelmoraAccountAction::create:
        return QStringLiteral("Create Account");
    case VelmoraAccountAction::password:
        return QStringLiteral("Change Password");
    case VelmoraAccountAction::lock:
        return QStringLiteral("Lock Account");
    case VelmoraAccountAction::unlock:
        return QStringLiteral("Unlock Account");
    case VelmoraAccountAction::grant:
        return QStringLiteral("Grant Privileges");
    case VelmoraAccountAction::revoke:
        return QStringLiteral("Revoke Privileges");
    }
    return {};
}

std::optional<VelmoraAccountAction> accountActionFromRawValue(const QString &rawValue)
{
    for (VelmoraAccountAction action : allAccountActions)
        if (velmora::rawValue(action) == rawValue) return action;
    return std::nullopt;
}

const QStringList &accountPrivileges()
{
    // Built once on first call and returned by reference, so every caller shares one list.
    // accountStatement accepts a privilege only if it matches an entry here exactly.
    static const QStringList privileges = {
        QStringLiteral("SELECT"),     QStringLiteral("INSERT"),      QStringLiteral("UPDATE"),
        QStringLiteral("DELETE"),     QStringLiteral("CREATE"),      QStringLiteral("ALTER"),
        QStringLiteral("DROP"),       QStringLiteral("INDEX"),       QStringLiteral("REFERENCES"),
        QStringLiteral("EXECUTE"),    QStringLiteral("CREATE VIEW"), QStringLiteral("SHOW VIEW"),
        QStringLiteral("TRIGGER")};
    return privileges;
}

AccountStatement accountStatement(const AccountForm &form)
{
    // Names are checked before the action is looked at, so even a lock with an empty username is
    // refused here.
    if (!isName(form.username) || !isName(form.hostname))
        throw AccountError(tr("Username/host may contain only letters, digits, _, ., -, and %."));
    // Both names are plain ASCII without apostrophes or backslashes, so they go in as typed.
    const std::string account = "'" + form.username.toStdString() + "'@'" + form.hostname.toStdString() + "'";

    switch (form.action) {
    case VelmoraAccountAction::create:
    case VelmoraAccountAction::password: {
        if (form.password.isEmpty()) throw AccountError(tr("Enter a password."));
        const std::string verb = form.action == VelmoraAccountAction::create ? "CREATE USER " : "ALTER USER ";
        // The command carries the real password as a quoted literal, and the preview carries
        // bullets. The third member stays empty because only a revoke ever has a second statement.
        return {verb + account + " IDENTIFIED BY " + quoteStringLiteral(form.password.toStdString()),
                QString::fromStdString(verb + account) + QStringLiteral(" IDENTIFIED BY '••••••••'"),
                {}};
    }
    case VelmoraAccountAction::lock:
    case VelmoraAccountAction::unlock: {
        const std::string sql = "ALTER USER " + account +
                                (form.action == VelmoraAccountAction::lock ? " ACCOUNT LOCK" : " ACCOUNT UNLOCK");
        return {sql, QString::fromStdString(sql), {}};
    }
    case VelmoraAccountAction::grant:
    case VelmoraAccountAction::revoke: {
        // Checked only for grant and revoke, so a leftover database field never blocks a password
        // change or a lock.
        if (!isName(form.databaseName) || !accountPrivileges().contains(form.privilege))
            throw AccountError(tr("Enter a valid database name and privilege."));
        const bool grant = form.action == VelmoraAccountAction::grant;
        const std::string verb = grant ? "GRANT " : "REVOKE ";
        const std::string target = grant ? " TO " : " FROM ";
        const std::string privilege = form.privilege.toStdString();
        const std::string sql = verb + privilege + " ON " + databaseScope(form.databaseName) + target + account;
        // A grant, or a revoke on a name without `_` or `%`, has one statement. Example: revoking
        // SELECT on my_db from 'a'@'%' sends the escaped scope as the command and the plain scope
        // as the second statement. The preview then shows both on two lines.
        if (grant || !holdsWildcard(form.databaseName)) return {sql, QString::fromStdString(sql), {}};
        const std::string plain = verb + privilege + " ON " + plainDatabaseScope(form.databaseName) + target + account;
        return {sql, QString::fromStdString(sql + "\n" + plain), plain};
    }
    }
    return {};
}

} // namespace velmora
