#pragma once

#include <QWidget>

namespace velmora {

class DatabaseModel;
class MainView;

// The current result with its filter, sorting, paging and export. For now an empty panel.
class ResultsPanel : public QWidget {
    Q_OBJECT

public:
    ResultsPanel(MainView &view, DatabaseModel &model, QWidget *parent = nullptr);

private:
    MainView &view_;
    DatabaseModel &model_;
};

} // namespace velmora
