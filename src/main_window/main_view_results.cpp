// The window's side of the results: the displayed rows, the resets that follow a new result,
// filter or order, the page kept within the rows, and the CSV export.
#include "main_window/main_view.h"
#include "model/database_model.h"
#include "model/displayed_rows.h"
#include "model/failure_text.h"
#include "model/result_csv.h"
#include "widgets/file_panel_chooser.h"

#include <QFileInfo>

#include <algorithm>

namespace velmora {

void MainView::connectResultState()
{
    // Connected before any child view exists, so the window's own state is settled before a
    // panel hears of a change.
    displayedRows_ = std::make_unique<DisplayedRows>();
    displayedRows_->setResult(model_.result());
    displayedRows_->setFilter(resultFilter_);
    displayedRows_->setSort(resultSortColumn_, resultSortAscending_);

    connect(&model_, &DatabaseModel::resultChanged, this, &MainView::resultArrived);
    // Only a real change goes back to the first page: the setters announce every assignment,
    // the same value included.
    connect(this, &MainView::resultFilterChanged, this, [this] {
        if (!displayedRows_->setFilter(resultFilter_)) return;
        setResultPage(0);
        emit displayedRowsChanged();
    });
    const auto orderChanged = [this] {
        if (!displayedRows_->setSort(resultSortColumn_, resultSortAscending_)) return;
        setResultPage(0);
        emit displayedRowsChanged();
    };
    connect(this, &MainView::resultSortColumnChanged, this, orderChanged);
    connect(this, &MainView::resultSortAscendingChanged, this, orderChanged);
    connect(this, &MainView::resultPageChanged, this, &MainView::keepResultPageInRange);
}

std::shared_ptr<const std::vector<std::uint32_t>> MainView::displayedRows() const
{
    return displayedRows_->rows();
}

void MainView::resultArrived()
{
    const bool otherColumns = model_.result().columns != displayedRows_->result().columns;
    displayedRows_->setResult(model_.result());
    if (otherColumns) {
        // Hidden columns and the page belong to the columns they were chosen for.
        setHiddenResultColumns({});
        setResultPage(0);
    } else {
        // Same columns keep the page, but never past the last one: after a shorter result the
        // grid would be empty and the footer read "Page 3 / 1" although there are rows.
        keepResultPageInRange();
    }
    emit displayedRowsChanged();
}

void MainView::keepResultPageInRange()
{
    const std::size_t rows = displayedRows()->size();
    const int last = rows == 0 ? 0 : int((rows - 1) / std::size_t(resultPageSize));
    const int page = std::clamp(resultPage_, 0, last);
    if (page != resultPage_) setResultPage(page);
}

void MainView::setResultFileChooser(std::unique_ptr<FileChooser> chooser)
{
    resultFileChooser_ = std::move(chooser);
}

void MainView::exportResultCSV()
{
    if (!resultFileChooser_) resultFileChooser_ = makeFilePanelChooser(this);
    const std::optional<QString> destination = resultFileChooser_->chooseDestination(
        {tr("Export CSV"), QStringLiteral("query-results.csv"), PanelFileTypes::csv});
    if (!destination || destination->isEmpty()) return;

    // Taken after the panel closed: a statement may have finished while it was open.
    const std::shared_ptr<const std::vector<std::uint32_t>> rows = displayedRows();
    if (const WriteResult written = ResultCSV::write(*destination, displayedRows_->result(), *rows); !written) {
        model_.reportFailure(tr("CSV export failed: %1").arg(failureText(written)));
        return;
    }
    model_.setStatus(tr("Exported %1 rows to %2").arg(QString::number(rows->size()), QFileInfo(*destination).fileName()));
}

} // namespace velmora
