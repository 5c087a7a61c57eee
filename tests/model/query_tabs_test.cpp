// Query tabs and SQL script files: the tab operations, and opening and saving scripts through a
// chooser that answers with scratch paths in place of the panels.
#include "model/database_model.h"
#include "model/profile_list_codec.h"
#include "model/script_saves.h"
#include "model/settings_store.h"

#include "file_size_limit.h"
#include "support/closed_port.h"
#include "support/qstring_printer.h"
#include "support/save_thread_gate.h"
#include "support/scratch_files.h"
#include "support/scratch_settings.h"
#include "support/scripted_file_chooser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fcntl.h>
#include <functional>

using namespace velmora;
using test::SaveThreadGate;

namespace {

class QueryTabs : public ::testing::Test, protected test::ScratchFiles {
protected:
    test::ScratchSettings settings;
    std::unique_ptr<DatabaseModel> model;
    test::FileChooserAnswers chooser;

    void SetUp() override
    {
        ConnectionProfile unreachable;
        unreachable.port = test::closedPort();
        SettingsStore::writeData(DatabaseModel::storageKey, *encodeProfileList({unreachable}));
        model = std::make_unique<DatabaseModel>();
        model->setFileChooser(std::make_unique<test::ScriptedFileChooser>(chooser));
    }

    // Leaves a failed run's error as the editor's result.
    void failARun()
    {
        model->runSQL(QStringLiteral("SELECT 1"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isRunning(); }, 20000));
        ASSERT_EQ(model->status(), "Error");
        ASSERT_FALSE(model->result().message.empty());
    }

    QStringList titles() const
    {
        QStringList out;
        for (const VelmoraQueryTab &tab : model->queryTabs()) out.push_back(tab.title);
        return out;
    }

    const VelmoraQueryTab &tab(std::size_t index) const { return model->queryTabs().at(index); }

    // Saves as the File menu does and waits for the outcome: the file is written on the save
    // thread.
    void saveScript(bool asNewFile = false)
    {
        model->saveSQLScript(asNewFile);
        waitForSaves();
    }
    void waitForSaves()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isSavingScript(); }, 20000));
    }
};

} // namespace

TEST_F(QueryTabs, NewTabsAreNumberedByTheTabsOpenNotByACounter)
{
    model->setSql("first text");
    model->newQueryTab();
    EXPECT_EQ(tab(0).sql, "first text"); // the tab left behind keeps the editor text
    model->newQueryTab();
    EXPECT_EQ(titles(), (QStringList{"Query 1", "Query 2", "Query 3"}));
    EXPECT_EQ(model->activeQueryID(), tab(2).id);
    EXPECT_EQ(model->sql(), "");
    EXPECT_TRUE(model->result().message.empty());
    EXPECT_FALSE(tab(2).fileURL.has_value());

    model->setStatus("unchanged");
    model->closeQuery(tab(1).id);
    model->newQueryTab();
    EXPECT_EQ(titles(), (QStringList{"Query 1", "Query 3", "Query 3"}));
    EXPECT_NE(tab(1).id, tab(2).id);
    EXPECT_EQ(model->status(), "unchanged");
}

TEST_F(QueryTabs, ClosingTheOnlyTabLeavesOneEmptyActiveTab)
{
    failARun();
    const Uuid first = tab(0).id;
    model->closeQuery(first);
    ASSERT_EQ(model->queryTabs().size(), 1u);
    EXPECT_NE(tab(0).id, first);
    EXPECT_EQ(tab(0).title, "Query 1");
    EXPECT_EQ(tab(0).sql, ""); // unlike the tab made at start-up
    EXPECT_EQ(model->activeQueryID(), tab(0).id);
    EXPECT_EQ(model->sql(), "");
    EXPECT_TRUE(model->result().message.empty());
}

TEST_F(QueryTabs, ClosingTheActiveTabActivatesTheFirstNotItsNeighbour)
{
    model->setSql("one");
    model->newQueryTab();
    model->setSql("two");
    model->newQueryTab();
    model->setSql("three");
    model->activateQuery(tab(1).id);
    model->newQueryTab(); // four tabs; the fourth is active
    model->setSql("four");
    const Uuid closing = tab(3).id;
    model->closeQuery(closing);
    EXPECT_EQ(titles(), (QStringList{"Query 1", "Query 2", "Query 3"}));
    EXPECT_EQ(model->activeQueryID(), tab(0).id);
    EXPECT_EQ(model->sql(), "one");
    for (const VelmoraQueryTab &t : model->queryTabs()) EXPECT_NE(t.sql, "four"); // written nowhere
}

