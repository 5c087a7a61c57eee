// The administration refresh against the scripted server: the statement each page sends, the
// first load and the automatic refreshes while the server holds a reply, the trend samples and
// their limit, failures beside earlier results, the session ids offered for termination, and
// what a change of server or page does to a refresh that is still waiting for its answer.
#include "admin/administration_controller.h"
#include "support/fake_mysql_server.h"
#include "support/qstring_printer.h"
#include "support/script_gate.h"
#include "wire/native_mysql_runner.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

// Both statements come from the page's own statement(), so each fake server's expectQuery matches
// whatever text the controller sends for that page.
const std::string statusStatement = VelmoraAdminPage(VelmoraAdminPage::serverStatus).statement().toStdString();
const std::string processStatement = VelmoraAdminPage(VelmoraAdminPage::clientConnections).statement().toStdString();
// The two-column shape every status reply uses; TrendPages checks that a stored sample keeps
// exactly these names even when its reply has no rows.
const std::vector<Column> statusColumns = {"Variable_name", "Value"};
// The process-list reply shape, with "Id" first; processIDs reads its ids from the column with
// this name.
const std::vector<Column> processColumns = {"Id", "User", "Host", "db", "Command", "Time", "State", "Info"};

// Only the Id cell varies. A nullopt id sends a NULL cell, which SessionIdsOfTheProcessList
// expects to be skipped. db and Info are always NULL here.
Row processRow(std::optional<std::string> id)
{
    return {std::move(id), "app", "127.0.0.1:50000", std::nullopt, "Sleep", "3", "", std::nullopt};
}

using Gate = ScriptGate;

// When each refresh began and ended, read from the loading flag's assignments, and an action to
// run the moment a given refresh ends (before the loop could arm its next wait).
struct RefreshLog {
    // One loadingChanged emission: the milliseconds since clock started and the loading value read
    // inside the handler. True marks a refresh start and false marks its end.
    struct Event {
        qint64 ms;
        bool loading;
    };
    QElapsedTimer clock;
    std::vector<Event> events;
    // The default of -1 never equals ends(), which counts events and so is never negative. With
    // the default, action never runs.
    int endsBeforeAction = -1;
    std::function<void()> action;

    // The handler is connected with the controller as context, so it goes away with the
    // controller. It runs inside the loadingChanged emission, which lets action act while the
    // controller is still finishing that refresh.
    explicit RefreshLog(AdministrationController &c)
    {
        clock.start();
        QObject::connect(&c, &AdministrationController::loadingChanged, &c, [this, &c] {
            events.push_back({clock.elapsed(), c.loading()});
            // ends() already includes the event just pushed. With endsBeforeAction set to 3,
            // action fires on the third end only, because later ends count 4, 5 and so on.
            if (!c.loading() && ends() == endsBeforeAction && action) action();
        });
    }
    int count(bool loading) const
    {
        return int(std::count_if(events.begin(), events.end(), [&](const Event &e) { return e.loading == loading; }));
    }
    int starts() const { return count(true); }
    int ends() const { return count(false); }
    // The time of the n-th start or end, from 1.
    qint64 at(bool loading, int n) const
    {
        for (const Event &e : events)
            if (e.loading == loading && --n == 0) return e.ms;
        return -1;
    }
};

class AdministrationControllerTest : public ::testing::Test {
protected:
    // Every profile id handed out by profileFor, so TearDown and disconnectAll can close the
    // runner's connection for each id.
    std::vector<Uuid> profiles;

    // Only name and port are set; the id the profile carries is recorded for disconnecting. Two
    // calls for one server give two separate profiles.
    ConnectionProfile profileFor(const FakeMySQLServer &server, const char *name = "Fake 8.0")
    {
        ConnectionProfile p;
        p.name = name;
        p.port = server.port();
        profiles.push_back(p.id);
        return p;
    }

    // Repeats the disconnects so that a test stopped by a failed ASSERT before disconnectAll still
    // leaves no connection open for the next test.
    void TearDown() override
    {
        for (const Uuid &id : profiles) NativeMySQLRunner::disconnect(id);
    }

    // Tests call this before finish(), which they expect to return an empty string once the
    // server's script has run as written.
    void disconnectAll()
    {
        for (const Uuid &id : profiles) NativeMySQLRunner::disconnect(id);
    }

