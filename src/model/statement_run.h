#pragma once

#include "wire/connection_profile.h"
#include "wire/query_result.h"
#include "wire/statement_origin.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace velmora {

// What one statement a feature ran came to: its result, or why there is none, both as thrown
// (for code that lets the error travel on with its type) and as the words the user reads.
struct StatementOutcome {
    std::optional<QueryResult> result;
    std::exception_ptr error;
    QString failure; // failureText(error); empty when the statement ran

    bool ran() const { return result.has_value(); }
    // The server refused the statement and the session is still in step, so another statement
    // may follow on it; false for a statement that ran and for a broken session.
    bool refusedOnIntactSession() const;
    // The result, or the failure rethrown as it came.
    QueryResult take() &&;
};

// Which of a profile's two sessions a statement runs on. A session stays in the database it
// last selected, so the editor's has to be one that nothing else moves.
enum class ProfileSession {
    // The editor's: its statements, EXPLAIN of them, the schema listings and the administration
    // pages, which name the database the window shows or none.
    workspace,
    // The views that name a database of their own choosing (the schema editor, the transfer
    // dialog).
    aside,
};

// The one way a feature runs a statement: `sql` exactly as given, on the chosen session of
// `profile`, in `database` (empty: none), with the keyring's password read for this statement, so
// that a password changed there counts from the next one. Never throws.
QCoro::Task<StatementOutcome> runStatement(ConnectionProfile profile, std::string database, std::string sql,
                                           ProfileSession session = ProfileSession::workspace);

// The same with a password read before: a flow that must keep the one it began with. No password:
// the keyring could not be read (PasswordStore::readKnown), and an open session keeps its own.
// Only the editor's run of the user's own statement passes StatementOrigin::user.
QCoro::Task<StatementOutcome> runStatementWithPassword(ConnectionProfile profile, std::string database,
                                                       std::optional<std::string> password, std::string sql,
                                                       StatementOrigin origin = StatementOrigin::program);

} // namespace velmora
