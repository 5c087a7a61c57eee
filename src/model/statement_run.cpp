/*
 * Runs one SQL statement through the native runner and folds whatever happens into a
 * StatementOutcome, so callers never see an exception. runStatement reads the keyring password and
 * picks the session, then hands off to runStatementWithPassword, which awaits the runner and
 * catches every failure.
 */
#include "model/statement_run.h"

#include "model/failure_text.h"
#include "model/password_store.h"
#include "wire/native_mysql_runner.h"
#include "wire/wire_error.h"

#include <QCoro/QCoroFuture>

namespace velmora {

bool StatementOutcome::refusedOnIntactSession() const
{
    // The stored error is rethrown only to learn its type: a MySQLWireError reports whether the
    // session survived, while any other exception, or none, counts as not intact.
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const MySQLWireError &wire) {
        return wire.connectionIntact;
    } catch (...) {
        return false;
    }
}

QueryResult StatementOutcome::take() &&
{
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

QCoro::Task<StatementOutcome> runStatementWithPassword(ConnectionProfile profile, std::string database,
                                                       std::optional<std::string> password, std::string sql,
                                                       StatementOrigin origin)
{
    StatementOutcome outcome;
    // Any throw is caught here, whether it comes from starting the run or from the awaited future,
    // so the outcome carries the error and its text in place of a result.
    try {
        // The future is named before it is awaited: g++ 12 may destroy a temporary inside a
        // co_await expression twice (see DEVELOPERS.md).
        QFuture<QueryResult> run = NativeMySQLRunner::run(profile, database, password, sql, origin);
        outcome.result = co_await run;
    } catch (...) {
        outcome.error = std::current_exception();
        outcome.failure = failureText(outcome.error);
    }
    co_return outcome;
}

QCoro::Task<StatementOutcome> runStatement(ConnectionProfile profile, std::string database, std::string sql,
                                           ProfileSession session)
{
    // The keyring knows the password under the profile's own identifier only.
    std::optional<std::string> password = PasswordStore::readKnown(profile.id);
    if (session == ProfileSession::aside) profile = onAsideSession(std::move(profile));
    QCoro::Task<StatementOutcome> statement =
        runStatementWithPassword(std::move(profile), std::move(database), std::move(password), std::move(sql));
    co_return co_await statement;
}

} // namespace velmora
