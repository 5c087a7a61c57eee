#pragma once

#include "widgets/result_grid_model.h"

#include <QSet>
#include <QStringList>
#include <QTableView>

namespace velmora {

// The one result table of the program: column names over rows of text cells, read-only, with
// rows selectable and columns resizable and movable, and chosen columns left out. The results
// panel shows a page of the current result with it; the plan view and the administration pages
// show their own results.
//
// The grid reads cells from the result it is given and converts only those it paints. Giving it
// new content with the same column names and the same shown columns reloads the cells and keeps
// the widths and order the user gave the columns; other names, or another set of shown columns,
// build the columns afresh at the preferred width in the result's order.
//
// Row height and alternating row colours are read from the preferences once, when the grid is
// made; the column width each time the columns are built.
//
// A long value shows cut short (see ResultGridModel); copying a cell takes its whole value.
class NativeResultGrid : public QTableView {
    Q_OBJECT

public:
    static constexpr int minimumColumnWidth = 70;
    static constexpr int maximumColumnWidth = 700;
    static constexpr int fontSize = 12;
    // Space between a cell's edges and its text.
    static constexpr int cellInset = 7;

    explicit NativeResultGrid(QWidget *parent = nullptr);

    // Every row of the result.
    void setContent(const QueryResult &result, const QSet<int> &hiddenColumnIndices = {});
    // The rows of a slice, in its order.
    void setContent(const QueryResult &result, RowSlice rows, const QSet<int> &hiddenColumnIndices);

    ResultGridModel *gridModel() const { return model_; }
    // The shown columns' identifiers ("column_<index in the result>"), left to right on screen.
    QStringList shownColumnIdentifiers() const;

    // What the preferences ask for, within what the grid can draw.
    static int preferredColumnWidth();
    static int preferredRowHeight();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool shownColumnsDiffer() const;
    void buildColumns();

    ResultGridModel *model_ = nullptr;
    QSet<int> hidden_;
};

} // namespace velmora