    // Spins the event loop until the refresh ends or 20 s pass. A timeout returns false so that
    // ASSERT_TRUE stops the test.
    static bool waitIdle(const AdministrationController &c)
    {
        return QTest::qWaitFor([&] { return !c.loading(); }, 20000);
    }
};

TEST_F(AdministrationControllerTest, WithoutAProfileOnlyTheMessageIsLeft)
{
    AdministrationController c(VelmoraAdminPage::serverStatus, std::nullopt);
    // Without a profile no refresh may ever set loading, even briefly, so this spy must stay at
    // zero.
    QSignalSpy loading(&c, &AdministrationController::loadingChanged);
    QSignalSpy errors(&c, &AdministrationController::errorMessageChanged);
    EXPECT_TRUE(c.autoRefresh());
    EXPECT_FALSE(c.started());
    // A 50 ms period lets three automatic refreshes arrive quickly.
    c.setAutoRefreshPeriod(50ms);
    c.start();
    EXPECT_EQ(c.errorMessage(), QStringLiteral("Select a MySQL connection first."));
    // The automatic refreshes run too and leave the same text, however often they come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return errors.count() >= 3; }, 10000));
    EXPECT_EQ(c.errorMessage(), QStringLiteral("Select a MySQL connection first."));
    // Zero loadingChanged emissions across the start and at least three automatic refreshes.
    EXPECT_EQ(loading.count(), 0);
    EXPECT_FALSE(c.loading());
    EXPECT_EQ(c.lastUpdated(), std::nullopt);
    EXPECT_TRUE(c.result().columns.empty());
    EXPECT_TRUE(c.diagnosticSamples().empty());
    c.setAutoRefresh(false);
}

TEST_F(AdministrationControllerTest, AutomaticRefreshesComeAPeriodAfterTheStartAndAfterTheirOwnEnd)
{
    constexpr auto period = 300ms;
    // Slack for a timer that fires a little early: with a 300 ms period the second start must come
    // at 295 ms or later.
    constexpr qint64 early = 5; // timer granularity
    Gate gate;
    // The gate holds back the load's reply. Meanwhile the first automatic refresh sends its
    // statement on the same connection, and the script reads it only after answering the load.
    FakeMySQLServer server([&](FakeSession &s) {
        s.acceptLogin();
        s.expectQuery(statusStatement); // the load
        gate.waitOpen();
        s.resultSet(statusColumns, {{"Uptime", "1"}});
        s.expectQuery(statusStatement); // the first automatic refresh, queued behind the load
        s.resultSet(statusColumns, {{"Uptime", "2"}});
        s.expectQuery(statusStatement); // the second
        s.resultSet(statusColumns, {{"Uptime", "7"}});
    });
    AdministrationController c(VelmoraAdminPage::serverStatus, profileFor(server));
    c.setAutoRefreshPeriod(period);
    RefreshLog log(c);
    // The third refresh's end stops the loop before it can arm another wait.
    log.endsBeforeAction = 3;
    log.action = [&] { c.setAutoRefresh(false); };
    c.start();
    // start() sets loading before it returns, so the load's start is already logged.
    ASSERT_EQ(log.starts(), 1);

    // The first automatic refresh starts a period after the start, while the load still waits.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.starts() == 2; }, 10000));
    EXPECT_EQ(log.ends(), 0);
    // The clock started before start(), so this bounds the first automatic refresh from below by
    // period minus slack after the start.
    EXPECT_GE(log.at(true, 2), period.count() - early);
    EXPECT_TRUE(c.result().columns.empty());
    // The server now answers the load and then the queued automatic refresh, producing ends one
    // and two.
    gate.open();

    // The next one a period after the previous automatic refresh ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.ends() == 3; }, 10000));
    EXPECT_EQ(log.starts(), 3);
    // The third start is measured from the second end, not from the second start: if end two came
    // at 700 ms, start three must come at 995 ms or later.
    EXPECT_GE(log.at(true, 3), log.at(false, 2) + period.count() - early);
    // The last result is the third reply, and each of the three successful status replies added
    // one sample.
    EXPECT_EQ(c.result().rows, (std::vector<std::vector<std::string>>{{"Uptime", "7"}}));
    EXPECT_EQ(c.diagnosticSamples().size(), 3u);
    // Three quiet periods with no fourth start show that turning auto-refresh off at the third end
    // stopped the loop.
    QTest::qWait(3 * int(period.count()));
    EXPECT_EQ(log.starts(), 3);
    disconnectAll();
    EXPECT_EQ(server.finish(), "");
}

