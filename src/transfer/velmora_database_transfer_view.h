#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace velmora {

class DatabaseModel;
class SegmentedControl;
class TransferChecklist;
class TransferController;

// The "Database Import / Export" dialog, shown as a sheet over the main window: a database of
// the model's selected profile, its tables and views to export with the export options, or the
// import, and the progress of the running operation. Its state lives in a TransferController,
// made afresh for each showing; "Close" (or any other way of closing) asks a running operation to
// stop and goes at once, and the controller lives on until that operation's clean-up has run.
class VelmoraDatabaseTransferView : public QDialog {
    Q_OBJECT

public:
    explicit VelmoraDatabaseTransferView(DatabaseModel &model, QWidget *parent = nullptr);
    ~VelmoraDatabaseTransferView() override;

    TransferController &controller() const { return *controller_; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildModePicker();
    QWidget *buildConnectionGroup();
    QWidget *buildExportOptions();
    QWidget *buildImportOptions();
    QWidget *buildActionRow();
    void presentImportConfirmation();

    void syncConnection();
    void syncDatabases();
    void syncOptions();
    void syncChecklists();
    void syncMode();
    void syncActions();

    TransferController *controller_;
    bool firstShown_ = false;

    SegmentedControl *mode_ = nullptr;
    QLabel *connectionValue_ = nullptr;
    QComboBox *databasePicker_ = nullptr;
    QProgressBar *databaseSpinner_ = nullptr;
    QPushButton *refreshDatabases_ = nullptr;

    QGroupBox *exportGroup_ = nullptr;
    QGroupBox *importGroup_ = nullptr;
    QCheckBox *exportStructure_ = nullptr;
    QCheckBox *exportData_ = nullptr;
    QCheckBox *includeDrop_ = nullptr;
    QCheckBox *includeViews_ = nullptr;
    QCheckBox *includeTriggers_ = nullptr;
    QCheckBox *includeRoutines_ = nullptr;
    TransferChecklist *tables_ = nullptr;
    QWidget *loadingTables_ = nullptr;
    QLabel *noTables_ = nullptr;
    TransferChecklist *views_ = nullptr;

    QPushButton *verifyBackup_ = nullptr;
    QPushButton *verifyRestored_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QPushButton *primary_ = nullptr;
};

} // namespace velmora
