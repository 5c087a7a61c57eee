// parseGreeting over any payload, and the login's first step on what it accepts: the scramble and
// the handshake response built from the greeting's nonce and plugin.

#include "fuzz_input.h"
#include "fuzz_guard.h"

#include "wire/auth_scramble.h"
#include "wire/greeting.h"
#include "wire/utf8.h"

#include <algorithm>
#include <cstring>

using namespace velmora;
using namespace velmora::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Bytes payload(data, data + size);
    ServerGreeting greeting;
    if (!runGuarded(WireOperation::Greeting, [&] { greeting = parseGreeting(payload); })) return 0;

    // Protocol 10; nonce part 1 sits 5 bytes past the version's 0x00 and always comes whole.
    VELMORA_FUZZ_REQUIRE(!payload.empty() && payload[0] == 10);
    const auto versionEnd = std::find(payload.begin() + 1, payload.end(), 0);
    VELMORA_FUZZ_REQUIRE(versionEnd != payload.end());
    const std::size_t part1 = static_cast<std::size_t>(versionEnd - payload.begin()) + 5;
    VELMORA_FUZZ_REQUIRE(greeting.salt.size() >= 8 && greeting.salt.size() <= 8 + 255);
    VELMORA_FUZZ_REQUIRE(part1 + 8 <= payload.size());
    VELMORA_FUZZ_REQUIRE(std::memcmp(greeting.salt.data(), payload.data() + part1, 8) == 0);
    VELMORA_FUZZ_REQUIRE(isValidUtf8(asBytes(greeting.plugin)));

    for (const char *password : {"", "secret"}) {
        runGuarded(WireOperation::Login, [&] {
            const Bytes response = authResponse(password, greeting.salt, greeting.plugin);
            VELMORA_FUZZ_REQUIRE(response.size() == 0 || response.size() == 20 || response.size() == 32);
            const Bytes handshake = buildHandshakeResponse(greeting.capabilities, "app", response, greeting.plugin);
            VELMORA_FUZZ_REQUIRE(handshake.size() == 32 + 4 + 1 + response.size() + greeting.plugin.size() + 1);
        });
    }
    return 0;
}
