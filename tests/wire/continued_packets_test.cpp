// Rows of 16 MiB or more, which the server sends as continued packets (pieces of 0xFFFFFF bytes
// and a shorter last one): query() reads them whole and stays in step for the next command, up to
// the largest packet a server may send at all.

#include "support/fake_mysql_server.h"
#include "support/fake_wire_client.h"

#include "wire/mysql_wire_connection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace velmora::test {
namespace {

constexpr std::size_t kPiece = 0xFFFFFF;
constexpr std::size_t kMiB = 1024 * 1024;

TEST(ContinuedPackets, ARowContinuedOverPacketsIsReadWhole)
{
    struct Case {
        const char *name;
        std::size_t cellBytes; // the first cell; the second one is "tail" (5 bytes with its length)
        std::size_t pieces;    // packets the row takes on the wire
        bool errMarkAtSecondPiece = false;
    };
    const Case cases[] = {
        // A 4-byte length, the cell and "tail": the payload is exactly 0xFFFFFF bytes, so an
        // empty packet ends it.
        {"exactly 0xFFFFFF bytes, then an empty packet", kPiece - 9, 2},
        // A 9-byte length from 16 MiB on.
        {"17 MiB: a whole piece and a short one", 17 * kMiB, 2},
        // Read alone, the second piece would pass for the server's error.
        {"two whole pieces, the second beginning with 0xFF, then an empty one", 2 * kPiece - 14, 3, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string cell(c.cellBytes, 'y');
        std::string expected = cell;
        if (c.errMarkAtSecondPiece) {
            // The cell starts after 0xFE and its 8-byte length.
            cell[kPiece - 9] = '\xFF';
            expected.replace(kPiece - 9, 1, "\xEF\xBF\xBD");
        }
        const Bytes row = rowPacket({cell, std::string("tail")});
        ASSERT_EQ(row.size() / kPiece + 1, c.pieces);
        if (c.errMarkAtSecondPiece) {
            ASSERT_EQ(row[kPiece], 0xFF);
        }

        FakeMySQLServer server([&](FakeSession &s) {
            s.expectQuery("SELECT big, tail FROM t");
            s.columns({"big", "tail"});
            s.sendContinued(row);
            s.row({"1", "after"});
            s.eof();
            s.expectQuery("SELECT 2");
            s.resultSet({"n"}, {{"2"}});
        });
        const std::string error = wireErrorOf([&] {
            MySQLWireConnection client("127.0.0.1", server.port());
            const QueryResult result = client.query("SELECT big, tail FROM t");
            ASSERT_EQ(result.rows.size(), 2u);
            ASSERT_EQ(result.rows[0].size(), 2u);
            EXPECT_EQ(result.rows[0][0].size(), expected.size());
            EXPECT_TRUE(result.rows[0][0] == expected);
            EXPECT_EQ(result.rows[0][1], "tail");
            EXPECT_EQ(result.rows[1][0], "1");
            EXPECT_EQ(result.rows[1][1], "after");
            EXPECT_EQ(result.message, "2 row(s)");
            // The whole answer was read: the next command finds its own.
            EXPECT_EQ(client.query("SELECT 2").rows[0][0], "2");
        });
        EXPECT_EQ(error, "");
        EXPECT_EQ(server.finish(), "");
    }
}

// A server whose one row never ends: after a one-column header, pieces of 0xFFFFFF bytes without
// a shorter one, made as they are read, so that only what the client keeps takes memory.
class EndlessRowServer final : public WireTransport {
public:
    EndlessRowServer()
    {
        for (const Bytes &payload : {lenencInt(1), columnDefinition({"v"}), eofPacket()}) {
            const Bytes frame = framePacket(sequence_++, payload);
            header_.insert(header_.end(), frame.begin(), frame.end());
        }
    }

    std::size_t receive(std::span<std::uint8_t> into) override
    {
        if (served_ < header_.size()) return take(into, ByteView(header_).subspan(served_));
        const std::size_t at = served_ - header_.size();
        const std::size_t piece = at / (4 + kPiece);
        const std::size_t offset = at % (4 + kPiece);
        if (offset < 4) {
            const std::uint8_t head[4] = {0xFF, 0xFF, 0xFF, static_cast<std::uint8_t>(sequence_ + piece)};
            return take(into, ByteView(head).subspan(offset));
        }
        // The row's one cell claims 2 GiB: 0xFE and an 8-byte length.
        const std::uint8_t length[9] = {0xFE, 0, 0, 0, 0x80, 0, 0, 0, 0};
        if (piece == 0 && offset - 4 < sizeof length) return take(into, ByteView(length).subspan(offset - 4));
        const std::size_t n = std::min(into.size(), 4 + kPiece - offset);
        std::memset(into.data(), 'x', n);
        served_ += n;
        return n;
    }

    void sendAll(std::span<const ByteView>) override {}

    std::size_t piecesServed() const
    {
        return served_ <= header_.size() ? 0 : (served_ - header_.size()) / (4 + kPiece);
    }

private:
    std::size_t take(std::span<std::uint8_t> into, ByteView bytes)
    {
        const std::size_t n = std::min(into.size(), bytes.size());
        std::memcpy(into.data(), bytes.data(), n);
        served_ += n;
        return n;
    }

    Bytes header_;
    std::uint8_t sequence_ = 1;
    std::size_t served_ = 0;
};

TEST(ContinuedPackets, ARowPastTheLargestPacketAServerSendsIsRefused)
{
    auto transport = std::make_unique<EndlessRowServer>();
    const EndlessRowServer &server = *transport;
    MySQLWireConnection client(std::move(transport));
    EXPECT_EQ(wireErrorOf([&] { client.query("SELECT v FROM t"); }), "Result row exceeds the 1 GiB packet limit");
    // It stops at the piece that would take the row past 1 GiB: the 65th.
    EXPECT_LE(server.piecesServed(), 65u);
}

} // namespace
} // namespace velmora::test
