// The server failing at every step of a login and of a query: the connection cut after each byte
// the server sends, and each packet cut short (its header telling the shorter length) at every
// length. Every run must end promptly with the message that step calls for: the reader's own
// error when the short packet cannot be read, "MySQL connection closed" when the client still
// needed more, success when what arrived was all it needed. Through the session table, a failure
// leaves no session behind (but for the server's own error, which ends the answer and leaves the
// connection in step), a statement's error then says the session was closed, and the next
// statement runs on a fresh session.

#include "support/fake_mysql_server.h"
#include "support/fake_wire_client.h"

#include "wire/mysql_wire_connection.h"
#include "wire/persistent_mysql_sessions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velmora::test {
namespace {

using namespace std::chrono_literals;

const std::string kClosed = "MySQL connection closed";
const std::string kMalformed = "Malformed MySQL packet";
const std::string kUnterminated = "Unterminated server string";
const std::string kIncomplete = "Authentication did not complete";
const std::string kContinuation = "Unsupported authentication continuation";
const std::string kRefusal = "MySQL error: ";

const char *const kNative = "mysql_native_password";
const char *const kSha2 = "caching_sha2_password";
const std::string kUser = "app";
const std::string kPassword = "secret";

const Bytes kNonce = bytesOf("ABCDEFGHIJKLMNOPQRST");
const Bytes kSwitchNonce = bytesOf("0123456789abcdefghij");

// A run that takes longer has waited for the fake server to give up, which is a hang in all but
// name: the server's own wait is longer still.
constexpr auto kPrompt = 3000ms;
constexpr auto kServerTimeout = 6000ms;
// A client still busy after this long never ends by itself; the test process is stopped.
constexpr auto kHang = 30s;

// ---------------------------------------------------------------------------------------------
// What the client makes of a packet that arrives cut to `length` bytes: its error, or no value
// when it takes the short packet as it is.

using Verdict = std::function<std::optional<std::string>(std::size_t length)>;

// The first bound the length falls below gives the error; at or past the last, the packet is taken.
Verdict failsBelow(std::vector<std::pair<std::size_t, std::string>> bounds)
{
    return [bounds = std::move(bounds)](std::size_t length) -> std::optional<std::string> {
        for (const auto &[below, error] : bounds)
            if (length < below) return error;
        return std::nullopt;
    };
}

const Verdict kTakenAtAnyLength = failsBelow({});

struct Step {
    enum class Kind { Server, ClientReply, ClientQuery };
    Kind kind;
    std::string what;
    Bytes payload{};            // what the server sends
    Verdict verdict{};          // how the client judges it cut short
    bool faultable = true;      // the sweep may fail the server here
};

Step server(std::string what, Bytes payload, Verdict verdict)
{
    return {Step::Kind::Server, std::move(what), std::move(payload), std::move(verdict)};
}

Step clientReply(std::string what)
{
    return {Step::Kind::ClientReply, std::move(what)};
}

Step clientQuery(std::string what)
{
    return {Step::Kind::ClientQuery, std::move(what)};
}

using Steps = std::vector<Step>;

Steps operator+(Steps a, const Steps &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The steps as a part the sweep leaves alone.
Steps unfaulted(Steps steps)
{
    for (Step &step : steps) step.faultable = false;
    return steps;
}

// ---------------------------------------------------------------------------------------------
// The exchanges.

Step greeting(const char *plugin)
{
    const GreetingOptions options{.nonce = kNonce, .plugin = plugin};
    // Version, its 0x00, then connection id 4, nonce part 1 8, filler 1, capabilities 2,
    // charset 1, status 2, capabilities 2, nonce length 1, reserved 10, nonce part 2 13: the
    // plugin name after that may be cut anywhere (without its 0x00 the native plugin is assumed).
    const std::size_t versionEnd = 1 + options.serverVersion.size();
    const std::size_t partTwoEnd = versionEnd + 1 + 4 + 8 + 1 + 2 + 1 + 2 + 2 + 1 + 10 + 13;
    return server(std::string("greeting (") + plugin + ")", greetingPacket(options),
                  failsBelow({{1, kMalformed}, {versionEnd + 1, kUnterminated}, {partTwoEnd, kMalformed}}));
}

Step loginOk()
{
    return server("OK", okPacket(), failsBelow({{1, kIncomplete}}));
}

Step moreData(std::uint8_t status)
{
    return server("more data " + std::to_string(status), authMoreDataPacket(Bytes{status}),
                  failsBelow({{1, kIncomplete}, {2, kContinuation}}));
}

// The key packet, 0x01 and the PEM text, cut to `length`: frame lines (five dashes) are dropped,
// the rest must be whole base64 groups, and the DER walk needs its 4-byte header, then all of it.
std::optional<std::string> keyPacketVerdict(const std::string &pem, std::size_t derSize, std::size_t length)
{
    if (length == 0) return "Expected caching_sha2_password public-key response";
    const std::string text = pem.substr(0, length - 1);
    std::string base64;
    std::size_t lineStart = 0;
    while (lineStart <= text.size()) {
        const std::size_t lineEnd = std::min(text.find('\n', lineStart), text.size());
        const std::string line = text.substr(lineStart, lineEnd - lineStart);
        if (line.rfind("-----", 0) != 0) base64 += line;
        lineStart = lineEnd + 1;
    }
    const bool alphabetOnly = base64.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                       "0123456789+/") == std::string::npos;
    if (!alphabetOnly || base64.size() % 4 != 0) return "Invalid MySQL RSA public key";
    const std::size_t der = base64.size() / 4 * 3;
    if (der == 0) return "Invalid RSA DER element";
    if (der < 4) return "Invalid RSA DER length";
    if (der < derSize) return "Truncated RSA DER";
    return std::nullopt;
}

Steps nativeLogin()
{
    return {greeting(kNative), clientReply("handshake response"), loginOk()};
}

Steps sha2FastLogin()
{
    return {greeting(kSha2), clientReply("handshake response"), moreData(3), loginOk()};
}

Steps sha2FullLogin()
{
    const std::string pem = RsaKeyPair::shared().publicKeyPem();
    // A 2048-bit SubjectPublicKeyInfo: 30 82 01 22 and 290 bytes, 392 base64 characters without
    // padding, so every cut of the base64 is a cut of the DER at a whole group.
    const std::size_t derSize = 4 + 0x122;
    return {greeting(kSha2),
            clientReply("handshake response"),
            moreData(4),
            clientReply("key request"),
            server("public key", authMoreDataPacket(bytesOf(pem)),
                   [pem, derSize](std::size_t length) { return keyPacketVerdict(pem, derSize, length); }),
            clientReply("encrypted password"),
            loginOk()};
}

Steps switchLogin()
{
    // 0xFE, the plugin name and its 0x00 must all be there; the nonce may be cut anywhere.
    const std::size_t nameEnd = 1 + std::string(kNative).size() + 1;
    return {greeting(kSha2), clientReply("handshake response"),
            server("switch to native", authSwitchPacket(kNative, kSwitchNonce),
                   failsBelow({{1, kIncomplete}, {nameEnd, kUnterminated}})),
            clientReply("native scramble"), loginOk()};
}

Steps useDatabase()
{
    return {clientQuery("USE"), server("OK", okPacket(), failsBelow({{1, kMalformed}}))};
}

const std::vector<Column> kColumns = {Column("id", kTypeLong), Column("name")};
const std::vector<Row> kRows = {{"1", "Ada"}, {"2", std::nullopt}, {"3", std::string(251, 'x')}};
const std::vector<std::vector<std::string>> kCells = {{"1", "Ada"}, {"2", "NULL"}, {"3", std::string(251, 'x')}};
const std::string kSelect = "SELECT id, name FROM customers";

// query() reads every column's name (the fifth string of its definition) and every cell.
Steps resultHead(const std::string &sql, const std::vector<Column> &columns)
{
    Steps steps{clientQuery(sql), server("column count", lenencInt(columns.size()), failsBelow({{1, kMalformed}}))};
    for (const Column &column : columns) {
        const std::size_t nameEnd = concat({lenencString("def"), lenencString(column.schema),
                                            lenencString(column.table), lenencString(column.orgTable),
                                            lenencString(column.name)})
                                        .size();
        steps.push_back(server("definition of " + column.name, columnDefinition(column),
                               failsBelow({{nameEnd, kMalformed}})));
    }
    steps.push_back(server("EOF after the definitions", eofPacket(), kTakenAtAnyLength));
    return steps;
}

Steps rowSteps(const std::vector<Row> &rows)
{
    Steps steps;
    for (const Row &row : rows) {
        const Bytes packet = rowPacket(row);
        steps.push_back(server("row " + *row[0], packet, failsBelow({{packet.size(), kMalformed}})));
    }
    return steps;
}

Steps resultSet()
{
    Steps steps = resultHead(kSelect, kColumns) + rowSteps(kRows);
    // One byte of 0xFE is an end of rows; nothing at all is a row without its cells.
    steps.push_back(server("final EOF", eofPacket(), failsBelow({{1, kMalformed}})));
    return steps;
}

// An ERR, wherever it comes: any part of it that came is the server's error, nothing at all is an
// empty packet.
Verdict errVerdict(const Bytes &err)
{
    return [err](std::size_t length) -> std::optional<std::string> {
        if (length == 0) return kMalformed;
        const std::size_t textStart = std::min<std::size_t>(3, length);
        return kRefusal + std::string(err.begin() + textStart, err.begin() + length);
    };
}

const std::string kSecondRowFails = "SELECT IF(v = 3, (SELECT 1 UNION SELECT 2), v) AS v FROM t";
const std::string kSecondRowError = "MySQL error: #21000Subquery returns more than 1 row";

// Rows, then the server's error in place of the next one, which ends the answer.
Steps erredAmongRows()
{
    const Bytes err = errPacket(1242, "21000", "Subquery returns more than 1 row");
    Steps steps = resultHead(kSecondRowFails, {Column("v", kTypeLong)}) + rowSteps({{"1"}, {"2"}});
    steps.push_back(server("ERR in place of a row", err, errVerdict(err)));
    return steps;
}

const std::vector<std::string> kStatements = {"INSERT INTO t VALUES (1);", "", "INSERT INTO t VALUES (3);"};
const std::string kDump = "SELECT stmt FROM dump";

// streamFirstColumn() skips the definition and reads the first cell of each row.
Steps streamed()
{
    Steps steps{clientQuery(kDump), server("column count", lenencInt(1), failsBelow({{1, kMalformed}})),
                server("definition", columnDefinition({"stmt"}), kTakenAtAnyLength),
                server("EOF after the definition", eofPacket(), kTakenAtAnyLength)};
    for (const std::string &statement : kStatements) {
        const Bytes packet = rowPacket({statement});
        steps.push_back(server("row \"" + statement + "\"", packet, failsBelow({{packet.size(), kMalformed}})));
    }
    steps.push_back(server("final EOF", eofPacket(), failsBelow({{1, kMalformed}})));
    return steps;
}

const std::string kMissingTable = "SELECT * FROM nope";

// An ERR as the first reply.
Steps refused()
{
    const Bytes err = errPacket(1146, "42S02", "Table 'shop.nope' doesn't exist");
    return {clientQuery(kMissingTable), server("ERR", err, errVerdict(err))};
}

// ---------------------------------------------------------------------------------------------
// Faults, the server's script for one, and the outcome it calls for.

struct Fault {
    enum class Kind { None, Cut, Truncate };
    Kind kind = Kind::None;
    std::size_t step = 0;   // the server packet where the fault strikes
    std::size_t length = 0; // Cut: bytes of its frame sent; Truncate: bytes of its payload kept

