#pragma once

#include <QDialog>

namespace velmora {

class DatabaseModel;

// The saved queries, to filter, open in a new tab or delete. For now a sheet that says they
// are not available yet; "Done" dismisses it.
class SavedSQLQueriesSheet : public QDialog {
    Q_OBJECT

public:
    explicit SavedSQLQueriesSheet(DatabaseModel &model, QWidget *parent = nullptr);

private:
    DatabaseModel &model_;
};

} // namespace velmora
