// The protocol client against a real MariaDB server (the `mariadb` CTest fixture).
#include "support/test_server.h"
#include "wire/mysql_wire_connection.h"
#include "support/fake_wire_client.h"
#include "wire/wire_error.h"

#include <gtest/gtest.h>

#include <memory>

using namespace velmora;
using velmora::test::wireErrorOf;

namespace {

// Opens a connection to the fixture server, on the given host name or the fixture's own when host
// is empty, always on the fixture's port. markHost gets the same name that was dialled, and
// authenticate selects database unless it is empty. Errors from authenticate are thrown to the
// caller, which lets wireErrorOf in the tests capture them.
std::unique_ptr<MySQLWireConnection> login(const std::string &user, const std::string &password,
                                           const std::string &database = "", const std::string &host = "")
{
    const test::TestServer &server = test::mariadb();
    // A host override lets the cases dial other spellings of the same machine, such as localhost
    // or LOCALHOST.
    const std::string h = host.empty() ? server.host : host;
    auto connection = std::make_unique<MySQLWireConnection>(h, server.port);
    connection->markHost(h);
    connection->authenticate(user, password, database);
    return connection;
}

// Uses the fixture's own account with no default database.
std::unique_ptr<MySQLWireConnection> login()
{
    return login(test::mariadb().user, test::mariadb().password);
}

bool startsWith(const std::string &text, const std::string &prefix)
{
    // rfind starting at position 0 can only match at the start, so this is a prefix test. An empty
    // prefix is always true.
    return text.rfind(prefix, 0) == 0;
}

// A type unrelated to the wire errors, thrown from a stream callback to see whether it reaches the
// caller as itself. row records where the callback stopped.
struct CallbackStop {
    int row;
};

} // namespace

