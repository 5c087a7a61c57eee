#pragma once

#include "wire/query_result.h"

#include <QString>
#include <QWidget>

namespace velmora {

// The status counters of a result as cards: one grid cell per row, in the server's order, the
// row's first cell as the caption and its second as the value. A row with fewer than two cells
// leaves its cell empty. As many columns as fit at `minimumCardWidth`, sharing the width.
//
// The cards are painted, not built: a result of several hundred rows (the variables list, shown
// here after a change of page) costs no widget per row, and a paint touches only the grid lines
// inside the exposed area. The widget's height follows its width, so a scroll area around it
// scrolls through all rows.
class CounterGrid : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumCardWidth = 180;
    static constexpr int spacing = 12;
    static constexpr int padding = 14;
    static constexpr int minimumContentHeight = 90;
    static constexpr int cornerRadius = 10;
    static constexpr qreal valueSize = 23;
    // How far the value shrinks to fit its card before it is cut short.
    static constexpr qreal minimumValueScale = 0.65;

    explicit CounterGrid(QWidget *parent = nullptr);

    void setResult(const QueryResult &result);
    const QueryResult &result() const { return result_; }

    // One cell per row of the result; a cell without a card is empty.
    int cellCount() const { return int(result_.rows.size()); }
    bool hasCard(int cell) const;
    // What the card of `cell` shows: the variable's name with spaces for underscores, and the
    // value as the server sent it. Empty for a cell without a card.
    QString caption(int cell) const;
    QString value(int cell) const;

    int columnCount(int width) const;
    // Where the card of `cell` lies at the current width.
    QRect cellRect(int cell) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    int cardHeight() const;
    int cellAt(const QPoint &point) const;
    void paintCard(QPainter &painter, int cell, const QRect &card) const;

    QueryResult result_;
};

} // namespace velmora