TEST_F(AdministrationControllerTest, ClearingAutoRefreshStopsThePendingRefreshAndTickingWaitsAgain)
{
    constexpr auto period = 300ms;
    FakeMySQLServer server([&](FakeSession &s) {
        s.acceptLogin();
        s.expectQuery(statusStatement);
        s.resultSet(statusColumns, {{"Uptime", "1"}});
        s.expectQuery(statusStatement);
        s.resultSet(statusColumns, {{"Uptime", "2"}});
    });
    AdministrationController c(VelmoraAdminPage::serverStatus, profileFor(server));
    c.setAutoRefreshPeriod(period);
    RefreshLog log(c);
    // The load's end clears the box inside the wait; the tick's refresh ends the loop again.
    log.endsBeforeAction = 1;
    log.action = [&] { c.setAutoRefresh(false); };
    c.start();
    // The action turned auto-refresh off while the load was ending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.ends() == 1; }, 10000));
    EXPECT_FALSE(c.autoRefresh());
    // With auto-refresh off, no tick comes for three periods.
    QTest::qWait(3 * int(period.count()));
    EXPECT_EQ(log.starts(), 1);

    // The refresh that the re-enabled loop starts will turn the loop off again when it ends, as
    // its action fires on end two.
    log.endsBeforeAction = 2;
    // Taken just before re-enabling. The next start must come at least a full period later, with 5
    // ms of slack.
    const qint64 ticked = log.clock.elapsed();
    c.setAutoRefresh(true);
    EXPECT_EQ(log.starts(), 1); // the load does not run again
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.ends() == 2; }, 10000));
    EXPECT_GE(log.at(true, 2), ticked + period.count() - 5);
    // Two more quiet periods confirm the second action stopped the loop again.
    QTest::qWait(2 * int(period.count()));
    EXPECT_EQ(log.starts(), 2);
    disconnectAll();
    EXPECT_EQ(server.finish(), "");
}

TEST_F(AdministrationControllerTest, TrendPagesKeepTheLastSixtySamples)
{
    // Only this test uses the variables page, so its statement is kept locally.
    const std::string variablesStatement = VelmoraAdminPage(VelmoraAdminPage::variables).statement().toStdString();
    FakeMySQLServer server([&](FakeSession &s) {
        s.acceptLogin();
        // This is 61 replies, one more than maxSamples (60, as the later size check shows). The
        // oldest sample, Uptime 1, is therefore dropped and the front becomes "2".
        for (int i = 1; i <= 61; ++i) {
            s.expectQuery(statusStatement);
            s.resultSet(statusColumns, {{"Uptime", std::to_string(i)}});
        }
        s.expectQuery(statusStatement);
        s.resultSet(statusColumns, {}); // empty, and still a sample
        s.expectQuery(variablesStatement);
        s.resultSet(statusColumns, {{"autocommit", "ON"}});
        s.expectQuery(statusStatement);
        // An error reply for the last status refresh, used to show that a failure adds no sample.
        s.err(1227, "42000", "Access denied; you need (at least one of) the PROCESS privilege(s)");
    });
    AdministrationController c(VelmoraAdminPage::serverStatus, profileFor(server));
    // waitFor runs the event loop until the refresh task finishes, so each refresh ends before the
    // next begins.
    for (int i = 1; i <= 61; ++i) QCoro::waitFor(c.refresh());
    ASSERT_EQ(c.errorMessage(), std::nullopt);
    ASSERT_EQ(c.diagnosticSamples().size(), AdministrationController::maxSamples);
    EXPECT_EQ(c.diagnosticSamples().front().rows, (std::vector<std::vector<std::string>>{{"Uptime", "2"}}));
    EXPECT_EQ(c.diagnosticSamples().back().rows, (std::vector<std::vector<std::string>>{{"Uptime", "61"}}));
    // Samples stay in time order, and each one gets an id different from its neighbour.
    for (std::size_t i = 1; i < c.diagnosticSamples().size(); ++i) {
        EXPECT_LE(c.diagnosticSamples()[i - 1].at, c.diagnosticSamples()[i].at);
        EXPECT_NE(c.diagnosticSamples()[i - 1].id, c.diagnosticSamples()[i].id);
    }

    // The 62nd refresh gets the empty reply and pushes out Uptime 2. The front becomes "3", and
    // the back is the empty sample with its columns kept.
    QCoro::waitFor(c.refresh());
    ASSERT_EQ(c.diagnosticSamples().size(), 60u);
    EXPECT_EQ(c.diagnosticSamples().front().rows, (std::vector<std::vector<std::string>>{{"Uptime", "3"}}));
    EXPECT_TRUE(c.diagnosticSamples().back().rows.empty());
    EXPECT_EQ(c.diagnosticSamples().back().columns, (std::vector<std::string>{"Variable_name", "Value"}));

    // A page without trends adds none; samples of other pages stay.
    c.setPage(VelmoraAdminPage::variables);
    QCoro::waitFor(c.refresh());
    // The variables reply is stored as the result while the samples stay untouched.
    EXPECT_EQ(c.result().rows.size(), 1u);
    EXPECT_EQ(c.diagnosticSamples().size(), 60u);
    EXPECT_TRUE(c.diagnosticSamples().back().rows.empty());

    // A failure adds none.
    c.setPage(VelmoraAdminPage::serverStatus);
    QCoro::waitFor(c.refresh());
    // The refused statement sets an error; the sample count stays at 60 and the last sample is
    // still the empty one.
    EXPECT_TRUE(c.errorMessage().has_value());
    EXPECT_EQ(c.diagnosticSamples().size(), 60u);
    EXPECT_TRUE(c.diagnosticSamples().back().rows.empty());
    disconnectAll();
    EXPECT_EQ(server.finish(), "");
}