    std::string describe(const Steps &steps) const
    {
        if (kind == Kind::None) return "no fault";
        return (kind == Kind::Cut ? "connection cut after " + std::to_string(length) + " bytes of the frame of "
                                  : "packet cut to " + std::to_string(length) + " bytes of payload: ") +
               steps[step].what + " (step " + std::to_string(step) + ")";
    }
};

// Every fault of the sweep: at each faultable server packet, a cut after each byte of its frame
// (the boundary before it, each header byte, each payload byte) and each shorter payload.
std::vector<Fault> everyFault(const Steps &steps)
{
    std::vector<Fault> faults;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step &step = steps[i];
        if (step.kind != Step::Kind::Server || !step.faultable) continue;
        for (std::size_t n = 0; n < 4 + step.payload.size(); ++n) faults.push_back({Fault::Kind::Cut, i, n});
        for (std::size_t n = 0; n < step.payload.size(); ++n) faults.push_back({Fault::Kind::Truncate, i, n});
    }
    return faults;
}

// Plays the steps until the fault, then stops sending; what the client sends after a short
// packet it took is its own business.
void serve(FakeSession &s, const Steps &steps, const Fault &fault)
{
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step &step = steps[i];
        switch (step.kind) {
        case Step::Kind::ClientReply:
            s.expectReply();
            break;
        case Step::Kind::ClientQuery:
            s.expectQuery();
            break;
        case Step::Kind::Server:
            if (fault.kind == Fault::Kind::Cut && fault.step == i) {
                const Bytes frame = framePacket(s.nextSeq(), step.payload);
                s.sendRaw(Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(fault.length)));
                return;
            }
            if (fault.kind == Fault::Kind::Truncate && fault.step == i) {
                s.sendPacket(Bytes(step.payload.begin(), step.payload.begin() + static_cast<std::ptrdiff_t>(fault.length)));
                s.allowUnreadInput();
                return;
            }
            s.sendPacket(step.payload);
            break;
        }
    }
}

