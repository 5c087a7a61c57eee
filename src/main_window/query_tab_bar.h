#pragma once

#include <QWidget>

namespace velmora {

class DatabaseModel;
class MainView;

// The strip of query tabs above the query toolbar. For now an empty strip of its height.
class QueryTabBar : public QWidget {
    Q_OBJECT

public:
    QueryTabBar(MainView &view, DatabaseModel &model, QWidget *parent = nullptr);

private:
    MainView &view_;
    DatabaseModel &model_;
};

} // namespace velmora
