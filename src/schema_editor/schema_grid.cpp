/*
 * Switches a two-page stack between a centred placeholder label and the result grid, based only on
 * whether the result has column names.
 */
#include "schema_editor/schema_grid.h"

#include "widgets/result_grid.h"

#include <QLabel>

namespace velmora {

SchemaGrid::SchemaGrid(QWidget *parent) : QStackedWidget(parent)
{
    empty_ = new QLabel(tr("No metadata loaded"), this);
    empty_->setObjectName(QStringLiteral("noMetadataLabel"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setForegroundRole(QPalette::PlaceholderText);
    grid_ = new NativeResultGrid(this);
    grid_->setObjectName(QStringLiteral("metadataGrid"));
    addWidget(empty_);
    addWidget(grid_);
}

void SchemaGrid::setResult(const QueryResult &result)
{
    // Rows are not looked at without column names.
    if (result.columns.empty()) {
        setCurrentWidget(empty_);
        return;
    }
    // The content is set before the page switches, so the grid never appears showing the previous
    // result.
    grid_->setContent(result);
    setCurrentWidget(grid_);
}

bool SchemaGrid::showsGrid() const
{
    return currentWidget() == grid_;
}

} // namespace velmora
