// The result grid: columns with gaps for hidden ones, cells of short and long rows, widths and
// row looks from the preferences, and the user's widths and order kept across a data reload.
#include "model/settings_store.h"
#include "support/qstring_printer.h"
#include "support/scratch_settings.h"
#include "widgets/result_grid.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

QueryResult threeColumns()
{
    return QueryResult{{"id", "name", "note"},
                       ResultRows({{"1", "alpha", "first"}, {"2", "beta"}, {"3", "gamma", "third", "extra"}}),
                       {}};
}

QString cell(const NativeResultGrid &grid, int row, int column)
{
    return grid.model()->data(grid.model()->index(row, column)).toString();
}

class ResultGridTest : public ::testing::Test {
protected:
    test::ScratchSettings settings;
};

} // namespace

TEST_F(ResultGridTest, ShowsColumnsByTheirIndexInTheResult)
{
    NativeResultGrid grid;
    grid.setContent(threeColumns(), {1});
    EXPECT_EQ(grid.shownColumnIdentifiers(), (QStringList{"column_0", "column_2"}));
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), "id");
    EXPECT_EQ(grid.model()->headerData(2, Qt::Horizontal).toString(), "note");
    ASSERT_EQ(grid.model()->rowCount(), 3);
    EXPECT_EQ(cell(grid, 0, 0), "1");
    EXPECT_EQ(cell(grid, 0, 2), "first");
    // A short row shows empty cells; a long row's extra cells have no column.
    EXPECT_EQ(cell(grid, 1, 2), "");
    EXPECT_EQ(grid.model()->columnCount(), 3);
    EXPECT_EQ(cell(grid, 2, 2), "third");
    EXPECT_EQ(cell(grid, 2, 3), "");
    EXPECT_EQ(cell(grid, 5, 0), "") << "a row that is not there";
}

TEST_F(ResultGridTest, NoColumnsOrEveryColumnHiddenShowsNoCells)
{
    NativeResultGrid grid;
    grid.setContent(QueryResult{{}, ResultRows({{"orphan"}}), {}});
    EXPECT_EQ(grid.model()->columnCount(), 0);
    EXPECT_TRUE(grid.shownColumnIdentifiers().isEmpty());

    grid.setContent(threeColumns(), {0, 1, 2});
    EXPECT_TRUE(grid.shownColumnIdentifiers().isEmpty());
    grid.setContent(threeColumns(), {0, 2});
    EXPECT_EQ(grid.shownColumnIdentifiers(), QStringList{"column_1"});
    EXPECT_EQ(grid.horizontalHeader()->sectionSize(1), 170);
}

TEST_F(ResultGridTest, ASliceShowsItsRowsInItsOrder)
{
    auto order = std::make_shared<std::vector<std::uint32_t>>(std::vector<std::uint32_t>{2, 0, 1, 7});
    NativeResultGrid grid;
    grid.setContent(threeColumns(), RowSlice{order, 0, 2}, {});
    ASSERT_EQ(grid.model()->rowCount(), 2);
    EXPECT_EQ(cell(grid, 0, 1), "gamma");
    EXPECT_EQ(cell(grid, 1, 1), "alpha");
    // A slice reaching past its list, or an index past the result, shows nothing there.
    grid.setContent(threeColumns(), RowSlice{order, 2, 9}, {});
    ASSERT_EQ(grid.model()->rowCount(), 2);
    EXPECT_EQ(cell(grid, 0, 1), "beta");
    EXPECT_EQ(cell(grid, 1, 1), "");
}

TEST_F(ResultGridTest, ColumnWidthComesFromThePreferenceWithinItsBounds)
{
    const struct {
        const char *name;
        QVariant stored;
        int width;
    } cases[] = {
        {"absent", QVariant(), 170},
        {"in range", 240.0, 240},
        {"too wide", 1000, 700},
        {"too narrow", 20, 70},
        {"not a number", "wide", 170},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored.isValid())
            SettingsStore::setValue("preferences.resultColumnWidth", c.stored);
        else
            SettingsStore::remove("preferences.resultColumnWidth");
        NativeResultGrid grid;
        grid.setContent(threeColumns());
        for (int column = 0; column < 3; ++column) EXPECT_EQ(grid.horizontalHeader()->sectionSize(column), c.width);
    }
}

TEST_F(ResultGridTest, RowLooksAreReadWhenTheGridIsMade)
{
    NativeResultGrid before;
    EXPECT_TRUE(before.alternatingRowColors());
    EXPECT_EQ(before.verticalHeader()->defaultSectionSize(), 24);

    SettingsStore::setValue("preferences.alternatingRows", false);
    SettingsStore::setValue("preferences.resultRowHeight", 31.0);
    NativeResultGrid after;
    after.setContent(threeColumns());
    EXPECT_FALSE(after.alternatingRowColors());
    EXPECT_EQ(after.verticalHeader()->defaultSectionSize(), 31);
    EXPECT_EQ(after.rowHeight(0), 31);
    // A grid already on screen keeps what it read.
    EXPECT_TRUE(before.alternatingRowColors());
    EXPECT_EQ(before.verticalHeader()->defaultSectionSize(), 24);

    // Heights it cannot draw are brought within reach rather than hiding every row.
    SettingsStore::setValue("preferences.resultRowHeight", -5);
    EXPECT_EQ(NativeResultGrid().verticalHeader()->defaultSectionSize(), 1);
    SettingsStore::setValue("preferences.resultRowHeight", 100000.0);
    EXPECT_EQ(NativeResultGrid().verticalHeader()->defaultSectionSize(), 1000);
}

