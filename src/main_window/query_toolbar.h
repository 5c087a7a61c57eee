#pragma once

#include <QWidget>

namespace velmora {

class DatabaseModel;
class MainView;

// The bar of editor actions between the tab strip and the editor. For now an empty bar of its
// height.
class QueryToolbar : public QWidget {
    Q_OBJECT

public:
    QueryToolbar(MainView &view, DatabaseModel &model, QWidget *parent = nullptr);

private:
    MainView &view_;
    DatabaseModel &model_;
};

} // namespace velmora