TEST_F(AdministrationControllerTest, AFailureKeepsTheLastResultAndTheNextRefreshClearsIt)
{
    Gate gate;
    // A refused statement leaves the session in step, so all three run on one connection.
    FakeMySQLServer server([&](FakeSession &s) {
        s.acceptLogin();
        s.expectQuery(statusStatement);
        s.resultSet(statusColumns, {{"Uptime", "10"}, {"Questions", "4"}});
        s.expectQuery(statusStatement);
        s.err(1146, "42S02", "Table 'x.y' doesn't exist");
        s.expectQuery(statusStatement);
        gate.waitOpen();
        s.resultSet(statusColumns, {{"Uptime", "20"}});
    });
    AdministrationController c(VelmoraAdminPage::serverStatus, profileFor(server));
    // The first refresh succeeds and sets lastUpdated, which the failure below must leave alone.
    QCoro::waitFor(c.refresh());
    ASSERT_EQ(c.errorMessage(), std::nullopt);
    ASSERT_TRUE(c.lastUpdated().has_value());
    const QDateTime updated = *c.lastUpdated();

    QCoro::waitFor(c.refresh());
    // The message joins SQLSTATE 42S02 directly to the server's text, with no separator after the
    // code.
    EXPECT_EQ(c.errorMessage(), QStringLiteral("MySQL error: #42S02Table 'x.y' doesn't exist"));
    EXPECT_EQ(c.result().rows, (std::vector<std::vector<std::string>>{{"Uptime", "10"}, {"Questions", "4"}}));
    // The failure changes neither the timestamp nor the sample count.
    EXPECT_EQ(c.lastUpdated(), updated);
    EXPECT_EQ(c.diagnosticSamples().size(), 1u);
    EXPECT_FALSE(c.loading());

    // Not awaited: the coroutine runs up to its wait for the reply, so by return loading is set
    // and the previous error is already cleared.
    c.refresh();
    EXPECT_TRUE(c.loading());
    EXPECT_EQ(c.errorMessage(), std::nullopt);
    EXPECT_EQ(c.result().rows.size(), 2u); // the old rows until the new ones arrive
    gate.open();
    ASSERT_TRUE(waitIdle(c));
    EXPECT_EQ(c.errorMessage(), std::nullopt);
    EXPECT_EQ(c.result().rows, (std::vector<std::vector<std::string>>{{"Uptime", "20"}}));
    // GE rather than GT, because both refreshes can fall on the same clock reading.
    EXPECT_GE(*c.lastUpdated(), updated);
    EXPECT_EQ(c.diagnosticSamples().size(), 2u);
    disconnectAll();
    EXPECT_EQ(server.finish(), "");
}

