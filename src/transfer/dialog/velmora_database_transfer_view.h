#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMessageBox;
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
// made afresh for each showing. While an operation runs, Escape does nothing, and "Close" or the
// window's own close button first asks, naming what stopping leaves behind, with "Keep Running"
// the default; confirmed, the operation is asked to stop and the dialog goes at once, and the
// controller lives on until that operation's clean-up has run. An operation that ends while the
// question is up takes the question down, and the dialog closes as asked. Either way the main
// window's status then tells how the operation ended.
class VelmoraDatabaseTransferView : public QDialog {
    Q_OBJECT

public:
    explicit VelmoraDatabaseTransferView(DatabaseModel &model, QWidget *parent = nullptr);
    ~VelmoraDatabaseTransferView() override;

    TransferController &controller() const { return *controller_; }

    void done(int result) override;
    // Close, Escape and the window's close button: asks first while an operation runs.
    void reject() override;

    // The question before closing stops an operation; null while none is shown.
    QMessageBox *stopQuestion() const { return stopQuestion_; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildModePicker();
    QWidget *buildConnectionGroup();
    QWidget *buildExportOptions();
    QWidget *buildImportOptions();
    QWidget *buildActionRow();
    void presentImportConfirmation();
    bool operationUnderWay() const;
    void askBeforeStopping();
    void closeAfterStopQuestion();
    // Takes down the stop question once its operation has ended, and closes.
    void withdrawOutdatedStopQuestion();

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
    QMessageBox *stopQuestion_ = nullptr;
};

} // namespace velmora
