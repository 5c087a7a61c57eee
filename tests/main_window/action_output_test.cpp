// The action output panel: the mark that follows the model's failed-run state, the status and
// the result's message, and the chevron that hides the panel for good.
#include "results_fixture.h"

#include "main_window/action_output.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QToolButton>

using namespace velmora;
using velmora::test::ScriptedFileChooser;
using velmora::test::ResultsTest;

namespace {

class ActionOutputTest : public ResultsTest {
protected:
    ActionOutput &output()
    {
        if (!view) makeView();
        if (!view->sqlWorkspace()) showSqlWorkspace();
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
    EXPECT_FALSE(o.markLabel()->pixmap().isNull());
    EXPECT_EQ(o.statusLabel()->text(), "Not connected");
    EXPECT_EQ(o.messageLabel()->text(), "");
}

// A status text set from outside is never a failure, whatever its words.
TEST_F(ActionOutputTest, TextsFromOutsideAreNeverAFailure)
{
    makeModel();
    ActionOutput &o = output();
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
    serve({{"SELECT * FROM missing",
            [](test::FakeSession &s) { s.err(1146, "42S02", "Table 'shop.missing' doesn't exist"); }},
           {"SELECT 1", rows({"1"}, {{"1"}})}});
    ActionOutput &o = output();
    run("SELECT * FROM missing");
    EXPECT_EQ(o.statusLabel()->text(), "Error");
    EXPECT_EQ(o.markSymbol(), "xmark.circle.fill");
    EXPECT_EQ(o.markColour(), systemRed());
    EXPECT_EQ(o.messageLabel()->text(), QString::fromStdString(model->result().message));
    EXPECT_TRUE(o.messageLabel()->text().contains("Table 'shop.missing' doesn't exist")) << o.messageLabel()->text().toStdString();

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
    EXPECT_EQ(o.messageLabel()->text(), message);
}

TEST_F(ActionOutputTest, TheChevronHidesThePanelForTheRestOfTheWindowsLife)
{
    makeModel();
    QPointer<ActionOutput> o = &output();
    o->collapseButton()->click();
    EXPECT_FALSE(view->outputExpanded());
    EXPECT_EQ(view->actionOutput(), nullptr);
    settle();
    EXPECT_TRUE(o.isNull());
    view->setAdministrationPage(VelmoraAdminPage::dashboard);
    view->closeAdministration();
    settle();
    EXPECT_EQ(view->actionOutput(), nullptr);
}
