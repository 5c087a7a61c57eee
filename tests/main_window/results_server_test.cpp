// From the window's Execute to the grid and the action output, against the scratch server. The
// fixture's account without a password needs no keyring.
#include "main_view_fixture.h"
#include "main_window/action_output.h"
#include "main_window/main_toolbar.h"
#include "main_window/results_panel.h"
#include "main_window/status_bar.h"
#include "support/fixture_profile.h"
#include "support/scratch_files.h"
#include "support/scripted_file_chooser.h"
#include "widgets/result_grid.h"
#include "wire/uuid.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace velmora;
using velmora::test::MainViewTest;

namespace {

using test::fixtureProfile;

// Both tests drive the window as a user would; the ScratchFiles base gives the export test put,
// path, contents and entries for the file it writes.
class ResultsOnServer : public MainViewTest, protected test::ScratchFiles {
protected:
    // Runs through the toolbar's Execute action rather than the model's runSQL, so the window's
    // own path is tested; the wait allows 20 seconds for the model to stop running.
    void execute(const QString &sql)
    {
        model->setSql(sql);
        view->mainToolbar()->executeAction()->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isRunning(); }, 20000)) << "still running";
    }

    // Reads one row as the grid displays it, one string per column, on the current page after
    // sorting and filtering; an SQL NULL comes out as the text NULL.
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
    // Showing the view starts work on the model; the wait lets it end before the workspace changes
    // and the first statement runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isRunning(); }, 20000));
    showSqlWorkspace();
    ResultsPanel *panel = view->resultsPanel();
    ActionOutput *output = view->actionOutput();
    ASSERT_NE(output, nullptr);

    // 1500 rows from the sequence table; parity is NULL for even seq, so the first row reads odd
    // and the second NULL.
    execute(QStringLiteral("SELECT seq AS n, CONCAT('row ', seq) AS txt, IF(seq % 2 = 0, NULL, 'odd') AS parity "
                           "FROM mysql.seq_1_to_1500"));
    EXPECT_EQ(output->statusLabel()->text(), "Query completed (1500 rows)");
    EXPECT_EQ(output->markSymbol(), "checkmark.circle.fill");
    EXPECT_EQ(view->statusBar()->statusLabel()->text(), "Query completed (1500 rows)");
    // The message label shows the model's result message as it stands.
    EXPECT_EQ(output->messageLabel()->text(), QString::fromStdString(model->result().message));

    const auto *grid = panel->grid()->model();
    ASSERT_EQ(grid->columnCount(), 3);
    EXPECT_EQ(grid->headerData(1, Qt::Horizontal).toString(), "txt");
    // The grid holds one page of 1000 rows: page 1 has rows 1 to 1000 and page 2 rows 1001 to
    // 1500, while the count label still reports all 1500.
    EXPECT_EQ(grid->rowCount(), 1000);
    EXPECT_EQ(gridRow(0), (QStringList{"1", "row 1", "odd"}));
    EXPECT_EQ(gridRow(1), (QStringList{"2", "row 2", "NULL"}));
    EXPECT_EQ(panel->countLabel()->text(), QString::fromUtf8("1500 matching rows \u00b7 showing 1\u20131000"));
    panel->nextButton()->click();
    EXPECT_EQ(gridRow(0), (QStringList{"1001", "row 1001", "odd"}));
    EXPECT_EQ(panel->pageLabel()->text(), "Page 2 / 2");

    // The filter ignores letter case: "ROW 15" finds row 15, the ten rows 150 to 159 and row 1500,
    // 12 in all, shown from the first.
    QTest::keyClicks(panel->filterField(), "ROW 15");
    EXPECT_EQ(panel->countLabel()->text(), QString::fromUtf8("12 matching rows \u00b7 showing 1\u201312"));
    // The twelfth match is row 1500, which is even, so its parity is NULL.
    EXPECT_EQ(gridRow(11), (QStringList{"1500", "row 1500", "NULL"}));

    execute(QStringLiteral("SELECT * FROM mysql.no_such_table"));
    EXPECT_EQ(output->statusLabel()->text(), "Error");
    EXPECT_EQ(output->markSymbol(), "xmark.circle.fill");
    EXPECT_TRUE(output->messageLabel()->text().contains("no_such_table")) << output->messageLabel()->text().toStdString();
    // After an error the panel swaps the grid for its empty label: the label's parent is shown and
    // the grid's parent hidden.
    EXPECT_EQ(panel->emptyLabel()->text(), "No query results");
    EXPECT_FALSE(panel->emptyLabel()->parentWidget()->isHidden());
    EXPECT_TRUE(panel->grid()->parentWidget()->isHidden());
}

