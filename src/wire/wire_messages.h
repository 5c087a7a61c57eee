#pragma once

// Every text the protocol core fails with, in one table. Code raises its errors through
// wireError() with an entry's name, never with a text of its own, so the table is complete by
// construction; the fuzz targets check each error they meet against it.

#include "wire/wire_error.h"

#include <chrono>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

enum class WireMessage {
    MalformedPacket,
    UnterminatedString,
    FieldTooLarge,
    UnsupportedHandshake,
    ServerError,
    ConnectionClosed,
    RemoteNeedsTls,
    UnsupportedPlugin,
    DigestFailed,
    UnsupportedContinuation,
    UnsupportedSha2Status,
    AuthenticationIncomplete,
    ExpectedKeyPacket,
    InvalidKeyText,
    InvalidDerLength,
    InvalidDerElement,
    TruncatedDer,
    InvalidKeyBitString,
    KeyImportFailed,
    MissingNonce,
    EncryptionFailed,
    InvalidColumnCount,
    RowLimit,
    ResultRowTooLarge,
    ExportColumnCount,
    NullExportRow,
    ExportRowTooLarge,
    ExportWarning,
    CommandTooLarge,
    WriteFailed,
    InvalidPort,
    ExportSessionGone,
    SessionClosed,
    SessionClosedInTransaction,
    SessionClosedAutocommitOff,
    SessionClosedInTransactionAutocommitOff,
    TransactionLost,
    AutocommitLost,
    TransactionAndAutocommitLost,
    NoAnswerConnecting,
    NoAnswerGreeting,
    NoAnswerLogin,
    SystemError,
};

// What fills an entry's one "{}" slot.
enum class WireDetail {
    None,     // the text has no slot
    Text,     // any text: the server's words, a plugin name, OpenSSL's or the system's reason
    Byte,     // a byte in decimal, 0 to 255
    Duration, // a bound as describeBound() writes it
};

// The operations that may raise an entry: a fuzz target driving some of them may only ever see
// the entries of those.
namespace WireOperation {
inline constexpr unsigned CursorRead = 1u << 0; // ByteCursor's readers
inline constexpr unsigned Greeting = 1u << 1;   // parseGreeting
inline constexpr unsigned AuthSwitch = 1u << 2; // parseAuthSwitch
inline constexpr unsigned ErrCheck = 1u << 3;   // MySQLWireConnection::checkError
inline constexpr unsigned KeyPacket = 1u << 4;  // mysqlRSAPublicKeyBytes: PEM and DER
inline constexpr unsigned KeyImport = 1u << 5;  // mysqlRSAPublicKey: OpenSSL's import of the key
inline constexpr unsigned Encrypt = 1u << 6;    // encryptPassword
inline constexpr unsigned Login = 1u << 7;      // authenticate's own decisions
inline constexpr unsigned Query = 1u << 8;      // query
inline constexpr unsigned Stream = 1u << 9;     // streamFirstColumn
inline constexpr unsigned Send = 1u << 10;      // writing a command
inline constexpr unsigned Session = 1u << 11;   // the session table, the TCP socket and its time bounds

// Everything authenticate() may run into over a transport that never times out: the greeting,
// the replies, the RSA step and the USE of the database, which is an ordinary query.
inline constexpr unsigned WholeLogin =
    Login | Greeting | AuthSwitch | ErrCheck | KeyPacket | KeyImport | Encrypt | Query;
} // namespace WireOperation

struct WireMessageEntry {
    WireMessage id;
    std::string_view text; // with "{}" where the detail goes, unless `detail` is None
    WireDetail detail;
    unsigned raisedBy; // WireOperation bits
};

// The whole table, in the order of WireMessage.
std::span<const WireMessageEntry> wireMessages();
const WireMessageEntry &wireMessage(WireMessage id);

// The error for an entry, its slot filled with `detail`.
MySQLWireError wireError(WireMessage id, std::string_view detail = {});

// A time bound in the words of the "No answer" messages: "10 seconds", "1 second", "250 milliseconds".
std::string describeBound(std::chrono::milliseconds bound);

// True when `message` is a text the entry makes, whatever its detail.
bool isWireMessage(const WireMessageEntry &entry, std::string_view message);

} // namespace velmora
