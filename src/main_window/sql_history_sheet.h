#pragma once

#include <QDialog>

namespace velmora {

class DatabaseModel;

// The executed statements, to filter, reopen in a new tab or clear. For now a sheet that says
// the history is not available yet; "Done" dismisses it.
class SQLHistorySheet : public QDialog {
    Q_OBJECT

public:
    explicit SQLHistorySheet(DatabaseModel &model, QWidget *parent = nullptr);

private:
    DatabaseModel &model_;
};

} // namespace velmora
