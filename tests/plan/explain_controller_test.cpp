// The plan run against the scripted server: exactly what goes on the wire, one EXPLAIN however
// often Run is pressed during a run, a format change while the server works, a MySQL 8 plan,
// and what a statement that may not be explained or a missing profile leave behind.
#include "model/database_model.h"
#include "model/profile_list_codec.h"
#include "model/settings_store.h"
#include "plan/explain_controller.h"
#include "plan/velmora_plan_archive.h"
#include "support/script_gate.h"
#include "support/fake_mysql_server.h"
#include "support/qstring_printer.h"
#include "support/scratch_settings.h"
#include "wire/native_mysql_runner.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

using namespace velmora;
using namespace velmora::test;

namespace {

// A MySQL 8 tabular plan has twelve columns, including partitions and filtered. The tests check
// for twelve columns to tell a table plan from a JSON plan, which has one.
const std::vector<Column> mysql8Columns = {"id",  "select_type", "table", "partitions", "type",     "possible_keys",
                                           "key", "key_len",     "ref",   "rows",       "filtered", "Extra"};
// Row c is a full scan (type ALL) with PRIMARY possible, no key chosen, 3 rows and "Using
// temporary". Row o is a ref lookup on customer_id with 2 rows. These values drive the insights,
// the index diagnostic and the 5 → 5 estimate asserted below.
const std::vector<Row> mysql8Rows = {
    {"1", "SIMPLE", "c", "NULL", "ALL", "PRIMARY", "NULL", "NULL", "NULL", "3", "100.00", "Using temporary"},
    {"1", "SIMPLE", "o", "NULL", "ref", "customer_id", "customer_id", "5", "shop.c.id", "2", "100.00", "NULL"},
};

// Each test gets scratch settings, one profile and a model built over that profile.
class ExplainControllerTest : public ::testing::Test {
protected:
    // The scratch store is what writes go to. blockWrites() makes the store refuse writes until
    // unblockWrites().
    ScratchSettings settings;
    // The profile is kept as a member so that its id is still there for disconnecting after the
    // model is built.
    ConnectionProfile profile;
    std::unique_ptr<DatabaseModel> model;

    // A model whose only profile points at the scripted server (or at nothing: port 0 is never
    // dialled because the tests that use it send nothing).
    void makeModel(std::int64_t port, const std::string &database = "shop")
    {
        profile.name = "Fake 8.0";
        profile.port = port;
        // A database of "shop" makes every run start with USE `shop`, which every script expects
        // before the EXPLAIN.
        profile.database = database;
        SettingsStore::writeData(DatabaseModel::storageKey, *encodeProfileList({profile}));
        // The model is created after the list is written, so it starts with this one profile.
        model = std::make_unique<DatabaseModel>();
    }

    // Disconnecting here too covers a test that returned early through an ASSERT before its own
    // disconnect.
    void TearDown() override
    {
        NativeMySQLRunner::disconnect(profile.id);
    }

