#pragma once

#include "wire/connection_profile.h"
#include "wire/native_mysql_runner.h"

#include <QFuture>

#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace velmora {

// The server session one SQL file import runs on, apart from the main window's.
//
// A file's statements change their session as they go (USE, SET, an open transaction), and the
// file expects each change to hold for the statements after it. The main window's session sits in
// whatever database the user last worked in and is dropped and reopened whenever one of the
// window's own statements fails, which would silently undo the file's changes half way through.
// So the import opens a session of its own: a copy of the chosen profile under a fresh
// identifier, opened on the chosen database, with the password read once when the import begins.
class ImportSession {
public:
    // Without a profile every statement fails with "No MySQL connection selected".
    ImportSession(const std::optional<ConnectionProfile> &profile, std::string database);
    ImportSession(const ImportSession &) = delete;
    ImportSession &operator=(const ImportSession &) = delete;

    // Runs the statements, exactly as given, one after another after the ones handed over before
    // them (see NativeMySQLRunner::runEach); their results are dropped and the wire client's errors
    // come through unchanged.
    QFuture<NativeMySQLRunner::SequenceOutcome> runEach(std::vector<std::string> sqls, std::stop_token stop,
                                                        std::function<void(std::size_t)> onStart);

    // Runs one statement of the import's own, after the ones handed over before it, and yields
    // its result.
    QFuture<QueryResult> run(const std::string &sql);

    // Ends the session on a worker, since the session thread may be busy with other profiles'
    // statements; the future finishes once it is gone. Nothing may run after it.
    QFuture<void> close();

private:
    std::optional<ConnectionProfile> profile_;
    std::string database_;
    std::string password_;
};

} // namespace velmora