bool isLastServerPacket(const Steps &steps, std::size_t index)
{
    for (std::size_t i = index + 1; i < steps.size(); ++i)
        if (steps[i].kind == Step::Kind::Server) return false;
    return true;
}

// The error the client must end with ("" for success); `unfaulted` is the exchange's own.
std::string expectedOutcome(const Steps &steps, const Fault &fault, const std::string &unfaulted = "")
{
    switch (fault.kind) {
    case Fault::Kind::None:
        return unfaulted;
    case Fault::Kind::Cut:
        return kClosed;
    case Fault::Kind::Truncate:
        if (const std::optional<std::string> error = steps[fault.step].verdict(fault.length)) return *error;
        return isLastServerPacket(steps, fault.step) ? "" : kClosed;
    }
    return "?";
}

// Runs `work` on a thread of its own and returns its MySQLWireError's message ("" for success)
// and how long it took. A client that never returns stops the test process with the fault named.
std::pair<std::string, std::chrono::milliseconds> timed(const std::string &label, const std::function<void()> &work)
{
    const auto started = std::chrono::steady_clock::now();
    std::packaged_task<std::string()> task([&] { return wireErrorOf(work); });
    std::future<std::string> done = task.get_future();
    std::thread worker(std::move(task));
    if (done.wait_for(kHang) != std::future_status::ready) {
        std::fprintf(stderr, "fault sweep: the client hung at \"%s\"\n", label.c_str());
        std::fflush(stderr);
        std::abort();
    }
    worker.join();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    return {done.get(), elapsed};
}

