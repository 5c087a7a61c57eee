#include "wire/byte_cursor.h"
#include "wire/mysql_wire_connection.h"
#include "wire/utf8.h"
#include "wire/wire_messages.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

constexpr std::uint8_t kComQuit = 0x01;
constexpr std::uint8_t kComQuery = 0x03;

bool isFinalEof(ByteView packet)
{
    // A row can begin with 0xFE too (an 8-byte length); only a short packet ends the rows.
    return !packet.empty() && packet[0] == 0xFE && packet.size() < 9;
}

// The status flags of an EOF packet: 0xFE, the warning count, then the flags.
std::optional<std::uint16_t> eofStatus(ByteView packet)
{
    if (packet.size() < 5) return std::nullopt;
    return static_cast<std::uint16_t>(packet[3] | packet[4] << 8);
}

// Cells as UTF-8 text: views into the packet when it is valid, repaired copies when not.
class RowDecoder {
public:
    explicit RowDecoder(std::size_t columns) : cells_(columns), repaired_(columns) {}

    std::span<const std::string_view> decode(ByteView packet)
    {
        repairedColumns_.clear();
        ByteCursor cursor(packet);
        // Most rows are plain ASCII, length bytes included: then no cell needs a closer look.
        const bool ascii = isAscii(packet);
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            const std::optional<ByteView> raw = cursor.lenBytes();
            if (!raw) {
                cells_[i] = "NULL";
            } else if (ascii || isValidUtf8(*raw)) {
                cells_[i] = asText(*raw);
            } else {
                repaired_[i].clear();
                appendUtf8Lossy(repaired_[i], *raw);
                cells_[i] = repaired_[i];
                repairedColumns_.push_back(static_cast<std::uint32_t>(i));
            }
        }
        // A row holds its cells and nothing else; more means the two sides disagree on the columns.
        if (!cursor.atEnd()) throw wireError(WireMessage::MalformedPacket);
        return cells_;
    }

    // The columns whose cells the last decode() repaired.
    const std::vector<std::uint32_t> &repairedColumns() const { return repairedColumns_; }

private:
    std::vector<std::string_view> cells_;
    std::vector<std::string> repaired_;
    std::vector<std::uint32_t> repairedColumns_;
};

} // namespace

// After the OK's two length-encoded counts. A packet too short to carry them (nothing of an OK was
// read before) reports none rather than failing the statement.
std::optional<std::uint16_t> MySQLWireConnection::okStatus(ByteView packet)
{
    try {
        ByteCursor cursor(packet, 1);
        cursor.lenInt(); // affected rows
        cursor.lenInt(); // last insert id
        return static_cast<std::uint16_t>(cursor.u16());
    } catch (const MySQLWireError &) {
        return std::nullopt;
    }
}

void MySQLWireConnection::quit() noexcept
{
    // A command of its own (sequence id 0) that has no answer: the server closes its end.
    sequence_ = 0;
    const std::array<std::uint8_t, 5> packet{1, 0, 0, sequence_, kComQuit};
    transport_->sendNow(ByteView(packet));
}

ByteView MySQLWireConnection::startQuery(std::string_view sql)
{
    // Checked before anything is touched: nothing went out, so the session, and a transaction open
    // on it, is exactly as it was.
    if (sql.size() >= static_cast<std::size_t>(maxPacket) - 1) {
        MySQLWireError refused = wireError(WireMessage::CommandTooLarge);
        refused.connectionIntact = true;
        throw refused;
    }
    sequence_ = 0;
    const std::array<std::uint8_t, 1> command{kComQuery};
    const std::array<ByteView, 2> payload{ByteView(command), asBytes(sql)};
    sendPieces(payload);
    const ByteView first = readPacket();
    endOnError(first);
    return first;
}

void MySQLWireConnection::endOnError(ByteView packet)
{
    try {
        checkError(packet);
    } catch (MySQLWireError &refused) {
        // An ERR is the last packet of an answer, after rows too (a subquery that returns two rows
        // at the 50,000th, a statement killed mid-result): nothing else is pending.
        refused.connectionIntact = true;
        trimBuffer();
        throw;
    }
}

