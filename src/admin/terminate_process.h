#pragma once

#include "admin/velmora_process_action.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace velmora {

class AdministrationController;

// Stops the statement of session `id` or ends the session, on the controller's profile, and
// leaves the outcome in the controller's termination state; never throws. Before any KILL it
// asks the server which session carries the program's own statements for the profile and
// refuses that one. Without a profile, or with an id that is not a positive 64-bit decimal
// number, it does nothing at all. A success reloads the page before `terminatingProcess` falls.
//
// Both statements go out with one reading of the stored password: a password edited in the
// meantime would make the runner open a new session for the KILL, which is not the session
// whose id the guard has just checked.
QCoro::Task<> terminateProcess(AdministrationController &controller, QString id, VelmoraProcessAction action);

} // namespace velmora
