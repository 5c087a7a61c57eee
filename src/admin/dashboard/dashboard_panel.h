#pragma once

#include "admin/dashboard/dashboard_metrics.h"

#include <QColor>
#include <QWidget>

class QLabel;

namespace velmora {

// One panel of the live dashboard: a title with a dot in the panel's tint, the newest reading
// and a chart of all readings (a light area under a line). It keeps nothing but its widgets:
// `setReadings` replaces everything it shows.
class TimeSeriesChart;

class DashboardPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int padding = 14;
    static constexpr int cornerRadius = 12;
    static constexpr int chartHeight = 130;
    static constexpr qreal areaOpacity = 0.14;
    static constexpr qreal lineWidth = 2.5;

    DashboardPanel(const DashboardMetrics::Panel &panel, const QColor &tint, QWidget *parent = nullptr);

    void setReadings(const std::vector<DashboardMetrics::Reading> &readings);

    QString title() const;
    QString valueText() const;
    bool collecting() const { return collecting_; }
    QColor tint() const { return tint_; }
    // The chart's points, in order: (msecs since the epoch, value).
    QList<QPointF> chartPoints() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showValue(const QString &text, bool collecting);

    DashboardMetrics::Panel panel_;
    QColor tint_;
    bool collecting_ = true;
    QLabel *title_ = nullptr;
    QLabel *value_ = nullptr;
    TimeSeriesChart *chart_ = nullptr;
};

} // namespace velmora
