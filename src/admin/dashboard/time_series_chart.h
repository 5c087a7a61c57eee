#pragma once

#include <QChartView>
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPointF>

#include <vector>

class QAreaSeries;
class QDateTimeAxis;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace velmora {

// A chart of one series over time, drawn in one tint: a light area filled down to zero under a
// line, optionally with a mark at every point; times along the bottom, values at the leading
// edge. The live dashboard's panels and the trends sheet share it, so both read alike.
class TimeSeriesChart : public QChartView {
    Q_OBJECT

public:
    struct Style {
        QColor tint;
        qreal areaOpacity = 0.14;
        qreal lineWidth = 2.5;
        bool pointMarks = false;
    };

    struct Point {
        QDateTime time;
        double value = 0;
    };

    explicit TimeSeriesChart(const Style &style, QWidget *parent = nullptr);

    // Replaces everything drawn. No points shows empty axes over the last few seconds.
    void setPoints(const std::vector<Point> &points);
    // The tint may change with what is shown (the trends sheet colours by metric).
    void setTint(const QColor &tint);
    QColor tint() const { return style_.tint; }

    // The drawn points, in order: (msecs since the epoch, value).
    QList<QPointF> points() const;
    bool drawsPointMarks() const;

private:
    void applyTint();
    void setValueLabelDecimals();

    Style style_;
    QLineSeries *line_ = nullptr;
    QLineSeries *areaUpper_ = nullptr;
    QAreaSeries *area_ = nullptr;
    QScatterSeries *marks_ = nullptr;
    QDateTimeAxis *timeAxis_ = nullptr;
    QValueAxis *valueAxis_ = nullptr;
};

} // namespace velmora
