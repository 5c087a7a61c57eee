// The displayed rows: the filter's matches, the reading order of mixed texts and numbers, a
// stable order for equal keys in both directions, and work done only when an input changes.
#include "model/displayed_rows.h"
#include "model/reading_collator.h"
#include "support/qstring_printer.h"

#include <QCollator>
#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include <string>
#include <vector>

using namespace velmora;

namespace {

QueryResult resultOf(std::vector<std::string> columns, const std::vector<std::vector<std::string>> &rows)
{
    return QueryResult{std::move(columns), ResultRows(rows), {}};
}

// The displayed rows' cells in one column, in order.
std::vector<std::string> column(const DisplayedRows &displayed, std::size_t index)
{
    std::vector<std::string> out;
    for (std::uint32_t row : *displayed.rows()) out.emplace_back(displayed.result().rows[row][index]);
    return out;
}

std::vector<std::uint32_t> indices(const DisplayedRows &displayed)
{
    return *displayed.rows();
}

} // namespace

TEST(DisplayedRows, MixedTextsAndNumbersSortAsPeopleReadThem)
{
    const std::vector<std::string> shuffled = {"a10", "item 10", "B", "9", "A1", "", "10", "a2", "item 2", "Item 1",
                                               "b1", "x-100", "x-20", "0.5"};
    const std::vector<std::string> ascending = {"", "0.5", "9", "10", "A1", "a2", "a10", "B", "b1", "Item 1",
                                                "item 2", "item 10", "x-20", "x-100"};
    std::vector<std::vector<std::string>> rows;
    for (const std::string &text : shuffled) rows.push_back({text});
    DisplayedRows displayed;
    displayed.setResult(resultOf({"v"}, rows));
    EXPECT_EQ(column(displayed, 0), ascending);

    displayed.setSort(0, false);
    EXPECT_EQ(column(displayed, 0), std::vector<std::string>(ascending.rbegin(), ascending.rend()));
}

TEST(DisplayedRows, EqualKeysKeepTheResultsOrderInBothDirections)
{
    // Letter case alone does not tell keys apart.
    DisplayedRows displayed;
    displayed.setResult(resultOf({"key", "n"}, {{"A1", "0"}, {"b", "1"}, {"a1", "2"}, {"B", "3"}, {"A1", "4"}, {"c", "5"}}));
    EXPECT_EQ(column(displayed, 1), (std::vector<std::string>{"0", "2", "4", "1", "3", "5"}));
    displayed.setSort(0, false);
    EXPECT_EQ(column(displayed, 1), (std::vector<std::string>{"5", "1", "3", "0", "2", "4"}));
}