    // This runs the event loop for up to 20 seconds. It returns false on timeout, and the tests
    // ASSERT on that.
    static bool waitIdle(const ExplainController &c)
    {
        return QTest::qWaitFor([&] { return !c.isLoading(); }, 20000);
    }
};

// Any difference between the text sent and the script's expectQuery shows up in finish(), so each
// case pins the exact wire text.
TEST_F(ExplainControllerTest, SendsTheNormalisedStatementAfterExplain)
{
    struct Case {
        const char *name;
        const char *statement;
        const char *sent;
    };
    // Example: " \n\tselect * from t where a = 'X' ;\r\n" loses its outer blanks and its one final
    // semicolon. It keeps its own case and gets "EXPLAIN " in front.
    const Case cases[] = {
        {"blanks and one semicolon dropped, own case kept", " \n\tselect * from t where a = 'X' ;\r\n",
         "EXPLAIN select * from t where a = 'X'"},
        {"two semicolons keep one", "SELECT 1;;", "EXPLAIN SELECT 1;"},
        {"a line feed after the keyword", "with\nx AS (SELECT 1) SELECT * FROM x",
         "EXPLAIN with\nx AS (SELECT 1) SELECT * FROM x"},
        {"WITH before DELETE: the server judges the rest", "WITH x AS (SELECT 1) DELETE FROM t",
         "EXPLAIN WITH x AS (SELECT 1) DELETE FROM t"},
        {"every ASCII blank around it", "\v\f\r\nSELECT 2 \t\v\f", "EXPLAIN SELECT 2"},
        // The server reads them as part of a name, not as white space: they stay.
        {"Unicode spaces ending a name", "SELECT 2 AS c\u00a0\u2029\u3000;",
         "EXPLAIN SELECT 2 AS c\u00a0\u2029\u3000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The script accepts the login, answers USE with OK, then expects exactly the case's
        // EXPLAIN and answers with the twelve-column plan.
        FakeMySQLServer server([&](FakeSession &s) {
            s.acceptLogin();
            s.expectQuery("USE `shop`");
            s.ok();
            s.expectQuery(c.sent);
            s.resultSet(mysql8Columns, mysql8Rows);
        });
        makeModel(server.port());
        ExplainController controller(*model, QString::fromUtf8(c.statement));
        // Eligibility is checked first, so a case that is not eligible fails here rather than as a
        // query that never arrived.
        ASSERT_TRUE(controller.eligible());
        controller.loadPlan();
        ASSERT_TRUE(waitIdle(controller));
        EXPECT_EQ(controller.errorText(), std::nullopt);
        // Twelve columns confirms that the table format was asked for and filed.
        EXPECT_EQ(controller.plan().columns.size(), 12u);
        EXPECT_TRUE(controller.duration().has_value());
        // Each case has its own server, so its session is closed inside the loop; TearDown only
        // reaches the last one.
        NativeMySQLRunner::disconnect(profile.id);
        EXPECT_EQ(server.finish(), "");
    }
}

// The eligible cases start with SELECT or WITH in any case, followed by a space or a line feed and
// more text. A tab or CR LF after the keyword, parentheses, a leading comment, another keyword or
// a leading no-break space all fail.
TEST_F(ExplainControllerTest, EligibilityLooksOnlyAtTheFirstWord)
{
    struct Case {
        const char *name;
        const char *statement;
        bool eligible;
    };
    const Case cases[] = {
        {"lower case keyword, line feed", "select\n1", true},
        {"keyword alone", "SELECT", false},
        {"keyword alone with a semicolon", "SELECT;", false},
        {"tab after the keyword", "SELECT\t1", false},
        {"CR LF after the keyword", "SELECT\r\n1", false},
        {"in parentheses", "(SELECT 1)", false},
        {"already EXPLAIN", "EXPLAIN SELECT 1", false},
        {"SHOW", "SHOW TABLES", false},
        {"leading comment", "/* x */ SELECT 1", false},
        {"empty", "  \n ", false},
        {"a no-break space before the keyword is part of a name", "\u00a0SELECT 1", false},
        {"mixed case WITH", "wItH x AS (SELECT 1) SELECT 1", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // isEligible gets normalize's output. For example, "SELECT;" normalizes to "SELECT", a
        // keyword alone, which fails.
        EXPECT_EQ(ExplainController::isEligible(ExplainController::normalize(QString::fromUtf8(c.statement))),
                  c.eligible);
    }
}

// Port 1 would make any run end with an error text. A null error and no duration therefore show
// that no run started.
TEST_F(ExplainControllerTest, NothingIsSentForAStatementThatMayNotBeExplainedOrWithoutAProfile)
{
    // Port 1: a run would fail with an error text; none may start at all.
    makeModel(1);
    {
        // SHOW is not eligible, so loadPlan returns without loading.
        ExplainController controller(*model, QStringLiteral("SHOW TABLES"));
        controller.loadPlan();
        EXPECT_FALSE(controller.isLoading());
        EXPECT_EQ(controller.errorText(), std::nullopt);
        EXPECT_FALSE(controller.duration().has_value());
    }
    // Clearing the selection leaves the controller with no profile to run against.
    model->setSelectedID(std::nullopt);
    ExplainController controller(*model, QStringLiteral("SELECT 1"));
    EXPECT_FALSE(controller.hasProfile());
    controller.loadPlan();
    EXPECT_FALSE(controller.isLoading());
    EXPECT_EQ(controller.errorText(), std::nullopt);
    EXPECT_FALSE(controller.duration().has_value());
    EXPECT_TRUE(controller.plan().columns.empty());
    // Nothing to save either.
    controller.saveSnapshot();
    // With no plan in hand, saveSnapshot adds nothing and the history stays hidden.
    EXPECT_TRUE(controller.snapshots().empty());
    EXPECT_FALSE(controller.showHistory());
}

// The script holds its answer on the gate after reading the first EXPLAIN. The two extra loadPlan
// calls therefore land while that run is in flight.
TEST_F(ExplainControllerTest, RunPressedAgainDuringARunSendsOneExplain)
{
    test::ScriptGate gate;
    FakeMySQLServer server([&](FakeSession &s) {
        s.acceptLogin();
        s.expectQuery("USE `shop`");
        s.ok();
        s.expectQuery("EXPLAIN SELECT * FROM c JOIN o ON o.customer_id = c.id");
        gate.waitOpen();
        s.resultSet(mysql8Columns, mysql8Rows);
        // A second EXPLAIN would be left unread, which fails the script.
    });
    makeModel(server.port());
    ExplainController controller(*model, QStringLiteral("SELECT * FROM c JOIN o ON o.customer_id = c.id"));
    controller.loadPlan();
    // isLoading is already true when loadPlan returns, before any answer has arrived.
    ASSERT_TRUE(controller.isLoading());
    controller.loadPlan();
    controller.loadPlan();
    gate.open();
    ASSERT_TRUE(waitIdle(controller));
    EXPECT_EQ(controller.plan().rows.size(), 2u);
    NativeMySQLRunner::disconnect(profile.id);
    // An empty finish() also shows that no second EXPLAIN was sent, because it would have been
    // left unread.
    EXPECT_EQ(server.finish(), "");
}

TEST_F(ExplainControllerTest, AFormatChangeDuringARunNeverFilesThePlanUnderTheWrongFormat)
{
    // The table plan arrives after the user chose JSON: it is dropped and the statement is
    // explained again as JSON. Switching back and forth before the answer ends where it started.
    struct Case {
        const char *name;
        std::vector<bool> switches; // useJSON values set while the first run is in flight
        bool rerun;                 // whether a second EXPLAIN follows
    };
    const Case cases[] = {
        {"switched to JSON", {true}, true},
        {"switched to JSON and back", {true, false}, false},
    };
    const std::string json = R"({"query_block": {"select_id": 1, "table": {"table_name": "c"}}})";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScriptGate gate;
        FakeMySQLServer server([&](FakeSession &s) {
            s.acceptLogin();
            s.expectQuery("USE `shop`");
            s.ok();
            s.expectQuery("EXPLAIN SELECT 1");
            gate.waitOpen();
            s.resultSet(mysql8Columns, mysql8Rows);
            // With no rerun the script ends after the table plan, so any further query would be
            // left unread.
            if (!c.rerun) return;
            s.expectQuery("EXPLAIN FORMAT=JSON SELECT 1");
            s.resultSet({"EXPLAIN"}, {{json}});
        });
        makeModel(server.port());
        ExplainController controller(*model, QStringLiteral("SELECT 1"));
        controller.loadPlan();
        for (bool useJSON : c.switches) {
            // Each switch empties the plan at once and keeps the controller loading, while the
            // first answer is still held.
            controller.setUseJSON(useJSON);
            EXPECT_TRUE(controller.plan().columns.empty());
            EXPECT_TRUE(controller.isLoading());
        }
        gate.open();
        ASSERT_TRUE(waitIdle(controller));
        if (c.rerun) {
            // A JSON plan has one column, "EXPLAIN", and copyablePlan gives its text exactly as
            // the server sent it.
            EXPECT_EQ(controller.plan().columns, std::vector<std::string>{"EXPLAIN"});
            EXPECT_EQ(controller.copyablePlan(), QString::fromStdString(json));
        } else {
            // Switching back before the answer arrived keeps the first table plan without a second
            // run.
            EXPECT_EQ(controller.plan().columns.size(), 12u);
        }
        EXPECT_EQ(controller.errorText(), std::nullopt);
        // The snapshot records the format its plan has.
        controller.saveSnapshot();
        ASSERT_FALSE(controller.snapshots().empty());
        // The format is recorded as "JSON" or "Table", following the plan actually held.
        EXPECT_EQ(controller.snapshots().front().format, c.rerun ? "JSON" : "Table");
        NativeMySQLRunner::disconnect(profile.id);
        EXPECT_EQ(server.finish(), "");
    }
}

// The same statement is explained twice. The first answer comes at once; the second is held on the
// gate, then refused.
TEST_F(ExplainControllerTest, AMySQL8PlanAndAFailedRunAfterIt)
{
    test::ScriptGate failure;
    FakeMySQLServer server(
        [&](FakeSession &s) {
            s.acceptLogin();
            s.expectQuery("USE `shop`");
            s.ok();
            s.expectQuery("EXPLAIN SELECT * FROM c JOIN o ON o.customer_id = c.id");
            s.resultSet(mysql8Columns, mysql8Rows);
            s.expectQuery("EXPLAIN SELECT * FROM c JOIN o ON o.customer_id = c.id");
            failure.waitOpen();
            s.err(1146, "42S02", "Table 'shop.o' doesn't exist");
        });
    makeModel(server.port());
    ExplainController controller(*model, QStringLiteral("SELECT * FROM c JOIN o ON o.customer_id = c.id"));
    controller.loadPlan();
    ASSERT_TRUE(waitIdle(controller));
    // Row c gives four insights: a full scan from type ALL, no key chosen, a temporary table from
    // Extra, and a 3-row estimate. Row o has a key and a ref lookup, so only its 2-row estimate
    // appears.
    EXPECT_EQ(controller.planInsights(),
              (QStringList{"Table c: full table scan (type=ALL). Check selectivity, predicates and available indexes "
                           "before considering a new index.",
                           "Table c: no index selected for this step. An index is not always beneficial.",
                           "Table c: temporary table may be used for grouping, sorting or other operations.",
                           "Table c: optimizer estimates 3 rows examined for this step.",
                           "Table o: optimizer estimates 2 rows examined for this step."}));
    // Only c gets a diagnostic, because it lists PRIMARY as a candidate yet scans the whole table.
    EXPECT_EQ(controller.indexDiagnostics(),
              QStringList{"Table c: full scan despite candidate indexes [PRIMARY]. Review predicate selectivity and "
                          "statistics."});
    controller.saveSnapshot();
    // After a save the history shows. The snapshot matches this sheet's statement, database and
    // connection.
    EXPECT_TRUE(controller.showHistory());
    ASSERT_EQ(controller.matchingSnapshots().size(), 1u);
    const VelmoraPlanSnapshot saved = controller.snapshots()[0];
    // Pending settings writes are settled before the archive is loaded back and compared with the
    // sheet.
    test::settleSettings();
    EXPECT_EQ(saved.connectionName, "Fake 8.0");
    EXPECT_EQ(saved.database, "shop");
    EXPECT_EQ(saved.statement, "SELECT * FROM c JOIN o ON o.customer_id = c.id");
    EXPECT_EQ(saved.columnNames.size(), 12u);
    // The snapshot keeps the run's measured duration as its elapsed seconds.
    EXPECT_EQ(saved.elapsedSeconds, *controller.duration());
    EXPECT_EQ(VelmoraPlanArchive::load(), controller.snapshots());
    // The baseline is this same plan, so both estimates are 3 + 2 = 5 and the text reports no
    // change.
    controller.setBaselineID(saved.id);
    EXPECT_EQ(controller.comparisonText(),
              QStringLiteral("Plan unchanged from baseline. Estimated rows across steps: 5 \u2192 5. Estimates are "
                             "not measured query timings."));

    // The second run fails: the plan empties, the duration is new, the baseline stays chosen
    // but nothing is compared.
    const double firstDuration = *controller.duration();
    controller.loadPlan();
    // Starting a run empties the plan immediately, before the server answers.
    EXPECT_TRUE(controller.plan().columns.empty());
    EXPECT_EQ(controller.duration(), firstDuration) << "the previous duration shows until the run ends";
    failure.open();
    ASSERT_TRUE(waitIdle(controller));
    // The error text is "EXPLAIN failed: " followed by the wire error's own text.
    EXPECT_EQ(controller.errorText(),
              QStringLiteral("EXPLAIN failed: MySQL error: #42S02Table 'shop.o' doesn't exist"));
    EXPECT_TRUE(controller.plan().columns.empty());
    EXPECT_TRUE(controller.duration().has_value());
    // The baseline stays chosen, but with an empty plan there is nothing to compare.
    EXPECT_EQ(controller.comparisonText(), std::nullopt);
    EXPECT_TRUE(controller.planInsights().isEmpty());
    // An empty plan is not saved.
    controller.saveSnapshot();
    // Still one snapshot: an empty plan adds nothing.
    EXPECT_EQ(controller.snapshots().size(), 1u);
    NativeMySQLRunner::disconnect(profile.id);
    EXPECT_EQ(server.finish(), "");
}

TEST_F(ExplainControllerTest, SnapshotsOfOneSheetAndWhatTheArchiveKeeps)
{
    // 41 saves in one sheet: the sheet lists 41, the archive keeps the newest 40, and a sheet
    // opened afterwards starts with those.
    FakeMySQLServer server([&](FakeSession &s) {
        s.acceptLogin();
        s.expectQuery("USE `shop`");
        s.ok();
        s.expectQuery("EXPLAIN SELECT 1");
        s.resultSet(mysql8Columns, mysql8Rows);
    });
    makeModel(server.port());
    ExplainController controller(*model, QStringLiteral("SELECT 1"));
    controller.loadPlan();
    ASSERT_TRUE(waitIdle(controller));
    // There are 41 saves of one plan. The lists are newest first, so the archive's first entry is
    // the sheet's latest save.
    for (int i = 0; i < 41; ++i) controller.saveSnapshot();
    ASSERT_EQ(controller.snapshots().size(), 41u);
    test::settleSettings();
    EXPECT_TRUE(controller.archiveError().isEmpty());
    const std::vector<VelmoraPlanSnapshot> stored = VelmoraPlanArchive::load();
    ASSERT_EQ(stored.size(), 40u);
    EXPECT_EQ(stored.front().id, controller.snapshots().front().id);
    // A second controller for the same statement starts from the archive, so it sees those 40.
    EXPECT_EQ(ExplainController(*model, QStringLiteral("SELECT 1")).snapshots(), stored);

    // Deleting the baseline clears it; deleting another leaves it. Each deletion is applied to
    // what the archive holds, which had already let the oldest snapshot go.
    const Uuid first = controller.snapshots()[0].id;
    const Uuid second = controller.snapshots()[1].id;
    controller.setBaselineID(first);
    controller.deleteSnapshot(second);
    EXPECT_EQ(controller.baselineID(), first);
    controller.deleteSnapshot(first);
    EXPECT_EQ(controller.baselineID(), std::nullopt);
    // The sheet goes from 41 to 39 after the two deletions.
    EXPECT_EQ(controller.snapshots().size(), 39u);
    test::settleSettings();
    // The archive had 40; after the two deletions it holds 38.
    EXPECT_EQ(VelmoraPlanArchive::load().size(), 38u);

    // A store that refuses the write: the list in the sheet keeps the snapshot, the refusal is
    // said, and the next write that works clears it.
    settings.blockWrites();
    controller.saveSnapshot();
    EXPECT_EQ(controller.snapshots().size(), 40u);
    test::settleSettings();
    // The refusal shows only once the write has been attempted, hence the settle first.
    EXPECT_TRUE(controller.archiveError().startsWith("Settings not saved: ")) << controller.archiveError().toStdString();
    settings.unblockWrites();
    // A later save that does reach the store clears the reported refusal.
    controller.saveSnapshot();
    test::settleSettings();
    EXPECT_TRUE(controller.archiveError().isEmpty());
    NativeMySQLRunner::disconnect(profile.id);
    EXPECT_EQ(server.finish(), "");
}

// A snapshot matches only when its statement, database and connection all equal the sheet's
// current ones.
TEST_F(ExplainControllerTest, SnapshotsMatchTheStatementDatabaseAndConnection)
{
    FakeMySQLServer server([&](FakeSession &s) {
        s.acceptLogin();
        s.expectQuery("USE `shop`");
        s.ok();
        s.expectQuery("EXPLAIN SELECT 1");
        s.resultSet(mysql8Columns, mysql8Rows);
    });
    makeModel(server.port());
    ExplainController controller(*model, QStringLiteral("SELECT 1"));
    controller.loadPlan();
    ASSERT_TRUE(waitIdle(controller));
    controller.saveSnapshot();
    ASSERT_EQ(controller.matchingSnapshots().size(), 1u);
    controller.setBaselineID(controller.snapshots()[0].id);
    ASSERT_TRUE(controller.baseline().has_value());

    // Another schema selected in the window: the snapshot no longer matches and is no baseline.
    QSignalSpy context(&controller, &ExplainController::contextChanged);
    model->setSelectedDatabase(QStringLiteral("other"));
    EXPECT_GE(context.count(), 1);
    // The database selected in the window takes over from the profile's "shop" as the effective
    // one.
    EXPECT_EQ(controller.effectiveDatabase(), "other");
    EXPECT_TRUE(controller.matchingSnapshots().empty());
    EXPECT_EQ(controller.baseline(), std::nullopt);
    // Clearing the window's choice makes the snapshot, saved under "shop", match again.
    model->setSelectedDatabase(QString());
    EXPECT_EQ(controller.matchingSnapshots().size(), 1u);
    NativeMySQLRunner::disconnect(profile.id);
    EXPECT_EQ(server.finish(), "");
}

} // namespace
