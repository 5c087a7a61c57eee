// The query history and saved-query sheets: their filters, rows, "Open in New Tab", "Clear
// History", Open and delete, each on the model the main window hands them; and the preview that
// keeps a long statement to a few lines.
#include "main_view_fixture.h"
#include "main_window/saved_sql_queries_sheet.h"
#include "main_window/sql_history_sheet.h"
#include "model/history_list_codec.h"
#include "model/reference_date.h"
#include "model/saved_query_list_codec.h"
#include "model/sql_preview.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>

using namespace velmora;
using velmora::test::MainViewTest;
using Sheet = MainView::Sheet;

namespace {

// Ten lines joined by line breaks; the last is a lone ";" with no break after it. Previews cut it
// to two or three lines.
const char *const kTenLines = "SELECT\n  a,\n  b,\n  c\nFROM t\nWHERE a = 1\n  AND b = 2\nORDER BY c\nLIMIT 10\n;";

// Builds an entry from just the fields the sheets show; the tests rely on entries built separately
// having distinct ids.
SQLHistoryEntry entry(const char *sql, const char *connection, const char *database, bool succeeded,
                      const char *detail)
{
    SQLHistoryEntry e;
    e.sql = sql;
    e.connectionName = connection;
    e.database = database;
    e.succeeded = succeeded;
    e.detail = detail;
    return e;
}

// Builds a saved query from its name and SQL; as with entry, its id comes from construction.
SavedSQLQuery saved(const char *name, const char *sql)
{
    SavedSQLQuery q;
    q.name = name;
    q.sql = sql;
    return q;
}

class SheetsTest : public MainViewTest {
protected:
    // Newest first, as the model keeps them.
    const std::vector<SQLHistoryEntry> history = {
        entry("select * from orders", "Prod", "shop", true, "Query completed (3 rows)"),
        entry("UPDATE stock SET n = 1", "Staging", "orders", true, "Query completed (0 rows)"),
        entry("SELECT 1 < 2 AS <b>x</b>", "Local", "inventory", false, "You have an error in your SQL syntax"),
        entry(kTenLines, "Local", "", true, "Query completed (10 rows)"),
    };
    // The model keeps this order, so row index i in the filter cases below refers to queries[i].
    const std::vector<SavedSQLQuery> queries = {
        saved("Big orders", "select * from orders where total > 100"),
        saved("Stock", "SELECT n FROM stock"),
        saved("Report", kTenLines),
    };

    // Writes both lists under the model's storage keys, so it must run before makeView for the
    // model built there to load them.
    void storeLists()
    {
        ASSERT_TRUE(SettingsStore::writeData(QString::fromLatin1(DatabaseModel::historyKey), *encodeHistoryList(history)));
        ASSERT_TRUE(SettingsStore::writeData(QString::fromLatin1(DatabaseModel::savedQueriesKey),
                                             *encodeSavedQueryList(queries)));
    }

    // EXPECT_NE rather than ASSERT_NE, because gtest's ASSERT macros only work in functions
    // returning void; callers assert on the returned pointer themselves.
    SQLHistorySheet *openHistory()
    {
        view->setPresenting(MainView::Sheet::queryHistory, true);
        auto *sheet = qobject_cast<SQLHistorySheet *>(view->sheet(Sheet::queryHistory));
        EXPECT_NE(sheet, nullptr);
        return sheet;
    }

    SavedSQLQueriesSheet *openSaved()
    {
        view->setPresenting(MainView::Sheet::savedQueries, true);
        auto *sheet = qobject_cast<SavedSQLQueriesSheet *>(view->sheet(Sheet::savedQueries));
        EXPECT_NE(sheet, nullptr);
        return sheet;
    }

