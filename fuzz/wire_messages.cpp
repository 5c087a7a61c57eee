/*
 * Holds the table of error texts the protocol core may raise, each with a matching rule and a mask
 * of the Operation bits allowed to raise it. isDefinedMessage scans the table for an entry whose
 * mask overlaps the caller's and whose rule accepts the message. requireDefinedError builds on
 * that: it also requires valid UTF-8, and only a "MySQL error: " message may claim the connection
 * is intact. fail is the one way out for every broken check; it prints to stderr and aborts.
 */
#include "wire_messages.h"

#include "wire/utf8.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace velmora::fuzz {
namespace {

// How an entry's text is compared with a message.
enum class Match {
    Exact,
    Prefix,       // the text, then anything (the server's words, OpenSSL's reason)
    PluginName,   // "Authentication plugin " + a name + " is not yet supported"
    StatusNumber, // the text, then a byte in decimal
};

// `operations` is a mask of Operation bits. An entry counts for a caller only when the two masks
// share a bit.
struct DefinedMessage {
    std::string_view text;
    Match match;
    unsigned operations;
};

// Kept in step with every `MySQLWireError(` of src/wire: the fuzz_messages_listed test fails when a
// literal there is missing here. The system's own texts (strerror, getaddrinfo) come only from the
// TCP transport, which no target uses, so they are not listed.
constexpr DefinedMessage kMessages[] = {
    {"Malformed MySQL packet", Match::Exact, kCursorRead | kGreeting | kQuery | kStream},
    {"Unterminated server string", Match::Exact, kCursorRead | kGreeting | kAuthSwitch},
    {"Field too large", Match::Exact, kCursorRead | kQuery | kStream},
    {"Unsupported MySQL handshake", Match::Exact, kGreeting},

    {"MySQL error: ", Match::Prefix, kErrCheck | kLogin | kQuery | kStream},
    {"MySQL connection closed", Match::Exact, kLogin | kQuery | kStream},

    {"Direct remote connections require TLS, which is not yet implemented. Use a local SSH tunnel.", Match::Exact,
     kLogin},
    {"Authentication plugin ", Match::PluginName, kLogin},
    {"Digest computation failed", Match::Exact, kLogin},
    {"Unsupported authentication continuation", Match::Exact, kLogin},
    {"Unsupported caching_sha2_password response: ", Match::StatusNumber, kLogin},
    {"Authentication did not complete", Match::Exact, kLogin},

    {"Expected caching_sha2_password public-key response", Match::Exact, kKeyPacket},
    {"Invalid MySQL RSA public key", Match::Exact, kKeyPacket},
    {"Invalid RSA DER length", Match::Exact, kKeyPacket},
    {"Invalid RSA DER element", Match::Exact, kKeyPacket},
    {"Truncated RSA DER", Match::Exact, kKeyPacket},
    {"Invalid RSA public key bit string", Match::Exact, kKeyPacket},
    {"Cannot import MySQL RSA public key: ", Match::Prefix, kKeyImport},
    {"Missing MySQL authentication nonce", Match::Exact, kEncrypt},
    {"MySQL RSA encryption failed: ", Match::Prefix, kEncrypt},

    {"Invalid column count", Match::Exact, kQuery},
    {"Result exceeds 100,000 row safety limit", Match::Exact, kQuery},
    {"Export query must return exactly one column", Match::Exact, kStream},
    {"Unexpected NULL export row", Match::Exact, kStream},

    {"Query exceeds initial client packet limit", Match::Exact, kSend},
    {"MySQL write failed", Match::Exact, kSend},
    {"Invalid port", Match::Exact, kSession},
    {"Export session is no longer connected", Match::Exact, kSession},
};

// The fixed end of a PluginName message; the plugin's name sits between the entry's text and this.
constexpr std::string_view kPluginSuffix = " is not yet supported";

bool matches(const DefinedMessage &defined, std::string_view message)
{
    switch (defined.match) {
    case Match::Exact:
        return message == defined.text;
    case Match::Prefix:
        return message.starts_with(defined.text);
    case Match::PluginName:
        // The length test keeps prefix and suffix from overlapping, though it allows an empty
        // name. Example: "Authentication plugin foo is not yet supported" matches.
        return message.size() >= defined.text.size() + kPluginSuffix.size() && message.starts_with(defined.text) &&
               message.ends_with(kPluginSuffix);
    case Match::StatusNumber: {
        if (!message.starts_with(defined.text)) return false;
        const std::string_view digits = message.substr(defined.text.size());
        // One to three digits, with no leading zero except "0" itself. So "7" and "255" pass,
        // while "007" and "256" fail on the value check below.
        if (digits.empty() || digits.size() > 3 || (digits.size() > 1 && digits[0] == '0')) return false;
        int value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        return value <= 255;
    }
    }
    // Reached only for a Match value the switch does not name.
    return false;
}

} // namespace

bool isDefinedMessage(std::string_view message, unsigned operations)
{
    // Any matching entry is enough, so the order of kMessages does not change the result.
    for (const DefinedMessage &defined : kMessages)
        if ((defined.operations & operations) != 0 && matches(defined, message)) return true;
    return false;
}

void requireDefinedError(const MySQLWireError &error, unsigned operations)
{
    // VELMORA_FUZZ_VERBOSE=1 shows where each replayed seed ends, to check a seed reaches what it should.
    static const bool verbose = std::getenv("VELMORA_FUZZ_VERBOSE") != nullptr;
    // Printed before the checks, so a replayed seed shows its message even when it then aborts.
    if (verbose) std::fprintf(stderr, "  error: %s\n", error.message.c_str());
    if (!isDefinedMessage(error.message, operations)) fail("an undefined error message", error.message);
    if (!isValidUtf8(asBytes(error.message))) fail("an error message that is not valid UTF-8", error.message);
    // Only a message starting with "MySQL error: " may leave connectionIntact set; any other error
    // with the flag set aborts.
    if (error.connectionIntact && !error.message.starts_with("MySQL error: "))
        fail("an error that is not the server's refusal claims the connection is intact", error.message);
}

void fail(std::string_view what, std::string_view detail)
{
    // %.* with an explicit length is needed because a string_view need not end in a null byte.
    std::fprintf(stderr, "\n*** velmora fuzz: %.*s", static_cast<int>(what.size()), what.data());
    if (!detail.empty()) std::fprintf(stderr, ": \"%.*s\"", static_cast<int>(detail.size()), detail.data());
    std::fprintf(stderr, "\n");
    // Flushed before abort so the message is not lost with the process.
    std::fflush(stderr);
    std::abort();
}

} // namespace velmora::fuzz
