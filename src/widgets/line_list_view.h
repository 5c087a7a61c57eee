#pragma once

#include <QList>
#include <QScrollArea>
#include <QString>
#include <QStringList>

#include <vector>

class QLabel;
class QVBoxLayout;

namespace velmora {

// A short list of texts, one per line, in a frameless, transparent scroll view: each line is
// wrapped to the full width, lines are 6 apart, and the view is as high as its lines up to its
// maximum height, past which it scrolls. The lines are plain text, never markup. The view's font
// is the lines' font.
class LineListView : public QScrollArea {
    Q_OBJECT

public:
    // `maximumHeight` is the widget's maximum height; setMaximumHeight changes it later.
    explicit LineListView(int maximumHeight, QWidget *parent = nullptr);

    QStringList lines() const { return lines_; }
    void setLines(const QStringList &lines);
    // The labels showing the lines, in line order.
    QList<QLabel *> lineLabels() const;

    // Whether the lines' text can be selected and copied with the mouse and the keyboard. Off
    // at first.
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool selectable);

    // A symbol of the icon map shown before every line; empty (the default) shows none.
    QString symbol() const { return symbol_; }
    void setSymbol(const QString &symbol);

    // Room above the first line and below the last, inside the scrolled area. None at first.
    int verticalPadding() const;
    void setVerticalPadding(int padding);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Row {
        QWidget *widget;
        QLabel *symbol;
        QLabel *text;
    };

    Row makeRow();
    void applySymbol(const Row &row) const;
    int contentHeight(int viewportWidth) const;

    QStringList lines_;
    QString symbol_;
    bool selectable_ = false;
    QWidget *content_;
    QVBoxLayout *stack_;
    std::vector<Row> rows_;
};

} // namespace velmora
