/*
 * Draws one dashboard panel as a rounded card: a title with a dot in the panel's tint, the newest
 * value as text, and a chart whose area is filled from the line down to zero. setReadings is the
 * panel's data entry point; it passes the readings to DashboardMetrics::panelValueText for the
 * text and plots the same readings as (msecs since the epoch, value) points. An empty list
 * switches the value label to a secondary caption style and shows a ten-second span ending now.
 * The area and the line share one point list and both axes, so they cover the same range.
 */
#include "admin/dashboard_panel.h"

#include "widgets/colour_scheme.h"
#include "widgets/sheet_text.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPainterPath>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {
namespace {

constexpr int kDotSize = 9;
constexpr int kValueMarks = 4;
constexpr qreal kValueSize = 24;
constexpr int kSpacing = 10;
// A single reading, or readings at one moment, still need a time span to be drawn across.
constexpr qint64 kMinimumSpanMsecs = 10'000;

// The filled circle in the panel's tint beside the title.
class TintDot : public QWidget {
public:
    // A fixed square, so the dot keeps its size whatever room the title row gives it.
    TintDot(const QColor &tint, QWidget *parent) : QWidget(parent), tint_(tint)
    {
        setObjectName(QStringLiteral("tintDot"));
        setFixedSize(kDotSize, kDotSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint_);
        painter.drawEllipse(rect());
    }

private:
    QColor tint_;
};

} // namespace