struct SweepCount {
    std::size_t cuts = 0;
    std::size_t truncations = 0;

    void add(const Fault &fault)
    {
        (fault.kind == Fault::Kind::Cut ? cuts : truncations) += fault.kind == Fault::Kind::None ? 0 : 1;
    }

    // Shown in the test's output and kept in its XML report, for the step count across the sweep.
    void report(const std::string &name) const
    {
        std::printf("[ sweep    ] %s: %zu steps (%zu cut connections, %zu short packets)\n", name.c_str(),
                    cuts + truncations, cuts, truncations);
        ::testing::Test::RecordProperty("fault_steps", static_cast<int>(cuts + truncations));
    }
};

// ---------------------------------------------------------------------------------------------
// One connection: the exchange's client call against the faulted server. The call returns what
// it got, which a run that succeeds must show whole.

using ClientCall = std::function<std::string(MySQLWireConnection &)>;

void sweepConnection(const std::string &name, const Steps &steps, const ClientCall &call,
                     const std::string &whole = "", const std::string &unfaulted = "")
{
    SweepCount count;
    std::vector<Fault> faults{Fault{}};
    const std::vector<Fault> every = everyFault(steps);
    faults.insert(faults.end(), every.begin(), every.end());
    for (const Fault &fault : faults) {
        const std::string label = name + ", " + fault.describe(steps);
        SCOPED_TRACE(label);
        FakeMySQLServer server([&](FakeSession &s) { serve(s, steps, fault); }, 1, kServerTimeout);
        std::string got;
        const auto [error, elapsed] = timed(label, [&] {
            MySQLWireConnection client("127.0.0.1", server.port());
            client.markHost("127.0.0.1");
            got = call(client);
        });
        EXPECT_EQ(error, expectedOutcome(steps, fault, unfaulted));
        if (error.empty()) {
            EXPECT_EQ(got, whole);
        }
        EXPECT_LT(elapsed, kPrompt);
        EXPECT_EQ(server.finish(), "");
        count.add(fault);
        if (::testing::Test::HasFailure()) break; // one fault explained beats a thousand repeats
    }
    count.report(name);
}