// Export CSV writes every value that is UTF-8 text byte for byte, NUL bytes and a U+FFFD the
// server holds included. A value whose bytes are not UTF-8 (a BLOB, a BIT(64), a GEOMETRY) shows
// in the grid with U+FFFD in their place; the export refuses it, naming its column and its row as
// the grid orders them, and the old file stays as it was.
TEST_F(ResultsOnServer, ExportCSVWritesTextExactlyAndRefusesValuesThatAreNotUtf8)
{
    const test::ScratchDatabase scratch("vm_csv_");
    const std::string table = quoteIdentifier(scratch.name) + ".t";
    test::admin("CREATE TABLE " + table
                + " (id INT PRIMARY KEY, txt TEXT CHARACTER SET utf8mb4, b BLOB, bits BIT(64), g GEOMETRY)");
    // Row 1 holds the text with a NUL from CHAR(0 USING utf8mb4), plain text in the BLOB and b'0'
    // in the BIT(64), which reaches the file as eight zero bytes; row 2 holds values that are not
    // UTF-8.
    test::admin("INSERT INTO " + table
                + " VALUES (1, CONCAT('Zo\xC3\xAB \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD', "
                  "CHAR(0 USING utf8mb4), 'end'), 'plain', b'0', NULL), "
                  "(2, 'two', 0x00FF00FE, b'1111111111111111111111111111111111111111111111111111111111111111', "
                  "ST_GeomFromText('POINT(1 2)'))");

    storeProfiles({fixtureProfile()});
    makeModel(true);
    showView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isRunning(); }, 20000));
    showSqlWorkspace();
    // refusal holds the expected reason, or null when the file must be written, in which case file
    // holds the exact bytes expected.
    const struct Case {
        const char *name;
        std::string sql;
        bool descending;
        const char *refusal; // none: written
        // Given an explicit size of 77 bytes because the expected content holds NULs, where a
        // size-less constructor would stop.
        QByteArray file;
    } cases[] = {
        {"UTF-8 text, NUL bytes and a U+FFFD the server holds",
         "SELECT id, txt, b, bits FROM " + table + " WHERE id = 1", false, nullptr,
         QByteArray("\xEF\xBB\xBF\"id\",\"txt\",\"b\",\"bits\"\r\n"
                    "\"1\",\"Zo\xC3\xAB \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD\0end\",\"plain\","
                    "\"\0\0\0\0\0\0\0\0\"\r\n",
                    77)},
        {"a BLOB", "SELECT id, b FROM " + table, false, "Column b, row 2: the value is not valid UTF-8", {}},
        {"a BIT(64) of ones",
         "SELECT id, bits FROM " + table,
         false,
         "Column bits, row 2: the value is not valid UTF-8",
         {}},
        {"a GEOMETRY", "SELECT id, g FROM " + table, false, "Column g, row 2: the value is not valid UTF-8", {}},
        {"the row as the grid orders it",
         "SELECT id, b FROM " + table,
         true,
         "Column b, row 1: the value is not valid UTF-8",
         {}},
    };
    // Each case runs its statement, sets the sort, points the export at a fresh old.csv and clicks
    // Export.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        execute(QString::fromStdString(c.sql));
        // Sorting on id, descending puts the server's row 2 first in the grid, and that is the row
        // the refusal must name.
        view->setResultSortColumn(0);
        view->setResultSortAscending(!c.descending);
        // The target is written again every round, so each refusal can be checked against "old
        // contents".
        put("old.csv", "old contents");
        // The scripted chooser answers the save dialog with old.csv among the scratch files.
        view->setResultFileChooser(std::make_unique<test::ScriptedFileChooser>(path("old.csv")));
        view->resultsPanel()->exportButton()->click();
        if (c.refusal) {
            EXPECT_EQ(model->status(), QStringLiteral("CSV export failed: ") + c.refusal);
            EXPECT_EQ(contents("old.csv"), "old contents");
        } else {
            EXPECT_EQ(model->status(), "Exported 1 rows to old.csv");
            // The bytes are compared as spaced hex, so a mismatch shows where they differ, NULs
            // included.
            EXPECT_EQ(contents("old.csv").toHex(' '), c.file.toHex(' '));
        }
        // Whether the export wrote or refused, old.csv must be the only entry left.
        EXPECT_EQ(entries(), QStringList{"old.csv"});
    }
    // The grid shows such bytes as it always did.
    view->setResultSortAscending(true);
    execute(QString::fromStdString("SELECT id, b FROM " + table));
    // The eight bytes are given as a count because the expected UTF-8 holds NULs.
    EXPECT_EQ(gridRow(1), (QStringList{"2", QString::fromUtf8("\0\xEF\xBF\xBD\0\xEF\xBF\xBD", 8)}));
}
