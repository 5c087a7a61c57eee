#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace velmora {

class AdministrationController;

// The Client Connections page's session controls: a picker over the process list's session
// ids, "Stop Query" and "Disconnect Session" (which only ask for confirmation, through the
// controller's pending action), a progress indicator while a termination runs, and the last
// termination's error or status.
class SessionControls : public QWidget {
    Q_OBJECT

public:
    explicit SessionControls(AdministrationController *controller, QWidget *parent = nullptr);

    QComboBox *picker() const { return picker_; }
    QPushButton *stopQueryButton() const { return stopQuery_; }
    QPushButton *disconnectButton() const { return disconnect_; }

private:
    void syncPicker();
    void syncButtons();
    void syncTexts();

    AdministrationController *controller_;
    QComboBox *picker_ = nullptr;
    QPushButton *stopQuery_ = nullptr;
    QPushButton *disconnect_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QLabel *error_ = nullptr;
    QLabel *status_ = nullptr;
};

} // namespace velmora
