#pragma once

#include "admin/accounts/velmora_account_action.h"
#include "wire/connection_profile.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace velmora {

// One confirmed account change, copied when it starts: what runs, and what the answer is read
// against, is what the form held then.
struct AccountChangeRequest {
    ConnectionProfile profile;
    VelmoraAccountAction action;
    AccountStatement statement;
    // Only to take the password out of a server message that echoes it; the statement already
    // carries it.
    QString typedPassword;
};

// What the change came to: a status once any of its statements ran, else the failure.
struct AccountChangeOutcome {
    std::optional<QString> status;
    std::optional<QString> failure;
};

// Runs the request's statement; a password statement only after the session's SQL mode shows
// that backslashes escape there (an answer without exactly one value refuses it too). A revoke
// with a second, plain-name form also runs that one, and its status names what was revoked.
// Never throws. A statement that carries a password is
// never logged or kept, and a server message that echoes the password shows '<secret>'.
QCoro::Task<AccountChangeOutcome> runAccountChange(AccountChangeRequest request);

} // namespace velmora
