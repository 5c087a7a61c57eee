// The action output panel: the mark that follows the model's failed-run state, the status and
// the result's message, and the chevron that hides the panel for good.
#include "results_fixture.h"

#include "main_window/action_output.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>

#include <functional>

using namespace velmora;
using velmora::test::ScriptedFileChooser;
using velmora::test::ResultsTest;

namespace {

// Builds the view lazily, and shows the SQL workspace when the view has none.
class ActionOutputTest : public ResultsTest {
protected:
    ActionOutput &output()
    {
        if (!view) makeView();
        if (!view->sqlWorkspace()) showSqlWorkspace();
        // Dereferences the panel without a check, so this must not be called once the chevron has
        // removed the panel.
        return *view->actionOutput();
    }
};

} // namespace

TEST_F(ActionOutputTest, StartsWithAGreenMarkAndNotConnected)
{
    makeModel();
    ActionOutput &o = output();
    EXPECT_EQ(o.markSymbol(), "checkmark.circle.fill");
    EXPECT_EQ(o.markColour(), systemGreen());
    // The mark is drawn as a pixmap, not only recorded as a symbol name.
    EXPECT_FALSE(o.markLabel()->pixmap().isNull());
    EXPECT_EQ(o.statusLabel()->text(), "Not connected");
    EXPECT_EQ(o.messageLabel()->text(), "");
}

// A status text set from outside is never a failure, whatever its words.
TEST_F(ActionOutputTest, TextsFromOutsideAreNeverAFailure)
{
    makeModel();
    ActionOutput &o = output();
    // Spellings, casings and a trailing space of "Error", plus the empty string, all set through
    // setStatus: none of them turns the mark red.
    const char *const texts[] = {"Error", "error", "Error ", "ERROR", "Connecting…", ""};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        model->setStatus(QString::fromUtf8(text));
        EXPECT_EQ(o.statusLabel()->text(), QString::fromUtf8(text));
        EXPECT_EQ(o.markSymbol(), "checkmark.circle.fill");
        EXPECT_EQ(o.markColour(), systemGreen());
    }
}

TEST_F(ActionOutputTest, AFailedStatementShowsErrorAndTheServersText)
{
    // The fake server answers the first query with an error (code, SQLSTATE, text) and the second
    // with one row.
    serve({{"SELECT * FROM missing",
            [](test::FakeSession &s) { s.err(1146, "42S02", "Table 'shop.missing' doesn't exist"); }},
           {"SELECT 1", rows({"1"}, {{"1"}})}});
    ActionOutput &o = output();
    run("SELECT * FROM missing");
    EXPECT_EQ(o.statusLabel()->text(), "Error");
    EXPECT_EQ(o.markSymbol(), "xmark.circle.fill");
    EXPECT_EQ(o.markColour(), systemRed());
    // The message label shows the result's own message, which carries the server's text.
    EXPECT_EQ(o.messageLabel()->text(), QString::fromStdString(model->result().message));
    EXPECT_TRUE(o.messageLabel()->text().contains("Table 'shop.missing' doesn't exist")) << o.messageLabel()->text().toStdString();

    // A successful run after the failure turns the mark green again and replaces the message.
    run("SELECT 1");
    EXPECT_EQ(o.statusLabel()->text(), "Query completed (1 rows)");
    EXPECT_EQ(o.markSymbol(), "checkmark.circle.fill");
    EXPECT_EQ(o.messageLabel()->text(), QString::fromStdString(model->result().message));
}

TEST_F(ActionOutputTest, AnExportReportsInTheStatusLineBesideTheResultsMessage)
{
    QTemporaryDir dir;
    serve({{"SELECT 1", rows({"1"}, {{"1"}})}});
    ActionOutput &o = output();
    run("SELECT 1");
    const QString message = o.messageLabel()->text();
    view->setResultFileChooser(std::make_unique<ScriptedFileChooser>(dir.filePath("one.csv")));
    view->exportResultCSV();
    EXPECT_EQ(o.statusLabel()->text(), "Exported 1 rows to one.csv");
    // The export's report goes only to the status line; the result's message stays as it was.
    EXPECT_EQ(o.messageLabel()->text(), message);
}

// A failure reported in words is shown as one, with the red cross: a CSV export that could not
// be written, a profile list that did not reach the disk. The next status of any kind takes the
// mark back.
TEST_F(ActionOutputTest, AFailureReportedInWordsShowsTheRedCross)
{
    QTemporaryDir dir;
    // A plain file, so a path beneath it cannot be a directory, and the export fails with "Not a
    // directory".
    QFile blocker(dir.filePath("plain-file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    serve({{"SELECT 1", rows({"1"}, {{"1"}})}});
    ActionOutput &o = output();
    run("SELECT 1");
    struct Case {
        const char *name;
        std::function<void()> fail;
        const char *status; // how the status starts
    };
    const Case cases[] = {
        {"a CSV export that could not be written",
         [&] {
             view->setResultFileChooser(std::make_unique<ScriptedFileChooser>(dir.filePath("plain-file/out.csv")));
             view->exportResultCSV();
         },
         "CSV export failed: Not a directory"},
        {"a profile list that did not reach the disk",
         [&] {
             // Writes are blocked only for this save and unblocked after the settings settle, so
             // the failure comes from the blocked write.
             settings.blockWrites();
             ConnectionProfile added;
             added.name = "Added";
             added.port = 1; // saving selects it: nothing may answer there
             model->save(added, std::nullopt);
             test::settleSettings();
             settings.unblockWrites();
         },
         "Settings not saved: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.fail();
        EXPECT_TRUE(o.statusLabel()->text().startsWith(QString::fromUtf8(c.status)))
            << o.statusLabel()->text().toStdString();
        EXPECT_EQ(o.markSymbol(), "xmark.circle.fill");
        EXPECT_EQ(o.markColour(), systemRed());

        // Any later status, here a plain "Ready", turns the mark back to the green check.
        model->setStatus(QStringLiteral("Ready"));
        EXPECT_EQ(o.markSymbol(), "checkmark.circle.fill");
        EXPECT_EQ(o.markColour(), systemGreen());
    }
}

TEST_F(ActionOutputTest, TheChevronHidesThePanelForTheRestOfTheWindowsLife)
{
    makeModel();
    QPointer<ActionOutput> o = &output();
    o->collapseButton()->click();
    EXPECT_FALSE(view->outputExpanded());
    // The view drops the panel at once; the widget itself is deleted only after settle.
    EXPECT_EQ(view->actionOutput(), nullptr);
    settle();
    EXPECT_TRUE(o.isNull());
    // Switching to an administration page and back does not bring the panel back.
    view->setAdministrationPage(VelmoraAdminPage::dashboard);
    view->closeAdministration();
    settle();
    EXPECT_EQ(view->actionOutput(), nullptr);
}