const ClientCall kLogin = [](MySQLWireConnection &c) {
    c.authenticate(kUser, kPassword, "");
    return std::string();
};

std::string joined(const std::vector<std::vector<std::string>> &rows)
{
    std::string out;
    for (const auto &row : rows) {
        for (const std::string &cell : row) out += cell + "|";
        out += "\n";
    }
    return out;
}

TEST(FaultSweep, NativePasswordLogin)
{
    sweepConnection("native password login", nativeLogin(), kLogin);
}

TEST(FaultSweep, CachingSha2FastAuthentication)
{
    sweepConnection("caching_sha2_password fast authentication", sha2FastLogin(), kLogin);
}

TEST(FaultSweep, CachingSha2FullAuthenticationWithRsa)
{
    sweepConnection("caching_sha2_password full authentication with RSA", sha2FullLogin(), kLogin);
}

TEST(FaultSweep, MethodSwitch)
{
    sweepConnection("method switch", switchLogin(), kLogin);
}

TEST(FaultSweep, LoginThatSelectsADatabase)
{
    sweepConnection("login with USE", unfaulted(nativeLogin()) + useDatabase(),
                    [](MySQLWireConnection &c) {
                        c.authenticate(kUser, kPassword, "shop");
                        return std::string();
                    });
}

TEST(FaultSweep, QueryWithAResultSet)
{
    // Whatever ended the rows, a query that succeeds has every one of them.
    sweepConnection(
        "query with a result set", resultSet(),
        [](MySQLWireConnection &c) {
            const QueryResult result = c.query(kSelect);
            return joined({result.columns}) + joined(result.rows.toVectors()) + result.message;
        },
        joined({{"id", "name"}}) + joined(kCells) + "3 row(s)");
}

TEST(FaultSweep, StreamOfTheFirstColumn)
{
    sweepConnection(
        "stream", streamed(),
        [](MySQLWireConnection &c) {
            std::vector<std::string> handed;
            const std::int64_t count =
                c.streamFirstColumn(kDump, [&](std::string_view v) { handed.emplace_back(v); });
            return joined({handed}) + std::to_string(count);
        },
        joined({kStatements}) + "3");
}

TEST(FaultSweep, RefusedQuery)
{
    sweepConnection(
        "refused query", refused(),
        [](MySQLWireConnection &c) {
            c.query(kMissingTable);
            return std::string();
        },
        "", "MySQL error: #42S02Table 'shop.nope' doesn't exist");
}

