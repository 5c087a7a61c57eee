/*
 * Lays out a row of controls that yields width stage by stage. flatten merges a row's shown
 * entries with those of its group rows into one list, together with the total of spacing and group
 * margins. widthsFor turns that list and the room into one width per item and a compact flag per
 * button. place walks the row's own entries and uses those widths in order. A group's share is
 * stored in its row's plan_ and that row's setGeometry is called at once, so nested rows follow
 * the outer decision instead of making their own.
 */
#include "widgets/give_way_row.h"

#include "widgets/collapsible_button.h"

#include <QSpacerItem>
#include <QWidget>

#include <algorithm>
#include <climits>

namespace velmora {
namespace {

// Lower than any stage in use, so floorAt at this stage applies no step or collapse and gives each
// item its full width.
constexpr int beforeAnyStage = INT_MIN;

struct Share {
    std::size_t index;
    int limit; // the width it may shrink to or grow to
};

// Moves `amount` pixels out of (or into) the chosen widths as evenly as their limits allow;
// returns what none of them could take.
int shareOut(std::vector<int> &widths, const std::vector<Share> &shares, int amount, bool grow)
{
    while (amount > 0) {
        std::vector<const Share *> open;
        for (const Share &share : shares)
            if (grow ? widths[share.index] < share.limit : widths[share.index] > share.limit) open.push_back(&share);
        if (open.empty()) break;
        // Example: 5 pixels over three open items gives 1 each in the first round (2 left), then
        // max(1, 2/3) = 1 each to the first two. The floor of 1 keeps a remainder smaller than the
        // item count from stalling the loop.
        const int each = std::max(1, amount / int(open.size()));
        for (const Share *share : open) {
            int &width = widths[share->index];
            // No step goes past the item's limit or past the amount still owed; the loop ends when
            // no item has room left.
            const int step = std::min({each, amount, grow ? share->limit - width : width - share->limit});
            width += grow ? step : -step;
            amount -= step;
            if (amount == 0) break;
        }
    }
    return amount;
}

} // namespace

GiveWayRow::GiveWayRow(QWidget *parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

// Deletes every layout item; deleting a widget's item does not delete the widget.
GiveWayRow::~GiveWayRow()
{
    while (QLayoutItem *item = takeAt(0)) delete item;
}

void GiveWayRow::addStretch()
{
    addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // addItem has just appended the entry, so back() is the spacer's.
    entries_.back().stretch = true;
}

void GiveWayRow::addShrinking(QWidget *widget, int stage, int narrowest, int widest)
{
    // addWidget goes through addItem, which appends the entry that the next lines complete.
    addWidget(widget);
    Entry &entry = entries_.back();
    entry.widest = widest;
    entry.steps.push_back({stage, narrowest});
}

void GiveWayRow::narrowFurther(QWidget *widget, int stage, int narrowest)
{
    Entry *entry = entryFor(widget);
    // A widget that is not in this row is ignored.
    if (!entry) return;
    entry->steps.push_back({stage, narrowest});
    // Keeps Entry::steps in ascending stage order.
    std::sort(entry->steps.begin(), entry->steps.end(), [](const Step &a, const Step &b) { return a.stage < b.stage; });
    invalidate();
}

void GiveWayRow::addCollapsing(CollapsibleButton *button, int stage)
{
    addWidget(button);
    Entry &entry = entries_.back();
    entry.button = button;
    entry.collapseStage = stage;
}

void GiveWayRow::addGroup(QWidget *container)
{
    addWidget(container);
    // If the container's layout is not a GiveWayRow, the cast gives null and the entry acts as a
    // plain widget.
    entries_.back().group = qobject_cast<GiveWayRow *>(container->layout());
}

void GiveWayRow::addItem(QLayoutItem *item)
{
    Entry entry;
    entry.item = item;
    entries_.push_back(std::move(entry));
    invalidate();
}

int GiveWayRow::count() const
{
    return int(entries_.size());
}

QLayoutItem *GiveWayRow::itemAt(int index) const
{
    // Returns null past the end, which is how QLayout callers stop iterating.
    return index >= 0 && index < count() ? entries_[std::size_t(index)].item : nullptr;
}

QLayoutItem *GiveWayRow::takeAt(int index)
{
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem *item = entries_[std::size_t(index)].item;
    entries_.erase(entries_.begin() + index);
    invalidate();
    return item;
}

GiveWayRow::Entry *GiveWayRow::entryFor(QWidget *widget)
{
    for (Entry &entry : entries_)
        if (entry.item->widget() == widget) return &entry;
    return nullptr;
}

bool GiveWayRow::shown(const Entry &entry)
{
    // A stretch always counts; any other item drops out while it is empty, as when its widget is
    // hidden.
    return entry.stretch || !entry.item->isEmpty();
}

int GiveWayRow::fullWidth(const Entry &entry)
{
    if (entry.stretch) return 0;
    if (entry.button) return entry.button->fullSizeHint().width();
    // An explicit widest is used before the size hint; a collapsing button is measured in its full
    // form.
    if (entry.widest >= 0) return entry.widest;
    return entry.item->sizeHint().width();
}

// Example: widest 200 with steps {1, 120} and {3, 60} gives 200 at stage 0, 120 at stage 1 or 2,
// and 60 from stage 3 on. A negative narrowest means the item's minimum width.
int GiveWayRow::floorAt(const Entry &entry, int stage)
{
    if (entry.stretch) return 0;
    if (entry.button)
        return stage >= entry.collapseStage ? entry.button->compactSizeHint().width() : fullWidth(entry);
    int width = fullWidth(entry);
    for (const Step &step : entry.steps)
        if (step.stage <= stage)
            width = std::min(width, step.narrowest >= 0 ? step.narrowest : entry.item->minimumSize().width());
    return width;
}

void GiveWayRow::flatten(std::vector<const Entry *> &items, int &gaps) const
{
    // A group counts as one placed item here; the recursive call adds its own spacing and margins
    // to gaps. Three placed items with spacing 6 add 12.
    int placed = 0;
    for (const Entry &entry : entries_) {
        if (!shown(entry)) continue;
        if (!entry.stretch) ++placed;
        if (entry.group) {
            const QMargins margins = entry.group->contentsMargins();
            gaps += margins.left() + margins.right();
            entry.group->flatten(items, gaps);
        } else
            items.push_back(&entry);
    }
    if (placed > 1) gaps += (placed - 1) * std::max(0, spacing());
}

std::vector<int> GiveWayRow::widthsFor(const std::vector<const Entry *> &items, int gaps, int room,
                                      std::vector<bool> &compact)
{
    const std::size_t n = items.size();
    const auto total = [&](const std::vector<int> &widths) {
        int sum = gaps;
        for (int w : widths) sum += w;
        return sum;
    };
    const auto widthsAt = [&](int stage) {
        std::vector<int> widths(n);
        for (std::size_t i = 0; i < n; ++i) widths[i] = floorAt(*items[i], stage);
        return widths;
    };
    const auto stepsAt = [&](int stage, int earlier) {
        // The items that narrow at `stage`, each with the width it had before.
        std::vector<Share> shares;
        for (std::size_t i = 0; i < n; ++i) {
            const std::vector<Step> &steps = items[i]->steps;
            if (std::any_of(steps.begin(), steps.end(), [&](const Step &s) { return s.stage == stage; }))
                shares.push_back({i, floorAt(*items[i], earlier)});
        }
        return shares;
    };

    // The distinct stage numbers in use, in ascending order; stages need not be consecutive.
    std::vector<int> order;
    for (const Entry *item : items) {
        if (item->button) order.push_back(item->collapseStage);
        for (const Step &step : item->steps) order.push_back(step.stage);
    }
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end()), order.end());

