// Text queries and first-column streaming against the scripted server: result-set reading, its
// limits, broken and cut-off replies, packet framing; and the fake server's own failure reports.

#include "support/fake_mysql_server.h"
#include "support/fake_wire_client.h"

#include "wire/mysql_wire_connection.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace velmora::test {
namespace {

using Cells = std::vector<std::vector<std::string>>;
using Serve = std::function<void(FakeSession &)>;

// The three bytes of U+FFFD in UTF-8, which a repaired cell must contain where bytes were not
// UTF-8, and which a server may also send as an ordinary value.
const std::string kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// What one query left behind: the message of the wire error it threw (empty when it returned) and,
// only when it returned, the result it returned.
struct QueryOutcome {
    std::string error;
    QueryResult result;
};

// Runs one query on a fresh connection (no login: the fake server does not insist on one) whose
// script first checks the COM_QUERY packet and then serves the reply.
QueryOutcome runQuery(const Serve &serve, std::string_view sql = "SELECT * FROM t")
{
    // The script checks the COM_QUERY text before serving anything, so a query the client sent
    // wrongly fails in the server's report rather than being answered as if it were right.
    FakeMySQLServer server([&](FakeSession &s) {
        s.expectQuery(sql);
        serve(s);
    });
    QueryOutcome out;
    // The connection lives only inside this lambda, so it is gone before finish() collects the
    // script's report below.
    out.error = wireErrorOf([&] {
        MySQLWireConnection client("127.0.0.1", server.port());
        out.result = client.query(sql);
    });
    // A script that failed, for example on a different SQL text, fails the test here, while the
    // caller still gets the outcome to check.
    EXPECT_EQ(server.finish(), "");
    return out;
}

// One single-cell row per index, holding the index as text: a count of 3 gives {"0"}, {"1"},
// {"2"}, so the last row of any count n holds n - 1.
std::vector<Row> numberedRows(std::size_t count)
{
    std::vector<Row> rows;
    rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        rows.push_back({std::to_string(i)});
    return rows;
}

// ---------------------------------------------------------------------------------------------

struct ResultCase {
    const char *name;
    Serve serve;
    // The column names the result must report, then its cells row by row with SQL NULL already
    // shown as the text NULL, then its message.
    std::vector<std::string> columns;
    Cells rows;
    std::string message;
};

TEST(FakeServerQueryTest, RepliesBecomeQueryResults)
{
    // 300 bytes is past the 250 a one-byte length can give, so the cell goes out with the 0xFC
    // prefix and two length bytes; 70,000 is past 65,535, so the next cell needs 0xFD and three
    // bytes.
    const std::string cell300(300, 'm');
    const std::string cell70k(70000, 'L');
    // A column definition built by hand so that both name and org_name are the length-encoded NULL
    // 0xFB, which the column helpers do not produce; the trailing bytes are the fixed-length
    // fields every definition ends with.
    const Bytes nullNameColumn = concat({lenencString("def"), lenencString("test"), lenencString("t"),
                                         lenencString("t"), lenencNull() /* name */, lenencNull() /* org_name */,
                                         Bytes{0x0c, 0xff, 0x00, 0xfc, 0x03, 0x00, 0x00, 0xfd, 0x00, 0x00, 0x00,
                                               0x00, 0x00}});

    // Each case's serve runs inside runQuery after the query text has been checked, and the loop
    // below compares all three expected parts.
    const ResultCase cases[] = {
        {"OK packet", [](FakeSession &s) { s.ok(); }, {}, {}, "Statement executed successfully"},
        {"OK with affected rows and an insert id", [](FakeSession &s) { s.sendPacket(okPacket(3, 77, 0x0002, 1)); },
         {}, {}, "Statement executed successfully"},
        {"two columns, two rows",
         [](FakeSession &s) { s.resultSet({"id", "name"}, {{"1", "ada"}, {"2", "bob"}}); }, {"id", "name"},
         {{"1", "ada"}, {"2", "bob"}}, "2 row(s)"},
        {"one row", [](FakeSession &s) { s.resultSet({"n"}, {{"42"}}); }, {"n"}, {{"42"}}, "1 row(s)"},
        {"no rows", [](FakeSession &s) { s.resultSet({"a", "b"}, {}); }, {"a", "b"}, {}, "0 row(s)"},
        {"SQL NULL reads as the text NULL",
         [](FakeSession &s) { s.resultSet({"a", "b", "c"}, {{std::nullopt, "NULL", ""}}); }, {"a", "b", "c"},
         {{"NULL", "NULL", ""}}, "1 row(s)"},
        {"the name is the fifth string, not org_name",
         [](FakeSession &s) {
             // The name, org_name, table and org_table all differ, so the reported column name is
             // right only if the client takes the fifth length-encoded string of the definition
             // (after catalog, schema, table and org_table).
             Column alias("alias", kTypeLong);
             alias.orgName = "real_name";
             alias.table = "tbl_alias";
             alias.orgTable = "tbl";
             s.resultSet({alias}, {{"7"}});
         },
         {"alias"}, {{"7"}}, "1 row(s)"},
        {"NULL column name reads as empty",
         [&](FakeSession &s) {
             // Column count 1, the hand-built definition, the EOF after the definitions, one row
             // and the closing EOF, in that order.
             s.sendPacket(lenencInt(1));
             s.sendPacket(nullNameColumn);
             s.eof();
             s.row({"x"});
             s.eof();
         },
         {""}, {{"x"}}, "1 row(s)"},
        {"cells with 2- and 3-byte length prefixes",
         [&](FakeSession &s) { s.resultSet({"a", "b"}, {{cell300, cell70k}}); }, {"a", "b"}, {{cell300, cell70k}},
         "1 row(s)"},
        {"rows of 9 bytes or more starting 0xFE are rows",
         [](FakeSession &s) {
             // 0xFE as a cell prefix means eight length bytes follow, so a 9-byte packet is a row
             // whose cell has length 0, and the next is length 3 followed by "abc"; only a 0xFE
             // packet shorter than 9 bytes is a terminator.
             s.columns({"v"});
             s.sendPacket({0xfe, 0, 0, 0, 0, 0, 0, 0, 0});
             s.sendPacket({0xfe, 3, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c'});
             s.eof();
         },
         {"v"}, {{""}, {"abc"}}, "2 row(s)"},
        {"a 0xFE packet of 8 bytes ends the rows",
         [](FakeSession &s) {
             s.columns({"v"});
             s.row({"x"});
             // Eight bytes is one short of the smallest 0xFE row, so this ends the rows even
             // without the usual EOF shape.
             s.sendPacket({0xfe, 0, 0, 0, 0, 0, 0, 0});
         },
         {"v"}, {{"x"}}, "1 row(s)"},
        {"a terminator of 7 bytes ends the rows",
         [](FakeSession &s) {
             s.columns({"v"});
             s.row({"x"});
             // A terminator is known by its first byte and its length alone: seven bytes end the
             // rows just as the full EOF would.
             s.sendPacket({0xfe, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00});
         },
         {"v"}, {{"x"}}, "1 row(s)"},
        {"the packet after the definitions is not looked at",
         [](FakeSession &s) {
             // 0x42 0x42 stands where the EOF after the definitions belongs; the client skips that
             // packet without reading it, so the rows after it still parse.
             s.sendPacket(lenencInt(1));
             s.sendPacket(columnDefinition({"v"}));
             s.sendPacket({0x42, 0x42});
             s.row({"x"});
             s.eof();
         },
         {"v"}, {{"x"}}, "1 row(s)"},
        {"bytes a newer server adds to its OK packet are ignored",
         [](FakeSession &s) {
             // The extra info string and the three bytes after it come after the fields the client
             // reads; a parser that insisted the OK packet ends there would fail this case.
             Bytes ok = okPacket(1, 0, 0x4002);
             const Bytes info = concat({lenencString("Rows matched: 1"), Bytes{0x01, 0x02, 0x03}});
             ok.insert(ok.end(), info.begin(), info.end());
             s.sendPacket(ok);
         },
         {}, {}, "Statement executed successfully"},
        {"invalid UTF-8 becomes U+FFFD",
         [](FakeSession &s) { s.resultSet({"ok\xff"}, {{"a\xff" "b"}, {"\xc3\x28"}, {"caf\xc3\xa9"}}); },
         {"ok" + kReplacement}, {{"a" + kReplacement + "b"}, {kReplacement + "("}, {"caf\xc3\xa9"}}, "3 row(s)"},
    };
    for (const ResultCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own server and connection, so a failure in one cannot leave bytes for
        // the next.
        const QueryOutcome out = runQuery(c.serve);
        EXPECT_EQ(out.error, "");
        EXPECT_EQ(out.result.columns, c.columns);
        // toVectors turns the stored rows into plain vectors so they compare with the expected
        // Cells.
        EXPECT_EQ(out.result.rows.toVectors(), c.rows);
        EXPECT_EQ(out.result.message, c.message);
    }
}

// A cell whose bytes are not UTF-8 shows with U+FFFD in their place, and the result says which
// cells those are, so that nothing passes the repaired text off as the value. A U+FFFD the
// server sent is a value like any other.
TEST(FakeServerQueryTest, RepairedCellsAreMarked)
{
    // Row 0 has "x\xff" (0xFF is never UTF-8) and "\xc3\x28" (a lead byte without a continuation);
    // row 1 is all valid, its first cell being a real U+FFFD; row 2 has 0xFF bytes in its first
    // cell and a four-byte lead followed by '?' in its last, with an empty cell between.
    const QueryOutcome out = runQuery([](FakeSession &s) {
        s.resultSet({"a", "b", "c"}, {{"ok", "x\xff", "\xc3\x28"},
                                      {kReplacement, "fine", "caf\xc3\xa9"},
                                      {std::string("\x00\xff\x00\xfe", 4), "", "\xf0\x3f"}});
    });
    ASSERT_EQ(out.error, "");
    EXPECT_EQ(out.result.rows[0][1], "x" + kReplacement);
    const RepairedCells &repaired = out.result.repairedCells;
    // Positions are row then column, in row-major order, which gives exactly the four invalid
    // cells from the rows above.
    EXPECT_EQ(repaired.cells(), (std::vector<CellPosition>{{0, 1}, {0, 2}, {2, 0}, {2, 2}}));
    // firstColumn gives the lowest repaired column of a row: row 0 has columns 1 and 2, so 1; row
    // 1 has none; row 3 does not exist and also gives nullopt.
    EXPECT_EQ(repaired.firstColumn(0), 1u);
    EXPECT_EQ(repaired.firstColumn(1), std::nullopt);
    EXPECT_EQ(repaired.firstColumn(2), 0u);
    EXPECT_EQ(repaired.firstColumn(3), std::nullopt);
    // A copy shares the list, and keeps it when the copy it came from changes.
    QueryResult copy = out.result;
    copy.repairedCells.add({3, 0});
    // The original still lists its four cells after the copy gained a fifth.
    EXPECT_EQ(repaired.cells().size(), 4u);
    EXPECT_EQ(copy.repairedCells.firstColumn(3), 0u);
}

// The status flags that end a statement's answer: in its OK packet, after the two counts, or in
// the EOF after the rows. An answer too short to carry them reports none and still succeeds.
TEST(FakeServerQueryTest, TheServerStatusComesWithTheResult)
{
    struct Case {
        const char *name;
        Serve serve;
        std::uint16_t status;
    };
    // The client must pass the flags on exactly as sent, so the expected status is the same value
    // the server puts in its packets.
    const std::uint16_t noBackslashEscapes = 0x0002 | QueryResult::noBackslashEscapes;
    // The status is the only thing checked: every case must still succeed, including answers too
    // short to carry it.
    const Case cases[] = {
        {"an OK packet", [](FakeSession &s) { s.sendPacket(okPacket(0, 0, noBackslashEscapes, 0)); },
         noBackslashEscapes},
        {"an OK packet after counts of three and nine bytes",
         [](FakeSession &s) { s.sendPacket(okPacket(70000, 1ULL << 40, 0x0200, 3)); }, 0x0200},
        {"the EOF after the rows",
         [](FakeSession &s) {
             // The EOF below also carries one warning, and the plain query still succeeds without
             // asking for it: no SHOW WARNINGS follows, since the script expects nothing more.
             s.columns({"@@SESSION.sql_mode"});
             s.row({"NO_BACKSLASH_ESCAPES"});
             s.sendPacket(eofPacket(1, noBackslashEscapes));
         },
         noBackslashEscapes},
        {"an OK packet of one byte", [](FakeSession &s) { s.sendPacket({0x00}); }, 0},
        {"an OK packet cut inside its flags",
         [](FakeSession &s) {
             // The header, zero affected rows and zero insert id, then a single byte where two
             // status bytes belong: the status is reported as 0, not as half a value.
             s.sendPacket({0x00, 0x00, 0x00, 0x02});
         },
         0},
        {"an EOF of one byte",
         [](FakeSession &s) {
             s.columns({"v"});
             // A one-byte 0xFE after the definitions is a terminator too short for flags, so no
             // rows and status 0.
             s.sendPacket({0xfe});
         },
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QueryOutcome out = runQuery(c.serve);
        EXPECT_EQ(out.error, "");
        EXPECT_EQ(out.result.serverStatus, c.status);
    }
}

struct FailureCase {
    const char *name;
    Serve serve;
    std::string error;
};

TEST(FakeServerQueryTest, BrokenRepliesFailTheQuery)
{
    // An ERR becomes "MySQL error: #" followed by the SQLSTATE and then the message with no space
    // between them; the numeric error code does not appear.
    const FailureCase cases[] = {
        {"ERR instead of a result",
         [](FakeSession &s) { s.err(1064, "42000", "You have an error in your SQL syntax"); },
         "MySQL error: #42000You have an error in your SQL syntax"},
        {"ERR among the rows",
         [](FakeSession &s) {
             s.columns({"a"});
             s.row({"1"});
             s.err(1317, "70100", "Query execution was interrupted");
         },
         "MySQL error: #70100Query execution was interrupted"},
        {"NULL column count", [](FakeSession &s) { s.sendPacket({0xfb}); }, "Invalid column count"},
        {"column count cut short", [](FakeSession &s) { s.sendPacket({0xfc, 0x01}); }, "Malformed MySQL packet"},
        {"column count with the top bit set",
         [](FakeSession &s) { s.sendPacket({0xfe, 0, 0, 0, 0, 0, 0, 0, 0x80}); }, "Field too large"},
        {"column definition cut inside the name",
         [](FakeSession &s) {
             s.sendPacket(lenencInt(1));
             const Bytes definition = columnDefinition({"a_long_name"});
             // Only the first 20 bytes of a definition whose long name runs past them are sent.
             s.sendPacket(Bytes(definition.begin(), definition.begin() + 20));
         },
         "Malformed MySQL packet"},
        {"bytes after the last cell",
         [](FakeSession &s) {
             s.columns({"v"});
             // One stray byte after the only cell must fail, so the client checks that each row
             // ends exactly where its last cell does.
             Bytes row = rowPacket({"x"});
             row.push_back(0x07);
             s.sendPacket(row);
             s.eof();
         },
         "Malformed MySQL packet"},
        {"row with more cells than columns",
         [](FakeSession &s) {
             s.columns({"a", "b"});
             s.row({"1", "2", "3"});
             s.eof();
         },
         "Malformed MySQL packet"},
        {"row with fewer cells than columns",
         [](FakeSession &s) {
             s.columns({"a", "b"});
             // One cell for two columns: the client reads past the packet's end looking for the
             // second cell.
             s.row({"1"});
         },
         "Malformed MySQL packet"},
        {"cell longer than its packet",
         [](FakeSession &s) {
             s.columns({"a"});
             // The length byte announces five bytes, but only two follow.
             s.sendPacket({0x05, 'a', 'b'});
         },
         "Malformed MySQL packet"},
        {"empty packet in place of a row",
         [](FakeSession &s) {
             s.columns({"a"});
             // An empty payload has no first byte to tell a row from a terminator, so it fails as
             // malformed rather than being read as a row.
             s.sendPacket({});
         },
         "Malformed MySQL packet"},
        {"closed after the column count", [](FakeSession &s) { s.sendPacket(lenencInt(2)); },
         "MySQL connection closed"},
        {"closed after the definitions", [](FakeSession &s) { s.columns({"a"}); }, "MySQL connection closed"},
        {"closed after a row",
         [](FakeSession &s) {
             s.columns({"a"});
             s.row({"1"});
         },
         "MySQL connection closed"},
        {"closed inside a packet header",
         [](FakeSession &s) {
             s.columns({"a"});
             // Two of the four header bytes: the close comes before the packet's length is
             // complete.
             s.sendRaw({0x05, 0x00});
         },
         "MySQL connection closed"},
        {"closed inside a row",
         [](FakeSession &s) {
             s.columns({"a"});
             // nextSeq supplies the sequence number this packet would carry, so the frame is valid
             // apart from its last two payload bytes.
             const Bytes frame = framePacket(s.nextSeq(), rowPacket({"hello"}));
             s.sendRaw(Bytes(frame.begin(), frame.end() - 2));
         },
         "MySQL connection closed"},
        {"closed by the server mid-result, then nothing",
         [](FakeSession &s) {
             s.columns({"a"});
             s.close();
         },
         "MySQL connection closed"},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the message is checked; the fresh server and connection per case keep them apart.
        EXPECT_EQ(runQuery(c.serve).error, c.error);
    }
}

// An ERR is the last packet of an answer wherever it comes: the command is over, the error says
// the connection is still in step, and the next command runs on it.
TEST(FakeServerQueryTest, AnErrEndsTheCommandWhereverItComes)
{
    struct Case {
        const char *name;
        Serve serve;
        bool stream;
        std::string error;
    };
    // The first three go through query, the last through streamFirstColumn; each case passes only
    // if the next command after the error is answered normally.
    const Case cases[] = {
        {"query: ERR as the first reply", [](FakeSession &s) { s.err(1146, "42S02", "Table 'x.t' doesn't exist"); },
         false, "MySQL error: #42S02Table 'x.t' doesn't exist"},
        {"query: ERR in place of the 50,000th row",
         [](FakeSession &s) {
             s.columns({"v"});
             // 49,999 rows under the row limit, then an ERR where the next row would be.
             for (const Row &row : numberedRows(49999)) s.row(row);
             s.err(1242, "21000", "Subquery returns more than 1 row");
         },
         false, "MySQL error: #21000Subquery returns more than 1 row"},
        {"query: ERR after a row of 17 MiB",
         [](FakeSession &s) {
             s.columns({"v"});
             // A row larger than one packet's 0xFFFFFF payload, sent as a packet and its
             // continuation, must be read whole so the ERR after it is the next packet the client
             // sees.
             s.sendContinued(rowPacket({std::string(17 * 1024 * 1024, 'y')}));
             s.err(1317, "70100", "Query execution was interrupted");
         },
         false, "MySQL error: #70100Query execution was interrupted"},
        {"stream: ERR among the rows",
         [](FakeSession &s) {
             s.columns({"v"});
             s.row({"a"});
             s.err(1317, "70100", "Query execution was interrupted");
         },
         true, "MySQL error: #70100Query execution was interrupted"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeMySQLServer server([&](FakeSession &s) {
            s.expectQuery("SELECT v FROM t");
            c.serve(s);
            // The script expects a second command on the same connection right after the error, so
            // any byte the client left unread or sent out of step would fail here.
            s.expectQuery("SELECT 1");
            s.resultSet({"1"}, {{"1"}});
        });
        {
            MySQLWireConnection client("127.0.0.1", server.port());
            try {
                if (c.stream)
                    client.streamFirstColumn("SELECT v FROM t", [](std::string_view) {});
                else
                    client.query("SELECT v FROM t");
                // Reached only if the call returned, which no case here allows.
                ADD_FAILURE() << "no error";
            } catch (const MySQLWireError &error) {
                EXPECT_EQ(error.message, c.error);
                EXPECT_TRUE(error.connectionIntact);
            }
            // wireErrorOf turns a throw into a message, so a broken connection shows as a failed
            // comparison instead of aborting the loop.
            EXPECT_EQ(wireErrorOf([&] { EXPECT_EQ(client.query("SELECT 1").rows.toVectors(), Cells{{"1"}}); }), "");
        }
        EXPECT_EQ(server.finish(), "");
    }
}

struct LimitCase {
    const char *name;
    std::size_t columns;
    std::size_t rows;
    std::string error;
};

TEST(FakeServerQueryTest, ColumnAndRowLimits)
{
    // The limits are 4096 columns and 100,000 rows; each pair tests the last accepted value and
    // the first refused one.
    const LimitCase cases[] = {
        {"4096 columns are read", 4096, 1, ""},
        {"4097 columns", 4097, 0, "Invalid column count"},
        {"100,000 rows are read", 1, 100000, ""},
        {"100,001 rows", 1, 100001, "Result exceeds 100,000 row safety limit"},
    };
    for (const LimitCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Column> columns;
        Row wide;
        for (std::size_t i = 0; i < c.columns; ++i) {
            columns.emplace_back("c" + std::to_string(i));
            wide.push_back(std::to_string(i));
        }
        const QueryOutcome out = runQuery([&](FakeSession &s) {
            // Over the column limit only the count is sent: a client that went on to read
            // definitions would report a closed connection instead of the expected error.
            if (c.columns > 4096) {
                // The count alone: the client must stop right there.
                s.sendPacket(lenencInt(c.columns));
                return;
            }
            // With one column the rows are numbered so the last one is checkable; with many
            // columns every row is the same, each cell holding its column index.
            s.resultSet(columns, c.columns == 1 ? numberedRows(c.rows) : std::vector<Row>(c.rows, wide));
        });
        EXPECT_EQ(out.error, c.error);
        if (c.error.empty()) {
            ASSERT_EQ(out.result.columns.size(), c.columns);
            EXPECT_EQ(out.result.columns.back(), "c" + std::to_string(c.columns - 1));
            ASSERT_EQ(out.result.rows.size(), c.rows);
            // The expected last cell: 4096 columns and 1 row give "4095" from the wide row; 1
            // column and 100,000 rows give "99999".
            const std::size_t lastValue = c.columns == 1 ? c.rows - 1 : c.columns - 1;
            EXPECT_EQ(out.result.rows[c.rows - 1][c.columns - 1], std::to_string(lastValue));
            EXPECT_EQ(out.result.message, std::to_string(c.rows) + " row(s)");
        }
    }
}

TEST(FakeServerQueryTest, CommandSizeLimit)
{
    // 0x03 + SQL must stay below 0xFFFFFF bytes: 16,777,214 goes out as one packet, one more byte
    // fails before anything is written.
    const std::string fits(0xFFFFFF - 2, 'x');
    // With the 0x03 byte this payload would be exactly 0xFFFFFF bytes, and a payload of that size
    // tells the server a continuation packet follows, so the client refuses it.
    const std::string tooLong(0xFFFFFF - 1, 'x');

    // Two connections are scripted; the second one's script is this same read, which the refused
    // query never satisfies.
    FakeMySQLServer server([&](FakeSession &s) {
        const Packet packet = s.readPacket();
        // Sequence 0, command byte 0x03 and a payload of 0xFFFFFF - 1 bytes: exactly the fitting
        // query in one packet.
        require(packet.seq == 0 && packet.payload.size() == 0xFFFFFF - 1 && packet.payload[0] == 0x03,
                "unexpected command of " + std::to_string(packet.payload.size()) + " bytes");
        s.ok();
    }, 2);
    {
        MySQLWireConnection client("127.0.0.1", server.port());
        EXPECT_EQ(wireErrorOf([&] { EXPECT_EQ(client.query(fits).message, "Statement executed successfully"); }), "");
    }
    {
        MySQLWireConnection client("127.0.0.1", server.port());
        EXPECT_EQ(wireErrorOf([&] { client.query(tooLong); }), "Query exceeds initial client packet limit");
    }
    // The second connection's script waits for a command that never comes.
    EXPECT_NE(server.finish().find("connection 1: the client closed the connection where the script expected a packet"),
              std::string::npos);
    // Nothing at all from the second connection reached the server, which shows the refusal
    // happened before writing.
    EXPECT_EQ(server.received(1).size(), 0u);
}

// A command too long for one packet is refused before a byte of it goes out, so the connection is
// as it was: the error says it is intact, and the next command is the first the server sees.
TEST(FakeServerQueryTest, ACommandTooLongToSendLeavesTheConnectionInStep)
{
    const std::string tooLong(0xFFFFFF - 1, 'x');
    struct Case {
        const char *name;
        std::function<void(MySQLWireConnection &)> send;
    };
    const Case cases[] = {
        {"query", [&](MySQLWireConnection &c) { c.query(tooLong); }},
        {"stream", [&](MySQLWireConnection &c) { c.streamFirstColumn(tooLong, [](std::string_view) {}); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both commands must arrive in order on one connection, with nothing of the refused one
        // between them.
        FakeMySQLServer server([](FakeSession &s) {
            s.expectQuery("SELECT 1");
            s.resultSet({"1"}, {{"1"}});
            s.expectQuery("SELECT 2");
            s.resultSet({"2"}, {{"2"}});
        });
        {
            MySQLWireConnection client("127.0.0.1", server.port());
            EXPECT_EQ(wireErrorOf([&] { client.query("SELECT 1"); }), "");
            // The sequence after the first command; it must be the same after the refusal, since a
            // number used up by an unsent packet would put the next command out of step.
            const std::uint8_t sequence = client.sequence();
            try {
                c.send(client);
                ADD_FAILURE() << "no error";
            } catch (const MySQLWireError &error) {
                EXPECT_EQ(error.message, "Query exceeds initial client packet limit");
                EXPECT_TRUE(error.connectionIntact);
            }
            EXPECT_EQ(client.sequence(), sequence);
            EXPECT_EQ(wireErrorOf([&] { EXPECT_EQ(client.query("SELECT 2").rows.toVectors(), Cells{{"2"}}); }), "");
        }
        EXPECT_EQ(server.finish(), "");
    }
}

TEST(FakeServerQueryTest, EachQueryStartsANewCommand)
{
    // An OK answer sits between two result sets, so the client must be ready for a new command
    // after either kind of reply.
    FakeMySQLServer server([](FakeSession &s) {
        s.expectQuery("SELECT 1");
        s.resultSet({"1"}, {{"1"}});
        s.expectQuery("UPDATE t SET a = 1");
        s.sendPacket(okPacket(5));
        s.expectQuery("SELECT 'two'");
        s.resultSet({"two"}, {{"two"}});
    });
    {
        MySQLWireConnection client("127.0.0.1", server.port());
        EXPECT_EQ(client.query("SELECT 1").rows.toVectors(), Cells{{"1"}});
        EXPECT_EQ(client.query("UPDATE t SET a = 1").message, "Statement executed successfully");
        EXPECT_EQ(client.query("SELECT 'two'").rows.toVectors(), Cells{{"two"}});
    }
    EXPECT_EQ(server.finish(), "");
}

// ---------------------------------------------------------------------------------------------

struct StreamCase {
    const char *name;
    Serve serve;
    std::vector<std::string> handed; // values the callback receives, in order
    std::int64_t count;              // the return value when no error
    // The expected error message, empty when the call must return.
    std::string error;
};

TEST(FakeServerQueryTest, StreamFirstColumn)
{
    // Unlike query, the stream hands each value to the callback as it arrives, so a failing case
    // still shows which values got through before the error.
    const StreamCase cases[] = {
        {"OK packet returns 0", [](FakeSession &s) { s.ok(); }, {}, 0, ""},
        {"three rows in order",
         [](FakeSession &s) { s.resultSet({"stmt"}, {{"INSERT 1;"}, {""}, {"INSERT 3;"}}); },
         {"INSERT 1;", "", "INSERT 3;"}, 3, ""},
        {"empty result returns 0", [](FakeSession &s) { s.resultSet({"stmt"}, {}); }, {}, 0, ""},
        // Bytes that are not UTF-8 are the caller's to refuse: the export names their column.
        {"invalid UTF-8 is handed as it came", [](FakeSession &s) { s.resultSet({"v"}, {{"a\xff\xc3"}}); },
         {"a\xff\xc3"}, 1, ""},
        {"two columns fail before any row",
         [](FakeSession &s) { s.resultSet({"a", "b"}, {{"1", "2"}}); }, {}, 0,
         "Export query must return exactly one column"},
        {"NULL column count", [](FakeSession &s) { s.sendPacket({0xfb}); }, {}, 0,
         "Export query must return exactly one column"},
        {"NULL cell", [](FakeSession &s) { s.resultSet({"v"}, {{"a"}, {std::nullopt}, {"c"}}); }, {"a"}, 0,
         "Unexpected NULL export row"},
        {"ERR among the rows",
         [](FakeSession &s) {
             s.columns({"v"});
             s.row({"a"});
             s.err(1317, "70100", "Query execution was interrupted");
         },
         {"a"}, 0, "MySQL error: #70100Query execution was interrupted"},
        {"ERR instead of a result", [](FakeSession &s) { s.err(1146, "42S02", "Table 'x.t' doesn't exist"); }, {}, 0,
         "MySQL error: #42S02Table 'x.t' doesn't exist"},
        {"a second cell in a one-column result",
         [](FakeSession &s) {
             // The first row is handed on; the second has two cells in a one-column result and
             // fails.
             s.columns({"v"});
             s.row({"a"});
             s.row({"b", "c"});
             s.eof();
         },
         {"a"}, 0, "Malformed MySQL packet"},
        {"a byte after the cell",
         [](FakeSession &s) {
             s.columns({"v"});
             // Nothing is handed here, so the client checks that the row ends after its cell
             // before passing the value on.
             Bytes row = rowPacket({"a"});
             row.push_back(0x00);
             s.sendPacket(row);
             s.eof();
         },
         {}, 0, "Malformed MySQL packet"},
        {"closed mid-stream",
         [](FakeSession &s) {
             s.columns({"v"});
             s.row({"a"});
         },
         {"a"}, 0, "MySQL connection closed"},
        {"an end that reports a warning names it",
         [](FakeSession &s) {
             s.columns({"v"});
             s.row({"a"});
             // The EOF reports one warning; the client then asks for it with SHOW WARNINGS LIMIT 1
             // and fails the stream with the Message column, though every row came through.
             s.sendPacket(eofPacket(1, 0x0002));
             s.expectQuery("SHOW WARNINGS LIMIT 1");
             s.resultSet({"Level", "Code", "Message"},
                         {{"Warning", "1301", "Result of hex() was larger than max_allowed_packet (16777216) - truncated"}});
         },
         {"a"}, 0, "MySQL warning: Result of hex() was larger than max_allowed_packet (16777216) - truncated"},
        {"warnings the server does not show are counted",
         [](FakeSession &s) {
             s.columns({"v"});
             // When SHOW WARNINGS returns no rows, the message falls back to the warning count
             // from the EOF, here 2.
             s.sendPacket(eofPacket(2, 0x0002));
             s.expectQuery("SHOW WARNINGS LIMIT 1");
             s.resultSet({"Level", "Code", "Message"}, {});
         },
         {}, 0, "MySQL warning: 2 warnings"},
        {"a row continued in a second packet",
         [](FakeSession &s) {
             s.columns({"v"});
             s.row({"a"});
             // A payload of exactly 0xFFFFFF bytes means another packet continues it; the stream
             // reports its limit instead of waiting for a continuation, which the script never
             // sends.
             Bytes huge(0xFFFFFF, 'x');
             huge[0] = 0xFD; // a cell of 0xFFFFFF + 1 bytes, which the next packet would continue
             huge[1] = 0x00;
             huge[2] = 0x00;
             huge[3] = 0x00;
             huge[4] = 0x01;
             s.sendPacket(huge);
         },
         {"a"}, 0, "Export row exceeds the 16 MiB packet limit"},
    };
    for (const StreamCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeMySQLServer server([&](FakeSession &s) {
            s.expectQuery("SELECT stmt FROM dump");
            c.serve(s);
        });
        std::vector<std::string> handed;
        // -1 marks "never returned"; in error cases the call throws before assigning, so count is
        // compared only when no error is expected.
        std::int64_t count = -1;
        const std::string error = wireErrorOf([&] {
            MySQLWireConnection client("127.0.0.1", server.port());
            count = client.streamFirstColumn("SELECT stmt FROM dump",
                                             [&](std::string_view value) { handed.emplace_back(value); });
        });
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(handed, c.handed);
        if (c.error.empty()) {
            EXPECT_EQ(count, c.count);
        }
        EXPECT_EQ(server.finish(), "");
    }
}

TEST(FakeServerQueryTest, StreamHasNoRowLimit)
{
    FakeMySQLServer server([](FakeSession &s) {
        s.expectQuery();
        // One row more than query accepts; the stream must pass every one to the callback and
        // count it.
        s.resultSet({"v"}, numberedRows(100001));
    });
    std::int64_t handed = 0;
    std::int64_t count = 0;
    {
        MySQLWireConnection client("127.0.0.1", server.port());
        count = client.streamFirstColumn("SELECT v FROM big", [&](std::string_view) { ++handed; });
    }
    EXPECT_EQ(count, 100001);
    EXPECT_EQ(handed, 100001);
    EXPECT_EQ(server.finish(), "");
}

// A type the wire code cannot know, so catching it below proves the callback's exception left the
// call as it was thrown, not wrapped in a wire error.
struct DiskFull {
    int row;
};

TEST(FakeServerQueryTest, StreamCallbackErrorPassesThroughUnchanged)
{
    FakeMySQLServer server([](FakeSession &s) {
        s.expectQuery();
        s.resultSet({"v"}, {{"1"}, {"2"}, {"3"}, {"4"}});
    });
    std::vector<std::string> handed;
    {
        MySQLWireConnection client("127.0.0.1", server.port());
        try {
            client.streamFirstColumn("SELECT v FROM t", [&](std::string_view value) {
                // Throws on the third value, so only the first two are recorded.
                if (handed.size() == 2)
                    throw DiskFull{3};
                handed.emplace_back(value);
            });
            ADD_FAILURE() << "the callback's error was swallowed";
        } catch (const DiskFull &error) {
            EXPECT_EQ(error.row, 3);
        }
    }
    EXPECT_EQ(handed, (std::vector<std::string>{"1", "2"}));
    // The server script still finishes cleanly although the client stopped reading partway through
    // the result.
    EXPECT_EQ(server.finish(), "");
}

// ---------------------------------------------------------------------------------------------

TEST(FakeServerQueryTest, OneSessionFromLoginToStream)
{
    // The password goes through the full authentication path below, where the script receives it
    // in the clear over RSA and compares it.
    const std::string password = "s3cret-for-rsa";
    FakeMySQLServer server([&](FakeSession &s) {
        // The greeting returns the nonce that both the SHA-256 scramble check and the full
        // authentication depend on.
        const Bytes nonce = s.greeting({.plugin = "caching_sha2_password"});
        const HandshakeResponse response = s.expectHandshakeResponse();
        require(response.user == "app" && sha2ScrambleMatches(password, nonce, response.authResponse),
                "bad login from " + response.user);
        require(s.fullAuthentication(nonce) == password, "wrong password over RSA");
        s.ok();
        // Passing a database to authenticate makes the client send USE `shop` as its own query
        // after the login OK; the script answers it with OK.
        s.expectQuery("USE `shop`");
        s.ok();
        s.expectQuery("SELECT id, name FROM customers");
        // A typed column beside a plain one; the NULL in the second row must read as the text
        // NULL.
        s.resultSet({Column("id", kTypeLong), "name"}, {{"1", "Ada"}, {"2", std::nullopt}});
        s.expectQuery("SELECT stmt FROM dump");
        s.resultSet({"stmt"}, {{"a"}, {"b"}});
    });
    {
        MySQLWireConnection client("127.0.0.1", server.port());
        client.markHost("localhost");
        client.authenticate("app", password, "shop");
        const QueryResult result = client.query("SELECT id, name FROM customers");
        EXPECT_EQ(result.columns, (std::vector<std::string>{"id", "name"}));
        EXPECT_EQ(result.rows.toVectors(), (Cells{{"1", "Ada"}, {"2", "NULL"}}));
        EXPECT_EQ(result.message, "2 row(s)");
        std::string streamed;
        // The values arrive in order and the call returns their count, so concatenating them gives
        // "ab".
        EXPECT_EQ(client.streamFirstColumn("SELECT stmt FROM dump", [&](std::string_view v) { streamed += v; }), 2);
        EXPECT_EQ(streamed, "ab");
    }
    EXPECT_EQ(server.finish(), "");
}

// ---------------------------------------------------------------------------------------------
// The fake server itself: a broken test must fail with a message, never hang.

TEST(FakeMySQLServerTest, ServesSequentialConnectionsWithTheirIndex)
{
    // This form of the script receives the connection's index, from 0, and the second argument
    // asks for three connections served one after another.
    FakeMySQLServer server(
        [](FakeSession &s, std::size_t connection) {
            s.expectQuery("SELECT CONNECTION_ID()");
            s.resultSet({"id"}, {{std::to_string(connection)}});
        },
        3);
    for (int i = 0; i < 3; ++i) {
        MySQLWireConnection client("127.0.0.1", server.port());
        // Each connection gets its own index back, which shows the connections were served in the
        // order they were made.
        EXPECT_EQ(client.query("SELECT CONNECTION_ID()").rows.toVectors(), Cells{{std::to_string(i)}});
    }
    EXPECT_EQ(server.finish(), "");
    EXPECT_EQ(server.connectionCount(), 3u);
    // The third connection's record holds exactly one packet: sequence 0, the COM_QUERY byte 0x03
    // and the SQL text.
    EXPECT_EQ(server.receivedPackets(2), (std::vector<Packet>{{0, bytesOf("\x03SELECT CONNECTION_ID()")}}));
}

TEST(FakeMySQLServerTest, ReportsAQuietClientAfterItsTimeout)
{
    // One connection with a 200 ms timeout; the script waits for a packet while the client waits
    // for a greeting that never comes.
    FakeMySQLServer server([](FakeSession &s) { s.readPacket(); }, 1, std::chrono::milliseconds(200));
    {
        MySQLWireConnection client("127.0.0.1", server.port());
        // Both sides wait to read; the server gives up, half-closes, and the client sees the end.
        EXPECT_EQ(wireErrorOf([&] { client.authenticate("app", "", ""); }), "MySQL connection closed");
    }
    EXPECT_EQ(server.finish(),
              "connection 0: the client sent nothing for 200 ms while the script waited for a packet\n");
}

TEST(FakeMySQLServerTest, ReportsBytesTheScriptDidNotRead)
{
    // The script sends a greeting and ends, so the client's handshake response arrives with
    // nothing left to read it.
    FakeMySQLServer server([](FakeSession &s) { s.greeting({.plugin = "mysql_native_password"}); });
    {
        MySQLWireConnection client("127.0.0.1", server.port());
        client.markHost("127.0.0.1");
        EXPECT_EQ(wireErrorOf([&] { client.authenticate("app", "", ""); }), "MySQL connection closed");
    }
    const std::string errors = server.finish();
    EXPECT_NE(errors.find("connection 0: the client sent "), std::string::npos) << errors;
    EXPECT_NE(errors.find("bytes the script did not read"), std::string::npos) << errors;
}

TEST(FakeMySQLServerTest, ReportsConnectionsNeverMade)
{
    // Two connections expected and none made: finish() reports that at once rather than waiting.
    FakeMySQLServer finishedEarly([](FakeSession &) {}, 2);
    EXPECT_EQ(finishedEarly.finish(), "connection 0: the client made 0 of 2 connections\n");

    FakeMySQLServer nobodyCame([](FakeSession &) {}, 1, std::chrono::milliseconds(100));
    // The sleep outlasts the 100 ms timeout, so the server has already given up when finish()
    // asks.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(nobodyCame.finish(), "connection 0: no client connected within 100 ms\n");

    // Failures nobody collected with finish() fail the test when the server goes away.
    EXPECT_NONFATAL_FAILURE({ FakeMySQLServer forgotten([](FakeSession &) {}); },
                            "connection 0: the client made 0 of 1 connections");

}

} // namespace
} // namespace velmora::test
