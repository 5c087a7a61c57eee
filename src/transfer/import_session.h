#pragma once

#include "wire/connection_profile.h"

#ifndef Q_MOC_RUN
#include <QCoro/QCoroTask>
#endif
#include <QFuture>

#include <optional>
#include <string>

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

#ifndef Q_MOC_RUN
    // Runs one statement, exactly as given, after the ones before it; its result is dropped. The
    // wire client's errors come through unchanged.
    QCoro::Task<> run(std::string sql);
#endif

    // Ends the session on a worker, since the session thread may be busy with other profiles'
    // statements; the future finishes once it is gone. Nothing may run after it.
    QFuture<void> close();

    // The identifier the session is kept under, none without a profile.
    std::optional<Uuid> id() const
    {
        return profile_ ? std::optional<Uuid>(profile_->id) : std::nullopt;
    }

private:
    std::optional<ConnectionProfile> profile_;
    std::string database_;
    std::string password_;
};

} // namespace velmora