    compact.assign(n, false);
    std::vector<int> widths = widthsAt(beforeAnyStage);
    int surplus = room - total(widths);
    if (surplus < 0) {
        std::size_t reached = 0;
        while (reached < order.size() && total(widthsAt(order[reached])) > room) ++reached;
        if (reached == order.size()) {
            // Narrower than the row can ever be (its minimum size keeps it from that): the items
            // at the right end give up what is missing.
            const int last = order.empty() ? beforeAnyStage : order.back();
            widths = widthsAt(last);
            for (std::size_t i = 0; i < n; ++i) compact[i] = items[i]->button && last >= items[i]->collapseStage;
            int missing = total(widths) - room;
            // Items are cut from the right, each down to zero if needed, until the row fits.
            for (std::size_t i = n; i-- > 0 && missing > 0;) {
                const int take = std::min(widths[i], missing);
                widths[i] -= take;
                missing -= take;
            }
            return widths;
        }
        const int stage = order[reached];
        const int before = reached > 0 ? order[reached - 1] : beforeAnyStage;
        // Starts from the widths after the earlier stages; buttons that collapse at this stage
        // take their compact width at once.
        widths = widthsAt(before);
        for (std::size_t i = 0; i < n; ++i) {
            compact[i] = items[i]->button && stage >= items[i]->collapseStage;
            if (compact[i]) widths[i] = floorAt(*items[i], stage);
        }
        surplus = room - total(widths);
        if (surplus < 0) {
            // Only items with a step at exactly this stage shrink, from their earlier width to
            // their floor here. Since all floors at this stage fit, the shortfall is always
            // covered.
            std::vector<Share> shares = stepsAt(stage, before);
            for (Share &share : shares) share.limit = floorAt(*items[share.index], stage);
            surplus = -shareOut(widths, shares, -surplus, false);
        }
        // A collapse can free more than was missing: the items that gave way before it get back
        // what they can, those of the latest stage first.
        for (std::size_t k = reached; k-- > 0 && surplus > 0;)
            surplus = shareOut(widths, stepsAt(order[k], k > 0 ? order[k - 1] : beforeAnyStage), surplus, true);
    }
    // Leftover room goes to the stretches with no limit; with no stretch, it stays unused at the
    // right end, since place fills from the left.
    if (surplus > 0) {
        std::vector<Share> shares;
        for (std::size_t i = 0; i < n; ++i)
            if (items[i]->stretch) shares.push_back({i, INT_MAX});
        shareOut(widths, shares, surplus, true);
    }
    return widths;
}

