/*
 * Runs a session termination as a coroutine. It checks the profile and the id, then asks the
 * server for the program's own connection id and compares it with the requested id. Unless they
 * are the same, it sends the KILL on the same profile and password. It then records a status or an
 * error on the controller, clears the selection and refreshes the page. The controller's
 * terminatingProcess flag goes up before the first await and comes down on an error, on the
 * own-session refusal and after the refresh.
 */
#include "admin/terminate_process.h"

#include "admin/administration_controller.h"
#include "model/password_store.h"
#include "model/statement_run.h"

#include <QCoreApplication>
#include <QPointer>

#include <exception>
#include <optional>
#include <string>

namespace velmora {
namespace {

// A free function has no QObject::tr, so the messages take their translation context from here.
QString tr(const char *text)
{
    return QCoreApplication::translate("velmora::terminateProcess", text);
}

} // namespace

QCoro::Task<> terminateProcess(AdministrationController &controller, QString id, VelmoraProcessAction action)
{
    if (!controller.profile()) co_return;
    const std::optional<std::uint64_t> session = sessionNumber(id.toStdString());
    if (!session) co_return;

    // The QPointer becomes null if the controller is destroyed during an await, and it is checked
    // after each resumption before the controller is touched.
    QPointer<AdministrationController> self(&controller);
    // The profile the termination began with: a change of server while it runs must not send
    // the KILL to the other server.
    const ConnectionProfile profile = *controller.profile();
    controller.setTerminatingProcess(true);
    controller.setProcessActionError(std::nullopt);
    controller.setProcessActionStatus(std::nullopt);

    const std::string password = PasswordStore::read(profile.id);
    QCoro::Task<StatementOutcome> ownSession =
        runStatementWithPassword(profile, std::string(), password, "SELECT CONNECTION_ID()");
    // A failed lookup skips the KILL and falls through, so its failure is reported below just as a
    // failed KILL would be.
    StatementOutcome outcome = co_await ownSession;
    if (outcome.ran()) {
        if (!self) co_return;
        const QueryResult &own = *outcome.result;
        // The id is compared as text with the first cell of the first row; an empty result counts
        // as not own, so the KILL goes ahead.
        const bool isOwn = !own.rows.empty() && own.rows[0].size() > 0 && own.rows[0][0] == id.toStdString();
        if (isOwn) {
            controller.setProcessActionError(tr("Cannot terminate this application's own MySQL session."));
            controller.setTerminatingProcess(false);
            co_return;
        }
        QCoro::Task<StatementOutcome> kill =
            runStatementWithPassword(profile, std::string(), password, killStatement(action, *session));
        outcome = co_await kill;
    }
    if (!self) co_return; // the screen was left while the server worked

    if (!outcome.ran()) {
        controller.setProcessActionError(outcome.failure);
        controller.setTerminatingProcess(false);
        co_return;
    }
    // Example: Disconnect and id "42" give "Disconnect requested for session 42."
    controller.setProcessActionStatus(tr("%1 requested for session %2.").arg(rawValue(action), id));
    // The selection is cleared, so no row stays chosen for the session that was just terminated.
    controller.setSelectedProcessID(std::nullopt);
    if (controller.released()) co_return; // the screen that would show the list is gone
    co_await controller.refresh();
    if (!self) co_return;
    controller.setTerminatingProcess(false);
}

} // namespace velmora
