// Stored lists that do not reach the disk are reported, not dropped: the change stays in memory,
// the settings file keeps what it held, and the status says so with the file's name. Tests run
// as root, so the store is made unwritable by putting its folder inside a regular file, or, for
// a file that must stay readable, by a file-size limit.
#include "model/database_model.h"
#include "model/history_list_codec.h"
#include "model/profile_list_codec.h"
#include "model/saved_query_list_codec.h"
#include "model/settings_store.h"

#include "file_size_limit.h"
#include "support/fake_mysql_server.h"
#include "support/qstring_printer.h"
#include "support/scratch_files.h"
#include "support/scratch_settings.h"
#include "wire/native_mysql_runner.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace velmora;

namespace {

class UnwritableSettings : public ::testing::Test {
protected:
    test::ScratchSettings settings;
    SavedSQLQuery saved{Uuid::random(), "Kept", "SELECT 'kept'"};
    std::unique_ptr<DatabaseModel> model;

    // Stores one profile, one saved query and one history entry, and starts a model on them.
    void start(std::int64_t port = 3306)
    {
        ConnectionProfile profile;
        profile.name = "Scripted";
        profile.port = port;
        ASSERT_TRUE(SettingsStore::writeData(DatabaseModel::storageKey, *encodeProfileList({profile})));
        ASSERT_TRUE(SettingsStore::writeData(DatabaseModel::savedQueriesKey, *encodeSavedQueryList({saved})));
        SQLHistoryEntry entry;
        entry.sql = "SELECT 'earlier'";
        ASSERT_TRUE(SettingsStore::writeData(DatabaseModel::historyKey, *encodeHistoryList({entry})));
        model = std::make_unique<DatabaseModel>();
    }

    static QString notSaved(const QString &file) { return "Settings not saved: " + file + " cannot be written"; }
};

} // namespace

TEST_F(UnwritableSettings, EveryStoredListSaysItWasNotSaved)
{
    enum class Block { folderInsideAFile, fileSizeLimit };
    struct Case {
        const char *name;
        Block block;
        std::function<void(DatabaseModel &)> change;
        std::function<void(const DatabaseModel &)> keptInMemory;
    };
    const Case cases[] = {
        {"saving a profile", Block::folderInsideAFile,
         [](DatabaseModel &m) {
             ConnectionProfile added;
             added.name = "Added";
             m.save(added, ""); // no password: nothing for the keyring to report
         },
         [](const DatabaseModel &m) {
             ASSERT_EQ(m.profiles().size(), 2u);
             EXPECT_EQ(m.selectedID(), m.profiles()[1].id);
         }},
        {"saving a query", Block::folderInsideAFile,
         [](DatabaseModel &m) {
             m.setSql(QStringLiteral("SELECT 2"));
             m.saveCurrentQuery(QStringLiteral("Totals"));
         },
         [](const DatabaseModel &m) { EXPECT_EQ(m.savedQueries().size(), 2u); }},
        {"deleting a saved query", Block::folderInsideAFile,
         [this](DatabaseModel &m) { m.deleteSavedQuery(saved.id); },
         [](const DatabaseModel &m) { EXPECT_TRUE(m.savedQueries().empty()); }},
        // Removing a key from a folder that does not exist has nothing to do: the stored list
        // must be there, and its file left readable but not rewritable.
        {"clearing the history", Block::fileSizeLimit, [](DatabaseModel &m) { m.clearQueryHistory(); },
         [](const DatabaseModel &m) { EXPECT_TRUE(m.queryHistory().empty()); }},
        {"saving a profile, the file cannot grow", Block::fileSizeLimit,
         [](DatabaseModel &m) { m.save(ConnectionProfile(), ""); },
         [](const DatabaseModel &m) { EXPECT_EQ(m.profiles().size(), 2u); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchSettings scratch;
        start();
        const QString file = SettingsStore::filePath();
        const QByteArray before = test::fileBytes(file);
        QString failingFile = file;
        if (c.block == Block::folderInsideAFile) {
            failingFile = scratch.blockWrites();
            c.change(*model);
            test::settleSettings();
            scratch.unblockWrites();
        } else {
            test::FileSizeLimit limit(8);
            c.change(*model);
            test::settleSettings();
        }
        EXPECT_EQ(model->status(), notSaved(failingFile));
        EXPECT_FALSE(model->lastRunFailed());
        c.keptInMemory(*model);
        EXPECT_EQ(test::fileBytes(file), before);
    }
}

// A history entry that cannot be stored is reported in place of the run's own status, except
// after a failed run: its "Error" is the failure in hand.
TEST_F(UnwritableSettings, AHistoryEntryNotStoredIsReportedUnlessTheRunFailed)
{
    test::FakeMySQLServer server([](test::FakeSession &s) {
        s.acceptLogin();
        s.expectQuery("SELECT 1");
        s.resultSet({"1"}, {{"1"}});
        s.expectQuery("SELECT * FROM missing");
        s.err(1146, "42S02", "Table 'test.missing' doesn't exist");
    });
    start(server.port());
    const QString file = SettingsStore::filePath();
    const QByteArray before = test::fileBytes(file);
    const QString failingFile = settings.blockWrites();
    const auto run = [&](const char *sql) {
        model->runSQL(QString::fromUtf8(sql));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isRunning(); }, 20000));
        test::settleSettings();
    };

    run("SELECT 1");
    EXPECT_EQ(model->status(), notSaved(failingFile));
    EXPECT_EQ(model->result().rows.size(), 1u) << "the run's result is shown all the same";
    EXPECT_EQ(model->queryHistory().size(), 2u);

    run("SELECT * FROM missing");
    EXPECT_EQ(model->status(), "Error");
    EXPECT_TRUE(model->lastRunFailed());
    EXPECT_EQ(model->queryHistory().size(), 3u);

    settings.unblockWrites();
    EXPECT_EQ(test::fileBytes(file), before);
    NativeMySQLRunner::disconnect(*model->selectedID());
    EXPECT_EQ(server.finish(), "");
}
