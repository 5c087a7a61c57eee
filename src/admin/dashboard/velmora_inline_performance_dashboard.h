#pragma once

#include "admin/trends/diagnostic_sample.h"

#include <QWidget>

#include <vector>

class QGridLayout;
class QLabel;

namespace velmora {

class DashboardPanel;

// The live dashboard above the server counters: six panels, each the newest value of one status
// variable (four of them as rates per second) with a chart of its history. It has no state of
// its own: `setSamples` redraws everything from the list handed over, oldest first.
class VelmoraInlinePerformanceDashboard : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumPanelWidth = 270;
    static constexpr int spacing = 12;

    explicit VelmoraInlinePerformanceDashboard(QWidget *parent = nullptr);

    void setSamples(const std::vector<DiagnosticSample> &samples);

    const std::vector<DashboardPanel *> &panels() const { return panels_; }
    QString sampleCountText() const;
    // As many columns as fit at `minimumPanelWidth`, sharing the width.
    static int columnCount(int width);
    int currentColumnCount() const { return columns_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrangePanels(int columns);

    std::vector<DashboardPanel *> panels_;
    QLabel *sampleCount_ = nullptr;
    QGridLayout *grid_ = nullptr;
    int columns_ = 0;
};

} // namespace velmora
