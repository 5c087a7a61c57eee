#pragma once

#include "wire/uuid.h"

#include <optional>
#include <string>

namespace velmora {

// The one place a profile's password lives: a Secret Service item (GNOME Keyring, KWallet)
// with the attributes service "Velmora.MySQL" and account the profile identifier's upper-case
// text, so `secret-tool lookup service Velmora.MySQL account <id>` finds it. Nothing is ever
// logged, and nothing falls back to a file or a settings key.
//
// Neither call starts a session bus: with no bus in the environment they report at once that
// no keyring is available (letting GLib autolaunch one can leave a keyring prompt waiting on
// a display nobody sees). A locked keyring may still ask the user to unlock it.
namespace PasswordStore {

enum class SaveOutcome {
    stored,             // the password is in the keyring
    removed,            // the password was empty: no item is left for the profile
    keyringUnavailable, // no session bus, no Secret Service on it, or no default collection
    failed,             // anything else: a locked collection, a dismissed prompt, …
};

struct SaveResult {
    SaveOutcome outcome = SaveOutcome::stored;
    // Why the password is not where the caller asked, as UTF-8 text to follow the caller's
    // prefix: "no system keyring is available", or the keyring's own message for a refusal
    // ("Cannot create an item in a locked collection"). Empty when stored or removed.
    std::string reason;

    bool succeeded() const { return outcome == SaveOutcome::stored || outcome == SaveOutcome::removed; }
};

// What the keyring holds for a profile.
struct Lookup {
    enum class Outcome {
        found,       // `password` is the stored text
        absent,      // no item (a keyring without a collection holds none)
        unreadable,  // an item that is not UTF-8 text, locked, or that the keyring refused to give
        unavailable, // no keyring to ask: no session bus, no Secret Service on it, no default collection
    };
    Outcome outcome = Outcome::absent;
    std::string password;
};
Lookup lookup(const Uuid &id);

// The profile's password, or "" when there is none or it cannot be read (no keyring, a
// locked one, bytes that are not UTF-8).
std::string read(const Uuid &id);

// The profile's password for a statement: the stored text, "" when no item is stored, and
// nothing when the keyring could not say (none to ask, a locked one, bytes that are not UTF-8).
// A keyring that cannot be asked now may have given the password an open session logged in with,
// so nothing here is no change of password.
std::optional<std::string> readKnown(const Uuid &id);

// Deletes every item of the profile, then stores `password` unless it is empty. A failed
// store after a successful delete leaves the profile without a stored password, so the caller
// must tell the user.
SaveResult save(const std::string &password, const Uuid &id);

} // namespace PasswordStore

} // namespace velmora
