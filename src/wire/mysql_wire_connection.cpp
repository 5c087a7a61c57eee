/*
 * Provides the packet layer of MySQLWireConnection. Bytes come from the transport into one
 * growable buffer, tracked by readPos_ and writePos_. readPacket frames them by their four-byte
 * headers and returns views into that buffer. readJoinedPacket copies continued pieces into
 * joined_. Any view is invalid after the next read. Sending prefixes each payload with its length
 * and the running sequence id. trimBuffer frees oversized buffers once a command's answer has been
 * read.
 */
#include "wire/mysql_wire_connection.h"

#include "wire/tcp_transport.h"
#include "wire/utf8.h"
#include "wire/wire_messages.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace velmora {
namespace {

// Large reads keep a big result from costing one system call per row.
constexpr std::size_t kReadBuffer = 256 * 1024;

std::unique_ptr<WireTransport> openTcp(const std::string &host, std::int64_t port, const WaitLimit &connecting)
{
    // The port is checked before any lookup or socket, and only 1 to 65535 is accepted.
    if (port < 1 || port > 65535) throw wireError(WireMessage::InvalidPort);
    return std::make_unique<TcpTransport>(host, static_cast<std::uint16_t>(port), connecting);
}

} // namespace

// openingDeadline_ is declared before transport_, so it is already set when openTcp receives it.
MySQLWireConnection::MySQLWireConnection(const std::string &host, std::int64_t port,
                                         std::chrono::milliseconds openingBound)
    : openingBound_(openingBound),
      openingDeadline_(std::chrono::steady_clock::now() + openingBound),
      transport_(openTcp(host, port, {openingDeadline_, WireMessage::NoAnswerConnecting, openingBound}))
{
}

MySQLWireConnection::MySQLWireConnection(std::unique_ptr<WireTransport> transport,
                                         std::chrono::milliseconds openingBound)
    : openingBound_(openingBound),
      openingDeadline_(std::chrono::steady_clock::now() + openingBound),
      transport_(std::move(transport))
{
}

void MySQLWireConnection::limitOpening(std::optional<WireMessage> wait)
{
    if (!wait) {
        transport_->limitWaits(std::nullopt);
        return;
    }
    transport_->limitWaits(WaitLimit{openingDeadline_, *wait, openingBound_});
}

MySQLWireConnection::~MySQLWireConnection() = default;

// Example: capacity 256 KiB, readPos_ 250 KiB, 2 KiB unread, count 10 KiB. Only 6 KiB remain past
// readPos_, so the 2 KiB move to the front and reads continue until 10 KiB are there. A receive
// may bring in more than was asked for, and the extra is kept for the next packet.
void MySQLWireConnection::fill(std::size_t count)
{
    std::size_t available = writePos_ - readPos_;
    if (available >= count) return;
    if (capacity_ - readPos_ < count) {
        if (capacity_ < count) {
            const std::size_t size = std::max(count, kReadBuffer);
            auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(size);
            if (available > 0) std::memcpy(bigger.get(), buffer_.get() + readPos_, available);
            buffer_ = std::move(bigger);
            capacity_ = size;
        } else if (available > 0) {
            std::memmove(buffer_.get(), buffer_.get() + readPos_, available);
        }
        readPos_ = 0;
        writePos_ = available;
    }
    while (available < count) {
        const std::size_t n = transport_->receive({buffer_.get() + writePos_, capacity_ - writePos_});
        // A zero-byte receive means the peer closed partway through a packet.
        if (n == 0) throw wireError(WireMessage::ConnectionClosed);
        writePos_ += n;
        available += n;
    }
}

void MySQLWireConnection::trimBuffer()
{
    // A buffer grown for one huge packet is not kept for an idle session.
    if (capacity_ > kReadBuffer && readPos_ == writePos_) {
        buffer_.reset();
        capacity_ = readPos_ = writePos_ = 0;
    }
    joined_.reset();
    joinedCapacity_ = 0;
}

