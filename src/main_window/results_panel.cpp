/*
 * Builds and refreshes the results panel. The constructor builds the header and the body. The
 * header is a PanelHeader whose bar holds a nested GiveWayRow of controls followed by the duration
 * and the message. The body is either the empty state or the grid over the footer. It then
 * subscribes to the view's result fields and to the model's duration text. refresh redoes
 * everything from the model's result, rebuilding the picker and the columns menu only when the
 * column names change; refreshPage recomputes the page slice and the footer; each sync method
 * copies one field into its control. User actions only write view fields, and the view's change
 * signals bring the panel up to date.
 */
#include "main_window/results_panel.h"

#include "main_window/main_view.h"
#include "model/database_model.h"
#include "widgets/collapsible_button.h"
#include "widgets/colour_scheme.h"
#include "widgets/dividers.h"
#include "widgets/elided_label.h"
#include "widgets/eliding_combo_box.h"
#include "widgets/give_way_row.h"
#include "widgets/panel_header.h"
#include "widgets/result_grid.h"
#include "widgets/symbol_icons.h"
#include "widgets/vl.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {
namespace {

// Colours the label with the secondary text colour of `basis` and shows text literally, so
// messages and names containing markup are not rendered.
QLabel *secondaryLabel(QLabel *label, const QPalette &basis)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondaryText(basis));
    label->setPalette(palette);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton *button(const QString &title, QWidget *parent, const char *name)
{
    auto *b = new QPushButton(title, parent);
    b->setObjectName(QLatin1String(name));
    // Stops the button from becoming an automatic default button.
    b->setAutoDefault(false);
    return b;
}

// A header button: its title while there is room, else its symbol with the title as tooltip.
CollapsibleButton *headerButton(const QString &title, const QString &symbol, QWidget *parent, const char *name)
{
    auto *b = new CollapsibleButton(Qt::ToolButtonTextOnly, parent);
    b->setObjectName(QLatin1String(name));
    b->setText(title);
    b->setToolTip(title);
    b->setIcon(SymbolIcons::icon(symbol, parent->palette().color(QPalette::ButtonText)));
    // The "symbol" property records which symbol is drawn, so syncOrder can skip redrawing when it
    // has not changed.
    b->setProperty("symbol", symbol);
    b->setIconSize(QSize(14, 14));
    return b;
}

// The order in which the header makes room (see the class comment).
enum Stage { messageElides = 1, durationElides, filterShortens, sortPickerShortens, buttonsCollapse };

