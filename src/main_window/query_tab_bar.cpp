/*
 * Shows the model's query tabs as a row of QueryTabItem widgets, each with a select and a close
 * button that emit its tab's id, in a scroll area that scrolls sideways, with a new-tab button to
 * the right. QueryTabBar listens to the model's queryTabsChanged and activeQueryIDChanged.
 * syncTabs matches items to model_.queryTabs() by id and then calls syncActive, which marks the
 * active item and queues scrolling it into view. Each button click goes to the model and then
 * gives the focus back to the editor through view_.focusEditor().
 */
#include "main_window/query_tab_bar.h"

#include "main_window/main_view.h"
#include "model/database_model.h"
#include "widgets/colour_scheme.h"
#include "widgets/symbol_icons.h"
#include "widgets/vl.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include <unordered_map>

namespace velmora {
namespace {

// Pixel sizes: padding at each end of a tab and around the new-tab button, the gap between title
// and close button, the gap between tabs, the active tab's top corner radius and the two icon
// sizes.
constexpr int itemPadding = 10;
constexpr int itemSpacing = 8;
constexpr int stripSpacing = 2;
constexpr int cornerRadius = 5;
constexpr int titleIconSize = 13;
constexpr int closeIconSize = 9;

// Scrolls sideways for a plain mouse wheel too: the strip has nothing to scroll up or down, and
// not every mouse has a sideways wheel.
class SidewaysScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        const QPoint delta = event->angleDelta();
        // The larger axis wins, so a plain vertical wheel scrolls sideways while a sideways wheel
        // still works.
        const int steps = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
        QScrollBar *bar = horizontalScrollBar();
        // angleDelta counts eighths of a degree, so one usual notch of 120 moves three single
        // steps; a forward turn (positive) moves left. With singleStep 20: value drops by 60.
        bar->setValue(bar->value() - steps * bar->singleStep() / 40);
        event->accept();
    }
};

// One line of the title: what follows a line break is cut off like text that does not fit.
QString oneLine(const QString &title)
{
    // Static so the pattern is built once: CR, LF, U+2028 and U+2029.
    static const QRegularExpression lineBreak(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]"));
    const qsizetype end = title.indexOf(lineBreak);
    // "select 1\nfrom t" becomes "select 1…"; a title with no break comes back unchanged.
    return end < 0 ? title : title.left(end) + QChar(0x2026);
}

} // namespace

// --- one tab -----------------------------------------------------------------------------------

QueryTabItem::QueryTabItem(const Uuid &id, QWidget *parent) : QWidget(parent), id_(id)
{
    setObjectName(QStringLiteral("queryTab"));
    // The same height as the bar, so an active tab fills the strip from top to bottom.
    setFixedHeight(QueryTabBar::itemHeight);
    setFont(uiFont(12));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(itemPadding, 0, itemPadding, 0);
    row->setSpacing(itemSpacing);

    select_ = new QToolButton(this);
    select_->setObjectName(QStringLiteral("selectTabButton"));
    select_->setAutoRaise(true);
    select_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    select_->setIcon(SymbolIcons::icon(QStringLiteral("doc.text"), palette().color(QPalette::ButtonText)));
    select_->setIconSize(QSize(titleIconSize, titleIconSize));
    select_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(select_);

    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("closeTabButton"));
    close_->setAutoRaise(true);
    close_->setIcon(SymbolIcons::icon(QStringLiteral("xmark"), palette().color(QPalette::ButtonText)));
    close_->setIconSize(QSize(closeIconSize, closeIconSize));
    close_->setFocusPolicy(Qt::NoFocus);
    close_->setAccessibleName(tr("Close Tab"));
    row->addWidget(close_);

    // The signals carry the tab id rather than the item, so the bar's handlers act on the model by
    // id.
    connect(select_, &QToolButton::clicked, this, [this] { emit selectClicked(id_); });
    connect(close_, &QToolButton::clicked, this, [this] { emit closeClicked(id_); });
}

void QueryTabItem::setTitle(const QString &title)
{
    // The empty-text check makes the first call set the button text even when the title matches
    // title_'s initial value.
    if (title == title_ && !select_->text().isEmpty()) return;
    title_ = title;
    // Tool buttons read "&" as a mnemonic marker; a title is shown as it is.
    select_->setText(oneLine(title).replace(QLatin1Char('&'), QLatin1String("&&")));
}

void QueryTabItem::setActive(bool active)
{
    if (active == active_) return;
    active_ = active;
    update();
}

void QueryTabItem::paintEvent(QPaintEvent *)
{
    if (!active_) return; // the strip's colour shows through
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    // Straight sides, top corners rounded by quadratic curves whose control point is the corner
    // itself, and a flat bottom edge.
    QPainterPath shape;
    shape.moveTo(r.bottomLeft());
    shape.lineTo(r.left(), r.top() + cornerRadius);
    shape.quadTo(r.topLeft(), QPointF(r.left() + cornerRadius, r.top()));
    shape.lineTo(r.right() - cornerRadius, r.top());
    shape.quadTo(r.topRight(), QPointF(r.right(), r.top() + cornerRadius));
    shape.lineTo(r.bottomRight());
    shape.closeSubpath();
    painter.fillPath(shape, palette().color(QPalette::Base));
}

