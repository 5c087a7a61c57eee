/*
 * Runs a session termination as a coroutine. It asks the server for the connection id of the
 * runner's own session for the profile, then for the ids the program holds on that server
 * elsewhere, and sends the KILL only when the requested session is neither. A failure of the first
 * query or of the KILL becomes the outcome's error; an accepted KILL yields a status and asks for
 * the list to be reloaded.
 */
#include "admin/sessions/terminate_process.h"

#include "model/password_store.h"
#include "model/statement_run.h"
#include "wire/native_mysql_runner.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace {

// A free function has no QObject tr, so texts are translated under this file's own context.
QString tr(const char *text)
{
    return QCoreApplication::translate("velmora::terminateProcess", text);
}

} // namespace

QCoro::Task<TerminationOutcome> runTermination(TerminationRequest request, QPointer<QObject> requester)
{
    const ConnectionProfile &profile = request.profile;
    const std::optional<std::string> password = PasswordStore::readKnown(profile.id);
    QCoro::Task<StatementOutcome> ownSession = runStatementWithPassword(profile, std::string(), password,
                                                                        "SELECT CONNECTION_ID()");
    StatementOutcome outcome = co_await ownSession;
    if (outcome.ran()) {
        // The editor's session answered above; the program may hold others there: the profile's
        // second session (the schema editor's and the transfer dialog's), an export's or an
        // import's own.
        QFuture<std::vector<std::uint32_t>> held = NativeMySQLRunner::connectionIds(profile);
        const std::vector<std::uint32_t> others = co_await held;
        // An empty outcome: no error, no status, no reload.
        if (!requester) co_return TerminationOutcome{}; // nothing would read it: no KILL
        const QueryResult &own = *outcome.result;
        // The runner's own session is matched as text, the first cell of CONNECTION_ID()'s row
        // against the id as listed; an empty result matches nothing. The other sessions are
        // matched by number.
        const bool isEditors = !own.rows.empty() && own.rows[0].size() > 0
                               && own.rows[0][0] == request.id.toStdString();
        const bool isOwn = isEditors || std::find(others.begin(), others.end(), request.session) != others.end();
        if (isOwn)
            co_return TerminationOutcome{tr("Cannot terminate this application's own MySQL session."), {}, false};
        QCoro::Task<StatementOutcome> kill = runStatementWithPassword(profile, std::string(), password,
                                                                      killStatement(request.action, request.session));
        outcome = co_await kill;
    }
    // Reached with the first query's outcome when it failed, or else with the KILL's; either
    // failure becomes the error.
    if (!outcome.ran()) co_return TerminationOutcome{std::move(outcome.failure), {}, false};
    co_return TerminationOutcome{
        {}, tr("%1 requested for session %2.").arg(rawValue(request.action), request.id), true};
}

} // namespace velmora
