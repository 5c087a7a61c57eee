#pragma once

#include <QString>
#include <QtGlobal>

namespace velmora::test {

// Tests that store passwords write to whatever keyring the session bus offers, so they run only
// where scripts/test has started a throwaway one, never against a real user's keyring.
inline bool throwawayKeyring()
{
    return qEnvironmentVariable("VELMORA_TEST_KEYRING") == QLatin1String("throwaway");
}

} // namespace velmora::test

#define VELMORA_REQUIRE_THROWAWAY_KEYRING()                                                                           \
    do {                                                                                                              \
        if (!::velmora::test::throwawayKeyring()) GTEST_SKIP() << "needs the throwaway keyring that scripts/test starts"; \
    } while (false)
