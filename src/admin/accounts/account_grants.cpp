/*
 * Builds and runs SHOW GRANTS for one account and makes the account keys that name accounts
 * elsewhere on the page. listGrants quotes user and host through accountName, runs the statement
 * on the request's profile and returns the first cell of each answer row as text. A statement that
 * did not run yields only its failure.
 */
#include "admin/accounts/account_grants.h"

#include "model/statement_run.h"
#include "model/utf8_qstring.h"
#include "wire/sql_quoting.h"

#include <QStringList>

#include <exception>

namespace velmora {
namespace {

// The backslash case leaves by backticks first, so the loop below only doubles apostrophes:
// O'Brien becomes 'O''Brien'.
std::string accountName(std::string_view name)
{
    if (name.find('\\') != std::string_view::npos) return quoteIdentifier(name);
    std::string out;
    out.reserve(name.size() + 2);
    out.push_back('\'');
    for (char c : name) {
        if (c == '\'') out.push_back('\'');
        out.push_back(c);
    }
    out.push_back('\'');
    return out;
}

} // namespace

QString accountKey(const QString &user, const QString &host)
{
    return user + accountKeySeparator + host;
}

std::optional<std::pair<QString, QString>> splitAccountKey(const QString &key)
{
    // KeepEmptyParts keeps the anonymous user: U+001F then "localhost" splits into "" and
    // "localhost". A name that itself holds U+001F gives three parts, so no account.
    const QStringList parts = key.split(accountKeySeparator, Qt::KeepEmptyParts);
    if (parts.size() != 2) return std::nullopt;
    return std::make_pair(parts[0], parts[1]);
}

std::string showGrantsStatement(std::string_view user, std::string_view host)
{
    return "SHOW GRANTS FOR " + accountName(user) + "@" + accountName(host);
}

QCoro::Task<GrantsOutcome> listGrants(GrantsRequest request)
{
    const std::string sql = showGrantsStatement(request.user.toStdString(), request.host.toStdString());
    QCoro::Task<StatementOutcome> run = runStatement(request.profile, std::string(), sql);
    const StatementOutcome outcome = co_await run;
    if (!outcome.ran()) co_return GrantsOutcome{{}, outcome.failure};
    QStringList grants;
    for (const ResultRow row : outcome.result->rows) {
        // Rows without cells are skipped rather than indexed, and only the first column is read.
        if (row.empty()) continue;
        const std::string_view cell = row[0];
        grants.push_back(utf8QString(cell));
    }
    co_return GrantsOutcome{grants, std::nullopt};
}

} // namespace velmora