// Menu texts take "&" as a shortcut mark; a column name is shown as it is.
QString menuText(const std::string &name)
{
    // Doubles each ampersand, for example "A&B" becomes "A&&B", so the menu shows "A&B" rather
    // than underlining B.
    return QString::fromStdString(name).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

ResultsPanel::ResultsPanel(MainView &view, DatabaseModel &model, QWidget *parent)
    : QWidget(parent), view_(view), model_(model)
{
    setObjectName(QStringLiteral("resultsPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader();
    column->addWidget(header_);
    column->addWidget(divider(Qt::Horizontal, this));
    buildBody();
    // Both take the stretch, but refresh shows exactly one of them at a time.
    column->addWidget(emptyState_, 1);
    column->addWidget(resultArea_, 1);

    connect(&view_, &MainView::displayedRowsChanged, this, &ResultsPanel::refresh);
    connect(&view_, &MainView::resultPageChanged, this, &ResultsPanel::refreshPage);
    // Hiding columns changes both the menu marks and the grid, because refreshPage passes the
    // hidden set to the grid.
    connect(&view_, &MainView::hiddenResultColumnsChanged, this, [this] {
        refreshColumnsMenu();
        refreshPage();
    });
    connect(&view_, &MainView::resultFilterChanged, this, &ResultsPanel::syncFilter);
    connect(&view_, &MainView::resultSortColumnChanged, this, &ResultsPanel::syncSortPicker);
    connect(&view_, &MainView::resultSortAscendingChanged, this, &ResultsPanel::syncOrder);
    connect(&model_, &DatabaseModel::queryDurationTextChanged, this, &ResultsPanel::syncDuration);
    // The first refresh fills every control from the current model and view.
    refresh();
}

// Clamps a negative page to 0 and the range ends to the row count. With a page size of 1000, 2500
// rows on page 1 gives first = 1001 and last = 2000; on page 5 both clamp to 2500; with 0 rows it
// shows 0–0.
QString ResultsPanel::countText(std::size_t rows, int page)
{
    const auto size = std::size_t(MainView::resultPageSize);
    const std::size_t p = std::size_t(std::max(page, 0));
    const std::size_t first = std::min(p * size + 1, rows);
    const std::size_t last = std::min((p + 1) * size, rows);
    return tr("%1 matching rows \u00b7 showing %2\u2013%3")
        .arg(QString::number(rows), QString::number(first), QString::number(last));
}

QString ResultsPanel::pageText(std::size_t rows, int page)
{
    const auto size = std::size_t(MainView::resultPageSize);
    // Ceiling division with a floor of one page, so 2500 rows give 3 pages and 0 rows give 1.
    const std::size_t pages = std::max<std::size_t>(1, (rows + size - 1) / size);
    // The page is shown one-based and widened to qint64 before adding 1, so INT_MAX does not
    // overflow.
    return tr("Page %1 / %2").arg(QString::number(qint64(page) + 1), QString::number(pages));
}

void ResultsPanel::buildHeader()
{
    auto *header = new PanelHeader(QStringLiteral("tablecells"), tr("Result Grid"), headerHeight, this);
    header_ = header;
    header_->setObjectName(QStringLiteral("resultsHeader"));
    header->iconLabel()->setObjectName(QStringLiteral("resultsIcon"));
    header->titleLabel()->setObjectName(QStringLiteral("resultsTitle"));
    QHBoxLayout *row = header->row();

    // The controls and the two texts after them give way in their own row; the icon and the
    // title keep their places.
    auto *bar = new QWidget(header_);
    bar->setObjectName(QStringLiteral("resultsBar"));
    auto *barRow = new GiveWayRow(bar);
    barRow->setSpacing(8);
    row->addWidget(bar);

    // The five controls share one widget, so refresh can hide all of them with a single
    // setVisible.
    controls_ = new QWidget(bar);
    controls_->setObjectName(QStringLiteral("resultsControls"));
    auto *controlRow = new GiveWayRow(controls_);
    controlRow->setSpacing(8);

    filter_ = new QLineEdit(controls_);
    filter_->setObjectName(QStringLiteral("resultFilterField"));
    filter_->setPlaceholderText(tr("Filter rows"));
    connect(filter_, &QLineEdit::textEdited, this, [this](const QString &text) { view_.setResultFilter(text); });
    // The filter starts at 170 pixels and shrinks to 90 at stage 3, after the message and duration
    // have elided.
    controlRow->addShrinking(filter_, filterShortens, filterNarrowestWidth, filterWidth);

    auto *sort = new QWidget(controls_);
    sort->setObjectName(QStringLiteral("resultSort"));
    auto *sortRow = new QHBoxLayout(sort);
    sortRow->setContentsMargins(0, 0, 0, 0);
    sortRow->setSpacing(6);
    auto *sortLabel = new QLabel(tr("Sort"), sort);
    sortRow->addWidget(sortLabel);
    sortPicker_ = new ElidingComboBox(sort);
    sortPicker_->setObjectName(QStringLiteral("resultSortPicker"));
    // Long column names must not widen the picker past its place.
    sortPicker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Keeps room for at least four characters when the picker is narrow.
    sortPicker_->setMinimumContentsLength(4);
    sortPicker_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    sortLabel->setBuddy(sortPicker_);
    // `activated` is the user's choice; programmatic changes of the selection do not echo back.
    connect(sortPicker_, &QComboBox::activated, this, [this](int index) {
        const QVariant column = sortPicker_->itemData(index);
        // Each entry carries its column index as item data.
        if (column.isValid()) view_.setResultSortColumn(column.toInt());
    });
    sortRow->addWidget(sortPicker_, 1);
    controlRow->addShrinking(sort, sortPickerShortens, -1, sortPickerWidth);

    // The order button starts untitled; syncOrder sets its title, tooltip and arrow from the view.
    order_ = headerButton(QString(), QStringLiteral("arrow.up"), controls_, "resultOrderButton");
    connect(order_, &QToolButton::clicked, this,
            [this] { view_.setResultSortAscending(!view_.resultSortAscending()); });
    controlRow->addCollapsing(order_, buttonsCollapse);

    columnsButton_ = headerButton(tr("Columns"), QStringLiteral("rectangle.split.3x1"), controls_,
                                  "resultColumnsButton");
    columnsMenu_ = new QMenu(columnsButton_);
    columnsMenu_->setObjectName(QStringLiteral("resultColumnsMenu"));
    columnsButton_->setMenu(columnsMenu_);
    // InstantPopup opens the menu on the first click, without a separate arrow.
    columnsButton_->setPopupMode(QToolButton::InstantPopup);
    controlRow->addCollapsing(columnsButton_, buttonsCollapse);

    export_ = headerButton(tr("Export CSV"), QStringLiteral("square.and.arrow.up"), controls_, "exportCSVButton");
    connect(export_, &QToolButton::clicked, this, [this] { view_.exportResultCSV(); });
    controlRow->addCollapsing(export_, buttonsCollapse);
    // The controls group is added first, so it sits left of the duration and message.
    barRow->addGroup(controls_);

    duration_ = new ElidedLabel(bar);
    secondaryLabel(duration_, header_->palette());
    duration_->setObjectName(QStringLiteral("resultDuration"));
    barRow->addShrinking(duration_, durationElides, 0);
    message_ = new ElidedLabel(bar);
    secondaryLabel(message_, header_->palette());
    message_->setObjectName(QStringLiteral("resultMessage"));
    barRow->addShrinking(message_, messageElides, 0);
}

void ResultsPanel::buildBody()
{
    emptyState_ = new QWidget(this);
    emptyState_->setObjectName(QStringLiteral("resultsEmptyState"));
    auto *emptyColumn = new QVBoxLayout(emptyState_);
    // The stretches above and below centre the label vertically.
    emptyColumn->addStretch(1);
    empty_ = secondaryLabel(new QLabel(tr("No query results"), emptyState_), palette());
    empty_->setObjectName(QStringLiteral("noResultsLabel"));
    empty_->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(empty_);
    emptyColumn->addStretch(1);

    resultArea_ = new QWidget(this);
    resultArea_->setObjectName(QStringLiteral("resultArea"));
    auto *area = new QVBoxLayout(resultArea_);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(0);
    grid_ = new NativeResultGrid(resultArea_);
    area->addWidget(grid_, 1);

    footer_ = new QWidget(resultArea_);
    footer_->setObjectName(QStringLiteral("resultsFooter"));
    fillWithFixedColour(footer_, VL::header());
    footer_->setFont(uiFont(11));
    auto *row = new QHBoxLayout(footer_);
    row->setContentsMargins(12, 5, 12, 5);
    row->setSpacing(12);
    count_ = new ElidedLabel(footer_);
    secondaryLabel(count_, footer_->palette());
    count_->setObjectName(QStringLiteral("resultCountLabel"));
    row->addWidget(count_);
    row->addStretch(1);
    previous_ = button(tr("Previous"), footer_, "previousPageButton");
    // Previous never goes below page 0; Next is not clamped here, because refreshPage disables it
    // on the last page.
    connect(previous_, &QPushButton::clicked, this, [this] { view_.setResultPage(std::max(0, view_.resultPage() - 1)); });
    row->addWidget(previous_);
    page_ = new QLabel(footer_);
    page_->setObjectName(QStringLiteral("resultPageLabel"));
    page_->setTextFormat(Qt::PlainText);
    row->addWidget(page_);
    next_ = button(tr("Next"), footer_, "nextPageButton");
    connect(next_, &QPushButton::clicked, this, [this] { view_.setResultPage(view_.resultPage() + 1); });
    row->addWidget(next_);
    area->addWidget(footer_);
}

void ResultsPanel::refresh()
{
    const QueryResult &result = model_.result();
    const bool hasColumns = !result.columns.empty();
    // The picker and the menu are rebuilt only when the names differ. The same columns keep their
    // entries and menu actions, so a filter or sort change does not recreate them.
    if (result.columns != columns_) {
        columns_ = result.columns;
        refreshColumns();
    }
    // With no columns there is nothing to filter, sort or export, so the controls are hidden.
    controls_->setVisible(hasColumns);
    // These run after refreshColumns, so the picker already has the entries that findData
    // searches.
    syncFilter();
    syncSortPicker();
    syncOrder();
    refreshColumnsMenu();
    syncDuration();
    message_->setText(QString::fromStdString(result.message));
    emptyState_->setVisible(!hasColumns);
    resultArea_->setVisible(hasColumns);
    refreshPage();
}

void ResultsPanel::refreshPage()
{
    const auto rows = view_.displayedRows();
    const std::size_t n = rows->size();
    const int page = view_.resultPage();
    const auto size = std::size_t(MainView::resultPageSize);
    // With a page size of 1000 and 2500 displayed rows, page 2 slices rows 2000 to 2500; a page
    // past the end clamps start to n and gives an empty slice.
    const std::size_t start = std::min(std::size_t(std::max(page, 0)) * size, n);
    const std::size_t end = std::min(start + size, n);
    grid_->setContent(model_.result(), RowSlice{rows, start, end}, view_.hiddenResultColumns());
    count_->setText(countText(n, page));
    page_->setText(pageText(n, page));
    previous_->setEnabled(page > 0);
    // Next is enabled only if a later page starts before n: with 2000 rows on page 1, 2000 < 2000
    // is false, so Next is disabled; with 2001 rows it is enabled.
    next_->setEnabled((std::size_t(std::max(page, 0)) + 1) * size < n);
}

void ResultsPanel::refreshColumns()
{
    // The picker's entries and the menu's column entries follow the column names.
    const QSignalBlocker blocker(sortPicker_);
    sortPicker_->clear();
    for (std::size_t i = 0; i < columns_.size(); ++i)
        sortPicker_->addItem(QString::fromStdString(columns_[i]), int(i));

    columnsMenu_->clear();
    // Show All clears the hidden set; this entry and the separator carry no data, so
    // refreshColumnsMenu skips them.
    QAction *showAll = columnsMenu_->addAction(tr("Show All Columns"));
    showAll->setObjectName(QStringLiteral("showAllColumnsAction"));
    connect(showAll, &QAction::triggered, this, [this] { view_.setHiddenResultColumns({}); });
    columnsMenu_->addSeparator();
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        QAction *toggle = columnsMenu_->addAction(menuText(columns_[i]));
        // The column index stored as data marks this as a column entry and tells
        // refreshColumnsMenu which column it stands for.
        toggle->setData(int(i));
        connect(toggle, &QAction::triggered, this, [this, column = int(i)] {
            QSet<int> hidden = view_.hiddenResultColumns();
            // remove returns false when the column was shown, so one click hides a shown column
            // and shows a hidden one.
            if (!hidden.remove(column)) hidden.insert(column);
            view_.setHiddenResultColumns(hidden);
        });
    }
}

void ResultsPanel::refreshColumnsMenu()
{
    // The entries stay; only their marks change, so an entry is never deleted while its own
    // click is being handled. Both marks come from the bundled drawings: a theme may have one
    // and not the other, and the two would not match.
    const QSet<int> &hidden = view_.hiddenResultColumns();
    const QColor tint = columnsMenu_->palette().color(QPalette::WindowText);
    for (QAction *action : columnsMenu_->actions()) {
        const QVariant column = action->data();
        if (!column.isValid()) continue;
        const bool shown = !hidden.contains(column.toInt());
        const QString symbol = shown ? QStringLiteral("checkmark.square") : QStringLiteral("square");
        // An entry whose mark already matches is left alone, so its icon is not rebuilt
        // needlessly.
        if (action->property("symbol").toString() == symbol) continue;
        action->setProperty("symbol", symbol);
        action->setIcon(SymbolIcons::bundledIcon(symbol, tint));
    }
}

void ResultsPanel::syncFilter()
{
    // The text is set only when it differs. Typing has already put the same text in the view, so
    // the field and its cursor are not reset while the user types.
    if (filter_->text() != view_.resultFilter()) filter_->setText(view_.resultFilter());
}

void ResultsPanel::syncSortPicker()
{
    // A column past the result's end has no entry: nothing is shown as chosen, while the rows
    // are ordered by the last column.
    const QSignalBlocker blocker(sortPicker_);
    // findData returns -1 for a column with no entry, and index -1 clears the shown choice.
    sortPicker_->setCurrentIndex(sortPicker_->findData(view_.resultSortColumn()));
}

void ResultsPanel::syncOrder()
{
    const bool ascending = view_.resultSortAscending();
    const QString title = ascending ? tr("Ascending") : tr("Descending");
    order_->setText(title);
    order_->setToolTip(title);
    const QString symbol = ascending ? QStringLiteral("arrow.up") : QStringLiteral("arrow.down");
    // The icon is rebuilt only when the direction actually changed.
    if (order_->property("symbol").toString() != symbol) {
        order_->setProperty("symbol", symbol);
        order_->setIcon(SymbolIcons::icon(symbol, order_->palette().color(QPalette::ButtonText)));
    }
}

QComboBox *ResultsPanel::sortPicker() const
{
    return sortPicker_;
}

QToolButton *ResultsPanel::orderButton() const
{
    return order_;
}

QToolButton *ResultsPanel::columnsButton() const
{
    return columnsButton_;
}

QToolButton *ResultsPanel::exportButton() const
{
    return export_;
}

QLabel *ResultsPanel::durationLabel() const
{
    return duration_;
}

QLabel *ResultsPanel::messageLabel() const
{
    return message_;
}

QLabel *ResultsPanel::countLabel() const
{
    return count_;
}

void ResultsPanel::syncDuration()
{
    duration_->setText(model_.queryDurationText());
}

} // namespace velmora