TEST_F(AdministrationControllerTest, SessionIdsOfTheProcessList)
{
    // Each case gives one reply's columns and rows and the ids processIDs must offer afterwards.
    struct Case {
        const char *name;
        std::vector<Column> columns;
        std::vector<Row> rows;
        QStringList ids;
    };
    // Ids must be plain ASCII digits, at most 18446744073709551615, and non-zero after leading
    // zeros are dropped. The column is found by name ignoring case, the first match wins, and only
    // the exact name counts ("Id " with a blank does not). Duplicates and row order stay.
    const Case cases[] = {
        {"leading zeros dropped; zero, NULL, signed and empty cells skipped",
         processColumns,
         {processRow("007"), processRow("0"), processRow(std::nullopt), processRow("-3"), processRow("")},
         {"7"}},
        {"64-bit bounds and blanks",
         {"id", "Info"},
         {{"18446744073709551615", "max"},
          {"18446744073709551616", "too big"},
          {"+5", "sign"},
          {" 5", "blank before"},
          {"5 ", "blank after"},
          {"1e3", "exponent"},
          {"\xd9\xa3", "Arabic-Indic three"},
          {"00000000000000000000012", "long zeros"}},
         {"18446744073709551615", "12"}},
        {"the first of two id columns", {"ID", "Id"}, {{"4", "5"}}, {"4"}},
        {"no column named id", {"Ident", "pid", "Id ", "process_id"}, {{"1", "2", "3", "4"}}, {}},
        {"row order kept, nothing merged", processColumns, {processRow("3"), processRow("1"), processRow("3")},
         {"3", "1", "3"}},
        {"no rows", processColumns, {}, {}},
    };
    // One connection answers the cases in order, one reply per refresh.
    FakeMySQLServer server([&](FakeSession &s) {
        s.acceptLogin();
        for (const Case &c : cases) {
            s.expectQuery(processStatement);
            s.resultSet(c.columns, c.rows);
        }
    });
    AdministrationController controller(VelmoraAdminPage::clientConnections, profileFor(server));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QCoro::waitFor(controller.refresh());
        ASSERT_EQ(controller.errorMessage(), std::nullopt);
        // processIDs is replaced by each refresh, not added to.
        EXPECT_EQ(controller.processIDs(), c.ids);
    }
    disconnectAll();
    EXPECT_EQ(server.finish(), "");
}

TEST_F(AdministrationControllerTest, ASelectedSessionGoesOnlyWhenTheProcessListLosesIt)
{
    FakeMySQLServer server([&](FakeSession &s) {
        s.acceptLogin();
        s.expectQuery(processStatement);
        s.resultSet(processColumns, {processRow("7"), processRow("8")});
        s.expectQuery(statusStatement);
        s.resultSet(statusColumns, {{"Uptime", "1"}});
        s.expectQuery(processStatement);
        s.resultSet(processColumns, {processRow("8")});
        s.expectQuery(processStatement);
        s.err(1045, "28000", "Access denied");
    });
    AdministrationController c(VelmoraAdminPage::clientConnections, profileFor(server));
    // A step gives the page to show, an id to select before refreshing (nullptr selects nothing
    // new), and the selection expected after the refresh.
    struct Step {
        const char *name;
        VelmoraAdminPage page;
        const char *select;
        std::optional<QString> after;
    };
    // The first list holds 7 and 8, and the status step selects 7 without changing the list. The
    // next process list holds only 8, which drops 7. The last refresh fails, so 8 stays selected.
    const Step steps[] = {
        {"still listed", VelmoraAdminPage::clientConnections, "8", QStringLiteral("8")},
        {"another page's refresh leaves it", VelmoraAdminPage::serverStatus, "7", QStringLiteral("7")},
        {"gone from the list", VelmoraAdminPage::clientConnections, nullptr, std::nullopt},
        {"a failure leaves it", VelmoraAdminPage::clientConnections, "8", QStringLiteral("8")},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        c.setPage(step.page);
        if (step.select) c.setSelectedProcessID(QString::fromLatin1(step.select));
        QCoro::waitFor(c.refresh());
        EXPECT_EQ(c.selectedProcessID(), step.after);
    }
    // The fourth step's refused statement leaves its error in place.
    EXPECT_TRUE(c.errorMessage().has_value());
    disconnectAll();
    EXPECT_EQ(server.finish(), "");
}

