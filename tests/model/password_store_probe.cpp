// Saves and reads one password through PasswordStore, or saves a profile through the workspace
// model, and prints the outcome, so a test can watch the keyring in an environment of its
// choosing (no bus, a bus without a keyring, a locked keyring) from outside, with a deadline.
//
//   password_store_probe <uuid>          prints "save=<outcome> (<reason>) read=<password> lookup=<outcome>"
//   password_store_probe --model <uuid>  prints "status=<status> profiles=<count> selected=<yes|no>"
#include "model/database_model.h"
#include "model/password_store.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace {

const char *outcomeName(velmora::PasswordStore::SaveOutcome outcome)
{
    using velmora::PasswordStore::SaveOutcome;
    switch (outcome) {
    case SaveOutcome::stored: return "stored";
    case SaveOutcome::removed: return "removed";
    case SaveOutcome::keyringUnavailable: return "keyringUnavailable";
    case SaveOutcome::failed: return "failed";
    }
    return "?";
}

const char *lookupName(velmora::PasswordStore::Lookup::Outcome outcome)
{
    using Outcome = velmora::PasswordStore::Lookup::Outcome;
    switch (outcome) {
    case Outcome::found: return "found";
    case Outcome::absent: return "absent";
    case Outcome::unreadable: return "unreadable";
    case Outcome::unavailable: return "unavailable";
    }
    return "?";
}

int probeStore(const velmora::Uuid &id)
{
    const auto saved = velmora::PasswordStore::save("probe-pw", id);
    const std::string password = velmora::PasswordStore::read(id);
    const auto looked = velmora::PasswordStore::lookup(id);
    std::printf("save=%s (%s) read=%s lookup=%s\n", outcomeName(saved.outcome), saved.reason.c_str(), password.c_str(),
                lookupName(looked.outcome));
    return 0;
}

int probeModel(int argc, char **argv, const velmora::Uuid &id)
{
    QCoreApplication application(argc, argv);
    velmora::DatabaseModel model;
    velmora::ConnectionProfile profile;
    profile.id = id;
    profile.name = "Probe";
    model.save(profile, "probe-pw");
    const bool kept = model.profiles().size() == 2 && model.profiles().back() == profile;
    std::printf("status=%s profiles=%s selected=%s\n", qPrintable(model.status()), kept ? "kept" : "lost",
                model.selectedID() == id ? "yes" : "no");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const bool throughModel = argc == 3 && std::strcmp(argv[1], "--model") == 0;
    const auto id = argc == 2 || throughModel ? velmora::Uuid::parse(argv[argc - 1]) : std::nullopt;
    if (!id) {
        std::fprintf(stderr, "usage: %s [--model] <uuid>\n", argv[0]);
        return 2;
    }
    return throughModel ? probeModel(argc, argv, *id) : probeStore(*id);
}