TEST(DisplayedRows, TheKeyColumn)
{
    const struct {
        const char *name;
        int sortColumn;
        std::vector<std::string> expected; // column "n", in order
    } cases[] = {
        {"first column by default", 0, {"1", "0", "2"}},
        {"another column", 1, {"0", "1", "2"}},
        {"past the end sorts by the last column", 7, {"2", "1", "0"}},
        {"below zero sorts by the first column", -3, {"1", "0", "2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DisplayedRows displayed;
        // The third row is short: its missing cells sort as empty texts.
        displayed.setResult(resultOf({"name", "n", "z"}, {{"b", "0", "y"}, {"a", "1", "x"}, {"c", "2"}}));
        displayed.setSort(c.sortColumn, true);
        EXPECT_EQ(column(displayed, 1), c.expected);
    }
}

TEST(DisplayedRows, FilterKeepsRowsWithACellContainingItInAnyCase)
{
    const QueryResult result = resultOf({"name", "city"}, {{"Zoë", "Zürich"},
                                                           {"adam", "ZÜRICH"},
                                                           {"eve", "Bern"},
                                                           {"Bob Smith", "Basel"},
                                                           {"NULL", "Geneva"},
                                                           {"Kelvin \u212a", "x"}});
    const struct {
        const char *name;
        const char *filter;
        std::vector<std::string> expected; // column "name", in display order
    } cases[] = {
        {"empty keeps all", "", {"adam", "Bob Smith", "eve", "Kelvin \u212a", "NULL", "Zoë"}},
        {"ASCII in any case", "BE", {"eve"}},
        {"non-ASCII in any case", "züri", {"adam", "Zoë"}},
        {"any cell of the row", "basel", {"Bob Smith"}},
        {"as typed, not trimmed", " ", {"Bob Smith", "Kelvin \u212a"}},
        {"the text NULL is a value like any other", "null", {"NULL"}},
        {"case folding beyond ASCII", "kelvin k", {"Kelvin \u212a"}},
        {"nothing matches", "nobody", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DisplayedRows displayed;
        displayed.setResult(result);
        displayed.setFilter(QString::fromUtf8(c.filter));
        EXPECT_EQ(column(displayed, 0), c.expected);
    }
}

TEST(DisplayedRows, NoColumnsLeaveTheRowsUnsorted)
{
    DisplayedRows displayed;
    displayed.setResult(resultOf({}, {{"b"}, {"a"}, {"c"}}));
    EXPECT_EQ(indices(displayed), (std::vector<std::uint32_t>{0, 1, 2}));
    displayed.setFilter("a");
    EXPECT_EQ(indices(displayed), (std::vector<std::uint32_t>{1}));
    displayed.setResult(QueryResult{});
    EXPECT_TRUE(displayed.rows()->empty());
}

TEST(DisplayedRows, WorksOnlyWhenAnInputChanges)
{
    DisplayedRows displayed;
    displayed.setResult(resultOf({"a"}, {{"2"}, {"1"}, {"3"}}));
    const auto first = displayed.rows();
    EXPECT_EQ(displayed.rows(), first) << "the same list while nothing changed";

    EXPECT_FALSE(displayed.setFilter(QString()));
    EXPECT_FALSE(displayed.setSort(0, true));
    EXPECT_EQ(displayed.rows(), first);

    EXPECT_TRUE(displayed.setFilter("1"));
    EXPECT_NE(displayed.rows(), first);
    EXPECT_EQ(indices(displayed), std::vector<std::uint32_t>{1});
    EXPECT_TRUE(displayed.setSort(0, false));
    EXPECT_TRUE(displayed.setFilter(""));
    EXPECT_EQ(indices(displayed), (std::vector<std::uint32_t>{2, 0, 1}));

    // A list already handed out stays as it was.
    EXPECT_EQ(*first, (std::vector<std::uint32_t>{1, 0, 2}));
}

TEST(DisplayedRows, LargeResultsSortTheSameAsSmallOnes)
{
    // Large enough to be sorted in slices at once and merged: equal keys must still keep the
    // result's order, in both directions.
    constexpr std::uint32_t count = 50000;
    std::vector<std::vector<std::string>> rows;
    rows.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) rows.push_back({(i % 2 ? "K" : "k") + std::to_string(i % 97)});
    DisplayedRows displayed;
    displayed.setResult(resultOf({"key"}, rows));

    std::vector<std::uint32_t> expected(count);
    for (std::uint32_t i = 0; i < count; ++i) expected[i] = i;
    std::stable_sort(expected.begin(), expected.end(), [](std::uint32_t a, std::uint32_t b) { return a % 97 < b % 97; });
    EXPECT_EQ(indices(displayed), expected);

    displayed.setSort(0, false);
    std::stable_sort(expected.begin(), expected.end(), [](std::uint32_t a, std::uint32_t b) { return a % 97 > b % 97; });
    EXPECT_EQ(indices(displayed), expected);
}

// Long values are ordered by their whole text, as short ones are, though they get no collation
// key of their own: the order is that of every value's whole key, equal ones keeping the
// result's order, also when the rows are sorted in slices at once.
TEST(DisplayedRows, LongValuesSortByTheirWholeText)
{
    const std::string run(DisplayedRows::longValueBytes, 'x');
    const std::vector<std::string> values = {"m" + run + "b",
                                             "m" + run + "a",
                                             "M" + run + "A",
                                             "m" + run + "a10",
                                             "m" + run + "a9",
                                             "m" + run,
                                             "m",
                                             "n",
                                             "mx",
                                             "10" + run,
                                             "9" + run,
                                             "9x",
                                             "",
                                             "\xC3\xA9" + run,
                                             "e" + run + "\xC3\xA9",
                                             "e" + run + "f"};
    QLocale locale;
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);

    const struct Case {
        const char *name;
        std::size_t rows;
    } cases[] = {{"a few rows", values.size()}, {"rows enough to sort in slices", 30000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(17);
        std::vector<std::vector<std::string>> rows;
        std::vector<std::uint32_t> pick;
        for (std::size_t i = 0; i < c.rows; ++i) {
            // Every value once, then mostly short ones, so that long values meet short ones in
            // every slice.
            const std::uint32_t v = i < values.size()     ? std::uint32_t(i)
                                    : random() % 200 == 0 ? std::uint32_t(random() % values.size())
                                                          : std::uint32_t(6 + random() % 3);
            pick.push_back(v);
            rows.push_back({values[v]});
        }
        std::vector<QCollatorSortKey> keys;
        for (const std::string &value : values) keys.push_back(collator.sortKey(QString::fromStdString(value)));
        std::vector<std::uint32_t> expected(c.rows);
        for (std::uint32_t i = 0; i < expected.size(); ++i) expected[i] = i;
        std::stable_sort(expected.begin(), expected.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return keys[pick[a]].compare(keys[pick[b]]) < 0; });

        DisplayedRows displayed;
        displayed.setResult(resultOf({"v"}, rows));
        EXPECT_EQ(indices(displayed), expected);

        displayed.setSort(0, false);
        std::stable_sort(expected.begin(), expected.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return keys[pick[a]].compare(keys[pick[b]]) > 0; });
        EXPECT_EQ(indices(displayed), expected);
    }
}

