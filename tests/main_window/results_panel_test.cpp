// The results panel over real results from the scripted server: paging texts and buttons,
// filter, order and hidden columns working together, the resets that follow a change, the page
// that never points past the rows, and the CSV export of what the panel matches.
#include "main_window/results_panel.h"
#include "model/file_size_limit.h"
#include "results_fixture.h"
#include "widgets/result_grid.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

using namespace velmora;
using velmora::test::ScriptedFileChooser;
using velmora::test::ResultsTest;
using velmora::test::Column;
using velmora::test::Row;

namespace {

// The three columns most tests serve, filled by numberedRows with an id, "item-n" and a kind.
const std::vector<Column> kItemColumns = {"id", "name", "kind"};

class ResultsPanelTest : public ResultsTest {
protected:
    // The view and workspace are made on first use. Tests call serve() first, so the panel is
    // built on the model serve made.
    ResultsPanel &panel()
    {
        if (!view) makeView();
        if (!view->sqlWorkspace()) showSqlWorkspace();
        return *view->resultsPanel();
    }

    // The grid's cells in one column, top to bottom.
    QStringList gridColumn(int column)
    {
        QStringList out;
        const auto *model = panel().grid()->model();
        for (int row = 0; row < model->rowCount(); ++row) out.push_back(model->index(row, column).data().toString());
        return out;
    }

    // Only menu entries that carry a column index in their data count. "Show All Columns", which
    // the tests reach as the first action, carries none. Returns null and records a failure when
    // no entry matches.
    QAction *columnToggle(int column)
    {
        for (QAction *action : panel().columnsMenu()->actions())
            if (action->data().isValid() && action->data().toInt() == column) return action;
        ADD_FAILURE() << "no menu entry for column " << column;
        return nullptr;
    }
};

} // namespace

// A page holds 1000 rows: 2500 rows make pages of 1000, 1000 and 500. No rows still gives "Page 1
// / 1" with "showing 0–0".
TEST_F(ResultsPanelTest, PagesOfAThousandRows)
{
    struct Page {
        const char *count;
        const char *page;
        int gridRows;
        const char *firstId;
        bool previous;
        bool next;
    };
    const struct {
        const char *name;
        int rows;
        std::vector<Page> pages;
    } cases[] = {
        {"no rows", 0, {{"0 matching rows \u00b7 showing 0\u20130", "Page 1 / 1", 0, nullptr, false, false}}},
        {"exactly one page", 1000, {{"1000 matching rows \u00b7 showing 1\u20131000", "Page 1 / 1", 1000, "1", false, false}}},
        {"two and a half pages",
         2500,
         {{"2500 matching rows \u00b7 showing 1\u20131000", "Page 1 / 3", 1000, "1", false, true},
          {"2500 matching rows \u00b7 showing 1001\u20132000", "Page 2 / 3", 1000, "1001", true, true},
          {"2500 matching rows \u00b7 showing 2001\u20132500", "Page 3 / 3", 500, "2001", true, false}}},
    };
    std::map<std::string, Reply> replies;
    // Each case's name is also the statement text, so the fake server answers each run with that
    // case's rows.
    for (const auto &c : cases) replies.emplace(c.name, rows(kItemColumns, numberedRows(c.rows)));
    serve(replies);
    ResultsPanel &p = panel();

    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        run(c.name);
        ASSERT_FALSE(p.controls()->isHidden());
        ASSERT_FALSE(p.footer()->isHidden());
        for (std::size_t i = 0; i < c.pages.size(); ++i) {
            const Page &page = c.pages[i];
            SCOPED_TRACE(page.page);
            EXPECT_EQ(view->resultPage(), int(i));
            EXPECT_EQ(p.countLabel()->text(), QString::fromUtf8(page.count));
            EXPECT_EQ(p.pageLabel()->text(), QString::fromUtf8(page.page));
            EXPECT_EQ(p.grid()->model()->rowCount(), page.gridRows);
            if (page.firstId) {
                EXPECT_EQ(gridColumn(0).value(0), QString::fromUtf8(page.firstId));
            }
            EXPECT_EQ(p.previousButton()->isEnabled(), page.previous);
            EXPECT_EQ(p.nextButton()->isEnabled(), page.next);
            // Next is clicked only while it is enabled, so the loop ends on the last page.
            if (page.next) p.nextButton()->click();
        }
        // And back to the first page.
        while (p.previousButton()->isEnabled()) p.previousButton()->click();
        EXPECT_EQ(view->resultPage(), 0);
    }
}

