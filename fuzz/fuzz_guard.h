#pragma once

// What every fuzz target demands of an error: a MySQLWireError whose text the protocol core's
// table (wire/wire_messages.h) defines for the operations the target drives. An error outside
// them is a fault of its own even when nothing crashed: the user would read a message about the
// wrong thing.

#include "wire/wire_error.h"
#include "wire/wire_messages.h"

#include <string_view>

namespace velmora::fuzz {

// True when `message` is a text the protocol core defines for one of `operations`
// (WireOperation bits).
bool isDefinedMessage(std::string_view message, unsigned operations);

// Aborts unless the error is one the operations define: a known text, valid UTF-8, and marked as
// leaving the connection intact only when it is the server's own refusal.
void requireDefinedError(const MySQLWireError &error, unsigned operations);

// Prints what went wrong and aborts, which both libFuzzer and ctest report as a failure.
[[noreturn]] void fail(std::string_view what, std::string_view detail = {});

// Runs `body`. A MySQLWireError must be defined for `operations`; any other exception is a fault.
// Returns true when the body finished without an error.
template <class Body>
bool runGuarded(unsigned operations, Body &&body)
{
    try {
        body();
        return true;
    } catch (const MySQLWireError &error) {
        requireDefinedError(error, operations);
    } catch (const std::exception &error) {
        fail("an exception other than MySQLWireError escaped", error.what());
    } catch (...) {
        fail("something that is not a std::exception was thrown");
    }
    return false;
}

} // namespace velmora::fuzz

// An invariant of the code under test; unlike assert() it holds in every build type.
#define VELMORA_FUZZ_REQUIRE(condition)                                                                          \
    do {                                                                                                       \
        if (!(condition)) ::velmora::fuzz::fail("invariant broken: " #condition, __FILE__);                    \
    } while (false)
