// Whether the last run failed is a field of its own beside the status line: set together with
// the "Error" of a failed statement or database listing, and cleared by whatever status comes
// next, so views never compare the (translatable) text.
#include "model/database_model.h"
#include "model/profile_list_codec.h"
#include "model/settings_store.h"
#include "support/closed_port.h"
#include "support/fake_mysql_server.h"
#include "support/qstring_printer.h"
#include "support/scratch_settings.h"
#include "wire/native_mysql_runner.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>

using namespace velmora;

namespace {

class RunOutcome : public ::testing::Test {
protected:
    test::ScratchSettings settings;
    std::unique_ptr<DatabaseModel> model;

    void start(std::int64_t port)
    {
        ConnectionProfile profile;
        profile.name = "Scripted";
        profile.port = port;
        SettingsStore::writeData(DatabaseModel::storageKey, *encodeProfileList({profile}));
        model = std::make_unique<DatabaseModel>();
    }

    // Until every run and schema load started so far has ended.
    void waitQuiet()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !model->isRunning() && !model->status().startsWith("Loading tables from "); }, 20000))
            << model->status().toStdString();
    }
};

} // namespace

TEST_F(RunOutcome, AFailedStatementOrListingSetsItTogetherWithTheStatus)
{
    struct Case {
        const char *name;
        std::function<void(DatabaseModel &)> run;
    };
    const Case cases[] = {
        {"statement", [](DatabaseModel &m) { m.runSQL(QStringLiteral("SELECT 1")); }},
        {"database listing", [](DatabaseModel &m) { m.loadDatabases(); }},
    };
    start(test::closedPort());
    // What a view sees at each signal: the two fields always belong together.
    QStringList seen;
    QObject::connect(model.get(), &DatabaseModel::lastRunFailedChanged, [&] {
        seen.push_back(model->status() + (model->lastRunFailed() ? " (failed)" : ""));
    });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        // A refused connection can fail before the call returns, so the flag is read from the
        // signals: "Connecting…" first, without it.
        c.run(*model);
        waitQuiet();
        EXPECT_EQ(model->status(), "Error");
        EXPECT_TRUE(model->lastRunFailed());
        EXPECT_EQ(seen, (QStringList{"Connecting\u2026", "Error (failed)"}));
    }
}

TEST_F(RunOutcome, AnyLaterStatusClearsIt)
{
    struct Case {
        const char *name;
        std::function<void(DatabaseModel &)> next;
        QString status;
    };
    const Case cases[] = {
        // The text alone no longer means failure: only a failed run does.
        {"a view's own report, even the text Error", [](DatabaseModel &m) { m.setStatus(QStringLiteral("Error")); },
         "Error"},
        {"a view's own report", [](DatabaseModel &m) { m.setStatus(QStringLiteral("Exported 1 rows to a.csv")); },
         "Exported 1 rows to a.csv"},
        {"another run starting", [](DatabaseModel &m) { m.runSQL(QStringLiteral("SELECT 2")); }, "Connecting\u2026"},
        {"a schema load starting", [](DatabaseModel &m) { m.loadTables(QStringLiteral("shop")); },
         "Loading tables from shop\u2026"},
        {"no connection to run on",
         [](DatabaseModel &m) {
             m.setSelectedID(std::nullopt);
             m.runSQL(QStringLiteral("SELECT 3"));
         },
         "Select a connection"},
    };
    start(test::closedPort());
    const std::optional<Uuid> profile = model->selectedID();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        model->setSelectedID(profile);
        model->runSQL(QStringLiteral("SELECT 1"));
        waitQuiet();
        ASSERT_TRUE(model->lastRunFailed());
        int changes = 0;
        const QMetaObject::Connection counting =
            QObject::connect(model.get(), &DatabaseModel::lastRunFailedChanged, [&] { ++changes; });
        // The first status that follows, as a view sees it: a refused connection can end the
        // new run or load before the call returns, so the fields are read at the signal.
        std::optional<std::pair<QString, bool>> first;
        const QMetaObject::Connection watching = QObject::connect(model.get(), &DatabaseModel::statusChanged, [&] {
            if (!first) first.emplace(model->status(), model->lastRunFailed());
        });
        c.next(*model);
        QObject::disconnect(counting);
        QObject::disconnect(watching);
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(first->first, c.status);
        EXPECT_FALSE(first->second);
        EXPECT_GE(changes, 1);
        waitQuiet();
    }
}

TEST_F(RunOutcome, ASucceededStatementOrListingClearsIt)
{
    test::FakeMySQLServer server([](test::FakeSession &s) {
        s.acceptLogin();
        s.expectQuery("SELECT * FROM missing");
        s.err(1146, "42S02", "Table 'test.missing' doesn't exist");
        s.expectQuery("SELECT 1");
        s.resultSet({"1"}, {{"1"}});
        s.expectQuery("SELECT * FROM missing");
        s.err(1146, "42S02", "Table 'test.missing' doesn't exist");
        s.expectQuery("SHOW DATABASES;");
        s.resultSet({"Database"}, {{"test"}});
    });
    start(server.port());
    const auto run = [&](const char *sql) {
        model->runSQL(QString::fromUtf8(sql));
        waitQuiet();
    };
    run("SELECT * FROM missing");
    EXPECT_TRUE(model->lastRunFailed());
    run("SELECT 1");
    EXPECT_EQ(model->status(), "Query completed (1 rows)");
    EXPECT_FALSE(model->lastRunFailed());
    run("SELECT * FROM missing");
    EXPECT_TRUE(model->lastRunFailed());
    model->loadDatabases();
    waitQuiet();
    EXPECT_EQ(model->status(), "Connected to Scripted");
    EXPECT_FALSE(model->lastRunFailed());
    NativeMySQLRunner::disconnect(*model->selectedID());
    EXPECT_EQ(server.finish(), "");
}
