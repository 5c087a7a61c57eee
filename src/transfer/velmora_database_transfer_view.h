#pragma once

#include <QDialog>

namespace velmora {

class DatabaseModel;

// The database transfer dialog (export, import, backup verification), shown as a sheet. It
// works for the model's selected profile; its "Close" button dismisses it.
class VelmoraDatabaseTransferView : public QDialog {
    Q_OBJECT

public:
    explicit VelmoraDatabaseTransferView(DatabaseModel &model, QWidget *parent = nullptr);

private:
    DatabaseModel &model_;
};

} // namespace velmora