TEST(FaultSweep, QueryEndedByAnErrorAmongTheRows)
{
    sweepConnection(
        "error among the rows", erredAmongRows(),
        [](MySQLWireConnection &c) {
            c.query(kSecondRowFails);
            return std::string();
        },
        "", kSecondRowError);
}

TEST(FaultSweep, ExpectedOutcomesOfTheSweepItself)
{
    // The tables above agree with the documented greeting layout and with a whole key.
    const Step native = greeting(kNative);
    EXPECT_EQ(native.payload.size(), 74u);
    EXPECT_EQ(native.verdict(51), kMalformed);
    EXPECT_EQ(native.verdict(52), std::nullopt);
    EXPECT_EQ(native.verdict(7), kUnterminated);
    EXPECT_EQ(native.verdict(8), kMalformed);
    const Steps full = sha2FullLogin();
    const Step &key = full[4];
    EXPECT_EQ(key.verdict(key.payload.size()), std::nullopt);
    EXPECT_EQ(key.verdict(1), "Invalid RSA DER element");
    EXPECT_EQ(key.verdict(3), "Invalid MySQL RSA public key");
    // Header line (27 characters with its newline), then four base64 characters: 3 DER bytes.
    EXPECT_EQ(key.verdict(1 + 27 + 4), "Invalid RSA DER length");
    EXPECT_EQ(key.verdict(1 + 27 + 8), "Truncated RSA DER");
}

// ---------------------------------------------------------------------------------------------
// The session table: the faulted statement on connection 0 of the fake server, the statements
// after it on connection 1, which serves a clean login and one statement.

const std::string kFollowUp = "SELECT 1";
const std::string kSessionClosed = ". The session was closed.";

// Whether the session was open when the client failed: a statement was sent before the packet it
// failed at, which a login never does. A short packet the client took fails the packet after it.
bool sessionOpenWhenFailing(const Steps &steps, const Fault &fault)
{
    std::size_t failedAt = fault.step;
    if (fault.kind == Fault::Kind::Truncate && !steps[fault.step].verdict(fault.length)) {
        ++failedAt;
        while (failedAt < steps.size() && steps[failedAt].kind != Step::Kind::Server) ++failedAt;
    }
    for (std::size_t i = 0; i < failedAt && i < steps.size(); ++i)
        if (steps[i].kind == Step::Kind::ClientQuery) return true;
    return false;
}

class FaultSweepSessions : public ::testing::Test {
protected:
    // `before` runs first and must succeed (nothing in it is faulted); `faulted` is the statement
    // the sweep fails; the session must then behave as the table promises. A statement that cost
    // an open session says so; a stream's failure comes as it was (`streamed`).
    void sweep(const std::string &name, const Steps &steps,
               const std::function<void(const ConnectionProfile &)> &before,
               const std::function<void(const ConnectionProfile &)> &faulted, bool streamed = false)
    {
        SweepCount count;
        for (const Fault &fault : everyFault(steps)) {
            const std::string label = name + ", " + fault.describe(steps);
            SCOPED_TRACE(label);
            FakeMySQLServer server(
                [&](FakeSession &s, std::size_t connection) {
                    if (connection == 0) {
                        serve(s, steps, fault);
                        return;
                    }
                    s.acceptLogin(kPassword, {.plugin = kNative});
                    s.expectQuery(kFollowUp);
                    s.resultSet({"1"}, {{"1"}});
                },
                2, kServerTimeout);
            ConnectionProfile profile;
            profile.host = "127.0.0.1";
            profile.port = server.port();
            profile.username = kUser;

            EXPECT_EQ(onSessions(label, [&] { before(profile); }), "");
            const std::string error = expectedOutcome(steps, fault);
            // Kept only when the client has no reason to doubt the connection: the statement
            // succeeded, or the server's error ended its answer.
            const bool kept = error.empty() || error.rfind(kRefusal, 0) == 0;
            const bool told = !kept && !streamed && sessionOpenWhenFailing(steps, fault);
            EXPECT_EQ(onSessions(label, [&] { faulted(profile); }), told ? error + kSessionClosed : error);
            EXPECT_EQ(hasSession(profile), kept);
            if (kept) {
                // The server went away after the fault; the next statement finds out and drops it.
                EXPECT_EQ(onSessions(label, [&] { execute(profile, kFollowUp); }), kClosed + kSessionClosed);
                EXPECT_FALSE(hasSession(profile));
            }
            EXPECT_EQ(onSessions(label, [&] { EXPECT_EQ(execute(profile, kFollowUp).rows.toVectors(),
                                                        (std::vector<std::vector<std::string>>{{"1"}})); }),
                      "");
            EXPECT_TRUE(hasSession(profile));
            sessions.runBlocking([&] { sessions.disconnect(profile.id); });
            EXPECT_EQ(server.finish(), "");
            count.add(fault);
            if (HasFailure()) break;
        }
        count.report(name);
    }

