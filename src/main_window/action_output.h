#pragma once

#include <QWidget>

namespace velmora {

class DatabaseModel;
class MainView;

// The outcome of the last operation under the results. For now an empty panel.
class ActionOutput : public QWidget {
    Q_OBJECT

public:
    ActionOutput(MainView &view, DatabaseModel &model, QWidget *parent = nullptr);

private:
    MainView &view_;
    DatabaseModel &model_;
};

} // namespace velmora
