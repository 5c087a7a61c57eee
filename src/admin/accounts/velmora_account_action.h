#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <exception>
#include <optional>
#include <string>

namespace velmora {

// The six changes the account manager makes to a MySQL account, in the order its Operation
// picker offers them.
enum class VelmoraAccountAction { create, password, lock, unlock, grant, revoke };

inline constexpr std::array<VelmoraAccountAction, 6> allAccountActions = {
    VelmoraAccountAction::create, VelmoraAccountAction::password, VelmoraAccountAction::lock,
    VelmoraAccountAction::unlock, VelmoraAccountAction::grant,    VelmoraAccountAction::revoke};

// "Create Account", "Change Password", …: the action's identity and its name on screen (the
// picker, the confirmation's title, the success text), never translated.
QString rawValue(VelmoraAccountAction action);
// The action whose raw value is exactly `rawValue` (letter case counts), if any.
std::optional<VelmoraAccountAction> accountActionFromRawValue(const QString &rawValue);

// The 13 privileges a grant or revoke may name, "SELECT" first.
const QStringList &accountPrivileges();

// A refusal of the account manager: its message is what the user reads, unchanged.
class AccountError : public std::exception {
public:
    explicit AccountError(QString message) : message_(std::move(message)), utf8_(message_.toStdString()) {}
    const QString &message() const noexcept { return message_; }
    const char *what() const noexcept override { return utf8_.c_str(); }

private:
    QString message_;
    std::string utf8_;
};

// What the account manager's form holds, exactly as typed: nothing is trimmed.
struct AccountForm {
    VelmoraAccountAction action = VelmoraAccountAction::create;
    QString username;
    QString hostname = QStringLiteral("%");
    QString password;
    QString databaseName;
    QString privilege = QStringLiteral("SELECT");
};

// One account change: the statement sent (UTF-8; for a password change it holds the password)
// and the text shown for confirmation, in which a password is always eight bullets.
//
// A revoke on a database whose name holds `_` or `%` has a second statement: the same revoke on
// the name written plain, the way most grants on such a database are made (to the server a
// pattern). A grant in either form covers the database, so both go, each where it exists; the
// preview shows both, one per line.
struct AccountStatement {
    std::string command;
    QString preview;
    std::string plainScopeCommand;
};

// Checks the form and writes its statement; throws AccountError with the first check that
// fails. User, host and database names may hold only ASCII letters, digits and _ . - %, so they
// are written without escaping; the password literal doubles backslashes and apostrophes.
// In a grant's database scope `_` and `%` would be wildcards, so they are escaped there: a
// grant on `my_db` covers that database only, never `myXdb`.
AccountStatement accountStatement(const AccountForm &form);

} // namespace velmora
