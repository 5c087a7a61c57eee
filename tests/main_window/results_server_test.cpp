// From the window's Execute to the grid and the action output, against the scratch server. The
// fixture's account without a password needs no keyring.
#include "main_view_fixture.h"
#include "main_window/action_output.h"
#include "main_window/main_toolbar.h"
#include "main_window/results_panel.h"
#include "main_window/status_bar.h"
#include "support/fixture_profile.h"
#include "widgets/result_grid.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace velmora;
using velmora::test::MainViewTest;

namespace {

using test::fixtureProfile;

class ResultsOnServer : public MainViewTest {
protected:
    void execute(const QString &sql)
    {
        model->setSql(sql);
        view->mainToolbar()->executeAction()->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isRunning(); }, 20000)) << "still running";
    }

    QStringList gridRow(int row)
    {
        QStringList out;
        const auto *grid = view->resultsPanel()->grid()->model();
        for (int column = 0; column < grid->columnCount(); ++column) out.push_back(grid->index(row, column).data().toString());
        return out;
    }
};

} // namespace

TEST_F(ResultsOnServer, AStatementRunFromTheWindowFillsTheGridAndTheActionOutput)
{
    storeProfiles({fixtureProfile()});
    makeModel(true);
    showView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isRunning(); }, 20000));
    showSqlWorkspace();
    ResultsPanel *panel = view->resultsPanel();
    ActionOutput *output = view->actionOutput();
    ASSERT_NE(output, nullptr);

    execute(QStringLiteral("SELECT seq AS n, CONCAT('row ', seq) AS txt, IF(seq % 2 = 0, NULL, 'odd') AS parity "
                           "FROM mysql.seq_1_to_1500"));
    EXPECT_EQ(output->statusLabel()->text(), "Query completed (1500 rows)");
    EXPECT_EQ(output->markSymbol(), "checkmark.circle.fill");
    EXPECT_EQ(view->statusBar()->statusLabel()->text(), "Query completed (1500 rows)");
    EXPECT_EQ(output->messageLabel()->text(), QString::fromStdString(model->result().message));

    const auto *grid = panel->grid()->model();
    ASSERT_EQ(grid->columnCount(), 3);
    EXPECT_EQ(grid->headerData(1, Qt::Horizontal).toString(), "txt");
    EXPECT_EQ(grid->rowCount(), 1000);
    EXPECT_EQ(gridRow(0), (QStringList{"1", "row 1", "odd"}));
    EXPECT_EQ(gridRow(1), (QStringList{"2", "row 2", "NULL"}));
    EXPECT_EQ(panel->countLabel()->text(), QString::fromUtf8("1500 matching rows \u00b7 showing 1\u20131000"));
    panel->nextButton()->click();
    EXPECT_EQ(gridRow(0), (QStringList{"1001", "row 1001", "odd"}));
    EXPECT_EQ(panel->pageLabel()->text(), "Page 2 / 2");

    QTest::keyClicks(panel->filterField(), "ROW 15");
    EXPECT_EQ(panel->countLabel()->text(), QString::fromUtf8("12 matching rows \u00b7 showing 1\u201312"));
    EXPECT_EQ(gridRow(11), (QStringList{"1500", "row 1500", "NULL"}));

    execute(QStringLiteral("SELECT * FROM mysql.no_such_table"));
    EXPECT_EQ(output->statusLabel()->text(), "Error");
    EXPECT_EQ(output->markSymbol(), "xmark.circle.fill");
    EXPECT_TRUE(output->messageLabel()->text().contains("no_such_table")) << output->messageLabel()->text().toStdString();
    EXPECT_EQ(panel->emptyLabel()->text(), "No query results");
    EXPECT_FALSE(panel->emptyLabel()->parentWidget()->isHidden());
    EXPECT_TRUE(panel->grid()->parentWidget()->isHidden());
}
