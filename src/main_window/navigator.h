#pragma once

#include <QWidget>

namespace velmora {

class DatabaseModel;
class MainView;

// The left column of the main window: administration pages, the schema tree and the saved
// connections. For now an empty column in the navigator's colour.
class Navigator : public QWidget {
    Q_OBJECT

public:
    Navigator(MainView &view, DatabaseModel &model, QWidget *parent = nullptr);

private:
    MainView &view_;
    DatabaseModel &model_;
};

} // namespace velmora