DashboardPanel::DashboardPanel(const DashboardMetrics::Panel &panel, const QColor &tint, QWidget *parent)
    : QWidget(parent), panel_(panel), tint_(tint)
{
    setObjectName(QStringLiteral("dashboardPanel"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(kSpacing);

    auto *titleRow = new QHBoxLayout;
    title_ = plainLabel(panel.title, uiFont(TextStyle::headline, QFont::DemiBold), this, "panelTitle");
    titleRow->addWidget(title_);
    titleRow->addStretch(1);
    titleRow->addWidget(new TintDot(tint, this));
    column->addLayout(titleRow);

    value_ = plainLabel(QString(), this, "panelValue");
    column->addWidget(value_);

    chart_ = new QChart;
    chart_->legend()->hide();
    chart_->setBackgroundVisible(false);
    chart_->setMargins(QMargins(0, 0, 0, 0));
    chart_->setBackgroundRoundness(0);

    // The area's upper edge is its own line series, parented to the chart and fed the same points
    // as line_; with no lower series the area fills down to the axis at zero.
    areaUpper_ = new QLineSeries(chart_);
    area_ = new QAreaSeries(areaUpper_);
    QColor fill = tint;
    // Only the fill is see-through; the line keeps the full tint.
    fill.setAlphaF(float(areaOpacity));
    area_->setBrush(fill);
    area_->setPen(Qt::NoPen);
    line_ = new QLineSeries;
    QPen pen(tint);
    pen.setWidthF(lineWidth);
    line_->setPen(pen);
    chart_->addSeries(area_);
    chart_->addSeries(line_);

    timeAxis_ = new QDateTimeAxis;
    timeAxis_->setFormat(QStringLiteral("HH:mm:ss"));
    timeAxis_->setTickCount(3);
    valueAxis_ = new QValueAxis;
    // Four significant digits: 0.01234 reads 0.01234, while 12345 reads 1.234e+04.
    valueAxis_->setLabelFormat(QStringLiteral("%.4g"));
    valueAxis_->setTickCount(kValueMarks);
    for (QAbstractAxis *axis : {static_cast<QAbstractAxis *>(timeAxis_), static_cast<QAbstractAxis *>(valueAxis_)}) {
        axis->setLabelsFont(uiFont(TextStyle::caption));
        axis->setGridLineColor(secondaryText(palette()).lighter(160));
    }
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(valueAxis_, Qt::AlignLeft);
    for (QAbstractSeries *series : {static_cast<QAbstractSeries *>(area_), static_cast<QAbstractSeries *>(line_)}) {
        series->attachAxis(timeAxis_);
        series->attachAxis(valueAxis_);
    }

    // The view takes the chart, and with it the series and axes added to it.
    chartView_ = new QChartView(chart_, this);
    chartView_->setObjectName(QStringLiteral("panelChart"));
    chartView_->setRenderHint(QPainter::Antialiasing);
    chartView_->setFixedHeight(chartHeight);
    chartView_->setFrameShape(QFrame::NoFrame);
    chartView_->setStyleSheet(QStringLiteral("background: transparent"));
    column->addWidget(chartView_);

    // Starts empty, so the panel shows its empty-state text and axes before the first readings
    // arrive.
    setReadings({});
}

void DashboardPanel::setReadings(const std::vector<DashboardMetrics::Reading> &readings)
{
    // Whether the list is empty picks the style; panelValueText supplies the text in both cases.
    showValue(DashboardMetrics::panelValueText(readings, panel_.rate), readings.empty());

    QList<QPointF> points;
    points.reserve(qsizetype(readings.size()));
    for (const DashboardMetrics::Reading &reading : readings)
        points.append(QPointF(qreal(reading.time.toMSecsSinceEpoch()), reading.value));
    // Both series get the same list, so the filled edge lies exactly under the line.
    areaUpper_->replace(points);
    line_->replace(points);

    if (readings.empty()) {
        const QDateTime now = QDateTime::currentDateTime();
        timeAxis_->setRange(now.addMSecs(-kMinimumSpanMsecs), now);
        // A fixed 0 to 1 gives the empty chart a value axis with height.
        valueAxis_->setRange(0, 1);
        return;
    }
    QDateTime first = readings.front().time;
    QDateTime last = readings.back().time;
    // Readings at 10:00:00 and 10:00:04 span 4000 ms, under 10000, so the axis runs from 09:59:54
    // to 10:00:04; a single reading is handled the same way.
    if (first.msecsTo(last) < kMinimumSpanMsecs) first = last.addMSecs(-kMinimumSpanMsecs);
    timeAxis_->setRange(first, last);

    // The area is filled down to zero, so the value axis takes zero in.
    const auto [low, high] = std::minmax_element(readings.begin(), readings.end(),
                                                 [](const auto &a, const auto &b) { return a.value < b.value; });
    double bottom = std::min(0.0, low->value);
    double top = std::max(0.0, high->value);
    // Values all zero, as with a rate at rest, give bottom = top = 0, and the range becomes 0 to
    // 1; values from -3 to 5 keep -3 to 5.
    if (top == bottom) top = bottom + 1;
    valueAxis_->setRange(bottom, top);
    // Four marks fit the chart's height; more would overlap and be cut short.
    valueAxis_->setTickCount(kValueMarks);
    // applyNiceNumbers widens the range to round steps and may change the tick count, which is why
    // the count is reset before it on every call.
    valueAxis_->applyNiceNumbers();
}

QString DashboardPanel::title() const
{
    return title_->text();
}

QString DashboardPanel::valueText() const
{
    return value_->text();
}

QList<QPointF> DashboardPanel::chartPoints() const
{
    return line_->points();
}

void DashboardPanel::showValue(const QString &text, bool collecting)
{
    // Records whether the panel is in its empty state, as the value label's style is chosen from
    // it.
    collecting_ = collecting;
    value_->setText(text);
    if (collecting) {
        value_->setFont(uiFont(TextStyle::caption));
        makeSecondary(value_);
    } else {
        value_->setFont(uiFont(kValueSize, QFont::DemiBold));
        // The value style undoes the caption style: large font, the window-text role, then the
        // tint as text colour.
        value_->setForegroundRole(QPalette::WindowText);
        setTextColour(value_, tint_);
    }
}

// Paints the panel's rounded card in the palette's base colour; the child widgets draw on top of
// it.
void DashboardPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, palette().color(QPalette::Base));
}

} // namespace velmora