    std::string onSessions(const std::string &label, const std::function<void()> &work)
    {
        const auto [error, elapsed] = timed(label, [&] { sessions.runBlocking(work); });
        EXPECT_LT(elapsed, kPrompt);
        return error;
    }

    QueryResult execute(const ConnectionProfile &profile, const std::string &sql)
    {
        return sessions.execute(profile, "", kPassword, sql);
    }

    bool hasSession(const ConnectionProfile &profile)
    {
        return sessions.runBlocking([&] { return sessions.hasSession(profile.id); });
    }

    PersistentMySQLSessions sessions;
};

TEST_F(FaultSweepSessions, LoginAndStatement)
{
    sweep("session: login and a statement", nativeLogin() + resultSet(), [](const ConnectionProfile &) {},
          [&](const ConnectionProfile &p) { execute(p, kSelect); });
}

// The session is opened by a statement of its own before the faulted one.
Steps opening()
{
    return unfaulted(nativeLogin() + Steps{clientQuery("DO 0"), server("OK", okPacket(), kTakenAtAnyLength)});
}

TEST_F(FaultSweepSessions, RefusedStatement)
{
    sweep("session: refused statement", opening() + refused(), [&](const ConnectionProfile &p) { execute(p, "DO 0"); },
          [&](const ConnectionProfile &p) { execute(p, kMissingTable); });
}

TEST_F(FaultSweepSessions, ErrorAmongTheRows)
{
    sweep(
        "session: error among the rows", opening() + erredAmongRows(),
        [&](const ConnectionProfile &p) { execute(p, "DO 0"); },
        [&](const ConnectionProfile &p) { execute(p, kSecondRowFails); });
}

TEST_F(FaultSweepSessions, Stream)
{
    sweep(
        "session: stream", opening() + streamed(), [&](const ConnectionProfile &p) { execute(p, "DO 0"); },
        [&](const ConnectionProfile &p) { sessions.stream(p, "", kPassword, kDump, [](std::string_view) {}); }, true);
}

TEST_F(FaultSweepSessions, RefusalKeepsTheSessionInStep)
{
    // Without a fault the refused statement's connection carries on: no second login.
    FakeMySQLServer server([](FakeSession &s) {
        s.acceptLogin(kPassword, {.plugin = kNative});
        s.expectQuery(kMissingTable);
        s.err(1146, "42S02", "Table 'shop.nope' doesn't exist");
        s.expectQuery(kFollowUp);
        s.resultSet({"1"}, {{"1"}});
    });
    ConnectionProfile profile;
    profile.port = server.port();
    profile.username = kUser;
    EXPECT_EQ(onSessions("refusal", [&] { execute(profile, kMissingTable); }),
              "MySQL error: #42S02Table 'shop.nope' doesn't exist");
    EXPECT_TRUE(hasSession(profile));
    EXPECT_EQ(onSessions("after the refusal", [&] { execute(profile, kFollowUp); }), "");
    sessions.runBlocking([&] { sessions.disconnect(profile.id); });
    EXPECT_EQ(server.finish(), "");
}

} // namespace
} // namespace velmora::test