Bytes MySQLWireConnection::readExact(std::int64_t count)
{
    if (count < 0) throw wireError(WireMessage::MalformedPacket);
    if (count == 0) return {};
    const auto n = static_cast<std::size_t>(count);
    fill(n);
    // Unlike readPacket, this returns a copy that outlives the next read.
    Bytes out(buffer_.get() + readPos_, buffer_.get() + readPos_ + n);
    readPos_ += n;
    return out;
}

ByteView MySQLWireConnection::readPacket()
{
    fill(4);
    const std::uint8_t *header = buffer_.get() + readPos_;
    // The length is three bytes, little-endian: 0x2C 0x01 0x00 means 300.
    const std::size_t length = std::size_t(header[0]) | std::size_t(header[1]) << 8 | std::size_t(header[2]) << 16;
    // The received id is taken as it comes; a packet of 0xFFFFFF bytes is not joined with its
    // continuation here (readJoinedPacket does).
    sequence_ = static_cast<std::uint8_t>(header[3] + 1);
    readPos_ += 4;
    // An empty payload returns without calling fill.
    if (length == 0) return {};
    fill(length);
    const ByteView payload(buffer_.get() + readPos_, length);
    readPos_ += length;
    return payload;
}

ByteView MySQLWireConnection::readJoinedPacket()
{
    const ByteView first = readPacket();
    // A payload shorter than 0xFFFFFF bytes is complete and is returned as a view into the buffer.
    if (first.size() < static_cast<std::size_t>(maxPacket)) return first;
    // Each piece of 0xFFFFFF bytes is followed by another, until a shorter one (empty when the
    // payload is a multiple of that length). The pieces are copied together, since the buffer
    // holds their headers between them and the next read reuses it.
    std::size_t size = 0;
    ByteView piece = first;
    for (;;) {
        // The check is written as a subtraction so it cannot overflow, since size never exceeds
        // maxRowPacket.
        if (piece.size() > maxRowPacket - size) throw wireError(WireMessage::ResultRowTooLarge);
        if (joinedCapacity_ - size < piece.size()) {
            // Growth doubles, capped at maxRowPacket. The first 0xFFFFFF piece gets exactly its
            // own size, and the second doubles that to 33554430 bytes.
            const std::size_t capacity = std::min(std::max(size + piece.size(), 2 * joinedCapacity_), maxRowPacket);
            auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
            if (size > 0) std::memcpy(bigger.get(), joined_.get(), size);
            joined_ = std::move(bigger);
            joinedCapacity_ = capacity;
        }
        if (!piece.empty()) std::memcpy(joined_.get() + size, piece.data(), piece.size());
        size += piece.size();
        if (piece.size() < static_cast<std::size_t>(maxPacket)) return ByteView(joined_.get(), size);
        piece = readPacket();
    }
}

void MySQLWireConnection::send(ByteView payload)
{
    const std::array<ByteView, 1> pieces{payload};
    sendPieces(pieces);
}

void MySQLWireConnection::sendPieces(std::span<const ByteView> payload)
{
    std::size_t n = 0;
    for (ByteView piece : payload) n += piece.size();
    // Nothing here splits a payload, and one of 0xFFFFFF bytes would be read as having a
    // continuation, so sizes from maxPacket up are refused.
    if (static_cast<std::int64_t>(n) >= maxPacket) throw wireError(WireMessage::CommandTooLarge);
    const std::array<std::uint8_t, 4> header{std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16), sequence_};
    // The uint8 counter wraps from 255 to 0.
    ++sequence_;
    std::array<ByteView, 4> pieces{ByteView(header)};
    // The header takes one slot, which leaves room for at most three payload pieces.
    if (payload.size() > pieces.size() - 1) throw wireError(WireMessage::WriteFailed);
    std::copy(payload.begin(), payload.end(), pieces.begin() + 1);
    transport_->sendAll(std::span<const ByteView>(pieces.data(), payload.size() + 1));
}

void MySQLWireConnection::checkError(ByteView payload)
{
    if (payload.empty() || payload[0] != 0xFF) return;
    // Skip the marker and the error number; "#" and the SQLSTATE stay in front of the text.
    const ByteView text = payload.size() > 3 ? payload.subspan(3) : ByteView();
    throw wireError(WireMessage::ServerError, decodeUtf8Lossy(text));
}

} // namespace velmora