TEST_F(AdministrationControllerTest, AnotherServerClearsWhatBelongsToTheOldOne)
{
    FakeMySQLServer first([&](FakeSession &s) {
        s.acceptLogin();
        s.expectQuery(statusStatement);
        s.resultSet(statusColumns, {{"Uptime", "1"}});
        s.expectQuery(processStatement);
        s.resultSet(processColumns, {processRow("5"), processRow("6")});
    });
    FakeMySQLServer second([&](FakeSession &s) {
        s.acceptLogin();
        s.expectQuery(processStatement);
        s.resultSet(processColumns, {processRow("9")});
    });
    const ConnectionProfile a = profileFor(first, "A");
    const ConnectionProfile b = profileFor(second, "B");
    AdministrationController c(VelmoraAdminPage::serverStatus, a);
    QCoro::waitFor(c.refresh());
    c.setPage(VelmoraAdminPage::clientConnections);
    QCoro::waitFor(c.refresh());
    ASSERT_EQ(c.processIDs(), (QStringList{"5", "6"}));
    // Sets the three per-server choices that a change of server must clear. It is called again
    // before each change because each change clears them.
    const auto select = [&] {
        c.setSelectedProcessID(QStringLiteral("5"));
        c.setPendingProcessAction(VelmoraProcessAction::connection);
        c.setSelectedAccount(QStringLiteral("root\u001flocalhost"));
    };
    select();

    // The same server under another name keeps everything.
    ConnectionProfile renamed = a;
    renamed.name = "A, renamed";
    c.setProfile(renamed);
    EXPECT_EQ(c.selectedProcessID(), QStringLiteral("5"));
    EXPECT_EQ(c.pendingProcessAction(), VelmoraProcessAction::connection);
    EXPECT_EQ(c.selectedAccount(), QStringLiteral("root\u001flocalhost"));
    // The single status sample and the offered ids both survive the rename.
    EXPECT_EQ(c.diagnosticSamples().size(), 1u);
    EXPECT_EQ(c.processIDs(), (QStringList{"5", "6"}));

    struct Change {
        const char *name;
        std::optional<ConnectionProfile> profile;
    };
    // Clearing the profile and switching to b are expected to have the same effect.
    const Change changes[] = {{"no profile", std::nullopt}, {"another server", b}};
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        select();
        c.setProfile(change.profile);
        EXPECT_EQ(c.selectedProcessID(), std::nullopt);
        EXPECT_EQ(c.pendingProcessAction(), std::nullopt);
        EXPECT_EQ(c.selectedAccount(), std::nullopt);
        EXPECT_TRUE(c.diagnosticSamples().empty());
        // The old server's list stays on show, but none of its ids is offered.
        EXPECT_EQ(c.result().rows.size(), 2u);
        EXPECT_TRUE(c.processIDs().isEmpty());
    }
    // The profile is now b, so this refresh reaches the second server and its list offers only 9.
    QCoro::waitFor(c.refresh());
    EXPECT_EQ(c.processIDs(), QStringList{"9"});
    disconnectAll();
    EXPECT_EQ(first.finish(), "");
    EXPECT_EQ(second.finish(), "");
}