TEST(MariaDBWire, LogsInWithEachAccountAndHostSpelling)
{
    const test::TestServer &server = test::mariadb();
    struct Case {
        const char *name;
        std::string user, password, host;
    } const cases[] = {
        {"native password over 127.0.0.1", server.user, server.password, "127.0.0.1"},
        {"native password over localhost (tries every address)", server.user, server.password, "localhost"},
        {"host name in capitals", server.user, server.password, "LOCALHOST"},
        {"empty password", server.noPasswordUser, "", "127.0.0.1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto connection = login(c.user, c.password, "", c.host);
        // CURRENT_USER() gives user@host. Only the user part is checked, since the host part is
        // whatever account the server matched.
        const QueryResult result = connection->query("SELECT CURRENT_USER(), CONNECTION_ID()");
        ASSERT_EQ(result.rows.size(), 1u);
        EXPECT_TRUE(startsWith(std::string(result.rows[0][0]), c.user + "@")) << result.rows[0][0];
        // The greeting's number for the session is the server's.
        EXPECT_EQ(std::to_string(connection->connectionId()), result.rows[0][1]);
    }
}

TEST(MariaDBWire, RefusedLoginsCarryTheServersText)
{
    const test::TestServer &server = test::mariadb();
    const std::string wrong = wireErrorOf([&] { login(server.user, "not-the-password"); });
    // Only a prefix is compared, because the rest of the server's text names the host it saw. The
    // message is "MySQL error: #", the SQL state and the server's text, with no separator.
    EXPECT_TRUE(startsWith(wrong, "MySQL error: #28000Access denied for user 'velmora'")) << wrong;
    const std::string missingDb = wireErrorOf([&] { login(server.user, server.password, "no_such_db_here"); });
    EXPECT_EQ(missingDb, "MySQL error: #42000Unknown database 'no_such_db_here'");
    // Port 0 and port 65536 are both refused in the constructor with the same text, before any
    // login.
    EXPECT_EQ(wireErrorOf([&] { MySQLWireConnection("127.0.0.1", 0); }), "Invalid port");
    EXPECT_EQ(wireErrorOf([&] { MySQLWireConnection("127.0.0.1", 65536); }), "Invalid port");
}

TEST(MariaDBWire, SelectsADatabaseWhoseNameHoldsABacktick)
{
    auto admin = login();
    // Inside backtick quotes a doubled backtick is one literal backtick, so the database is named
    // wire`tick. DROP IF EXISTS clears anything a failed earlier run left behind.
    admin->query("DROP DATABASE IF EXISTS `wire``tick`");
    admin->query("CREATE DATABASE `wire``tick`");
    // The name is passed unquoted, so the client has to quote and escape it itself when it selects
    // the database.
    auto connection = login(test::mariadb().user, test::mariadb().password, "wire`tick");
    EXPECT_EQ(connection->query("SELECT DATABASE()").rows[0][0], "wire`tick");
    auto none = login();
    // With no database selected DATABASE() is SQL NULL, and the text result shows it as the string
    // "NULL".
    EXPECT_EQ(none->query("SELECT DATABASE()").rows[0][0], "NULL");
    admin->query("DROP DATABASE `wire``tick`");
}

TEST(MariaDBWire, ResultSetsAsText)
{
    auto connection = login();
    // SQL NULL and the string 'NULL' come back as the same text, while '' stays empty. The decimal
    // keeps its scale as 12.50, the UTF-8 bytes of é and the emoji pass through unchanged, and the
    // DATE is written as YYYY-MM-DD.
    const QueryResult cells = connection->query("SELECT NULL AS a, 'NULL' AS b, '' AS c, 12.50 AS d, "
                                                "'h\xC3\xA9llo \xF0\x9F\x98\x80' AS e, CAST('2024-02-29' AS DATE) AS f");
    EXPECT_EQ(cells.columns, (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(cells.rows, (std::vector<std::vector<std::string>>{
                              {"NULL", "NULL", "", "12.50", "h\xC3\xA9llo \xF0\x9F\x98\x80", "2024-02-29"}}));
    EXPECT_EQ(cells.message, "1 row(s)");

    // Even with zero rows the column names arrive, because they come from the result's metadata.
    const QueryResult empty = connection->query("SELECT 1 AS one FROM DUAL WHERE 0");
    EXPECT_EQ(empty.columns, std::vector<std::string>{"one"});
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_EQ(empty.message, "0 row(s)");

    // A statement without a result set has no columns or rows and its own fixed message.
    const QueryResult ok = connection->query("SET @velmora_probe = 1");
    EXPECT_TRUE(ok.columns.empty());
    EXPECT_TRUE(ok.rows.empty());
    EXPECT_EQ(ok.message, "Statement executed successfully");

    EXPECT_TRUE(startsWith(wireErrorOf([&] { connection->query("SELEC 1"); }), "MySQL error: #42000You have an error"));
}

// The server says with every statement's end whether the session reads a backslash in quoted
// text as an escape: the flag follows the SQL mode as each statement leaves it.
TEST(MariaDBWire, StatusFlagsFollowNoBackslashEscapes)
{
    auto connection = login();
    struct Step {
        const char *sql;
        bool literalBackslashes;
    };
    const Step steps[] = {
        {"SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'", true},
        {"SELECT @@SESSION.sql_mode", true},
        {"SET SESSION sql_mode = 'ANSI_QUOTES'", false},
        {"SELECT @@SESSION.sql_mode", false},
        {"SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')", true},
        {"SET SESSION sql_mode = DEFAULT", false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.sql);
        const QueryResult result = connection->query(step.sql);
        // serverStatus is the status word sent at each statement's end, and noBackslashEscapes is
        // one bit of it. The SELECT steps show the bit is reported after result sets too. The
        // CONCAT step sets it alongside ANSI_QUOTES, and DEFAULT clears it in this fixture.
        EXPECT_EQ((result.serverStatus & QueryResult::noBackslashEscapes) != 0, step.literalBackslashes);
    }
}

TEST(MariaDBWire, RowLimitIsOneHundredThousand)
{
    auto connection = login();
    // MariaDB's sequence table seq_1_to_N yields the numbers 1 to N, one per row.
    const QueryResult full = connection->query("SELECT seq FROM mysql.seq_1_to_100000");
    ASSERT_EQ(full.rows.size(), 100000u);
    EXPECT_EQ(full.rows[99999][0], "100000");
    EXPECT_EQ(full.message, "100000 row(s)");
    // One row past the limit fails the whole query instead of returning 100,000 rows.
    EXPECT_EQ(wireErrorOf([&] { connection->query("SELECT seq FROM mysql.seq_1_to_100001"); }),
              "Result exceeds 100,000 row safety limit");
}

TEST(MariaDBWire, PacketSizeLimits)
{
    auto connection = login();
    // The largest query that fits one packet: 0x03 + SQL = 16,777,214 bytes.
    const std::string head = "SELECT LENGTH('";
    const std::string tail = "')";
    // A packet payload holds at most 0xFFFFFF = 16,777,215 bytes. The head is 15 characters and
    // the tail 2, so fill = 16,777,213 - 17 = 16,777,196 and the server's LENGTH must report
    // exactly that.
    const std::size_t fill = 16777213 - head.size() - tail.size();
    const QueryResult result = connection->query(head + std::string(fill, 'x') + tail);
    EXPECT_EQ(result.rows[0][0], std::to_string(fill));

    // One more byte is refused by the client itself with its own message, so the server never sees
    // it.
    EXPECT_EQ(wireErrorOf([&] { connection->query(head + std::string(fill + 1, 'x') + tail); }),
              "Query exceeds initial client packet limit");

    auto fresh = login();
    // A 9,000,000-byte result cell comes back whole, so the query size limit does not bound
    // results.
    EXPECT_EQ(fresh->query("SELECT REPEAT('y', 9000000)").rows[0][0].size(), 9000000u);
}

// The server sends a row of 16 MiB or more as continued packets (the fixture's max_allowed_packet
// lets it): query() reads it whole and the connection goes on; the first-column stream keeps its
// 16 MiB limit.
TEST(MariaDBWire, RowsOf16MiBAndMoreAreReadWhole)
{
    auto connection = login();
    // The row is the value's length, the value and 'after' with its length (6 bytes).
    struct Case {
        const char *name;
        std::size_t bytes;
    };
    // A length over 65,535 takes a 4-byte prefix (0xFD plus 3 bytes), so 16,777,205 + 4 + 6 is
    // exactly 0xFFFFFF. Lengths of 2^24 or more take 9 bytes, so the third row is exactly two full
    // packets. Both aligned cases need the trailing empty packet; 17 MiB is unaligned.
    const Case cases[] = {
        {"a row of exactly 0xFFFFFF bytes, ended by an empty packet", 16777215 - 4 - 6},
        {"17 MiB", 17 * 1024 * 1024},
        {"a row of two whole packets, ended by an empty one", 2 * 16777215 - 9 - 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QueryResult result = connection->query("SELECT REPEAT('y', " + std::to_string(c.bytes)
                                                     + ") AS v, 'after' AS w");
        ASSERT_EQ(result.rows.size(), 1u);
        const std::string_view v = result.rows[0][0];
        EXPECT_EQ(v.size(), c.bytes);
        EXPECT_EQ(v.find_first_not_of('y'), std::string_view::npos);
        EXPECT_EQ(result.rows[0][1], "after");
        // A working statement right after the large row shows the reader stopped exactly at the
        // row's end.
        EXPECT_EQ(connection->query("SELECT 42").rows[0][0], "42");
    }
    // The 17 MiB value is the first and only row, so the stream refuses it before the callback
    // ever runs.
    EXPECT_EQ(wireErrorOf([&] {
                  connection->streamFirstColumn("SELECT REPEAT('y', 17*1024*1024)", [](std::string_view) { FAIL(); });
              }),
              "Export row exceeds the 16 MiB packet limit");
}

// The server's error in place of a row ends the statement; the connection goes on.
TEST(MariaDBWire, AnErrorAmongTheRowsEndsTheStatement)
{
    auto connection = login();
    connection->query("SET @keep = 42");
    // Only seq = 50000 makes the subquery return two rows. The error therefore arrives after
    // 49,999 rows have been sent, in place of a row.
    const std::string failing = "SELECT IF(seq=50000, (SELECT 1 UNION SELECT 2), seq) AS v FROM mysql.seq_1_to_100000";
    std::int64_t streamed = 0;
    const auto count = [&](std::string_view) { ++streamed; };
    // Both paths run on one connection, one after the other.
    for (const bool stream : {false, true}) {
        SCOPED_TRACE(stream ? "stream" : "query");
        try {
            if (stream)
                connection->streamFirstColumn(failing, count);
            else
                connection->query(failing);
            ADD_FAILURE() << "no error";
        } catch (const MySQLWireError &error) {
            EXPECT_EQ(error.message, "MySQL error: #21000Subquery returns more than 1 row");
            // connectionIntact marks the session as still usable. The @keep check proves it is the
            // same session and not a new login, since a session variable would not survive a
            // reconnect.
            EXPECT_TRUE(error.connectionIntact);
        }
        EXPECT_EQ(connection->query("SELECT @keep").rows[0][0], "42");
    }
    // Only the stream pass counts rows: values 1 to 49,999 reached the callback before the error.
    EXPECT_EQ(streamed, 49999);
}

TEST(MariaDBWire, StreamsTheFirstColumn)
{
    auto connection = login();
    std::int64_t sum = 0;
    const std::int64_t count = connection->streamFirstColumn(
        "SELECT CAST(seq AS CHAR) FROM mysql.seq_1_to_250000", [&](std::string_view v) { sum += std::stoll(std::string(v)); });
    EXPECT_EQ(count, 250000);
    // 1 + … + n = n(n + 1)/2, which is 31,250,125,000 here. That is past 32 bits, hence int64 and
    // stoll.
    EXPECT_EQ(sum, 250000LL * 250001 / 2);
    // An empty result and a statement with no result set both return 0 without calling the
    // callback.
    EXPECT_EQ(connection->streamFirstColumn("SELECT 1 FROM DUAL WHERE 0", [](std::string_view) { FAIL(); }), 0);
    EXPECT_EQ(connection->streamFirstColumn("DO 1", [](std::string_view) { FAIL(); }), 0);

    // The column count is checked from the metadata, before any row reaches the callback.
    EXPECT_EQ(wireErrorOf([&] { connection->streamFirstColumn("SELECT 1, 2", [](std::string_view) { FAIL(); }); }),
              "Export query must return exactly one column");
    auto nulls = login();
    // A NULL in the first column is refused, not passed on as text.
    EXPECT_EQ(wireErrorOf([&] { nulls->streamFirstColumn("SELECT NULL", [](std::string_view) {}); }),
              "Unexpected NULL export row");
}

TEST(MariaDBWire, ACallbacksOwnErrorPassesThroughUnchanged)
{
    auto connection = login();
    std::vector<std::string> seen;
    try {
        connection->streamFirstColumn("SELECT seq FROM mysql.seq_1_to_10", [&](std::string_view v) {
            // Two rows are already stored, so the third call throws and carries 3.
            if (seen.size() == 2) throw CallbackStop{3};
            seen.emplace_back(v);
        });
        FAIL() << "no error";
    } catch (const CallbackStop &stop) {
        EXPECT_EQ(stop.row, 3);
    }
    // The exception comes through as its own type, and no row after it was delivered.
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2"}));
}
