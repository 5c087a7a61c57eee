#pragma once

#include <QString>
#include <QWidget>

#include <vector>

class QAbstractButton;
class QButtonGroup;

namespace velmora {

// A row of exclusive, checkable segments sharing the row's width, one of which is chosen: the
// plan sheet's format and the transfer dialog's operation. `chosen` is emitted only for the user's
// clicks; setCurrent() follows the state without echoing it back.
class SegmentedControl : public QWidget {
    Q_OBJECT

public:
    struct Segment {
        const char *objectName;
        QString title;
        int id;
    };

    SegmentedControl(const QString &accessibleName, const std::vector<Segment> &segments, QWidget *parent);

    void setCurrent(int id);
    QAbstractButton *button(int id) const;

signals:
    void chosen(int id);

private:
    QButtonGroup *group_;
};

} // namespace velmora