TEST_F(QueryTabs, ClosingAnInactiveTabKeepsTheEditor)
{
    model->newQueryTab();
    model->setSql("active text");
    failARun();
    const std::string message = model->result().message;
    model->closeQuery(tab(0).id);
    ASSERT_EQ(model->queryTabs().size(), 1u);
    EXPECT_EQ(model->activeQueryID(), tab(0).id);
    EXPECT_EQ(model->sql(), "active text");
    EXPECT_EQ(model->result().message, message);
}

TEST_F(QueryTabs, SwitchingAwayAndBackRestoresTextAndResult)
{
    model->setSql("text of A");
    failARun();
    const std::string message = model->result().message;
    const Uuid a = tab(0).id;
    model->newQueryTab();
    model->setSql("text of B");
    const Uuid b = tab(1).id;

    model->activateQuery(a);
    EXPECT_EQ(model->sql(), "text of A");
    EXPECT_EQ(model->result().message, message);
    model->activateQuery(b);
    EXPECT_EQ(model->sql(), "text of B");
    EXPECT_TRUE(model->result().message.empty());
    model->activateQuery(a);
    EXPECT_EQ(model->activeQueryID(), a);
    EXPECT_EQ(model->result().message, message);
}

TEST_F(QueryTabs, UnknownIdentifiersOnlySaveTheActiveTab)
{
    model->setSql("edited");
    const Uuid active = tab(0).id;
    model->activateQuery(Uuid::random());
    EXPECT_EQ(tab(0).sql, "edited");
    EXPECT_EQ(model->activeQueryID(), active);
    model->setSql("edited again");
    model->closeQuery(Uuid::random());
    EXPECT_EQ(model->queryTabs().size(), 1u);
    EXPECT_EQ(tab(0).sql, "edited again");
    EXPECT_EQ(model->activeQueryID(), active);
}

TEST_F(QueryTabs, OpeningAScriptAddsAnActiveTabWithItsText)
{
    put("report.sql", "SELECT 'caf\xc3\xa9';\n");
    failARun();
    model->setSql("edited");
    chooser.toOpen = path("report.sql");
    model->openSQLScript();
    EXPECT_EQ(chooser.askedWithoutTitles, QStringList{"open"});
    ASSERT_EQ(model->queryTabs().size(), 2u);
    EXPECT_EQ(tab(0).sql, "edited");
    EXPECT_EQ(tab(1).title, "report.sql");
    EXPECT_EQ(tab(1).sql, QString::fromUtf8("SELECT 'caf\xc3\xa9';\n"));
    EXPECT_EQ(tab(1).fileURL, path("report.sql"));
    EXPECT_EQ(model->activeQueryID(), tab(1).id);
    EXPECT_EQ(model->sql(), tab(1).sql);
    EXPECT_TRUE(model->result().message.empty());
    EXPECT_EQ(model->status(), "Opened report.sql");

    model->openSQLScript(); // the same file again: another tab
    EXPECT_EQ(titles(), (QStringList{"Query 1", "report.sql", "report.sql"}));
    EXPECT_EQ(model->activeQueryID(), tab(2).id);
}

