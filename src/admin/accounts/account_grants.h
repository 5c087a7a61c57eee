#pragma once

#include "wire/connection_profile.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velmora {

// The account key: the text that names one MySQL account on the Users and Privileges page,
// the user name, U+001F, the host name.
inline constexpr QChar accountKeySeparator = QChar(0x1F);
QString accountKey(const QString &user, const QString &host);
// The user and host of a key; none unless the key splits at U+001F into exactly two parts
// (empty parts count, so the anonymous user keeps its empty name).
std::optional<std::pair<QString, QString>> splitAccountKey(const QString &key);

// "SHOW GRANTS FOR <user>@<host>". Each name is a single-quoted literal with its apostrophes
// doubled ('O''Brien'@'%'), except a name holding a backslash: a quoted literal reads a
// backslash one way under the default SQL mode and another under NO_BACKSLASH_ESCAPES, so such a
// name goes in backticks, which every mode reads the same.
std::string showGrantsStatement(std::string_view user, std::string_view host);

// One account's grants to list, copied when the listing starts.
struct GrantsRequest {
    ConnectionProfile profile;
    QString user;
    QString host;
};

// The account's grants, one statement a line, or why there are none.
struct GrantsOutcome {
    QStringList grants;
    std::optional<QString> error;
};

// Runs SHOW GRANTS for the request's account; never throws.
QCoro::Task<GrantsOutcome> listGrants(GrantsRequest request);

} // namespace velmora