    // Maps row indices to ids in the given order, so comparing against shownEntries checks both
    // which rows show and in what order.
    template <typename T>
    static std::vector<Uuid> ids(const std::vector<T> &items, std::initializer_list<int> rows)
    {
        std::vector<Uuid> out;
        for (int row : rows) out.push_back(items[std::size_t(row)].id);
        return out;
    }
};

TEST(SqlPreview, KeepsTheFirstLinesAndMarksWhatIsLeftOut)
{
    struct Case {
        const char *name;
        QString sql;
        int lines;
        QString expected;
    };
    // A single line of 5000 characters, to check that a preview is cut by length as well as by
    // line count.
    const QString longLine(5000, QLatin1Char('x'));
    // A final line break does not count as a fourth line; "a\nb\nc\nd" keeps three lines and adds
    // U+2026; a CRLF pair counts as one line break; the long line keeps 400 characters plus the
    // ellipsis although it is only one line.
    const Case cases[] = {
        {"empty", "", 3, ""},
        {"one line", "SELECT 1", 3, "SELECT 1"},
        {"exactly three", "a\nb\nc", 3, "a\nb\nc"},
        {"three and a final break", "a\nb\nc\n", 3, "a\nb\nc"},
        {"four", "a\nb\nc\nd", 3, "a\nb\nc\u2026"},
        {"ten lines, two kept", kTenLines, 2, "SELECT\n  a,\u2026"},
        {"carriage returns", "a\r\nb\r\nc", 2, "a\nb\u2026"},
        {"a very long line", longLine, 3, longLine.left(400) + QChar(0x2026)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sqlPreview(c.sql, c.lines), c.expected);
    }
}

TEST_F(SheetsTest, HistoryFilterMatchesSqlOrConnectionAsTyped)
{
    storeLists();
    makeView();
    SQLHistorySheet *sheet = openHistory();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(child<QLabel>(sheet, "titleLabel")->text(), QStringLiteral("Query History"));
    EXPECT_EQ(sheet->filterField()->placeholderText(), QStringLiteral("Filter SQL or connection"));
    EXPECT_EQ(sheet->clearHistoryButton()->text(), QStringLiteral("Clear History"));
    EXPECT_EQ(sheet->doneButton()->text(), QStringLiteral("Done"));

    struct Case {
        const char *name;
        const char *filter;
        std::initializer_list<int> shown;
    };
    // Indices refer to history: "SELECT" ignores case and finds 0, 2 and 3 but not the UPDATE; "
    // orders" with one leading space finds "from orders" in row 0 but not row 1, whose "orders" is
    // only its database; with two spaces nothing matches.
    const Case cases[] = {
        {"empty", "", {0, 1, 2, 3}},
        {"upper case finds lower case", "SELECT", {0, 2, 3}},
        {"connection name only", "staging", {1}},
        {"a database name is not searched", "inventory", {}},
        {"the detail is not searched", "Query completed", {}},
        {"not trimmed", "  orders", {}},
        {"a leading space is part of it", " orders", {0}},
        {"nothing", "no such text", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The field is cleared first so each case's text does not add to the one before; keyClicks
        // types it character by character, as a user would.
        sheet->filterField()->clear();
        QTest::keyClicks(sheet->filterField(), QString::fromUtf8(c.filter));
        EXPECT_EQ(sheet->filter(), QString::fromUtf8(c.filter));
        // shownEntries follows the model's newest-first order, which the expected ids keep.
        EXPECT_EQ(sheet->shownEntries(), ids(model->queryHistory(), c.shown));
        // The button clears the whole history, whatever the filter shows.
        EXPECT_TRUE(sheet->clearHistoryButton()->isEnabled());
    }
}

TEST_F(SheetsTest, HistoryRowsShowTheEntry)
{
    storeLists();
    makeView();
    SQLHistorySheet *sheet = openHistory();
    ASSERT_NE(sheet, nullptr);
    const auto &entries = model->queryHistory();
    ASSERT_EQ(entries.size(), 4u);

    struct Case {
        const char *name;
        int row;
        bool succeeded;
        QString sql;
    };
    // Row 2's SQL holds "<b>", which must show literally; row 3's ten lines are cut to three, the
    // third ending in U+2026.
    const Case cases[] = {
        {"success", 0, true, "select * from orders"},
        {"failure, markup shown as text", 2, false, "SELECT 1 < 2 AS <b>x</b>"},
        {"ten lines show three", 3, true, "SELECT\n  a,\n  b,\u2026"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SQLHistoryEntry &e = entries[std::size_t(c.row)];
        // Rows are looked up by entry id, not by position.
        QWidget *row = sheet->row(e.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(child<QLabel>(row, "statusMark")->property("succeeded").toBool(), c.succeeded);
        auto *sql = child<QLabel>(row, "sqlLabel");
        EXPECT_EQ(sql->text(), c.sql);
        EXPECT_EQ(sql->textFormat(), Qt::PlainText);
        EXPECT_TRUE(sql->textInteractionFlags() & Qt::TextSelectableByMouse);
        // Monospaced: narrow and wide letters take the same width.
        const QFontMetrics metrics(sql->font());
        // A monospaced font gives 'i' and 'W' the same advance; a proportional one would not.
        EXPECT_EQ(metrics.horizontalAdvance(QLatin1Char('i')), metrics.horizontalAdvance(QLatin1Char('W')));
        EXPECT_EQ(child<QLabel>(row, "connectionLabel")->text(), QString::fromStdString(e.connectionName));
        EXPECT_EQ(child<QLabel>(row, "databaseLabel")->text(), QString::fromStdString(e.database));
        EXPECT_EQ(child<QLabel>(row, "detailLabel")->text(), QString::fromStdString(e.detail));
        // Only non-empty here; the exact formats per locale are checked in
        // HistoryRowsShowTheMediumDateAndTheShortTime.
        EXPECT_FALSE(child<QLabel>(row, "dateLabel")->text().isEmpty());
        EXPECT_FALSE(child<QLabel>(row, "timeLabel")->text().isEmpty());
        ASSERT_NE(sheet->openButton(e.id), nullptr);
        EXPECT_EQ(sheet->openButton(e.id)->text(), QStringLiteral("Open in New Tab"));
    }
}

TEST_F(SheetsTest, AFailedEntrysLongErrorShowsWhole)
{
    const SQLHistoryEntry failed =
        entry("SELECT * FORM orders", "Local", "shop", false,
              "MySQL error: #42000You have an error in your SQL syntax; check the manual that corresponds to your "
              "MariaDB server version for the right syntax to use near 'FORM orders WHERE id = 1 AND status = "
              "''open'' ORDER BY placed DESC LIMIT 50' at line 1");
    // More rows than the sheet has room for: the list scrolls rather than squeezing its rows.
    std::vector<SQLHistoryEntry> entries{failed};
    while (entries.size() < 30) entries.push_back(entry("SELECT 1", "Local", "shop", true, "Query completed (1 rows)"));
    // Thirty entries, the long failure first, so it is the newest and the top row.
    ASSERT_TRUE(SettingsStore::writeData(QString::fromLatin1(DatabaseModel::historyKey), *encodeHistoryList(entries)));
    makeView();
    SQLHistorySheet *sheet = openHistory();
    ASSERT_NE(sheet, nullptr);
    // Layout must run so the labels have their real widths before the heights are measured.
    settle();
    ASSERT_EQ(model->queryHistory().size(), entries.size());
    QWidget *row = sheet->row(model->queryHistory().front().id);
    ASSERT_NE(row, nullptr);
    auto *detail = child<QLabel>(row, "detailLabel");
    // A zero width would make heightForWidth meaningless, so this guards the measurement below.
    ASSERT_GT(detail->width(), 0);
    // heightForWidth gives the height the wrapped text needs at the label's current width; at
    // least two line spacings proves it wraps, and the contents rect must reach that height so no
    // line is clipped.
    const int needed = detail->heightForWidth(detail->width());
    ASSERT_GE(needed, 2 * detail->fontMetrics().lineSpacing()) << "the text wraps at the sheet's width";
    EXPECT_GE(detail->contentsRect().height(), needed);
}

TEST_F(SheetsTest, HistoryRowsShowTheMediumDateAndTheShortTime)
{
    struct Case {
        const char *locale;
        const char *date;
        const char *time;
    };
    const Case cases[] = {
        {"en_US", "Dec 14, 2026", "1:05 PM"},
        {"en_GB", "14 Dec 2026", "13:05"},
        {"de_DE", "14. Dez. 2026", "13:05"},
    };
    SQLHistoryEntry ran = history[0];
    // executedAt counts seconds from the reference date, so the Unix seconds of the local clock
    // time are shifted by unixSecondsAtReferenceDate; the QDateTime is built in local time,
    // matching the clock time the labels expect.
    ran.executedAt = double(QDateTime(QDate(2026, 12, 14), QTime(13, 5)).toSecsSinceEpoch()) - unixSecondsAtReferenceDate;
    ASSERT_TRUE(SettingsStore::writeData(QString::fromLatin1(DatabaseModel::historyKey), *encodeHistoryList({ran})));
    makeView();
    // The current default locale is saved so it can be restored after the loop and later tests do
    // not inherit German or British formats.
    const QLocale before;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        // The sheet is opened only after setDefault, so its rows are built under the new default
        // locale; it is rejected and settled before the next opening.
        SQLHistorySheet *sheet = openHistory();
        ASSERT_NE(sheet, nullptr);
        QWidget *row = sheet->row(ran.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(child<QLabel>(row, "dateLabel")->text(), QString::fromUtf8(c.date));
        EXPECT_EQ(child<QLabel>(row, "timeLabel")->text(), QString::fromUtf8(c.time));
        sheet->reject();
        settle();
    }
    QLocale::setDefault(before);
}

TEST_F(SheetsTest, OpenInNewTabPutsTheWholeStatementInAFreshTab)
{
    storeLists();
    makeView();
    // The first tab gets its own text so the test can check that opening an entry leaves it
    // untouched.
    model->setSql(QStringLiteral("SELECT 'kept in the first tab'"));
    const Uuid firstTab = *model->activeQueryID();
    const QString statusBefore = model->status();
    SQLHistorySheet *sheet = openHistory();
    ASSERT_NE(sheet, nullptr);
    // history[3] is the ten-line statement; "order by" matches its "ORDER BY c" regardless of
    // case, and no other entry contains it.
    const Uuid tenLines = model->queryHistory()[3].id;

    QTest::keyClicks(sheet->filterField(), QStringLiteral("order by"));
    ASSERT_EQ(sheet->shownEntries(), std::vector<Uuid>{tenLines});
    sheet->openButton(tenLines)->click();

    // Opening dismisses the sheet, and the view no longer holds it.
    EXPECT_FALSE(view->presenting(MainView::Sheet::queryHistory));
    EXPECT_EQ(view->sheet(Sheet::queryHistory), nullptr);
    ASSERT_EQ(model->queryTabs().size(), 2u);
    const VelmoraQueryTab &first = model->queryTabs()[0];
    const VelmoraQueryTab &fresh = model->queryTabs()[1];
    EXPECT_EQ(first.id, firstTab);
    EXPECT_EQ(first.sql, QStringLiteral("SELECT 'kept in the first tab'"));
    EXPECT_EQ(model->activeQueryID(), fresh.id);
    // The new tab is numbered after the one tab already open, giving "Query 2".
    EXPECT_EQ(fresh.title, QStringLiteral("Query 2"));
    // The tab gets the whole ten-line statement, not the three-line preview its row shows.
    EXPECT_EQ(fresh.sql, QString::fromUtf8(kTenLines));
    EXPECT_EQ(model->sql(), QString::fromUtf8(kTenLines));
    // Nothing ran.
    EXPECT_TRUE(model->result().columns.empty());
    // Status and history count stay as before, which also shows nothing ran.
    EXPECT_EQ(model->status(), statusBefore);
    EXPECT_EQ(model->queryHistory().size(), 4u);
}

TEST_F(SheetsTest, HistoryFollowsTheModelWhileOpen)
{
    storeLists();
    // A profile on port 1 fails at once, so the run below ends quickly with a failed entry that
    // still goes into the history.
    ConnectionProfile unreachable;
    unreachable.name = "Nowhere";
    unreachable.port = 1; // refused at once
    storeProfiles({unreachable});
    makeModel(true);
    makeView();
    SQLHistorySheet *sheet = openHistory();
    ASSERT_NE(sheet, nullptr);
    // "select" matches the coming "SELECT 42", so the new entry passes the filter.
    QTest::keyClicks(sheet->filterField(), QStringLiteral("select"));

    // A statement that finishes meanwhile shows at the top (it matches the filter).
    model->runSQL(QStringLiteral("SELECT 42"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isRunning(); }, 20000));
    // Four stored entries plus the failed run give five.
    ASSERT_EQ(model->queryHistory().size(), 5u);
    // The newest entry is at the front of the history.
    const SQLHistoryEntry &failed = model->queryHistory().front();
    ASSERT_FALSE(sheet->shownEntries().empty());
    EXPECT_EQ(sheet->shownEntries().front(), failed.id);
    QWidget *row = sheet->row(failed.id);
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(child<QLabel>(row, "statusMark")->property("succeeded").toBool());
    EXPECT_EQ(child<QLabel>(row, "detailLabel")->text(), QString::fromStdString(failed.detail));
    EXPECT_FALSE(failed.detail.empty());

    // Clearing empties the list at once and keeps the sheet open.
    sheet->clearHistoryButton()->click();
    // Clearing empties the model's whole history, not just the rows the filter shows.
    EXPECT_TRUE(model->queryHistory().empty());
    EXPECT_TRUE(sheet->shownEntries().empty());
    // With no history left, the button disables itself.
    EXPECT_FALSE(sheet->clearHistoryButton()->isEnabled());
    EXPECT_TRUE(view->presenting(MainView::Sheet::queryHistory));
    EXPECT_EQ(view->sheet(Sheet::queryHistory), sheet);
    // The row widgets are checked only after settle, once queued events have run.
    settle();
    EXPECT_TRUE(sheet->findChildren<QWidget *>(QStringLiteral("historyRow")).isEmpty());
    // A second model reads the stored list afresh, so an empty history there proves the clearing
    // was written to storage.
    test::settleSettings();
    DatabaseModel reread;
    EXPECT_TRUE(reread.queryHistory().empty()) << "cleared for good";
}

TEST_F(SheetsTest, EmptyHistoryDisablesClearAndEachOpeningStartsUnfiltered)
{
    makeView();
    SQLHistorySheet *sheet = openHistory();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->shownEntries().empty());
    EXPECT_FALSE(sheet->clearHistoryButton()->isEnabled());
    QTest::keyClicks(sheet->filterField(), QStringLiteral("abc"));
    // Done closes the sheet with "abc" still typed, so the next opening shows whether the filter
    // survives.
    sheet->doneButton()->click();
    EXPECT_FALSE(view->presenting(MainView::Sheet::queryHistory));

    SQLHistorySheet *again = openHistory();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->filter(), QString());
    EXPECT_EQ(again->filterField()->text(), QString());
    again->reject();
}

TEST_F(SheetsTest, SavedQueryFilterMatchesNameOrSql)
{
    storeLists();
    makeView();
    SavedSQLQueriesSheet *sheet = openSaved();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(child<QLabel>(sheet, "titleLabel")->text(), QStringLiteral("Saved SQL Queries"));
    EXPECT_EQ(sheet->filterField()->placeholderText(), QStringLiteral("Filter saved queries"));
    EXPECT_EQ(sheet->doneButton()->text(), QStringLiteral("Done"));

    struct Case {
        const char *name;
        const char *filter;
        std::initializer_list<int> shown;
    };
    // "SELECT" finds all three because the match ignores case; "stock" finds row 1 by both name
    // and SQL but shows it once; "report " with its trailing space matches nothing, since the name
    // "Report" has no space after it.
    const Case cases[] = {
        {"empty", "", {0, 1, 2}},
        {"upper case finds lower case", "SELECT", {0, 1, 2}},
        {"name only", "big", {0}},
        {"SQL only", "total > 100", {0}},
        {"name and SQL", "stock", {1}},
        {"not trimmed", "report ", {}},
        {"nothing", "no such text", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sheet->filterField()->clear();
        QTest::keyClicks(sheet->filterField(), QString::fromUtf8(c.filter));
        EXPECT_EQ(sheet->shownQueries(), ids(model->savedQueries(), c.shown));
    }

    // Rows: the name, then at most two lines of SQL.
    const SavedSQLQuery &report = model->savedQueries()[2];
    QWidget *row = sheet->row(report.id);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(child<QLabel>(row, "nameLabel")->text(), QStringLiteral("Report"));
    EXPECT_EQ(child<QLabel>(row, "sqlLabel")->text(), QStringLiteral("SELECT\n  a,\u2026"));
    EXPECT_EQ(child<QLabel>(row, "sqlLabel")->textFormat(), Qt::PlainText);
    EXPECT_EQ(sheet->openButton(report.id)->text(), QStringLiteral("Open"));
    // The delete button shows an icon rather than text.
    EXPECT_FALSE(sheet->deleteButton(report.id)->icon().isNull());
}

TEST_F(SheetsTest, SavedQueryRowsShowTwoLinesCutToTheRoomLeftOfTheButtons)
{
    const char *const longFirstLine =
        "SELECT customer_id, first_name, last_name, email_address, phone_number, postal_code, country_code, "
        "created_at FROM customers\nWHERE country_code IN ('DE', 'AT', 'CH', 'LI', 'LU', 'BE', 'NL', 'FR', 'IT', "
        "'ES')\nORDER BY created_at DESC";
    // The name is long too, so the test also checks that it is cut to fit beside the buttons.
    SavedSQLQuery query = saved("A long name for a query that lists every customer in the German-speaking markets", longFirstLine);
    ASSERT_TRUE(SettingsStore::writeData(QString::fromLatin1(DatabaseModel::savedQueriesKey), *encodeSavedQueryList({query})));
    makeView();
    SavedSQLQueriesSheet *sheet = openSaved();
    ASSERT_NE(sheet, nullptr);
    QWidget *row = sheet->row(query.id);
    ASSERT_NE(row, nullptr);
    auto *sql = child<QLabel>(row, "sqlLabel");
    auto *name = child<QLabel>(row, "nameLabel");
    // U+2026, the mark the preview puts where text is cut.
    const QChar ellipsis(0x2026);

    struct Case {
        const char *name;
        int width;
        bool firstLineCut;
    };
    // The widths go narrow, wide, then narrow again, so the cut must be worked out afresh on every
    // resize, in both directions.
    const Case cases[] = {
        {"narrowest", sheet->minimumWidth(), true},
        {"wide enough for the first line", 1600, false},
        {"narrowest again", sheet->minimumWidth(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the width changes; settle lets the layout and the recut run.
        sheet->resize(c.width, sheet->height());
        settle();
        const QStringList lines = sql->text().split(u'\n');
        // The preview keeps two of the statement's three lines; the second always ends in the mark
        // because the ORDER BY line follows.
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0].endsWith(ellipsis), c.firstLineCut);
        EXPECT_TRUE(lines[1].endsWith(ellipsis)) << "a third line follows";
        for (const QString &line : lines) {
            // Each line, less its mark, must be text from the statement, so cutting only drops
            // characters.
            EXPECT_TRUE(QString::fromUtf8(longFirstLine).contains(line.chopped(line.endsWith(ellipsis) ? 1 : 0)));
            // Each cut line must fit inside the label's width.
            EXPECT_LE(sql->fontMetrics().horizontalAdvance(line), sql->width());
        }
        EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->width());
        // Left of the buttons, never under them.
        EXPECT_LT(sql->geometry().right(), sheet->openButton(query.id)->geometry().left());
        EXPECT_LT(name->geometry().right(), sheet->openButton(query.id)->geometry().left());
    }
    sheet->reject();
}

TEST_F(SheetsTest, OpenPutsTheQueryInANewTabAndCloses)
{
    storeLists();
    makeView();
    SavedSQLQueriesSheet *sheet = openSaved();
    ASSERT_NE(sheet, nullptr);
    // Kept as a copy, so it stays valid whatever happens to the model's list after the click.
    const SavedSQLQuery stock = model->savedQueries()[1];
    sheet->openButton(stock.id)->click();

    EXPECT_FALSE(view->presenting(MainView::Sheet::savedQueries));
    EXPECT_EQ(view->sheet(Sheet::savedQueries), nullptr);
    ASSERT_EQ(model->queryTabs().size(), 2u);
    EXPECT_EQ(model->activeQueryID(), model->queryTabs()[1].id);
    // The tab takes the saved query's name as its title, unlike history's numbered "Query 2".
    EXPECT_EQ(model->queryTabs()[1].title, QStringLiteral("Stock"));
    EXPECT_EQ(model->sql(), QStringLiteral("SELECT n FROM stock"));
    EXPECT_EQ(model->savedQueries().size(), 3u) << "opening keeps the query";
}

TEST_F(SheetsTest, DeleteRemovesTheRowAndKeepsTheSheetAndFilter)
{
    storeLists();
    makeView();
    SavedSQLQueriesSheet *sheet = openSaved();
    ASSERT_NE(sheet, nullptr);
    const Uuid stock = model->savedQueries()[1].id;
    QTest::keyClicks(sheet->filterField(), QStringLiteral("stock"));
    ASSERT_EQ(sheet->shownQueries(), std::vector<Uuid>{stock});

    // QPointer becomes null once the row widget is destroyed, which is checked after settle.
    QPointer<QWidget> row = sheet->row(stock);
    sheet->deleteButton(stock)->click();
    EXPECT_TRUE(sheet->shownQueries().empty());
    // The sheet stops returning the row at once, even though the widget itself goes only later.
    EXPECT_EQ(sheet->row(stock), nullptr);
    EXPECT_EQ(sheet->filter(), QStringLiteral("stock"));
    EXPECT_TRUE(view->presenting(MainView::Sheet::savedQueries));
    ASSERT_EQ(model->savedQueries().size(), 2u);
    // The remaining queries keep their order.
    EXPECT_EQ(model->savedQueries()[0].name, "Big orders");
    EXPECT_EQ(model->savedQueries()[1].name, "Report");
    settle();
    EXPECT_TRUE(row.isNull());

    // The other rows are back once the filter goes.
    sheet->filterField()->clear();
    // With the filter cleared, both remaining queries show, in the model's order.
    EXPECT_EQ(sheet->shownQueries(), ids(model->savedQueries(), {0, 1}));
    test::settleSettings();
    // A second model reads storage afresh and must see the list without the deleted query.
    DatabaseModel reread;
    EXPECT_EQ(reread.savedQueries(), model->savedQueries()) << "stored at once";
    sheet->doneButton()->click();
    EXPECT_FALSE(view->presenting(MainView::Sheet::savedQueries));
}

TEST_F(SheetsTest, AQuerySavedWhileTheSheetIsOpenShowsAtTheTop)
{
    makeView();
    SavedSQLQueriesSheet *sheet = openSaved();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->shownQueries().empty());
    model->setSql(QStringLiteral("SELECT 1"));
    model->saveCurrentQuery(QStringLiteral("One"));
    model->setSql(QStringLiteral("SELECT 2"));
    model->saveCurrentQuery(QStringLiteral("Two"));
    // Saving puts the newest query first, so "Two" is at index 0 and is the top row.
    EXPECT_EQ(sheet->shownQueries(), ids(model->savedQueries(), {0, 1}));
    EXPECT_EQ(child<QLabel>(sheet->row(model->savedQueries()[0].id), "nameLabel")->text(), QStringLiteral("Two"));
    sheet->reject();
}

