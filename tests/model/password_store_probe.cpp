// Saves and reads one password through PasswordStore and prints the outcome, so a test can
// watch the store in an environment of its choosing (no bus, a bus without a keyring) from
// outside, with a deadline.
//
//   password_store_probe <uuid>   prints "save=<outcome> read=<password>"
#include "model/password_store.h"

#include <cstdio>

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

} // namespace

int main(int argc, char **argv)
{
    const auto id = argc == 2 ? velmora::Uuid::parse(argv[1]) : std::nullopt;
    if (!id) {
        std::fprintf(stderr, "usage: %s <uuid>\n", argv[0]);
        return 2;
    }
    const auto outcome = velmora::PasswordStore::save("probe-pw", *id);
    const std::string password = velmora::PasswordStore::read(*id);
    std::printf("save=%s read=%s\n", outcomeName(outcome), password.c_str());
    return 0;
}
