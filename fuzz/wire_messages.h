#pragma once

// Every text the protocol core fails with, and which of its operations may fail with it. A fuzz
// target names the operations it drives; an error outside their texts is a fault of its own even
// when nothing crashed: the user would read a message about the wrong thing.

#include "wire/wire_error.h"

#include <string_view>

namespace velmora::fuzz {

enum Operation : unsigned {
    kCursorRead = 1u << 0, // ByteCursor's readers
    kGreeting = 1u << 1,   // parseGreeting
    kAuthSwitch = 1u << 2, // parseAuthSwitch
    kErrCheck = 1u << 3,   // MySQLWireConnection::checkError
    kKeyPacket = 1u << 4,  // mysqlRSAPublicKeyBytes: PEM and DER
    kKeyImport = 1u << 5,  // mysqlRSAPublicKey: OpenSSL's import of the key
    kEncrypt = 1u << 6,    // encryptPassword
    kLogin = 1u << 7,      // authenticate's own decisions
    kQuery = 1u << 8,      // query
    kStream = 1u << 9,     // streamFirstColumn
    kSend = 1u << 10,      // writing a command; no target reaches these
    kSession = 1u << 11,   // the session table and the TCP connect; no target reaches these
};

// Everything authenticate() may run into: the greeting, the replies, the RSA step and the USE of
// the database, which is an ordinary query.
inline constexpr unsigned kWholeLogin =
    kLogin | kGreeting | kAuthSwitch | kErrCheck | kKeyPacket | kKeyImport | kEncrypt | kQuery;

// True when `message` is a text the protocol core defines for one of `operations`.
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
