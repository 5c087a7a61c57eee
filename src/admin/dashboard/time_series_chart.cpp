#include "admin/dashboard/time_series_chart.h"

#include "widgets/colour_scheme.h"
#include "widgets/sheet_text.h"

#include <QAreaSeries>
#include <QChart>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QLocale>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace velmora {
namespace {

// Four value marks fit the dashboard's short charts; more would overlap and be cut short.
constexpr int kValueMarks = 4;
constexpr qreal kPointMarkSize = 7;
// A single point, or points at one moment, still need a time span to be drawn across.
constexpr qint64 kMinimumSpanMsecs = 10'000;

} // namespace

TimeSeriesChart::TimeSeriesChart(const Style &style, QWidget *parent) : QChartView(parent), style_(style)
{
    auto *chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->setBackgroundRoundness(0);

    areaUpper_ = new QLineSeries(chart);
    area_ = new QAreaSeries(areaUpper_);
    area_->setPen(Qt::NoPen);
    line_ = new QLineSeries;
    chart->addSeries(area_);
    chart->addSeries(line_);
    std::vector<QAbstractSeries *> series = {area_, line_};
    if (style_.pointMarks) {
        marks_ = new QScatterSeries;
        marks_->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        marks_->setMarkerSize(kPointMarkSize);
        marks_->setPen(Qt::NoPen);
        chart->addSeries(marks_);
        series.push_back(marks_);
    }

    timeAxis_ = new QDateTimeAxis;
    timeAxis_->setFormat(QStringLiteral("HH:mm:ss"));
    timeAxis_->setTickCount(3);
    valueAxis_ = new QValueAxis;
    // Values read as the panels and tables write them: in the user's locale, digits grouped,
    // never in exponent form.
    chart->setLocalizeNumbers(true);
    chart->setLocale(QLocale());
    valueAxis_->setTickCount(kValueMarks);
    for (QAbstractAxis *axis : {static_cast<QAbstractAxis *>(timeAxis_), static_cast<QAbstractAxis *>(valueAxis_)}) {
        axis->setLabelsFont(uiFont(TextStyle::caption));
        axis->setGridLineColor(secondaryText(palette()).lighter(160));
    }
    chart->addAxis(timeAxis_, Qt::AlignBottom);
    chart->addAxis(valueAxis_, Qt::AlignLeft);
    for (QAbstractSeries *s : series) {
        s->attachAxis(timeAxis_);
        s->attachAxis(valueAxis_);
    }

    // The view made a chart of its own and hands back its ownership on replacement.
    QChart *unused = this->chart();
    setChart(chart);
    delete unused;
    setRenderHint(QPainter::Antialiasing);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("background: transparent"));
    applyTint();
    setPoints({});
}

void TimeSeriesChart::setTint(const QColor &tint)
{
    if (tint == style_.tint) return;
    style_.tint = tint;
    applyTint();
}

void TimeSeriesChart::applyTint()
{
    QColor fill = style_.tint;
    fill.setAlphaF(float(style_.areaOpacity));
    area_->setBrush(fill);
    QPen pen(style_.tint);
    pen.setWidthF(style_.lineWidth);
    line_->setPen(pen);
    if (marks_) marks_->setBrush(style_.tint);
}

void TimeSeriesChart::setPoints(const std::vector<Point> &points)
{
    QList<QPointF> drawn;
    drawn.reserve(qsizetype(points.size()));
    for (const Point &point : points) drawn.append(QPointF(qreal(point.time.toMSecsSinceEpoch()), point.value));
    areaUpper_->replace(drawn);
    line_->replace(drawn);
    if (marks_) marks_->replace(drawn);

    if (points.empty()) {
        const QDateTime now = QDateTime::currentDateTime();
        timeAxis_->setRange(now.addMSecs(-kMinimumSpanMsecs), now);
        valueAxis_->setRange(0, 1);
        setValueLabelDecimals();
        return;
    }
    QDateTime first = points.front().time;
    const QDateTime last = points.back().time;
    if (first.msecsTo(last) < kMinimumSpanMsecs) first = last.addMSecs(-kMinimumSpanMsecs);
    timeAxis_->setRange(first, last);

    // The area is filled down to zero, so the value axis takes zero in.
    const auto [low, high] = std::minmax_element(points.begin(), points.end(),
                                                 [](const Point &a, const Point &b) { return a.value < b.value; });
    const double bottom = std::min(0.0, low->value);
    double top = std::max(0.0, high->value);
    if (top == bottom) top = bottom + 1;
    valueAxis_->setRange(bottom, top);
    valueAxis_->setTickCount(kValueMarks);
    valueAxis_->applyNiceNumbers();
    setValueLabelDecimals();
}

void TimeSeriesChart::setValueLabelDecimals()
{
    // As many decimals as tell the marks apart, none from a step of one up. With localized
    // numbers the chart reads "%.Nf" as the locale's own fixed-point text.
    const double step = (valueAxis_->max() - valueAxis_->min()) / std::max(1, valueAxis_->tickCount() - 1);
    const int decimals = step >= 1 || step <= 0 ? 0 : std::min(6, int(std::ceil(-std::log10(step) - 1e-9)));
    valueAxis_->setLabelFormat(QStringLiteral("%.%1f").arg(decimals));
}

QList<QPointF> TimeSeriesChart::points() const
{
    return line_->points();
}

bool TimeSeriesChart::drawsPointMarks() const
{
    return marks_ != nullptr;
}

} // namespace velmora
