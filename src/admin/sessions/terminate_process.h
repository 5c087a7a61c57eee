#pragma once

#include "admin/sessions/velmora_process_action.h"
#include "wire/connection_profile.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <optional>

namespace velmora {

// One session termination, copied when it starts: a change of server or selection while it
// runs must not redirect the KILL.
struct TerminationRequest {
    ConnectionProfile profile;
    QString id;            // as the list shows it; the status names it so
    std::uint64_t session; // `id` read as a session number
    VelmoraProcessAction action;
};

// What a termination came to: why nothing was terminated, or what was requested; a request
// the server accepted leaves the list out of date.
struct TerminationOutcome {
    std::optional<QString> error;
    std::optional<QString> status;
    bool reloadList = false;
};

// Stops the statement of the request's session or ends the session; never throws. Before any
// KILL it asks the server which session carries the program's own statements for the profile,
// and the session table which other sessions the program holds on that server, and refuses
// every one of them. The KILL goes out only if `requester` still lives once the guard has
// answered: a screen deleted outright, rather than released to finish, has withdrawn it.
//
// Both statements go out with one reading of the stored password: a password edited in the
// meantime would make the runner open a new session for the KILL, which is not the session
// whose id the guard has just checked.
QCoro::Task<TerminationOutcome> runTermination(TerminationRequest request, QPointer<QObject> requester);

} // namespace velmora