TEST_F(ResultGridTest, SameColumnsKeepTheUsersWidthsAndOrder)
{
    NativeResultGrid grid;
    grid.setContent(threeColumns(), {});
    QHeaderView *header = grid.horizontalHeader();
    header->resizeSection(1, 333);
    header->moveSection(2, 0); // note, id, name
    EXPECT_EQ(grid.shownColumnIdentifiers(), (QStringList{"column_2", "column_0", "column_1"}));

    // Other rows under the same names: only the cells change.
    QueryResult next = threeColumns();
    next.rows = ResultRows({{"9", "omega", "last"}});
    grid.setContent(next, {});
    EXPECT_EQ(header->sectionSize(1), 333);
    EXPECT_EQ(grid.shownColumnIdentifiers(), (QStringList{"column_2", "column_0", "column_1"}));
    ASSERT_EQ(grid.model()->rowCount(), 1);
    EXPECT_EQ(cell(grid, 0, 1), "omega");

    // Another set of shown columns builds them afresh, in the result's order.
    grid.setContent(next, {0});
    EXPECT_EQ(grid.shownColumnIdentifiers(), (QStringList{"column_1", "column_2"}));
    EXPECT_EQ(header->sectionSize(1), 170);

    // Other names do too.
    header->resizeSection(2, 400);
    next.columns = {"id", "name", "comment"};
    grid.setContent(next, {});
    EXPECT_EQ(grid.shownColumnIdentifiers(), (QStringList{"column_0", "column_1", "column_2"}));
    EXPECT_EQ(header->sectionSize(2), 170);
    EXPECT_EQ(grid.model()->headerData(2, Qt::Horizontal).toString(), "comment");
}

TEST_F(ResultGridTest, IsReadOnlyAndPaintsOnlyWhatIsVisible)
{
    NativeResultGrid grid;
    EXPECT_EQ(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(grid.selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_FALSE(grid.isSortingEnabled());
    EXPECT_TRUE(grid.horizontalHeader()->sectionsMovable());
    EXPECT_EQ(grid.font().pixelSize(), 12);
    // Monospaced: every character takes the same width.
    const QFontMetrics metrics(grid.font());
    EXPECT_EQ(metrics.horizontalAdvance("iiii"), metrics.horizontalAdvance("WWWW"));

    // A long cell, a multi-line cell and many rows draw without trouble in a small window.
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 5000; ++i) rows.push_back({std::to_string(i), std::string(500, 'w'), "line\nbreak"});
    grid.setContent(QueryResult{{"n", "wide", "lines"}, ResultRows(rows), {}});
    grid.resize(400, 200);
    const QPixmap shot = grid.grab();
    EXPECT_FALSE(shot.isNull());
    EXPECT_EQ(grid.model()->rowCount(), 5000);
}

// A long value shows its first characters and an ellipsis, so that drawing it costs what a
// column can show, whatever its length; copying the cell takes the whole value.
TEST_F(ResultGridTest, ALongValueShowsCutShortAndCopiesWhole)
{
    constexpr auto limit = qsizetype(ResultGridModel::displayedCharacters);
    const std::string large(3 * 1024 * 1024, 'x');
    std::string wide; // two characters, one of them outside the BMP, in five bytes and three QChars
    for (int i = 0; i < 600; ++i) wide += "\xC3\xA9\xF0\x9F\x98\x80";
    const std::string exact(std::size_t(limit), 'e');
    const std::string lineBreaks = "a\nb" + std::string(std::size_t(limit), 'c');
    const QString ellipsis(QChar(0x2026));

    NativeResultGrid grid;
    grid.setContent(QueryResult{{"v"}, ResultRows({{large}, {wide}, {exact}, {exact + "f"}, {lineBreaks}}), {}});
    grid.resize(400, 200);
    grid.show();
    const struct Case {
        const char *name;
        int row;
        QString shown;
        std::string whole;
    } cases[] = {
        {"3 MiB", 0, QString(limit, QLatin1Char('x')) + ellipsis, large},
        {"characters of several bytes", 1, QString::fromUtf8("\xC3\xA9\xF0\x9F\x98\x80").repeated(limit / 2) + ellipsis,
         wide},
        {"exactly the limit", 2, QString(limit, QLatin1Char('e')), exact},
        {"one past the limit", 3, QString(limit, QLatin1Char('e')) + ellipsis, exact + "f"},
        {"line breaks count as characters", 4,
         QString::fromStdString(lineBreaks.substr(0, std::size_t(limit))) + ellipsis, lineBreaks},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cell(grid, c.row, 0), c.shown);
        QGuiApplication::clipboard()->clear();
        grid.setCurrentIndex(grid.model()->index(c.row, 0));
        QTest::keySequence(&grid, QKeySequence::Copy);
        const QString copied = QGuiApplication::clipboard()->text();
        EXPECT_TRUE(copied == QString::fromStdString(c.whole)) << "copied " << copied.size() << " characters";
    }
    EXPECT_FALSE(grid.grab().isNull());
}
