#include "widgets/result_grid.h"

#include "model/preferences.h"
#include "widgets/colour_scheme.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

// Paints a cell as the background the style gives it and one line of text, inset from both
// edges and cut with an ellipsis when it does not fit. Drawing the text directly asks the model
// for the display text alone.
class ResultCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QWidget *view = option.widget;
        QStyle *style = view ? view->style() : QApplication::style();
        QStyleOptionViewItem background = option;
        background.text.clear();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, view);

        const QRect area = option.rect.adjusted(NativeResultGrid::cellInset, 0, -NativeResultGrid::cellInset, 0);
        if (area.width() <= 0) return;
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty()) return;
        const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (option.state & QStyle::State_Active) ? QPalette::Active
                                                                                   : QPalette::Inactive;
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        painter->setFont(option.font);
        painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        // One line: a cell's line breaks would otherwise draw over the rows below.
        QString line = text;
        for (QChar &c : line)
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029))
                c = QLatin1Char(' ');
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          option.fontMetrics.elidedText(line, Qt::ElideRight, area.width()));
        painter->restore();
    }
};

} // namespace

NativeResultGrid::NativeResultGrid(QWidget *parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("resultGrid"));
    model_ = new ResultGridModel(this);
    setModel(model_);
    setItemDelegate(new ResultCellDelegate(this));

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(fontSize);
    mono.setWeight(QFont::Normal);
    setFont(mono);
    horizontalHeader()->setFont(QApplication::font());

    setAlternatingRowColors(preference(PreferenceKeys::alternatingRows));
    QHeaderView *rows = verticalHeader();
    rows->hide();
    rows->setMinimumSectionSize(1);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(preferredRowHeight());

    QHeaderView *columns = horizontalHeader();
    columns->setSectionsMovable(true);
    columns->setSectionsClickable(false); // no sorting of its own
    columns->setHighlightSections(false);
    columns->setStretchLastSection(false);
    columns->setMinimumSectionSize(minimumColumnWidth);
    columns->setMaximumSectionSize(maximumColumnWidth);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setDragEnabled(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setShowGrid(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Scrolling by pixels keeps a wide cell reachable instead of jumping whole columns.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void NativeResultGrid::setContent(const QueryResult &result, const QSet<int> &hiddenColumnIndices)
{
    setContent(result, RowSlice::all(result), hiddenColumnIndices);
}

void NativeResultGrid::setContent(const QueryResult &result, RowSlice rows, const QSet<int> &hiddenColumnIndices)
{
    hidden_ = hiddenColumnIndices;
    const bool columnsChanged = model_->setContent(result, std::move(rows));
    if (columnsChanged || shownColumnsDiffer()) buildColumns();
}

void NativeResultGrid::keyPressEvent(QKeyEvent *event)
{
    // The view's own copy takes the current cell's display text, which a long value has cut
    // short; this one takes the value whole.
    if (event == QKeySequence::Copy) {
        const QModelIndex current = currentIndex();
        if (current.isValid()) QGuiApplication::clipboard()->setText(model_->cellText(current.row(), current.column()));
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool NativeResultGrid::shownColumnsDiffer() const
{
    const QHeaderView *header = horizontalHeader();
    for (int column = 0; column < model_->columnCount(); ++column)
        if (header->isSectionHidden(column) != hidden_.contains(column)) return true;
    return false;
}

void NativeResultGrid::buildColumns()
{
    QHeaderView *header = horizontalHeader();
    const int width = preferredColumnWidth();
    for (int column = 0; column < model_->columnCount(); ++column) {
        // Back in the result's order: a rebuild forgets the order the user dragged.
        if (header->visualIndex(column) != column) header->moveSection(header->visualIndex(column), column);
        const bool hide = hidden_.contains(column);
        header->setSectionHidden(column, hide);
        if (!hide) header->resizeSection(column, width);
    }
}

QStringList NativeResultGrid::shownColumnIdentifiers() const
{
    const QHeaderView *header = horizontalHeader();
    QStringList identifiers;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (!header->isSectionHidden(column)) identifiers.push_back(ResultGridModel::columnIdentifier(column));
    }
    return identifiers;
}

int NativeResultGrid::preferredColumnWidth()
{
    // Sizes are layout points, which are pixels here.
    const double width = preference(PreferenceKeys::resultColumnWidth);
    if (!std::isfinite(width)) return int(PreferenceKeys::resultColumnWidth.fallback);
    return int(std::lround(std::clamp(width, double(minimumColumnWidth), double(maximumColumnWidth))));
}

int NativeResultGrid::preferredRowHeight()
{
    // Kept within what a row can be drawn at: a zero or negative height would hide every row,
    // and a huge one overflow the view's arithmetic.
    constexpr double lowest = 1;
    constexpr double highest = 1000;
    const double height = preference(PreferenceKeys::resultRowHeight);
    if (!std::isfinite(height)) return int(PreferenceKeys::resultRowHeight.fallback);
    return int(std::lround(std::clamp(height, lowest, highest)));
}

} // namespace velmora