TEST_F(AdministrationControllerTest, AnAnswerOfTheOldServerArrivingLateJoinsNothingOfTheNewOne)
{
    struct Case {
        const char *name;
        VelmoraAdminPage page;
        std::vector<Column> columns;
        std::vector<Row> oldRows;
        std::vector<Row> newRows;
    };
    const Case cases[] = {
        {"Server Status", VelmoraAdminPage::serverStatus, statusColumns, {{"Uptime", "100"}}, {{"Uptime", "3"}}},
        {"Client Connections", VelmoraAdminPage::clientConnections, processColumns, {processRow("5")},
         {processRow("9")}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Both servers expect the same statement, so only the profile tells the two replies apart.
        const std::string statement = k.page.statement().toStdString();
        Gate gate;
        FakeMySQLServer oldServer([&](FakeSession &s) {
            s.acceptLogin();
            s.expectQuery(statement);
            gate.waitOpen();
            s.resultSet(k.columns, k.oldRows);
        });
        FakeMySQLServer newServer([&](FakeSession &s) {
            s.acceptLogin();
            s.expectQuery(statement);
            s.resultSet(k.columns, k.newRows);
        });
        // The new profile is made before the controller so that both ids are recorded for
        // disconnecting.
        const ConnectionProfile newProfile = profileFor(newServer, "new");
        AdministrationController c(k.page, profileFor(oldServer, "old"));
        // Not awaited: the request reaches the old server, whose reply the gate holds back.
        c.refresh();
        ASSERT_TRUE(c.loading());
        // The profile changes while the old server's reply is still pending.
        c.setProfile(newProfile);
        gate.open();
        // Opening the gate lets the old reply arrive under the new profile.
        ASSERT_TRUE(waitIdle(c));
        // Stored, as every finished refresh is, but neither sampled nor offered for termination.
        EXPECT_EQ(c.errorMessage(), std::nullopt);
        EXPECT_EQ(c.result().rows.size(), 1u);
        EXPECT_TRUE(c.lastUpdated().has_value());
        EXPECT_TRUE(c.diagnosticSamples().empty());
        EXPECT_TRUE(c.processIDs().isEmpty());

        // The next refresh goes to the new server. Only a page with trends (Server Status, as the
        // earlier tests show) adds a sample.
        QCoro::waitFor(c.refresh());
        EXPECT_EQ(c.diagnosticSamples().size(), k.page.supportsTrends() ? 1u : 0u);
        if (k.page == VelmoraAdminPage::clientConnections) {
            EXPECT_EQ(c.processIDs(), QStringList{"9"});
        }
        disconnectAll();
        EXPECT_EQ(oldServer.finish(), "");
        EXPECT_EQ(newServer.finish(), "");
    }
}

TEST_F(AdministrationControllerTest, ThePageThatRanDecidesAboutSamplesAndTheSelectedSession)
{
    struct Case {
        const char *name;
        VelmoraAdminPage ran;
        VelmoraAdminPage shown;
        std::vector<Column> columns;
        std::vector<Row> rows;
        std::optional<QString> selectedAfter;
        std::size_t samples;
    };
    // The selection of 99 is tested against the page that ran, not the page shown. A process list
    // without 99 drops it and adds no sample, while a status reply leaves it and adds one sample.
    const Case cases[] = {
        {"process list arriving on Server Status", VelmoraAdminPage::clientConnections,
         VelmoraAdminPage::serverStatus, processColumns, {processRow("5")}, std::nullopt, 0},
        {"Server Status arriving on Client Connections", VelmoraAdminPage::serverStatus,
         VelmoraAdminPage::clientConnections, statusColumns, {{"Uptime", "1"}}, QStringLiteral("99"), 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Gate gate;
        FakeMySQLServer server([&](FakeSession &s) {
            s.acceptLogin();
            s.expectQuery(k.ran.statement().toStdString());
            gate.waitOpen();
            s.resultSet(k.columns, k.rows);
        });
        AdministrationController c(k.ran, profileFor(server));
        // Neither reply contains 99, so only a process list that ran can remove it.
        c.setSelectedProcessID(QStringLiteral("99"));
        c.refresh();
        // The page switches while the reply is held back, so the shown page differs from the one
        // whose statement went out.
        c.setPage(k.shown);
        gate.open();
        ASSERT_TRUE(waitIdle(c));
        EXPECT_EQ(c.page(), k.shown);
        EXPECT_EQ(c.selectedProcessID(), k.selectedAfter);
        EXPECT_EQ(c.diagnosticSamples().size(), k.samples);
        disconnectAll();
        EXPECT_EQ(server.finish(), "");
    }
}

TEST_F(AdministrationControllerTest, PagesMariaDBCannotServeReadMySQL8Results)
{
    struct Case {
        VelmoraAdminPage page;
        std::vector<Column> columns;
        std::vector<Row> rows;
    };
    // Each page gets a reply shaped like its own statement's result, and one connection answers
    // all three in order.
    const Case cases[] = {
        {VelmoraAdminPage::users,
         {"User", "Host", "plugin", "account_locked"},
         {{"app", "%", "caching_sha2_password", "Y"},
          {"mysql.sys", "localhost", "caching_sha2_password", "Y"},
          {"root", "localhost", "caching_sha2_password", "N"}}},
        {VelmoraAdminPage::serverLogs,
         {"LOGGED", "PRIO", "ERROR_CODE", "SUBSYSTEM", "DATA"},
         {{"2024-05-02 10:00:01.123456", "System", "MY-010931", "Server",
           "/usr/sbin/mysqld: ready for connections. Version: '8.0.36'  socket: '/var/run/mysqld/mysqld.sock'"},
          {"2024-05-02 10:00:00.654321", "Warning", "MY-010068", "Server", "CA certificate ca.pem is self signed."}}},
        {VelmoraAdminPage::innodbLocks,
         {"REQUESTING_ENGINE_TRANSACTION_ID", "BLOCKING_ENGINE_TRANSACTION_ID", "REQUESTING_ENGINE_LOCK_ID",
          "BLOCKING_ENGINE_LOCK_ID"},
         {{"4382", "4381", "140215163412504:7:4:2:140215079501344", "140215163411696:7:4:2:140215079495008"}}},
    };
    FakeMySQLServer server([&](FakeSession &s) {
        s.acceptLogin();
        for (const Case &c : cases) {
            s.expectQuery(c.page.statement().toStdString());
            s.resultSet(c.columns, c.rows);
        }
    });
    AdministrationController controller(VelmoraAdminPage::users, profileFor(server));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page.rawValue().toStdString());
        // setPage before each refresh picks the statement that the script expects next.
        controller.setPage(c.page);
        QCoro::waitFor(controller.refresh());
        ASSERT_EQ(controller.errorMessage(), std::nullopt);
        std::vector<std::string> names;
        for (const Column &column : c.columns) names.push_back(column.name);
        // The result's column names are those of the reply, in reply order.
        EXPECT_EQ(controller.result().columns, names);
        EXPECT_EQ(controller.result().rows.size(), c.rows.size());
        // None of these three pages adds a sample.
        EXPECT_TRUE(controller.diagnosticSamples().empty());
    }
    // The result kept is the last one, the lock-wait page's single row.
    EXPECT_EQ(controller.result().rows[0][0], "4382");
    disconnectAll();
    EXPECT_EQ(server.finish(), "");
}

