#pragma once

#include "wire/uuid.h"

#include <QList>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QScrollArea;
class QToolButton;

namespace velmora {

class DatabaseModel;
class MainView;
class QueryTabItem;

// The strip of query tabs above the query toolbar: one item per tab of the model, in order, the
// active one on the text background; a click on a title activates that tab, its cross closes
// it, and "+" at the right end opens a new one. Many tabs scroll sideways while "+" stays in
// view. All tab state is the model's. Nothing in the strip takes the keyboard focus: after each
// of its clicks the editor has it.
class QueryTabBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int itemHeight = 30;

    QueryTabBar(MainView &view, DatabaseModel &model, QWidget *parent = nullptr);

    // The items, in strip order.
    QList<QueryTabItem *> items() const { return items_; }
    QToolButton *newTabButton() const { return newTab_; }
    QScrollArea *scrollArea() const { return scroll_; }

private:
    void syncTabs();
    void syncActive();

    MainView &view_;
    DatabaseModel &model_;
    QScrollArea *scroll_ = nullptr;
    QWidget *strip_ = nullptr;
    QHBoxLayout *stripLayout_ = nullptr;
    QToolButton *newTab_ = nullptr;
    QList<QueryTabItem *> items_;
};

// One tab of the strip: its title, which activates the tab, and a cross that closes it.
class QueryTabItem : public QWidget {
    Q_OBJECT

public:
    QueryTabItem(const Uuid &id, QWidget *parent = nullptr);

    const Uuid &id() const { return id_; }
    // The title as the model holds it; the button shows only its first line.
    const QString &title() const { return title_; }
    void setTitle(const QString &title);
    bool isActive() const { return active_; }
    void setActive(bool active);

    QToolButton *selectButton() const { return select_; }
    QToolButton *closeButton() const { return close_; }

signals:
    void selectClicked(const Uuid &id);
    void closeClicked(const Uuid &id);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Uuid id_;
    QString title_;
    bool active_ = false;
    QToolButton *select_ = nullptr;
    QToolButton *close_ = nullptr;
};

} // namespace velmora