// Sums the gaps, every flattened item's full width and the margins. The height comes from this
// row's own entries, with a group measured through its widget's hint.
QSize GiveWayRow::sizeHint() const
{
    std::vector<const Entry *> items;
    int width = 0;
    flatten(items, width);
    int height = 0;
    for (const Entry *item : items) width += fullWidth(*item);
    for (const Entry &entry : entries_)
        if (shown(entry) && !entry.stretch) height = std::max(height, entry.item->sizeHint().height());
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
}

QSize GiveWayRow::minimumSize() const
{
    std::vector<const Entry *> items;
    int width = 0;
    flatten(items, width);
    // INT_MAX reaches every stage, so this is the width with every item at its last floor and
    // every button compact.
    for (const Entry *item : items) width += floorAt(*item, INT_MAX);
    int height = 0;
    for (const Entry &entry : entries_)
        if (shown(entry) && !entry.stretch) height = std::max(height, entry.item->minimumSize().height());
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
}

Qt::Orientations GiveWayRow::expandingDirections() const
{
    // Only a stretch lets the row grow horizontally.
    for (const Entry &entry : entries_)
        if (entry.stretch) return Qt::Horizontal;
    return {};
}

void GiveWayRow::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect area = contentsRect();
    std::vector<int> widths;
    std::vector<bool> compact;
    // A plan is used only for the width it was made for; any other width is worked out afresh from
    // this row's items.
    if (plan_ && plan_->room == area.width()) {
        // A group lays out what the row it stands in decided for it.
        widths = plan_->widths;
        compact = plan_->compact;
    } else {
        std::vector<const Entry *> items;
        int gaps = 0;
        flatten(items, gaps);
        widths = widthsFor(items, gaps, area.width(), compact);
    }
    place(area, widths, compact);
}

void GiveWayRow::place(const QRect &area, const std::vector<int> &widths, const std::vector<bool> &compact)
{
    std::size_t next = 0; // the flattened item the next entry starts at
    int x = area.left();
    bool placedOne = false;
    for (const Entry &entry : entries_) {
        if (!shown(entry)) continue;
        int width = 0;
        if (entry.group) {
            std::vector<const Entry *> inner;
            int gaps = 0;
            entry.group->flatten(inner, gaps);
            // room starts at the group's own gaps and adds each inner width. It then equals the
            // contents width the group's row will see, so that row's setGeometry finds the plan
            // matching.
            Plan plan{gaps, {}, {}};
            for (std::size_t i = 0; i < inner.size() && next < widths.size(); ++i, ++next) {
                plan.room += widths[next];
                plan.widths.push_back(widths[next]);
                plan.compact.push_back(compact[next]);
            }
            const QMargins margins = entry.group->contentsMargins();
            width = plan.room + margins.left() + margins.right();
            entry.group->plan_ = std::move(plan);
        } else if (next < widths.size()) {
            width = widths[next];
            // Switching a button's form asks for one more pass, which comes to the same widths.
            if (entry.button) entry.button->setCompact(compact[next]);
            ++next;
        }
        if (entry.stretch) {
            // A stretch gets its width at full height, with no spacing on either side.
            entry.item->setGeometry(QRect(x, area.top(), width, area.height()));
            x += width;
            continue;
        }
        if (placedOne) x += std::max(0, spacing());
        placedOne = true;
        QLayoutItem *item = entry.item;
        int height = (item->expandingDirections() & Qt::Vertical) ? area.height() : item->sizeHint().height();
        // The height is kept within the item's minimum and maximum, each capped at the row's
        // height.
        height = std::clamp(height, std::min(item->minimumSize().height(), area.height()),
                            std::min(item->maximumSize().height(), area.height()));
        // Centred vertically: an item 20 pixels high in a 30-pixel row sits 5 pixels below its
        // top.
        const QRect cell(x, area.top() + (area.height() - height) / 2, width, height);
        item->setGeometry(cell);
        // The group's row lays itself out when its widget is resized; a plan that changed at the
        // same size still has to reach it.
        if (entry.group) entry.group->setGeometry(QRect(QPoint(0, 0), cell.size()));
        x += width;
    }
}

} // namespace velmora