// --- the strip ---------------------------------------------------------------------------------

QueryTabBar::QueryTabBar(MainView &view, DatabaseModel &model, QWidget *parent)
    : QWidget(parent), view_(view), model_(model)
{
    setObjectName(QStringLiteral("queryTabBar"));
    setFixedHeight(itemHeight);
    fillWithFixedColour(this, VL::header());

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    scroll_ = new SidewaysScrollArea(this);
    scroll_->setObjectName(QStringLiteral("queryTabScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A resizable strip is stretched to the viewport's width, so the trailing stretch can keep the
    // tabs at the left.
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    // A click on a tab would otherwise give the focus to the scroll area around it.
    scroll_->setFocusPolicy(Qt::NoFocus);
    strip_ = new QWidget;
    strip_->setObjectName(QStringLiteral("queryTabStrip"));
    strip_->setAutoFillBackground(false);
    stripLayout_ = new QHBoxLayout(strip_);
    stripLayout_->setContentsMargins(0, 0, 0, 0);
    stripLayout_->setSpacing(stripSpacing);
    // The stretch stays last: syncTabs inserts tabs by index 0..n-1, always before it.
    stripLayout_->addStretch(1);
    scroll_->setWidget(strip_);
    row->addWidget(scroll_, 1);

    newTab_ = new QToolButton(this);
    newTab_->setObjectName(QStringLiteral("newQueryTabButton"));
    newTab_->setAutoRaise(true);
    newTab_->setIcon(SymbolIcons::icon(QStringLiteral("plus"), palette().color(QPalette::ButtonText)));
    newTab_->setToolTip(tr("New Query Tab"));
    newTab_->setFocusPolicy(Qt::NoFocus);
    row->addSpacing(itemPadding);
    row->addWidget(newTab_);
    row->addSpacing(itemPadding);
    connect(newTab_, &QToolButton::clicked, this, [this] {
        model_.newQueryTab();
        view_.focusEditor();
    });

    // Both model signals can fire on one switch; each sync only touches what differs, so repeats
    // are cheap.
    connect(&model_, &DatabaseModel::queryTabsChanged, this, &QueryTabBar::syncTabs);
    connect(&model_, &DatabaseModel::activeQueryIDChanged, this, &QueryTabBar::syncActive);
    // Builds the items for the tabs the model already has.
    syncTabs();
}

void QueryTabBar::syncTabs()
{
    // Items are kept by tab identifier and only added, retitled, moved or removed: the model
    // announces a change of the tabs on every switch, and the item whose button was just
    // clicked must outlive that click.
    std::unordered_map<Uuid, QueryTabItem *> existing;
    for (QueryTabItem *item : items_) existing.emplace(item->id(), item);

    QList<QueryTabItem *> ordered;
    for (const VelmoraQueryTab &tab : model_.queryTabs()) {
        QueryTabItem *item = nullptr;
        // A found item leaves the map, so whatever remains afterwards belongs to a tab the model
        // no longer has.
        if (auto found = existing.find(tab.id); found != existing.end()) {
            item = found->second;
            existing.erase(found);
        } else {
            item = new QueryTabItem(tab.id, strip_);
            connect(item, &QueryTabItem::selectClicked, this, [this](const Uuid &id) {
                model_.activateQuery(id);
                view_.focusEditor();
            });
            connect(item, &QueryTabItem::closeClicked, this, [this](const Uuid &id) {
                model_.closeQuery(id);
                view_.focusEditor();
            });
        }
        item->setTitle(tab.title);
        ordered.append(item);
    }
    for (auto &[id, gone] : existing) {
        // Hidden at once so it vanishes now, though deletion waits for the event loop.
        stripLayout_->removeWidget(gone);
        gone->hide();
        gone->deleteLater();
    }
    // The layout is only rebuilt when membership or order changed; removing every item first and
    // inserting each at its index puts them in the model's order.
    if (ordered != items_) {
        for (QueryTabItem *item : ordered) stripLayout_->removeWidget(item);
        for (qsizetype i = 0; i < ordered.size(); ++i) {
            stripLayout_->insertWidget(int(i), ordered[i]);
            // New items start hidden, since they are created under a strip that is already shown.
            ordered[i]->show();
        }
        items_ = ordered;
    }
    syncActive();
}

void QueryTabBar::syncActive()
{
    const std::optional<Uuid> &active = model_.activeQueryID();
    for (QueryTabItem *item : items_) {
        // With no active id, no item is active.
        const bool isActive = active && *active == item->id();
        // Only a tab that becomes active is scrolled to, so a resync does not pull the strip back
        // while the user scrolls.
        if (isActive && !item->isActive()) {
            // After the strip has laid out a tab that was just added.
            QMetaObject::invokeMethod(
                this,
                [this, shown = QPointer<QueryTabItem>(item)] {
                    // The QPointer drops the call when the item was deleted before the queued call
                    // ran.
                    if (shown) scroll_->ensureWidgetVisible(shown, 0, 0);
                },
                Qt::QueuedConnection);
        }
        item->setActive(isActive);
    }
}

} // namespace velmora