QueryResult MySQLWireConnection::query(std::string_view sql)
{
    const ByteView first = startQuery(sql);
    if (!first.empty() && first[0] == 0x00) {
        const std::optional<std::uint16_t> status = okStatus(first);
        if (status) serverStatus_ = *status;
        trimBuffer();
        return QueryResult{{}, {}, "Statement executed successfully", status.value_or(0)};
    }
    ByteCursor header(first);
    const std::optional<std::int64_t> columnCount = header.lenInt();
    if (!columnCount || *columnCount > maxColumns) throw wireError(WireMessage::InvalidColumnCount);

    QueryResult result;
    result.columns.reserve(static_cast<std::size_t>(*columnCount));
    for (std::int64_t i = 0; i < *columnCount; ++i) {
        ByteCursor definition(readPacket());
        for (int skip = 0; skip < 4; ++skip) definition.lenBytes(); // catalog, schema, table, org_table
        result.columns.push_back(definition.lenString().value_or(std::string()));
    }
    readPacket(); // EOF after the definitions

    RowDecoder decoder(result.columns.size());
    for (;;) {
        // A row of 16 MiB or more comes as continued packets; it is read whole.
        const ByteView packet = readJoinedPacket();
        endOnError(packet);
        if (isFinalEof(packet)) {
            const std::optional<std::uint16_t> status = eofStatus(packet);
            if (status) serverStatus_ = *status;
            result.serverStatus = status.value_or(0);
            break;
        }
        const auto cells = decoder.decode(packet);
        if (result.rows.size() >= maxRows) throw wireError(WireMessage::RowLimit);
        for (const std::uint32_t column : decoder.repairedColumns())
            result.repairedCells.add({static_cast<std::uint32_t>(result.rows.size()), column});
        result.rows.append(cells);
    }
    result.rows.shrinkToFit();
    result.message = std::to_string(result.rows.size()) + " row(s)";
    trimBuffer();
    return result;
}

std::int64_t MySQLWireConnection::streamFirstColumn(std::string_view sql, const RowCallback &onRow)
{
    const ByteView first = startQuery(sql);
    if (!first.empty() && first[0] == 0x00) {
        if (const std::optional<std::uint16_t> status = okStatus(first)) serverStatus_ = *status;
        trimBuffer();
        return 0;
    }
    ByteCursor header(first);
    const std::optional<std::int64_t> columnCount = header.lenInt();
    if (!columnCount || *columnCount != 1) throw wireError(WireMessage::ExportColumnCount);
    readPacket(); // the column definition
    readPacket(); // EOF after it

    std::int64_t count = 0;
    std::uint16_t warnings = 0;
    for (;;) {
        const ByteView packet = readPacket();
        endOnError(packet);
        if (isFinalEof(packet)) {
            if (packet.size() >= 3) warnings = static_cast<std::uint16_t>(packet[1] | packet[2] << 8);
            if (const std::optional<std::uint16_t> status = eofStatus(packet)) serverStatus_ = *status;
            break;
        }
        // The server continues a row of 16 MiB or more in the next packet; the stream hands out
        // whole rows from single packets only.
        if (packet.size() >= static_cast<std::size_t>(maxPacket)) throw wireError(WireMessage::ExportRowTooLarge);
        ByteCursor cursor(packet);
        const std::optional<ByteView> raw = cursor.lenBytes();
        if (!raw) throw wireError(WireMessage::NullExportRow);
        if (!cursor.atEnd()) throw wireError(WireMessage::MalformedPacket); // a second cell in a one-column result
        // The bytes as they came: a dump must not hold a silently repaired value, so what is not
        // UTF-8 is the caller's to refuse.
        onRow(asText(*raw));
        ++count;
    }
    trimBuffer();
    // A value the server could not render (a function's result over max_allowed_packet, say)
    // comes out as a warning and a changed row, so rows that came with warnings are not the
    // table's rows: the stream fails, naming the first warning.
    if (warnings > 0) throw wireError(WireMessage::ExportWarning, firstWarning(warnings));
    return count;
}

std::string MySQLWireConnection::firstWarning(std::uint16_t count)
{
    const QueryResult shown = query("SHOW WARNINGS LIMIT 1");
    if (!shown.rows.empty() && shown.rows[0].size() >= 3) return std::string(shown.rows[0][2]);
    return std::to_string(count) + (count == 1 ? " warning" : " warnings");
}

} // namespace velmora
