#include "wire/wire_messages.h"

#include <array>
#include <cstddef>

namespace velmora {
namespace {

namespace op = WireOperation;

constexpr std::array kTable = {
    WireMessageEntry{WireMessage::MalformedPacket, "Malformed MySQL packet", WireDetail::None,
                     op::CursorRead | op::Greeting | op::Query | op::Stream},
    WireMessageEntry{WireMessage::UnterminatedString, "Unterminated server string", WireDetail::None,
                     op::CursorRead | op::Greeting | op::AuthSwitch},
    WireMessageEntry{WireMessage::FieldTooLarge, "Field too large", WireDetail::None,
                     op::CursorRead | op::Query | op::Stream},
    WireMessageEntry{WireMessage::UnsupportedHandshake, "Unsupported MySQL handshake", WireDetail::None, op::Greeting},

    WireMessageEntry{WireMessage::ServerError, "MySQL error: {}", WireDetail::Text,
                     op::ErrCheck | op::Login | op::Query | op::Stream},
    WireMessageEntry{WireMessage::ConnectionClosed, "MySQL connection closed", WireDetail::None,
                     op::Login | op::Query | op::Stream},

    WireMessageEntry{WireMessage::RemoteNeedsTls,
                     "Direct remote connections require TLS, which is not yet implemented. Use a local SSH tunnel.",
                     WireDetail::None, op::Login},
    WireMessageEntry{WireMessage::UnsupportedPlugin, "Authentication plugin {} is not yet supported", WireDetail::Text,
                     op::Login},
    WireMessageEntry{WireMessage::DigestFailed, "Digest computation failed", WireDetail::None, op::Login},
    WireMessageEntry{WireMessage::UnsupportedContinuation, "Unsupported authentication continuation", WireDetail::None,
                     op::Login},
    WireMessageEntry{WireMessage::UnsupportedSha2Status, "Unsupported caching_sha2_password response: {}",
                     WireDetail::Byte, op::Login},
    WireMessageEntry{WireMessage::AuthenticationIncomplete, "Authentication did not complete", WireDetail::None,
                     op::Login},

    WireMessageEntry{WireMessage::ExpectedKeyPacket, "Expected caching_sha2_password public-key response",
                     WireDetail::None, op::KeyPacket},
    WireMessageEntry{WireMessage::InvalidKeyText, "Invalid MySQL RSA public key", WireDetail::None, op::KeyPacket},
    WireMessageEntry{WireMessage::InvalidDerLength, "Invalid RSA DER length", WireDetail::None, op::KeyPacket},
    WireMessageEntry{WireMessage::InvalidDerElement, "Invalid RSA DER element", WireDetail::None, op::KeyPacket},
    WireMessageEntry{WireMessage::TruncatedDer, "Truncated RSA DER", WireDetail::None, op::KeyPacket},
    WireMessageEntry{WireMessage::InvalidKeyBitString, "Invalid RSA public key bit string", WireDetail::None,
                     op::KeyPacket},
    WireMessageEntry{WireMessage::KeyImportFailed, "Cannot import MySQL RSA public key: {}", WireDetail::Text,
                     op::KeyImport},
    WireMessageEntry{WireMessage::MissingNonce, "Missing MySQL authentication nonce", WireDetail::None, op::Encrypt},
    WireMessageEntry{WireMessage::EncryptionFailed, "MySQL RSA encryption failed: {}", WireDetail::Text, op::Encrypt},

    // A stream that ends with warnings asks for their text with a query of its own.
    WireMessageEntry{WireMessage::InvalidColumnCount, "Invalid column count", WireDetail::None, op::Query | op::Stream},
    WireMessageEntry{WireMessage::RowLimit, "Result exceeds 100,000 row safety limit", WireDetail::None,
                     op::Query | op::Stream},
    // A row the server continued over packets of 16 MiB, joined past the largest packet any server
    // is allowed to send (its max_allowed_packet goes up to 1 GiB).
    WireMessageEntry{WireMessage::ResultRowTooLarge, "Result row exceeds the 1 GiB packet limit", WireDetail::None,
                     op::Query},
    WireMessageEntry{WireMessage::ExportColumnCount, "Export query must return exactly one column", WireDetail::None,
                     op::Stream},
    WireMessageEntry{WireMessage::NullExportRow, "Unexpected NULL export row", WireDetail::None, op::Stream},
    // A row the server had to continue in a second packet: the stream takes single packets only.
    WireMessageEntry{WireMessage::ExportRowTooLarge, "Export row exceeds the 16 MiB packet limit", WireDetail::None,
                     op::Stream},
    // The end of a stream that reported warnings; the slot holds the first one's text.
    WireMessageEntry{WireMessage::ExportWarning, "MySQL warning: {}", WireDetail::Text, op::Stream},

    WireMessageEntry{WireMessage::CommandTooLarge, "Query exceeds initial client packet limit", WireDetail::None,
                     op::Send},
    WireMessageEntry{WireMessage::WriteFailed, "MySQL write failed", WireDetail::None, op::Send},
    WireMessageEntry{WireMessage::InvalidPort, "Invalid port", WireDetail::None, op::Session},
    WireMessageEntry{WireMessage::ExportSessionGone, "Export session is no longer connected", WireDetail::None,
                     op::Session},
    // A statement's failure that cost its session, the failure's own text in the slot; the server
    // rolls back a transaction that was open on it.
    WireMessageEntry{WireMessage::SessionClosed, "{}. The session was closed.", WireDetail::Text, op::Session},
    WireMessageEntry{WireMessage::SessionClosedInTransaction,
                     "{}. The session was closed and its open transaction was rolled back.", WireDetail::Text,
                     op::Session},
    // A session lost while the user had turned autocommit off in it: a new one commits each
    // statement at once.
    WireMessageEntry{WireMessage::SessionClosedAutocommitOff,
                     "{}. The session was closed with autocommit off; a new session starts with autocommit on.",
                     WireDetail::Text, op::Session},
    // Both: with autocommit off, a change opens a transaction that the server rolls back.
    WireMessageEntry{WireMessage::SessionClosedInTransactionAutocommitOff,
                     "{}. The session was closed and its open transaction was rolled back; a new session starts with "
                     "autocommit on.",
                     WireDetail::Text, op::Session},
    // The user's statement after such a loss (or after the session was replaced for a changed
    // profile or password), refused once so that it cannot run (a COMMIT above all) on a new
    // session as if the transaction were still there.
    WireMessageEntry{WireMessage::TransactionLost,
                     "The session was closed and its open transaction was rolled back, so this statement was not "
                     "run. The next statement starts a new session.",
                     WireDetail::None, op::Session},
    // The same after a loss with autocommit off, so that no statement meant for the old session
    // commits at once on the new one.
    WireMessageEntry{WireMessage::AutocommitLost,
                     "The session was closed with autocommit off, so this statement was not run. The next statement "
                     "starts a new session, with autocommit on.",
                     WireDetail::None, op::Session},
    WireMessageEntry{WireMessage::TransactionAndAutocommitLost,
                     "The session was closed and its open transaction was rolled back, so this statement was not "
                     "run. The next statement starts a new session, with autocommit on.",
                     WireDetail::None, op::Session},
    // Opening a session is bounded as a whole; each text names the wait that ran out.
    WireMessageEntry{WireMessage::NoAnswerConnecting, "No answer from the MySQL server within {} while connecting",
                     WireDetail::Duration, op::Session},
    WireMessageEntry{WireMessage::NoAnswerGreeting,
                     "No answer from the MySQL server within {} while waiting for its greeting", WireDetail::Duration,
                     op::Session},
    WireMessageEntry{WireMessage::NoAnswerLogin, "No answer from the MySQL server within {} while logging in",
                     WireDetail::Duration, op::Session},
    // The operating system's own description of a failed lookup, connect, read or write.
    WireMessageEntry{WireMessage::SystemError, "{}", WireDetail::Text, op::Session},
};

constexpr bool inEnumOrder()
{
    for (std::size_t i = 0; i < kTable.size(); ++i)
        if (static_cast<std::size_t>(kTable[i].id) != i) return false;
    return true;
}
static_assert(inEnumOrder(), "the table lists every WireMessage once, in the enum's order");
static_assert(static_cast<std::size_t>(WireMessage::SystemError) + 1 == kTable.size(), "an entry per WireMessage");

constexpr bool slotsMatchDetails()
{
    for (const WireMessageEntry &entry : kTable) {
        const std::size_t slot = entry.text.find("{}");
        const bool hasOne = slot != std::string_view::npos && entry.text.find("{}", slot + 1) == std::string_view::npos;
        if (hasOne != (entry.detail != WireDetail::None)) return false;
    }
    return true;
}
static_assert(slotsMatchDetails(), "an entry has one \"{}\" exactly when it takes a detail");

bool isDecimalByte(std::string_view digits)
{
    if (digits.empty() || digits.size() > 3 || (digits.size() > 1 && digits[0] == '0')) return false;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value <= 255;
}

bool isBound(std::string_view text)
{
    const std::size_t space = text.find(' ');
    if (space == 0 || space == std::string_view::npos) return false;
    const std::string_view number = text.substr(0, space);
    const std::string_view unit = text.substr(space + 1);
    for (char c : number)
        if (c < '0' || c > '9') return false;
    if (number.size() > 1 && number[0] == '0') return false;
    if (number == "1") return unit == "second";
    return unit == "seconds" || unit == "milliseconds";
}

} // namespace

std::span<const WireMessageEntry> wireMessages()
{
    return kTable;
}

const WireMessageEntry &wireMessage(WireMessage id)
{
    return kTable[static_cast<std::size_t>(id)];
}

MySQLWireError wireError(WireMessage id, std::string_view detail)
{
    const WireMessageEntry &entry = wireMessage(id);
    if (entry.detail == WireDetail::None) return MySQLWireError(std::string(entry.text));
    const std::size_t slot = entry.text.find("{}");
    std::string message;
    message.reserve(entry.text.size() + detail.size());
    message.append(entry.text.substr(0, slot)).append(detail).append(entry.text.substr(slot + 2));
    return MySQLWireError(std::move(message));
}

std::string describeBound(std::chrono::milliseconds bound)
{
    const auto ms = bound.count();
    if (ms % 1000 != 0) return std::to_string(ms) + " milliseconds";
    const auto seconds = ms / 1000;
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

bool isWireMessage(const WireMessageEntry &entry, std::string_view message)
{
    if (entry.detail == WireDetail::None) return message == entry.text;
    const std::size_t slot = entry.text.find("{}");
    const std::string_view before = entry.text.substr(0, slot);
    const std::string_view after = entry.text.substr(slot + 2);
    if (message.size() < before.size() + after.size() || !message.starts_with(before) || !message.ends_with(after))
        return false;
    const std::string_view detail = message.substr(before.size(), message.size() - before.size() - after.size());
    switch (entry.detail) {
    case WireDetail::None:
    case WireDetail::Text:
        return true;
    case WireDetail::Byte:
        return isDecimalByte(detail);
    case WireDetail::Duration:
        return isBound(detail);
    }
    return false;
}

} // namespace velmora
