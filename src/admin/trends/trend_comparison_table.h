#pragma once

#include "admin/trends/diagnostic_trends.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <vector>

namespace velmora {

// The trends sheet's table: a heading row, then one row per metric with its current and previous
// values and its change per second, each followed by a divider. Names wrap onto a second line and
// are cut short after it; the whole name shows in a tooltip.
//
// The rows are painted, not built: the InnoDB Metrics page has several hundred metrics and a
// new sample arrives every five seconds, so a row costs no widget and a paint touches only the
// rows inside the exposed area. The height follows the width, so a scroll area around it scrolls
// through all rows.
class TrendComparisonTable : public QWidget {
    Q_OBJECT

public:
    static constexpr int valueColumnWidth = 110;
    static constexpr int columnSpacing = 8;
    static constexpr int rowSpacing = 8;
    static constexpr int maximumNameLines = 2;

    enum Column { metric, current, previous, change };

    explicit TrendComparisonTable(QWidget *parent = nullptr);

    void setEntries(std::vector<DiagnosticTrends::Comparison> entries);
    int entryCount() const { return int(entries_.size()); }

    // The heading of a column.
    static QString heading(Column column);
    // What the row of `entry` shows in `column`, in the locale current at the call.
    QString text(int entry, Column column) const;
    // The change's colour: teal for a rise, the secondary colour otherwise.
    QColor changeColour(int entry) const;
    // How many lines the row's name takes at the current width: 1 or 2.
    int nameLineCount(int entry) const;
    // Where the row of `entry` lies.
    QRect rowRect(int entry) const;
    // Where the row of `entry` shows `column`.
    QRect cellRect(int entry, Column column) const;

    // Room kept free at the right edge, after the last column: the gap before a scroll bar, and
    // the scroll bar itself where the style draws it over the content. columnSpacing unless set.
    void setTrailingRoom(int pixels);
    int trailingRoom() const { return trailingRoom_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    // The top of every row, and the bottom of the last, at `width`.
    std::vector<int> rowTops(int width) const;
    int nameLines(const QString &name, int width) const;
    int nameWidth(int width) const;
    int headingHeight() const;
    int lineHeight() const;
    // The name's lines as drawn: wrapped, and cut short with an ellipsis after the last.
    QStringList nameLinesText(const QString &name, int width) const;
    QRect columnRect(const QRect &row, Column column) const;
    void relayout();

    std::vector<DiagnosticTrends::Comparison> entries_;
    std::vector<QString> names_;
    std::vector<int> tops_;
    int trailingRoom_ = columnSpacing;
};

} // namespace velmora
