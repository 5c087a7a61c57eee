#pragma once

#include <QLayout>

#include <optional>
#include <vector>

namespace velmora {

class CollapsibleButton;

// A row of controls that makes room in a set order when its bar is narrower than the controls
// want: nothing overlaps and nothing is cut off at the edge. Every item has its size hint while
// that fits. When it does not, the row takes the stages in turn, from the lowest number up, and
// stops at the first one that makes everything fit:
//  - a shrinking item narrows from its hint towards the width given for that stage (a label
//    that elides, a field that gets shorter);
//  - a collapsing button switches to its compact form (its symbol alone).
// Within the stage that is reached, its shrinking items share the shortfall; room left over
// after a collapse goes back to the items of the earlier stages, the latest first. Items with no
// stage keep their hint; stretches take whatever is left at the widest.
//
// A group is a widget whose own layout is a row of this kind: its controls come and go together
// (the group is shown or hidden as one) but give way as if they stood in this row, at the stages
// they were given in the group's row, so the stage numbers of the two rows are one sequence.
//
// Items sit side by side with spacing() between them (none next to a stretch) and are centred
// vertically at their hinted height, or as high as the row when they expand that way.
class GiveWayRow : public QLayout {
    Q_OBJECT

public:
    explicit GiveWayRow(QWidget *parent = nullptr);
    ~GiveWayRow() override;

    void addStretch();
    // `widget` is `widest` pixels wide while there is room (its size hint when negative), and
    // from `stage` on may narrow to `narrowest` (its minimum size when negative).
    void addShrinking(QWidget *widget, int stage, int narrowest, int widest = -1);
    // A further stage for a shrinking item already in the row: from `stage` on it may narrow on
    // down to `narrowest`.
    void narrowFurther(QWidget *widget, int stage, int narrowest);
    // From `stage` on the button is compact.
    void addCollapsing(CollapsibleButton *button, int stage);
    // `container` must already be laid out by a row of this kind.
    void addGroup(QWidget *container);

    // QLayout
    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect &rect) override;

private:
    struct Step {
        int stage;
        int narrowest;
    };
    struct Entry {
        QLayoutItem *item = nullptr;
        bool stretch = false;
        int widest = -1;
        std::vector<Step> steps;              // shrinking: stages ascending
        CollapsibleButton *button = nullptr;  // collapsing
        int collapseStage = 0;
        GiveWayRow *group = nullptr;          // a group's own row
    };
    // The widths a group's row was given by the row it stands in, for a room that wide.
    struct Plan {
        int room;
        std::vector<int> widths;
        std::vector<bool> compact;
    };

    Entry *entryFor(QWidget *widget);
    static bool shown(const Entry &entry);
    static int fullWidth(const Entry &entry);
    // The narrowest the entry may be once every stage up to `stage` is taken.
    static int floorAt(const Entry &entry, int stage);
    // The width of each item for a row `room` pixels wide (margins excluded), and whether each
    // collapsing button is compact.
    static std::vector<int> widthsFor(const std::vector<const Entry *> &items, int gaps, int room,
                                      std::vector<bool> &compact);
    // The shown items of this row with those of its groups in their places, and the spacing
    // between all of them.
    void flatten(std::vector<const Entry *> &items, int &gaps) const;
    // Lays out the row's own items at the widths of its flattened items, from `x` on, and hands
    // each group its share.
    void place(const QRect &area, const std::vector<int> &widths, const std::vector<bool> &compact);

    std::vector<Entry> entries_;
    std::optional<Plan> plan_;
};

} // namespace velmora
