#pragma once

#include "wire/query_result.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace velmora {

// Which rows of a result a grid shows, in order: positions [begin, end) of a shared list of row
// indices, or, without a list, the result's own rows [begin, end). A page of a large result is
// a slice of the list its owner already holds, so turning a page copies nothing.
struct RowSlice {
    std::shared_ptr<const std::vector<std::uint32_t>> order;
    std::size_t begin = 0;
    std::size_t end = 0;

    static RowSlice all(const QueryResult &result) { return {nullptr, 0, result.rows.size()}; }
    std::size_t size() const { return end > begin ? end - begin : 0; }
    std::size_t rowAt(std::size_t position) const { return order ? (*order)[begin + position] : begin + position; }
};

// The table model behind NativeResultGrid. It reads cells where the result keeps them and makes
// a QString only for a cell that is asked for, which is a cell being painted.
//
// A cell shows at most `displayedCharacters` characters of its value and then an ellipsis:
// painting measures and lays out all the text it is given, and a value of megabytes would hold
// the window for seconds each time the grid is drawn, where a column shows a hundred characters
// at most. cellText() keeps the whole value, for copying.
//
// Column i of the model is column i of the result; the grid hides the columns it must not show.
// The header's Qt::UserRole answers the column's identifier, "column_<i>".
class ResultGridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr std::size_t displayedCharacters = 500;

    using QAbstractTableModel::QAbstractTableModel;

    // Replaces what the model shows. With the same column names the model announces row changes
    // only, so the header keeps the widths and order the user gave the columns; other names
    // reset the model. Returns whether the columns changed.
    bool setContent(const QueryResult &result, RowSlice rows);

    const QueryResult &result() const { return result_; }
    // The result's row shown at `row`, or none.
    std::optional<std::size_t> resultRow(int row) const;
    // The cell's whole value.
    QString cellText(int row, int column) const;
    // What the cell shows (Qt::DisplayRole): its value, cut after `displayedCharacters`
    // characters with an ellipsis when longer.
    QString displayText(int row, int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    static QString columnIdentifier(int column);

private:
    // The cell's text as the result holds it; empty past a short row's end or outside the grid.
    std::string_view cell(int row, int column) const;

    QueryResult result_;
    RowSlice rows_;
};

} // namespace velmora
