#pragma once

#include "wire/query_result.h"

#include <QString>
#include <QStringDecoder>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The rows of a result that the results panel shows and the CSV export writes: those with a
// cell containing the filter text (any case), ordered by one column's text as people read it
// ("a2" before "a10", "A1" beside "a1"). Rows are never copied: the list holds their indices
// into the result, and the result's rows are shared with the model, not duplicated.
//
// Each input is compared with the one held, and only the work it makes stale is redone: a new
// filter keeps the sorted order, a flipped direction keeps both the order and the matches, and
// nothing at all is recomputed while no input changes. Equal keys keep the result's order in
// either direction.
class DisplayedRows {
public:
    using Indices = std::vector<std::uint32_t>;

    // A value longer than this, in bytes, is ordered by comparing its text rather than by a
    // collation key made beforehand.
    static constexpr std::size_t longValueBytes = 64 * 1024;

    void setResult(const QueryResult &result);
    // Each returns whether the value differed from the one held.
    bool setFilter(const QString &filter);
    bool setSort(int column, bool ascending);

    const QueryResult &result() const { return result_; }
    const QString &filter() const { return filter_; }

    // The rows to show, in order, as indices into result().rows.
    std::shared_ptr<const Indices> rows() const;

    // The column whose cells order the rows: a column past the end (the result changed under
    // the setting) orders by the last one. -1 when the result has no columns.
    static int keyColumn(int sortColumn, std::size_t columnCount);

    // Memory held beyond the result itself, in bytes.
    std::size_t memoryBytes() const;

private:
    void sortAll(int column) const;
    void matchAll() const;

    QueryResult result_;
    QString filter_;
    int sortColumn_ = 0;
    bool ascending_ = true;

    // Every row in ascending order of `sortedColumn_`, and where each run of equal keys starts.
    mutable int sortedColumn_ = -1;
    mutable std::shared_ptr<Indices> sortedRows_;
    mutable std::vector<bool> startsRun_;
    // Which rows match the filter; empty while the filter is empty.
    mutable bool matchesValid_ = false;
    mutable std::vector<bool> matches_;
    mutable std::shared_ptr<const Indices> rows_;
};

// Decodes UTF-8 cells into one buffer that is reused for every cell: the QString it returns
// borrows the buffer until the next call, so a pass over a whole column allocates nothing per
// cell. Malformed bytes become U+FFFD, and nothing carries over from one cell to the next.
class Utf16Scratch {
public:
    QString decode(std::string_view utf8);

private:
    QStringDecoder decoder_{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
    std::vector<QChar> buffer_;
};

// The filter's test for one cell: does the cell contain the text, ignoring case? Cells and
// filters in plain ASCII are compared byte by byte without converting anything; any other text
// goes through Unicode case folding.
class CellMatcher {
public:
    explicit CellMatcher(const QString &text);
    bool matches(std::string_view cell) const;

private:
    QString text_;
    std::string asciiLower_;
    bool ascii_ = false;
    mutable Utf16Scratch scratch_;
};

} // namespace velmora