// Every pair of values compares the same whatever their lengths: a long value, which gets no
// collation key, is compared as its key would order it. Each case also holds with NULs after
// either value, past the length where keys stop (collation ignores NULs), and the expected
// order is the one QCollator's keys give, as short values always had.
TEST(DisplayedRows, ValuesCompareTheSameWhateverTheirLengths)
{
    enum Relation { before, equal, after };
    const struct Case {
        const char *name;
        std::string a;
        std::string b;
        Relation expected;
    } cases[] = {
        {"case is not told apart", "Abc", "aBC", equal},
        {"digits by the number they make", "a2", "a10", before},
        {"an accent after its letter", "e", "\xC3\xA9", before},
        {"an accent before the next letter", "\xC3\xA9", "f", before},
        {"a decomposed accent as the composed one", "e\xCC\x81", "\xC3\xA9", equal},
        {"a NUL is ignored", std::string("a\0b", 3), "ab", equal},
        {"control characters equal the empty text", "\x01\x02", "", equal},
        {"NULs equal the empty text", std::string(3, '\0'), "", equal},
        {"NULs before any text", std::string(3, '\0'), "a", before},
        {"the empty text before any text", "", "a", before},
        {"a space is not ignored", " ", "", after},
        {"a hyphen is not ignored", "a-b", "ab", before},
    };
    QCollator collator(ReadingCollator::defaultLocale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    const std::string padding(DisplayedRows::longValueBytes + 1, '\0');
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int keyed = collator.sortKey(QString::fromStdString(c.a))
                              .compare(collator.sortKey(QString::fromStdString(c.b)));
        EXPECT_EQ(keyed < 0 ? before : keyed == 0 ? equal : after, c.expected) << "QCollator's keys";
        const struct Lengths {
            const char *name;
            bool longA;
            bool longB;
        } lengths[] = {
            {"both short", false, false}, {"a long", true, false}, {"b long", false, true}, {"both long", true, true}};
        for (const Lengths &l : lengths) {
            SCOPED_TRACE(l.name);
            // b first: equal values keep that order in both directions.
            DisplayedRows displayed;
            displayed.setResult(resultOf({"v"}, {{c.b + (l.longB ? padding : "")}, {c.a + (l.longA ? padding : "")}}));
            const std::vector<std::uint32_t> ascending = indices(displayed);
            displayed.setSort(0, false);
            const std::vector<std::uint32_t> descending = indices(displayed);
            const std::vector<std::uint32_t> kept{0, 1};
            const std::vector<std::uint32_t> swapped{1, 0};
            EXPECT_EQ(ascending, c.expected == before ? swapped : kept);
            EXPECT_EQ(descending, c.expected == after ? swapped : kept);
        }
    }
}

// A text of NULs is as empty as the empty text to collation, however long: {NULs, "\x01", "",
// "a"} is one run of three equal values and "a", in the result's order, whatever the length.
TEST(DisplayedRows, ALongTextOfIgnoredCharactersSortsAsTheEmptyText)
{
    for (const std::size_t nuls : {std::size_t(60000), std::size_t(70000), std::size_t(200000)}) {
        SCOPED_TRACE(nuls);
        DisplayedRows displayed;
        displayed.setResult(resultOf({"v"}, {{std::string(nuls, '\0')}, {"\x01"}, {""}, {"a"}}));
        EXPECT_EQ(indices(displayed), (std::vector<std::uint32_t>{0, 1, 2, 3}));
        displayed.setSort(0, false);
        EXPECT_EQ(indices(displayed), (std::vector<std::uint32_t>{3, 0, 1, 2}));
    }
}