TEST_F(ResultsPanelTest, FilterOrderAndHiddenColumnsTogether)
{
    serve({{"items", rows(kItemColumns, numberedRows(2500))}});
    ResultsPanel &p = panel();
    run("items");
    p.nextButton()->click();
    p.nextButton()->click();
    ASSERT_EQ(view->resultPage(), 2);

    // Typing a filter goes back to the first page; case does not matter.
    QTest::keyClicks(p.filterField(), "WIDGET");
    // Kinds cycle by i % 3, and "Widget" falls on ids 1, 4, 7 … 2500. That is (2500 − 1) / 3 + 1 =
    // 834 rows, one page, matched whatever the filter's case.
    EXPECT_EQ(view->resultFilter(), "WIDGET");
    EXPECT_EQ(view->resultPage(), 0);
    EXPECT_EQ(p.countLabel()->text(), QString::fromUtf8("834 matching rows \u00b7 showing 1\u2013834"));
    EXPECT_EQ(gridColumn(0).mid(0, 3), (QStringList{"1", "4", "7"})) << "ids in numeric order";

    // Ordered by the name, descending, the numbers in the names read as numbers.
    p.sortPicker()->setCurrentIndex(1);
    emit p.sortPicker()->activated(1);
    EXPECT_EQ(view->resultSortColumn(), 1);
    EXPECT_EQ(p.orderButton()->text(), "Ascending");
    p.orderButton()->click();
    EXPECT_FALSE(view->resultSortAscending());
    EXPECT_EQ(p.orderButton()->text(), "Descending");
    // The names are ordered by their numbers. Compared as plain text, "item-997" would come before
    // "item-2500".
    EXPECT_EQ(gridColumn(1).mid(0, 3), (QStringList{"item-2500", "item-2497", "item-2494"}));
    EXPECT_EQ(gridColumn(1).last(), "item-1");

    // Hiding the kind leaves the rows alone.
    ASSERT_NE(columnToggle(2), nullptr);
    // Hiding a column changes the shown columns and the entry's symbol but leaves the rows, count
    // and order as they were.
    columnToggle(2)->trigger();
    EXPECT_EQ(view->hiddenResultColumns(), QSet<int>{2});
    EXPECT_EQ(p.grid()->shownColumnIdentifiers(), (QStringList{"column_0", "column_1"}));
    EXPECT_EQ(columnToggle(2)->property("symbol").toString(), "square");
    EXPECT_EQ(columnToggle(0)->property("symbol").toString(), "checkmark.square");
    EXPECT_EQ(p.countLabel()->text(), QString::fromUtf8("834 matching rows \u00b7 showing 1\u2013834"));
    EXPECT_EQ(gridColumn(1).first(), "item-2500");

    // Every column may be hidden; "Show All Columns" brings them back.
    columnToggle(0)->trigger();
    columnToggle(1)->trigger();
    EXPECT_TRUE(p.grid()->shownColumnIdentifiers().isEmpty());
    columnToggle(1)->trigger();
    EXPECT_EQ(p.grid()->shownColumnIdentifiers(), QStringList{"column_1"});
    panel().columnsMenu()->actions().first()->trigger();
    EXPECT_TRUE(view->hiddenResultColumns().isEmpty());
    EXPECT_EQ(p.grid()->shownColumnIdentifiers().size(), 3);

    // Set from elsewhere, the controls follow.
    view->setResultFilter("gizmo");
    EXPECT_EQ(p.filterField()->text(), "gizmo");
    view->setResultSortColumn(0);
    EXPECT_EQ(p.sortPicker()->currentIndex(), 0);
}

