/*
 * Builds a row of checkable tool buttons inside one exclusive button group, each registered under
 * its segment's id, and relays the group's idClicked as chosen. idClicked fires only on clicks, so
 * setCurrent's checking emits nothing.
 */
#include "widgets/segmented_control.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace velmora {

SegmentedControl::SegmentedControl(const QString &accessibleName, const std::vector<Segment> &segments,
                                   QWidget *parent)
    : QWidget(parent), group_(new QButtonGroup(this))
{
    setAccessibleName(accessibleName);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Exclusive: checking one segment unchecks the previous one. No segment is checked until
    // setCurrent or a click.
    group_->setExclusive(true);
    for (const Segment &s : segments) {
        auto *segment = new QToolButton(this);
        segment->setObjectName(QLatin1String(s.objectName));
        segment->setText(s.title);
        segment->setCheckable(true);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The id is what chosen carries and what setCurrent and button look up.
        group_->addButton(segment, s.id);
        row->addWidget(segment);
    }
    connect(group_, &QButtonGroup::idClicked, this, &SegmentedControl::chosen);
}

void SegmentedControl::setCurrent(int id)
{
    // An id that no segment has is ignored, and the checked segment stays as it is.
    if (QAbstractButton *segment = group_->button(id)) segment->setChecked(true);
}

QAbstractButton *SegmentedControl::button(int id) const
{
    return group_->button(id);
}

} // namespace velmora
