#pragma once

#include <QColor>
#include <QWidget>

class QLabel;
class QToolButton;

namespace velmora {

class DatabaseModel;
class MainView;

// The outcome of the last operation, under the results: the model's status line with a mark
// (a red cross while it reports a failure, a green check otherwise) and the current result's
// message. Its chevron hides it for the rest of the window's life.
class ActionOutput : public QWidget {
    Q_OBJECT

public:
    static constexpr int headerHeight = 26;
    static constexpr int markSize = 16;

    ActionOutput(MainView &view, DatabaseModel &model, QWidget *parent = nullptr);

    QToolButton *collapseButton() const { return collapse_; }
    QLabel *markLabel() const { return mark_; }
    QLabel *statusLabel() const { return status_; }
    QLabel *messageLabel() const { return message_; }
    // The mark shown now: its symbol name and colour.
    const QString &markSymbol() const { return markSymbol_; }
    QColor markColour() const { return markColour_; }

private:
    void refresh();

    MainView &view_;
    DatabaseModel &model_;
    QToolButton *collapse_ = nullptr;
    QLabel *mark_ = nullptr;
    QLabel *status_ = nullptr;
    QLabel *message_ = nullptr;
    QString markSymbol_;
    QColor markColour_;
};

} // namespace velmora
