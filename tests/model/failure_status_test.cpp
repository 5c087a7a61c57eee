// Every failure the model reports in words is shown as a failure: `statusIsFailure` is set with
// the status text, before any signal goes out, and the next status of any kind clears it. A
// failed run's "Error" is one too; a view's own report set with setStatus() is not.
#include "model/database_model.h"
#include "model/profile_list_codec.h"
#include "model/saved_query_list_codec.h"
#include "model/settings_store.h"

#include "support/closed_port.h"
#include "support/fake_mysql_server.h"
#include "support/qstring_printer.h"
#include "support/scratch_files.h"
#include "support/scratch_settings.h"
#include "support/scripted_file_chooser.h"
#include "wire/native_mysql_runner.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace velmora;

namespace {

class FailureStatus : public ::testing::Test, protected test::ScratchFiles {
protected:
    std::unique_ptr<test::ScratchSettings> settings;
    std::unique_ptr<DatabaseModel> model;
    test::FileChooserAnswers chooser;

    // A settings store of its own whose only profile is on `port`; the model is made by start().
    void prepare(std::int64_t port)
    {
        model.reset();
        settings = std::make_unique<test::ScratchSettings>();
        ConnectionProfile profile;
        profile.name = "Scripted";
        profile.port = port;
        ASSERT_TRUE(SettingsStore::writeData(DatabaseModel::storageKey, *encodeProfileList({profile})));
    }

    void start()
    {
        model = std::make_unique<DatabaseModel>();
        model->setFileChooser(std::make_unique<test::ScriptedFileChooser>(chooser));
    }

    void start(std::int64_t port)
    {
        prepare(port);
        start();
    }

    // Saves as the File menu does and waits for the outcome: the file is written on the save
    // thread.
    void saveScript(bool asNewFile = false)
    {
        model->saveSQLScript(asNewFile);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isSavingScript(); }, 20000));
    }
};

TEST_F(FailureStatus, EveryFailureReportedInWordsIsShownAsOne)
{
    test::FakeMySQLServer server([](test::FakeSession &s) {
        s.acceptLogin();
        s.expectQuery();
        s.err(1044, "42000", "Access denied for user 'app'@'%' to database 'shop'");
    });
    struct Case {
        const char *name;
        std::function<void()> stored; // what the settings hold before the model starts
        std::function<void()> fail;
        const char *status; // how the status starts
        bool onScriptedServer = false;
    };
    const Case cases[] = {
        {"a script that cannot be written", [] {},
         [this] {
             put("plain-file", "not a folder");
             chooser.destination = path("plain-file/query.sql");
             saveScript(true);
         },
         "Save failed: "},
        {"a script changed on disk since it was opened", [] {},
         [this] {
             put("external.sql", "SELECT 'mine';");
             chooser.toOpen = path("external.sql");
             model->openSQLScript();
             model->setSql(QStringLiteral("SELECT 'edited here';"));
             put("external.sql", "SELECT 'written by another program';");
             saveScript();
         },
         "external.sql changed on disk since it was opened or last saved; not saved."},
        {"a profile list that does not reach the disk", [] {},
         [this] {
             settings->blockWrites();
             ConnectionProfile added;
             added.name = "Added";
             added.port = test::closedPort();
             model->save(added, std::nullopt);
             test::settleSettings();
             settings->unblockWrites();
         },
         "Settings not saved: "},
        {"a stored list that could not be read, kept in a copy",
         [] { ASSERT_TRUE(SettingsStore::writeData(DatabaseModel::savedQueriesKey, R"([{"id":"not-an-id"}])")); },
         [this] {
             model->setSql(QStringLiteral("SELECT 2"));
             model->saveCurrentQuery(QStringLiteral("Totals"));
             test::settleSettings();
         },
         "The saved queries could not be read; what was stored is kept in "},
        {"tables that cannot be listed", [] {},
         [this] {
             model->loadTables(QStringLiteral("shop"));
             ASSERT_TRUE(QTest::qWaitFor([&] { return !model->status().startsWith("Loading tables"); }, 20000));
             NativeMySQLRunner::disconnect(*model->selectedID());
         },
         "Unable to load tables: MySQL error: #42000Access denied", true},
        {"a failed run", [] {},
         [this] {
             model->runSQL(QStringLiteral("SELECT 1"));
             ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isRunning(); }, 20000));
         },
         "Error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prepare(c.onScriptedServer ? server.port() : test::closedPort());
        c.stored();
        start();
        // What a view reads when the status changes: the flag that belongs to the new text.
        std::vector<std::pair<QString, bool>> seen;
        QObject::connect(model.get(), &DatabaseModel::statusChanged,
                         [&] { seen.emplace_back(model->status(), model->statusIsFailure()); });
        c.fail();
        ASSERT_TRUE(model->status().startsWith(QString::fromUtf8(c.status))) << model->status().toStdString();
        EXPECT_TRUE(model->statusIsFailure());
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), std::make_pair(model->status(), true));

        model->setStatus(QStringLiteral("Ready"));
        EXPECT_FALSE(model->statusIsFailure());
    }
    EXPECT_EQ(server.finish(), "");
}

// The model's own reports of what went well, and a view's own words, are no failures.
TEST_F(FailureStatus, SuccessesAndAViewsOwnWordsAreNot)
{
    start(test::closedPort());
    put("script.sql", "SELECT 1;");
    chooser.toOpen = path("script.sql");
    model->reportFailure(QStringLiteral("CSV export failed: Not a directory"));
    ASSERT_TRUE(model->statusIsFailure());
    model->openSQLScript();
    EXPECT_EQ(model->status(), "Opened script.sql");
    EXPECT_FALSE(model->statusIsFailure());

    model->reportFailure(QStringLiteral("CSV export failed: Not a directory"));
    saveScript();
    EXPECT_EQ(model->status(), "Saved script.sql");
    EXPECT_FALSE(model->statusIsFailure());

    for (const char *text : {"Error", "Exported 1 rows to a.csv"}) {
        SCOPED_TRACE(text);
        model->reportFailure(QStringLiteral("Save failed: File too large"));
        model->setStatus(QString::fromUtf8(text));
        EXPECT_FALSE(model->statusIsFailure());
        EXPECT_FALSE(model->lastRunFailed());
    }
}

} // namespace