TEST_F(QueryTabs, AScriptThatCannotBeOpenedChangesNothing)
{
    put("latin1.sql", "SELECT 'caf\xe9'");
    put("cut.sql", "SELECT '\xe2\x82");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const struct {
        const char *name;
        std::optional<QString> chosen;
    } cases[] = {
        {"cancelled", std::nullopt},
        {"not UTF-8", path("latin1.sql")},
        {"cut-off sequence", path("cut.sql")},
        {"missing", path("missing.sql")},
        {"folder", path("folder")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        model->setSql("edited");
        model->setStatus("unchanged");
        chooser.toOpen = c.chosen;
        model->openSQLScript();
        ASSERT_EQ(model->queryTabs().size(), 1u);
        EXPECT_EQ(tab(0).sql, "SELECT VERSION() AS server_version;"); // not even saved
        EXPECT_EQ(model->sql(), "edited");
        EXPECT_EQ(model->status(), "unchanged");
    }
}

TEST_F(QueryTabs, SavingAsksForAFileOnlyWhenTheTabHasNone)
{
    model->setSql("SELECT 'caf\xc3\xa9';\n");
    chooser.destination = path("mine.sql");
    saveScript();
    EXPECT_EQ(chooser.askedWithoutTitles, QStringList{"save as query.sql"});
    EXPECT_EQ(contents("mine.sql"), "SELECT 'caf\xc3\xa9';\n");
    EXPECT_EQ(tab(0).title, "mine.sql");
    EXPECT_EQ(tab(0).fileURL, path("mine.sql"));
    EXPECT_EQ(tab(0).sql, model->sql());
    EXPECT_EQ(model->status(), "Saved mine.sql");

    model->setSql("SELECT 2");
    saveScript();
    EXPECT_EQ(chooser.asked.size(), 1); // written back without a panel
    EXPECT_EQ(contents("mine.sql"), "SELECT 2");

    // Save As always asks, whatever the tab is called; later plain saves follow the new file.
    chooser.destination = path("other.sql");
    saveScript(true);
    EXPECT_EQ(chooser.askedWithoutTitles, (QStringList{"save as query.sql", "save as query.sql"}));
    EXPECT_EQ(tab(0).title, "other.sql");
    EXPECT_EQ(tab(0).fileURL, path("other.sql"));
    model->setSql("SELECT 3");
    saveScript();
    EXPECT_EQ(chooser.asked.size(), 2);
    EXPECT_EQ(contents("other.sql"), "SELECT 3");
    EXPECT_EQ(contents("mine.sql"), "SELECT 2");
    EXPECT_EQ(entries(), (QStringList{"mine.sql", "other.sql"}));
}

TEST_F(QueryTabs, ATabOpenedFromAFileSavesBackToIt)
{
    put("script.sql", "SELECT 1");
    chooser.toOpen = path("script.sql");
    model->openSQLScript();
    model->setSql("SELECT 'changed'");
    saveScript();
    EXPECT_EQ(chooser.askedWithoutTitles, QStringList{"open"});
    EXPECT_EQ(contents("script.sql"), "SELECT 'changed'");
    EXPECT_EQ(model->status(), "Saved script.sql");
}

// Another program writes to a script while it is open in a tab: a plain save leaves that file as
// the other program left it and says so, and Save As still writes wherever the user chooses.
TEST_F(QueryTabs, APlainSaveLeavesAFileAnotherProgramChangedAsItIs)
{
    const auto rewriteInPlaceKeepingTheTime = [this](const QByteArray &bytes) {
        const QByteArray name = QFile::encodeName(path("external.sql"));
        struct stat before {};
        ASSERT_EQ(::stat(name.constData(), &before), 0);
        put("external.sql", bytes);
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
    };
    const struct Case {
        const char *name;
        std::function<void()> otherProgram;
        QByteArray left; // what the other program left in the file
    } cases[] = {
        {"another text written in its place", [&] { put("external.sql", "SELECT 'other editor wrote this';"); },
         "SELECT 'other editor wrote this';"},
        {"a file of its own renamed over it",
         [&] {
             put("elsewhere.sql", "SELECT 'renamed over';");
             ASSERT_TRUE(QFile::remove(path("external.sql")));
             ASSERT_TRUE(QFile::rename(path("elsewhere.sql"), path("external.sql")));
         },
         "SELECT 'renamed over';"},
        // Size and modification time alone would call this file unchanged.
        {"as many bytes, within the same tick of the clock", [&] { rewriteInPlaceKeepingTheTime("SELECT 'ours';"); },
         "SELECT 'ours';"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        while (model->queryTabs().size() > 1) model->closeQuery(tab(1).id);
        put("external.sql", "SELECT 'mine';");
        chooser.toOpen = path("external.sql");
        model->openSQLScript();
        ASSERT_EQ(model->queryTabs().size(), 2u);
        model->setSql("SELECT 'edited here';");
        c.otherProgram();

        saveScript();
        EXPECT_EQ(model->status(), "external.sql changed on disk since it was opened or last saved; not saved. Use "
                                   "Save SQL Script As\u2026 to save it elsewhere.");
        EXPECT_EQ(contents("external.sql"), c.left);
        EXPECT_EQ(chooser.destinations(), 0) << "a plain save asks for no file";
        EXPECT_EQ(tab(1).fileURL, path("external.sql"));
        EXPECT_EQ(tab(1).sql, "SELECT 'edited here';");
        EXPECT_EQ(entries(), QStringList{"external.sql"});
    }

    // Save As writes wherever the user chooses, that same file included; plain saves after it,
    // and after each other, write again.
    chooser.destination = path("external.sql");
    saveScript(true);
    EXPECT_EQ(model->status(), "Saved external.sql");
    EXPECT_EQ(contents("external.sql"), "SELECT 'edited here';");
    for (const char *text : {"SELECT 1;", "SELECT 2;"}) {
        model->setSql(QString::fromLatin1(text));
        saveScript();
        EXPECT_EQ(model->status(), "Saved external.sql");
        EXPECT_EQ(contents("external.sql"), text);
    }
    EXPECT_EQ(chooser.destinations(), 1);

    // A second tab of the same file is another writer to the first: neither writes over the other.
    model->openSQLScript();
    ASSERT_EQ(model->queryTabs().size(), 3u);
    model->setSql("SELECT 'second tab';");
    saveScript();
    EXPECT_EQ(model->status(), "Saved external.sql");
    model->activateQuery(tab(1).id);
    model->setSql("SELECT 'first tab';");
    saveScript();
    EXPECT_TRUE(model->status().startsWith("external.sql changed on disk")) << model->status().toStdString();
    EXPECT_EQ(contents("external.sql"), "SELECT 'second tab';");

    // A file removed meanwhile holds no one's text: it is written again.
    ASSERT_TRUE(QFile::remove(path("external.sql")));
    model->activateQuery(tab(2).id);
    model->setSql("SELECT 'again';");
    saveScript();
    EXPECT_EQ(model->status(), "Saved external.sql");
    EXPECT_EQ(contents("external.sql"), "SELECT 'again';");
}

TEST_F(QueryTabs, ACancelledSaveOnlySavesTheActiveTab)
{
    model->setSql("edited");
    model->setStatus("unchanged");
    saveScript(true);
    EXPECT_EQ(chooser.askedWithoutTitles, QStringList{"save as query.sql"});
    EXPECT_EQ(tab(0).sql, "edited");
    EXPECT_EQ(tab(0).title, "Query 1");
    EXPECT_FALSE(tab(0).fileURL.has_value());
    EXPECT_EQ(model->status(), "unchanged");
    EXPECT_TRUE(entries().isEmpty());

    // Without a chooser nothing can be asked: the same as a cancelled panel.
    model->setFileChooser(nullptr);
    saveScript();
    model->openSQLScript();
    EXPECT_EQ(model->queryTabs().size(), 1u);
    EXPECT_EQ(model->status(), "unchanged");
}

TEST_F(QueryTabs, AFailedSaveKeepsTheTabsFileAndTheFileOnDisk)
{
    put("plain-file", "not a folder");
    model->setSql("SELECT 'new'");

    // Root may write anywhere, so the destination is made unwritable by its parent being a file.
    chooser.destination = path("plain-file/query.sql");
    saveScript();
    EXPECT_EQ(model->status(), "Save failed: Not a directory");
    EXPECT_EQ(tab(0).title, "Query 1");
    EXPECT_FALSE(tab(0).fileURL.has_value());

    // A plain save to a tab's own file that fails halfway: the old text stays, the tab keeps
    // its file, and no temporary file is left beside it.
    put("script.sql", "SELECT 'old'");
    chooser.toOpen = path("script.sql");
    model->openSQLScript();
    model->setSql(QString(64 * 1024, QLatin1Char('x')));
    {
        test::FileSizeLimit limit(1024);
        saveScript();
    }
    EXPECT_EQ(model->status(), "Save failed: File too large");
    EXPECT_EQ(contents("script.sql"), "SELECT 'old'");
    EXPECT_EQ(tab(1).title, "script.sql");
    EXPECT_EQ(tab(1).fileURL, path("script.sql"));
    EXPECT_EQ(entries(), (QStringList{"plain-file", "script.sql"}));
}

// A save runs on the save thread while the user goes on: typing, saving again, saving a new
// tab's text twice before its file is known. Each save writes the text of its moment, in turn,
// and the tab's version ends up describing the bytes on disk, so the next plain save writes
// without calling the file changed.
TEST_F(QueryTabs, TheUserGoesOnWhileASaveIsWritten)
{
    put("script.sql", "SELECT 'on disk';");
    chooser.toOpen = path("script.sql");
    model->openSQLScript();
    ASSERT_EQ(model->queryTabs().size(), 2u);
    {
        SaveThreadGate gate;
        model->setSql("SELECT 'first';");
        model->saveSQLScript();
        EXPECT_TRUE(model->isSavingScript());
        model->setSql("SELECT 'second';");
        model->saveSQLScript();
        model->setSql("SELECT 'typed on';");
        QCoreApplication::processEvents();
        EXPECT_EQ(contents("script.sql"), "SELECT 'on disk';") << "written on the save thread, after the gate";
        gate.open();
        waitForSaves();
    }
    EXPECT_EQ(model->status(), "Saved script.sql");
    EXPECT_EQ(contents("script.sql"), "SELECT 'second';");
    EXPECT_EQ(tab(1).fileVersion, ScriptFile::versionOf("SELECT 'second';"));
    EXPECT_EQ(model->sql(), "SELECT 'typed on';");
    saveScript();
    EXPECT_EQ(model->status(), "Saved script.sql");
    EXPECT_EQ(contents("script.sql"), "SELECT 'typed on';");

    // A tab without a file: Save As, then a plain save before the first is written, which goes
    // to the file the first gives the tab rather than asking again.
    model->newQueryTab();
    chooser.destination = path("new.sql");
    {
        SaveThreadGate gate;
        model->setSql("SELECT 'as';");
        model->saveSQLScript(true);
        model->setSql("SELECT 'plain';");
        model->saveSQLScript();
        gate.open();
        waitForSaves();
    }
    EXPECT_EQ(chooser.destinations(), 1);
    EXPECT_EQ(model->status(), "Saved new.sql");
    EXPECT_EQ(contents("new.sql"), "SELECT 'plain';");
    EXPECT_EQ(tab(2).title, "new.sql");
    EXPECT_EQ(tab(2).fileURL, path("new.sql"));
    EXPECT_EQ(tab(2).fileVersion, ScriptFile::versionOf("SELECT 'plain';"));
    EXPECT_EQ(entries(), (QStringList{"new.sql", "script.sql"}));
}

// A plain save asked while the tab's Save As is still to be written goes where that Save As goes:
// when the Save As fails, the plain save is not made, and the failure stays shown.
TEST_F(QueryTabs, ASaveBehindASaveAsGoesWhereTheSaveAsWent)
{
    const struct Case {
        const char *name;
        bool opened; // the tab was opened from old.sql
        const char *destination;
        int plainSaves; // asked behind the Save As before it is written
        const char *status;
        bool failure;
        std::optional<QString> fileAfter; // the tab's file once the saves are over
    } cases[] = {
        {"a tab of a file, the Save As written", true, "new.sql", 2, "Saved new.sql", false, "new.sql"},
        {"a tab of a file, the Save As failed", true, "missing/new.sql", 2, "Save failed: No such file or directory",
         true, "old.sql"},
        {"a tab without a file, the Save As failed", false, "missing/new.sql", 1,
         "Save failed: No such file or directory", true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        while (model->queryTabs().size() > 1) model->closeQuery(tab(1).id);
        for (const QString &entry : entries()) ASSERT_TRUE(QFile::remove(path(entry)));
        put("old.sql", "SELECT 'old';");
        if (c.opened) {
            chooser.toOpen = path("old.sql");
            model->openSQLScript();
        } else {
            model->newQueryTab();
        }
        ASSERT_EQ(model->queryTabs().size(), 2u);
        chooser.destination = path(QString::fromUtf8(c.destination));
        QString last = QStringLiteral("SELECT 'as';");
        {
            SaveThreadGate gate;
            model->setSql(last);
            model->saveSQLScript(true);
            for (int i = 1; i <= c.plainSaves; ++i) {
                last = QStringLiteral("SELECT 'plain %1';").arg(i);
                model->setSql(last);
                model->saveSQLScript();
            }
            gate.open();
            waitForSaves();
        }
        EXPECT_EQ(model->status(), QString::fromUtf8(c.status));
        EXPECT_EQ(model->statusIsFailure(), c.failure);
        EXPECT_EQ(contents("old.sql"), "SELECT 'old';");
        EXPECT_EQ(tab(1).fileURL, c.fileAfter ? std::optional(path(*c.fileAfter)) : std::nullopt);
        EXPECT_EQ(tab(1).sql, last);
        EXPECT_EQ(entries(), c.failure ? QStringList{"old.sql"} : (QStringList{"new.sql", "old.sql"}));
        if (c.fileAfter && !c.failure) {
            EXPECT_EQ(contents(*c.fileAfter), last.toUtf8());
        }

        // Once the outcome is shown, a plain save writes the tab's file as before.
        if (!c.fileAfter) continue;
        saveScript();
        EXPECT_EQ(model->status(), QStringLiteral("Saved %1").arg(*c.fileAfter));
        EXPECT_EQ(contents(*c.fileAfter), last.toUtf8());
    }
}

// Saves of several tabs take their turns on one thread: a save sees the one asked before it
// written, also when both are tabs of the same file, and switching tabs meanwhile changes
// nothing of what each one writes.
TEST_F(QueryTabs, SavesOfSeveralTabsTakeTheirTurns)
{
    put("shared.sql", "SELECT 'on disk';");
    put("other.sql", "SELECT 'other on disk';");
    chooser.toOpen = path("shared.sql");
    model->openSQLScript();
    model->openSQLScript();
    chooser.toOpen = path("other.sql");
    model->openSQLScript();
    ASSERT_EQ(titles(), (QStringList{"Query 1", "shared.sql", "shared.sql", "other.sql"}));
    {
        SaveThreadGate gate;
        model->activateQuery(tab(2).id);
        model->setSql("SELECT 'second tab';");
        model->saveSQLScript();
        model->activateQuery(tab(3).id);
        model->setSql("SELECT 'other tab';");
        model->saveSQLScript();
        model->activateQuery(tab(1).id);
        model->setSql("SELECT 'first tab';");
        model->saveSQLScript();
        model->activateQuery(tab(0).id);
        gate.open();
        waitForSaves();
    }
    EXPECT_EQ(contents("shared.sql"), "SELECT 'second tab';");
    EXPECT_EQ(contents("other.sql"), "SELECT 'other tab';");
    EXPECT_TRUE(model->status().startsWith("shared.sql changed on disk")) << model->status().toStdString();
    EXPECT_EQ(tab(1).fileVersion, ScriptFile::versionOf("SELECT 'on disk';"));
    EXPECT_EQ(tab(2).fileVersion, ScriptFile::versionOf("SELECT 'second tab';"));
    EXPECT_EQ(tab(3).fileVersion, ScriptFile::versionOf("SELECT 'other tab';"));
    EXPECT_EQ(model->activeQueryID(), tab(0).id);
    EXPECT_EQ(entries(), (QStringList{"other.sql", "shared.sql"}));
}

// Closing the tab or quitting while a save waits its turn: the file is written all the same,
// and the exit waits for it.
TEST_F(QueryTabs, ASaveUnderWayOutlivesItsTabAndTheModel)
{
    chooser.destination = path("closed.sql");
    {
        SaveThreadGate gate;
        model->newQueryTab();
        model->setSql("SELECT 'closed tab';");
        model->saveSQLScript();
        model->closeQuery(tab(1).id);
        gate.open();
        waitForSaves();
    }
    EXPECT_EQ(contents("closed.sql"), "SELECT 'closed tab';");
    EXPECT_EQ(model->status(), "Saved closed.sql");
    EXPECT_EQ(titles(), QStringList{"Query 1"});

    chooser.destination = path("quit.sql");
    {
        SaveThreadGate gate;
        model->setSql("SELECT 'at quit';");
        model->saveSQLScript();
        model.reset();
        gate.open();
        ScriptSaves::waitUntilIdle();
    }
    EXPECT_EQ(contents("quit.sql"), "SELECT 'at quit';");
    EXPECT_EQ(entries(), (QStringList{"closed.sql", "quit.sql"}));
}
