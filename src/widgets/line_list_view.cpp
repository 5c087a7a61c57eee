/*
 * Shows each string as one row in a vertical box inside a scroll area, with an optional symbol
 * beside a word-wrapped plain-text label, and reports a height that follows the wrapped text up to
 * the maximum height. setLines rebuilds the rows only when their count changes; otherwise it just
 * replaces the texts. The selectable flag and the symbol are kept in members, so makeRow applies
 * them to rows made later. heightForWidth asks the inner layout for its height at the viewport's
 * width. eventFilter and changeEvent keep that height and the symbol pixmaps current when the
 * layout, font or palette change.
 */
#include "widgets/line_list_view.h"

#include "widgets/symbol_icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

namespace velmora {
namespace {

constexpr int kLineSpacing = 6;
constexpr int kSymbolGap = 6;

Qt::TextInteractionFlags interactionFor(bool selectable)
{
    return selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard : Qt::NoTextInteraction;
}

} // namespace

LineListView::LineListView(int maximumHeight, QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The content widget then follows the viewport's width, which is the width the labels wrap to.
    setWidgetResizable(true);
    // A line only overflows sideways when a single word (a long name) is wider than the view.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setMaximumHeight(maximumHeight);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    content_ = new QWidget(this);
    stack_ = new QVBoxLayout(content_);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(kLineSpacing);
    // The stretch stays below the rows so they keep to the top; setLines inserts rows at indices 0
    // to n-1, ahead of it.
    stack_->addStretch(1);
    setWidget(content_);
    // After setWidget, which gives the widget a background of its own.
    content_->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

void LineListView::setLines(const QStringList &lines)
{
    lines_ = lines;
    // With an equal count the existing rows only get new text; going from 3 lines to 4 deletes all
    // 3 rows and makes 4.
    if (rows_.size() != std::size_t(lines.size())) {
        // Deleting the row widget also deletes its two labels, which are its children.
        for (const Row &row : rows_) delete row.widget;
        rows_.clear();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            rows_.push_back(makeRow());
            stack_->insertWidget(int(i), rows_.back().widget);
        }
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i].text->setText(lines[qsizetype(i)]);
    // Makes the parent layout ask heightForWidth again for the new text.
    updateGeometry();
}

QList<QLabel *> LineListView::lineLabels() const
{
    QList<QLabel *> labels;
    for (const Row &row : rows_) labels.push_back(row.text);
    return labels;
}

void LineListView::setSelectable(bool selectable)
{
    selectable_ = selectable;
    for (const Row &row : rows_) row.text->setTextInteractionFlags(interactionFor(selectable));
}

void LineListView::setSymbol(const QString &symbol)
{
    symbol_ = symbol;
    for (const Row &row : rows_) applySymbol(row);
}

int LineListView::verticalPadding() const
{
    // Only the top margin is read: setVerticalPadding always sets top and bottom alike, and the
    // side margins are always 0.
    return stack_->contentsMargins().top();
}

void LineListView::setVerticalPadding(int padding)
{
    stack_->setContentsMargins(0, padding, 0, padding);
    updateGeometry();
}

int LineListView::heightForWidth(int width) const
{
    const int frame = 2 * frameWidth();
    const int viewportWidth = width - frame;
    // This is the width of the longest unbreakable word, below which the lines can wrap no
    // further.
    const int contentWidth = content_->minimumSizeHint().width();
    int height = contentHeight(qMax(viewportWidth, contentWidth));
    // When that word is wider than the viewport, the text is laid out at the word's width. For
    // example, at width 300 with a 400-wide word, the height is measured at 400, and the
    // horizontal scroll bar's height is added before the cap.
    if (contentWidth > viewportWidth) height += horizontalScrollBar()->sizeHint().height();
    return qMin(height + frame, maximumHeight());
}

QSize LineListView::sizeHint() const
{
    const QSize content = content_->sizeHint();
    // Until the view has been resized, the height is measured at the content's own preferred
    // width; after that, at its actual width.
    const int width = testAttribute(Qt::WA_Resized) ? this->width() : content.width() + 2 * frameWidth();
    return QSize(content.width() + 2 * frameWidth(), heightForWidth(width));
}

QSize LineListView::minimumSizeHint() const
{
    // Narrower than a long word is fine: the view then scrolls sideways.
    return QSize(fontMetrics().averageCharWidth() * 8, sizeHint().height());
}

bool LineListView::eventFilter(QObject *watched, QEvent *event)
{
    // The lines were re-laid out (a new text, a new font): the view's height may follow.
    if (watched == content_ && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

void LineListView::changeEvent(QEvent *event)
{
    QScrollArea::changeEvent(event);
    // The symbol pixmap takes its size from the font and its colour from WindowText, so both
    // changes redraw it.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        for (const Row &row : rows_) applySymbol(row);
}

LineListView::Row LineListView::makeRow()
{
    Row row;
    row.widget = new QWidget(content_);
    auto *layout = new QHBoxLayout(row.widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSymbolGap);
    row.symbol = new QLabel(row.widget);
    row.symbol->setObjectName(QStringLiteral("lineSymbol"));
    row.symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(row.symbol, 0, Qt::AlignTop);
    row.text = new QLabel(row.widget);
    row.text->setObjectName(QStringLiteral("lineLabel"));
    row.text->setTextFormat(Qt::PlainText);
    row.text->setWordWrap(true);
    row.text->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    row.text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row.text->setTextInteractionFlags(interactionFor(selectable_));
    layout->addWidget(row.text, 1);
    applySymbol(row);
    // Shown now rather than when the event loop gets to it, so the list's height is right as
    // soon as the lines are set.
    row.widget->show();
    return row;
}

void LineListView::applySymbol(const Row &row) const
{
    const QIcon icon = SymbolIcons::icon(symbol_, palette().color(QPalette::WindowText));
    // A hidden label takes no room in the row, so the text starts at the left edge with no gap.
    if (icon.isNull()) {
        row.symbol->clear();
        row.symbol->hide();
        return;
    }
    // As high as the first line, so the symbol sits beside it however many lines follow.
    const QFontMetrics metrics = fontMetrics();
    // With an ascent of 13 and a line height of 17, the label is 13 wide and 17 high, and the
    // 13×13 pixmap sits centred in it.
    const int size = qMax(10, metrics.ascent());
    row.symbol->setFixedSize(size, metrics.height());
    // Rendered at the device pixel ratio, so the pixmap is sharp on high-density screens.
    row.symbol->setPixmap(icon.pixmap(QSize(size, size), devicePixelRatioF()));
    row.symbol->show();
}

int LineListView::contentHeight(int viewportWidth) const
{
    QLayout *layout = content_->layout();
    // The wrapped labels make the layout height-for-width; the total includes the vertical
    // padding, since it is the layout's margins.
    return layout->hasHeightForWidth() ? layout->totalHeightForWidth(viewportWidth) : layout->totalSizeHint().height();
}

} // namespace velmora
