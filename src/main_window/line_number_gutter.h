#pragma once

#include <QFont>
#include <QList>
#include <QRect>
#include <QWidget>

namespace velmora {

class SQLTextView;

// The numbers beside the editor's lines. Each visible line's number is painted level with the
// line's first row and moves with the text as it scrolls; a wrapped line keeps one number. The
// count follows the text: one number per line feed, plus one. The gutter takes no pointer input.
class LineNumberGutter : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumGutterWidth = 48;
    static constexpr int horizontalPadding = 9;

    explicit LineNumberGutter(SQLTextView *text, QWidget *parent = nullptr);

    // A number on screen and where it is painted, in this widget's coordinates.
    struct Row {
        int number;
        QRect rect;
    };
    QList<Row> rows() const;

    static QFont numberFont();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void fitWidth();

    SQLTextView *text_;
    int digits_ = 0;
};

} // namespace velmora
