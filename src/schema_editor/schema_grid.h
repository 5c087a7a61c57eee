#pragma once

#include "wire/query_result.h"

#include <QStackedWidget>

class QLabel;

namespace velmora {

class NativeResultGrid;

// A metadata listing of the schema editor (columns, indexes): the result's column names over its
// rows, read-only, or "No metadata loaded" while the result has no columns.
class SchemaGrid : public QStackedWidget {
    Q_OBJECT

public:
    explicit SchemaGrid(QWidget *parent = nullptr);

    void setResult(const QueryResult &result);
    bool showsGrid() const;
    NativeResultGrid *grid() const { return grid_; }

private:
    QLabel *empty_;
    NativeResultGrid *grid_;
};

} // namespace velmora
