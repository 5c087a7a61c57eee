#include "fuzz_guard.h"

#include "wire/utf8.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace velmora::fuzz {

bool isDefinedMessage(std::string_view message, unsigned operations)
{
    for (const WireMessageEntry &entry : wireMessages())
        if ((entry.raisedBy & operations) != 0 && isWireMessage(entry, message)) return true;
    return false;
}

void requireDefinedError(const MySQLWireError &error, unsigned operations)
{
    // VELMORA_FUZZ_VERBOSE=1 shows where each replayed seed ends, to check a seed reaches what it should.
    static const bool verbose = std::getenv("VELMORA_FUZZ_VERBOSE") != nullptr;
    if (verbose) std::fprintf(stderr, "  error: %s\n", error.message.c_str());
    if (!isDefinedMessage(error.message, operations)) fail("an undefined error message", error.message);
    if (!isValidUtf8(asBytes(error.message))) fail("an error message that is not valid UTF-8", error.message);
    // The two ways a command ends in step: the server's ERR, or a command refused before it was sent.
    if (error.connectionIntact && !isWireMessage(wireMessage(WireMessage::ServerError), error.message)
        && !isWireMessage(wireMessage(WireMessage::CommandTooLarge), error.message))
        fail("an error that is not the server's refusal claims the connection is intact", error.message);
}

void fail(std::string_view what, std::string_view detail)
{
    std::fprintf(stderr, "\n*** velmora fuzz: %.*s", static_cast<int>(what.size()), what.data());
    if (!detail.empty()) std::fprintf(stderr, ": \"%.*s\"", static_cast<int>(detail.size()), detail.data());
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
    std::abort();
}

} // namespace velmora::fuzz
