/*
 * Builds one dashboard panel as a column: a title row with a tint dot, a value label and a
 * fixed-height chart, all over a rounded card filled with the palette's Base colour. setReadings
 * is the only way data comes in. It sends the newest reading's text through showValue and gives
 * the chart one time-and-value point per reading. The constructor calls it with no readings, so a
 * new panel starts in the collecting look.
 */
#include "admin/dashboard/dashboard_panel.h"

#include "admin/dashboard/time_series_chart.h"
#include "widgets/colour_scheme.h"
#include "widgets/sheet_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velmora {
namespace {

constexpr int kDotSize = 9;
constexpr qreal kValueSize = 24;
constexpr int kSpacing = 10;

// The filled circle in the panel's tint beside the title.
class TintDot : public QWidget {
public:
    // The widget is square, so the ellipse drawn over rect() comes out as a circle.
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
    // The height is fixed to what the layout needs (title, value and the fixed chart height), so a
    // surrounding grid can stretch the width but not the height.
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

    chart_ = new TimeSeriesChart({tint, areaOpacity, lineWidth, false}, this);
    chart_->setObjectName(QStringLiteral("panelChart"));
    chart_->setFixedHeight(chartHeight);
    column->addWidget(chart_);

    // Starting with no readings puts the collecting text and its caption styling in place before
    // any sample arrives.
    setReadings({});
}

void DashboardPanel::setReadings(const std::vector<DashboardMetrics::Reading> &readings)
{
    // An empty list both picks the "Collecting samples…" text and switches the label to the
    // caption look.
    showValue(DashboardMetrics::panelValueText(readings, panel_.rate), readings.empty());

    std::vector<TimeSeriesChart::Point> points;
    points.reserve(readings.size());
    // Only the moment and the value reach the chart; the reading's id is dropped.
    for (const DashboardMetrics::Reading &reading : readings) points.push_back({reading.time, reading.value});
    chart_->setPoints(points);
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
    return chart_->points();
}

void DashboardPanel::showValue(const QString &text, bool collecting)
{
    collecting_ = collecting;
    value_->setText(text);
    // Each branch sets both the font and the colour, because the same label moves between the
    // collecting look and the value look as samples arrive or are cleared.
    if (collecting) {
        value_->setFont(uiFont(TextStyle::caption));
        makeSecondary(value_);
    } else {
        value_->setFont(uiFont(kValueSize, QFont::DemiBold));
        value_->setForegroundRole(QPalette::WindowText);
        setTextColour(value_, tint_);
    }
}

// Only the card background is painted here; the title, dot, value and chart are child widgets
// drawn on top of it.
void DashboardPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, palette().color(QPalette::Base));
}

} // namespace velmora
