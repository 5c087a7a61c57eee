#pragma once

#include "admin/trends/diagnostic_sample.h"
#include "admin/velmora_admin_page.h"

#include <QColor>
#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace velmora {

class ContentUnavailableView;
class TimeSeriesChart;
class TrendComparisonTable;

// The trends sheet of a trend page: a chart of one chosen metric over the screen's samples, a
// table comparing every metric of the newest sample with the one before it, and notes. It shows
// the samples it is handed and nothing else: nothing is stored, queried or sent. The screen
// hands it new samples as they arrive; the chosen metric stays for as long as the sheet does.
class VelmoraDiagnosticTrendsView : public QDialog {
    Q_OBJECT

public:
    static constexpr int minimumSheetWidth = 820;
    static constexpr int minimumSheetHeight = 480;
    static constexpr int chartHeight = 205;
    static constexpr int pickerMaximumWidth = 480;
    static constexpr qreal areaOpacity = 0.13;

    VelmoraDiagnosticTrendsView(VelmoraAdminPage page, std::vector<DiagnosticSample> samples,
                                QWidget *parent = nullptr);

    // Shows the screen's current page and samples, oldest first; the chosen metric is kept.
    void setContent(VelmoraAdminPage page, std::vector<DiagnosticSample> samples);

    VelmoraAdminPage page() const { return page_; }
    const std::vector<DiagnosticSample> &samples() const { return samples_; }

    // The metric chosen in the picker; empty until the picker first shows.
    const std::string &selectedMetric() const { return selectedMetric_; }
    void setSelectedMetric(const std::string &metric);
    // The metric the chart shows.
    std::string activeMetric() const;
    QColor chartTint() const;

    QString titleText() const;
    QString samplesText() const;
    // Whether the picker row and the chart show: only while the newest sample has metrics.
    bool showsMetrics() const;
    // Whether the comparison table shows, rather than "More samples needed".
    bool showsTable() const;

    QComboBox *metricPicker() const { return picker_; }
    TimeSeriesChart *chart() const { return chart_; }
    TrendComparisonTable *table() const { return table_; }
    ContentUnavailableView *moreSamplesNeeded() const { return moreSamplesNeeded_; }
    QLabel *liveSamplesLabel() const { return liveSamples_; }
    QPushButton *closeButton() const { return close_; }

private:
    QWidget *buildMetricSection();
    void sync();
    void syncPicker(const std::vector<std::string> &names);

    VelmoraAdminPage page_;
    std::vector<DiagnosticSample> samples_;
    std::string selectedMetric_;
    std::vector<std::string> pickerNames_;

    QLabel *title_ = nullptr;
    QLabel *samplesText_ = nullptr;
    QWidget *metricSection_ = nullptr;
    QComboBox *picker_ = nullptr;
    QLabel *liveSymbol_ = nullptr;
    QLabel *liveSamples_ = nullptr;
    TimeSeriesChart *chart_ = nullptr;
    QStackedWidget *tableArea_ = nullptr;
    TrendComparisonTable *table_ = nullptr;
    ContentUnavailableView *moreSamplesNeeded_ = nullptr;
    QPushButton *close_ = nullptr;
};

} // namespace velmora