TEST_F(SheetsTest, RepeatedIdentifiersInAStoredListShowOnce)
{
    // A list edited by hand: the same identifier twice must not confuse the rows.
    std::vector<SavedSQLQuery> doubled = {saved("A", "SELECT 'a'"), saved("B", "SELECT 'b'")};
    // The second query takes the first one's id, so both stored entries share it.
    doubled[1].id = doubled[0].id;
    ASSERT_TRUE(SettingsStore::writeData(QString::fromLatin1(DatabaseModel::savedQueriesKey),
                                         *encodeSavedQueryList(doubled)));
    std::vector<SQLHistoryEntry> doubledHistory = {history[0], history[1]};
    doubledHistory[1].id = doubledHistory[0].id;
    ASSERT_TRUE(SettingsStore::writeData(QString::fromLatin1(DatabaseModel::historyKey),
                                         *encodeHistoryList(doubledHistory)));
    makeView();
    SavedSQLQueriesSheet *savedSheet = openSaved();
    ASSERT_NE(savedSheet, nullptr);
    // The two entries sharing an id produce one row.
    EXPECT_EQ(savedSheet->shownQueries().size(), 1u);
    // After deleting by the shared id, the sheet shows no row.
    savedSheet->deleteButton(doubled[0].id)->click();
    EXPECT_TRUE(savedSheet->shownQueries().empty());
    savedSheet->reject();

    SQLHistorySheet *historySheet = openHistory();
    ASSERT_NE(historySheet, nullptr);
    // The history list, given the same doubling, also shows one row.
    EXPECT_EQ(historySheet->shownEntries().size(), 1u);
    historySheet->reject();
}

} // namespace