// Setting the value already in place keeps the page, and changing the hidden columns never moves
// it. The cases run in order, so "back to no filter" is a real change after "ITEM".
TEST_F(ResultsPanelTest, OnlyARealChangeGoesBackToTheFirstPage)
{
    serve({{"items", rows(kItemColumns, numberedRows(2500))}});
    ResultsPanel &p = panel();
    run("items");
    const struct {
        const char *name;
        std::function<void()> change;
        bool resets;
    } cases[] = {
        {"same filter", [&] { view->setResultFilter(""); }, false},
        {"same sort column", [&] { view->setResultSortColumn(0); }, false},
        {"same direction", [&] { view->setResultSortAscending(true); }, false},
        {"hidden columns", [&] { view->setHiddenResultColumns({1}); }, false},
        {"a filter", [&] { view->setResultFilter("ITEM"); }, true},
        {"back to no filter", [&] { view->setResultFilter(""); }, true},
        {"sort column", [&] { view->setResultSortColumn(2); }, true},
        {"direction", [&] { view->setResultSortAscending(false); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        view->setResultPage(1);
        ASSERT_EQ(view->resultPage(), 1);
        c.change();
        EXPECT_EQ(view->resultPage(), c.resets ? 0 : 1);
        // "ITEM" matches every name, so the result keeps its three pages and only the page number
        // moves.
        EXPECT_EQ(p.pageLabel()->text(), c.resets ? "Page 1 / 3" : "Page 2 / 3");
    }
}

TEST_F(ResultsPanelTest, ThePageNeverPointsPastTheRows)
{
    serve({{"many", rows(kItemColumns, numberedRows(2500))},
           {"fewer", rows(kItemColumns, numberedRows(1500))},
           {"ten", rows(kItemColumns, numberedRows(10))},
           {"none", rows(kItemColumns, {})}});
    ResultsPanel &p = panel();
    run("many");
    // The view is on page 3 of 2500 rows before the smaller results arrive.
    view->setResultPage(2);

    // Same columns keep the page while it still has rows, else show the last page.
    run("fewer");
    // 1500 rows make two pages, so page index 2 is clamped to the last one, index 1, showing rows
    // 1001–1500.
    EXPECT_EQ(view->resultPage(), 1);
    EXPECT_EQ(p.countLabel()->text(), QString::fromUtf8("1500 matching rows \u00b7 showing 1001\u20131500"));
    EXPECT_EQ(p.pageLabel()->text(), "Page 2 / 2");
    EXPECT_EQ(p.grid()->model()->rowCount(), 500);

    run("ten");
    EXPECT_EQ(view->resultPage(), 0);
    EXPECT_EQ(p.countLabel()->text(), QString::fromUtf8("10 matching rows \u00b7 showing 1\u201310"));
    EXPECT_EQ(p.pageLabel()->text(), "Page 1 / 1");
    EXPECT_EQ(p.grid()->model()->rowCount(), 10);
    EXPECT_FALSE(p.previousButton()->isEnabled());
    EXPECT_FALSE(p.nextButton()->isEnabled());

    run("many");
    view->setResultPage(1);
    // No rows still means one page, index 0.
    run("none");
    EXPECT_EQ(view->resultPage(), 0);
    EXPECT_EQ(p.pageLabel()->text(), "Page 1 / 1");

    // A page asked for beyond the end, or below the start, is the nearest one there is.
    run("many");
    // With three pages, 9 becomes the last index 2 and −4 becomes 0.
    view->setResultPage(9);
    EXPECT_EQ(view->resultPage(), 2);
    view->setResultPage(-4);
    EXPECT_EQ(view->resultPage(), 0);
}

TEST_F(ResultsPanelTest, OtherColumnsStartTheViewAfreshButKeepTheOrder)
{
    serve({{"items", rows(kItemColumns, numberedRows(2500))},
           {"more items", rows(kItemColumns, numberedRows(2600))},
           {"pairs", rows({"key", "value"}, {{"b", "2"}, {"a", "1"}, {"c", "0"}})}});
    ResultsPanel &p = panel();
    run("items");
    // The view sorts by column 2, hides column 0 and is on the second page before other results
    // arrive.
    view->setResultSortColumn(2);
    view->setHiddenResultColumns({0});
    view->setResultPage(1);

    // Same names: hidden columns and page stay.
    run("more items");
    EXPECT_EQ(view->hiddenResultColumns(), QSet<int>{0});
    EXPECT_EQ(view->resultPage(), 1);

    // Different column names reset the hidden columns and the page, but keep the sort column at 2.
    run("pairs");
    EXPECT_TRUE(view->hiddenResultColumns().isEmpty());
    EXPECT_EQ(view->resultPage(), 0);
    // The sort column is never reset: past the new columns it orders by the last one, and the
    // picker shows no choice.
    EXPECT_EQ(view->resultSortColumn(), 2);
    EXPECT_EQ(p.sortPicker()->count(), 2);
    EXPECT_EQ(p.sortPicker()->currentIndex(), -1);
    // With two columns, sort index 2 orders by the last column, "value", ascending. Values 0, 1, 2
    // give keys c, a, b.
    EXPECT_EQ(gridColumn(0), (QStringList{"c", "a", "b"}));
    EXPECT_EQ(p.grid()->shownColumnIdentifiers(), (QStringList{"column_0", "column_1"}));
    EXPECT_EQ(p.sortPicker()->itemText(1), "value");
    EXPECT_EQ(columnToggle(1)->text(), "value");
}

TEST_F(ResultsPanelTest, AResultWithoutColumnsShowsNoQueryResults)
{
    serve({{"items", rows(kItemColumns, numberedRows(3))}, {"CREATE TABLE t (a INT)", [](test::FakeSession &s) { s.ok(); }}});
    ResultsPanel &p = panel();
    // Before any statement the model's result has no columns either.
    EXPECT_FALSE(p.emptyLabel()->parentWidget()->isHidden());
    EXPECT_TRUE(p.footer()->parentWidget()->isHidden());
    EXPECT_EQ(p.emptyLabel()->text(), "No query results");

    run("items");
    EXPECT_TRUE(p.emptyLabel()->parentWidget()->isHidden());
    EXPECT_FALSE(p.grid()->isHidden());
    EXPECT_FALSE(p.controls()->isHidden());

    run("CREATE TABLE t (a INT)");
    // An OK reply has no columns, so the controls and footer go. The duration and the server's
    // message are still shown.
    EXPECT_FALSE(p.emptyLabel()->parentWidget()->isHidden());
    EXPECT_TRUE(p.controls()->isHidden());
    EXPECT_TRUE(p.footer()->parentWidget()->isHidden());
    EXPECT_FALSE(p.durationLabel()->isHidden());
    EXPECT_EQ(p.durationLabel()->text(), model->queryDurationText());
    EXPECT_FALSE(p.durationLabel()->text().isEmpty());
    EXPECT_EQ(p.messageLabel()->text(), QString::fromStdString(model->result().message));
}

TEST_F(ResultsPanelTest, ExportsTheMatchingRowsOfEveryPageWithEveryColumn)
{
    QTemporaryDir dir;
    std::vector<Row> tableRows = numberedRows(2500);
    // Row 2501 has quotes and a comma in its name, whose text contains "widget", and a NULL kind.
    tableRows.push_back({"2501", "say \"hi\", widget", std::nullopt});
    serve({{"items", rows(kItemColumns, tableRows)}});
    ResultsPanel &p = panel();
    run("items");
    view->setResultFilter("widget");
    view->setResultSortColumn(0);
    view->setResultSortAscending(false);
    view->setHiddenResultColumns({2});
    view->setResultPage(0);
    // asked counts the chooser's calls. chooserSeen stays usable after the move because the view
    // now owns the chooser.
    int asked = 0;
    auto chooser = std::make_unique<ScriptedFileChooser>(dir.filePath("out.csv"), &asked);
    ScriptedFileChooser *chooserSeen = chooser.get();
    view->setResultFileChooser(std::move(chooser));

    p.exportButton()->click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(chooserSeen->proposed, "query-results.csv");
    // The export ignores paging and hidden columns but keeps filter and order. That is the 834
    // "Widget" rows plus row 2501, 835 rows, with ids in descending order starting at 2501.
    EXPECT_EQ(model->status(), "Exported 835 rows to out.csv");
    QFile file(dir.filePath("out.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 837); // the header, 835 rows, and nothing after the last CR LF
    // A UTF-8 byte order mark comes first. Every field is quoted, inner quotes are doubled, null
    // is written as "NULL" and lines end in CR LF.
    EXPECT_EQ(lines[0], "\xEF\xBB\xBF\"id\",\"name\",\"kind\"\r");
    EXPECT_EQ(lines[1], "\"2501\",\"say \"\"hi\"\", widget\",\"NULL\"\r");
    EXPECT_EQ(lines[2], "\"2500\",\"item-2500\",\"Widget\"\r");
    EXPECT_EQ(lines[835], "\"1\",\"item-1\",\"Widget\"\r");
    EXPECT_EQ(lines[836], "");
    // Only out.csv is left in the directory, with no other file beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"out.csv"});
}

TEST_F(ResultsPanelTest, ACancelledOrFailedExportSaysSoInTheStatusLine)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath("plain-file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    serve({{"items", rows(kItemColumns, numberedRows(5))}});
    ResultsPanel &p = panel();
    run("items");

    model->setStatus("before");
    // A chooser that answers nothing stands for a cancelled panel.
    view->setResultFileChooser(std::make_unique<ScriptedFileChooser>(std::nullopt));
    p.exportButton()->click();
    EXPECT_EQ(model->status(), "before") << "a cancelled panel changes nothing";

    // A path under a regular file cannot be created. The status gives the system's error text, and
    // nothing is written.
    view->setResultFileChooser(std::make_unique<ScriptedFileChooser>(dir.filePath("plain-file/out.csv")));
    p.exportButton()->click();
    EXPECT_EQ(model->status(), "CSV export failed: Not a directory");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"plain-file"});

    // A disk that fills up halfway: the old file stays as it was.
    QFile old(dir.filePath("old.csv"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();
    view->setResultFileChooser(std::make_unique<ScriptedFileChooser>(dir.filePath("old.csv")));
    {
        // The file-size limit holds only inside this scope. The export fails with "File too
        // large", old.csv keeps its bytes, and no other file is left beside it.
        test::FileSizeLimit limit(64);
        p.exportButton()->click();
    }
    EXPECT_EQ(model->status(), "CSV export failed: File too large");
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old contents");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"old.csv", "plain-file"}));
}

// A long value is cut short on the screen only: the filter finds what lies past the cut, copying
// the cell takes the whole value and Export CSV writes it whole.
TEST_F(ResultsPanelTest, ALongValueIsCutShortOnTheScreenOnly)
{
    QTemporaryDir dir;
    const std::string large = std::string(2 * 1024 * 1024, 'x') + "tail";
    serve({{"big", rows({"id", "v"}, {{"1", large}, {"2", "short"}})}});
    ResultsPanel &p = panel();
    run("big");
    const QString shown = gridColumn(1).value(0);
    // The grid shows ResultGridModel::displayedCharacters characters followed by an ellipsis.
    EXPECT_EQ(shown, QString(qsizetype(ResultGridModel::displayedCharacters), QLatin1Char('x')) + QChar(0x2026));

    QGuiApplication::clipboard()->clear();
    p.grid()->setCurrentIndex(p.grid()->model()->index(0, 1));
    QTest::keySequence(p.grid(), QKeySequence::Copy);
    const QString copied = QGuiApplication::clipboard()->text();
    // The comparison uses EXPECT_TRUE so a failure prints the copied size rather than two values
    // of about two million characters.
    EXPECT_TRUE(copied == QString::fromStdString(large)) << "copied " << copied.size() << " characters";

    // "TAIL" lies past the shown cut, yet the filter finds row 1, whatever the case.
    view->setResultFilter("TAIL");
    EXPECT_EQ(gridColumn(0), QStringList{"1"});
    view->setResultFileChooser(std::make_unique<ScriptedFileChooser>(dir.filePath("out.csv")));
    p.exportButton()->click();
    EXPECT_EQ(model->status(), "Exported 1 rows to out.csv");
    QFile file(dir.filePath("out.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds the whole value, tail included, between the BOM header and CR LF ends.
    EXPECT_TRUE(file.readAll() == "\xEF\xBB\xBF\"id\",\"v\"\r\n\"1\",\"" + QByteArray::fromStdString(large) + "\"\r\n");
}