TEST_F(AdministrationControllerTest, TheFilterKeepsRowsWithAnyCellContainingTheText)
{
    FakeMySQLServer server([&](FakeSession &s) {
        s.acceptLogin();
        s.expectQuery(statusStatement);
        // The literal is split before "cole" so that the c is not read as a further hex digit of
        // the escape. The third row carries a NULL cell.
        s.resultSet(statusColumns, {{"Alpha", "1"},
                                    {"b", "Beta and GAMMA"},
                                    {"c", std::nullopt},
                                    {"with space", "x"},
                                    {"\xc3\x89" "cole", "y"}});
    });
    AdministrationController c(VelmoraAdminPage::serverStatus, profileFor(server));
    QCoro::waitFor(c.refresh());
    struct Case {
        const char *name;
        QString text;
        // Indices into result().rows that filteredRows must return, in row order.
        std::vector<std::uint32_t> rows;
    };
    // Matching is a substring test that ignores letter case and looks at every cell, including a
    // NULL cell read as "null". A lone space is not trimmed, headers are never searched, and empty
    // text keeps every row.
    const Case cases[] = {
        {"empty: every row", QString(), {0, 1, 2, 3, 4}},
        {"another letter case inside a longer text, second cell", QStringLiteral("gamma"), {1}},
        {"first cell", QStringLiteral("ALP"), {0}},
        {"one space, not trimmed", QStringLiteral(" "), {1, 3}},
        {"NULL is text like any other", QStringLiteral("null"), {2}},
        {"accented capital", QStringLiteral("\u00e9col"), {4}},
        {"column names are not searched", QStringLiteral("Variable_name"), {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        c.setSearchText(k.text);
        EXPECT_EQ(c.filteredRows(), k.rows);
    }
    disconnectAll();
    EXPECT_EQ(server.finish(), "");
}

} // namespace
