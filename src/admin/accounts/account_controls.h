#pragma once

#include <QWidget>

class QComboBox;
class QPushButton;

namespace velmora {

class AdministrationController;

// The Users and Privileges page's account row: a picker over the accounts of the page's
// result (the first two cells of each row, user and host), "Show Grants" and
// "Manage Accounts…".
class AccountControls : public QWidget {
    Q_OBJECT

public:
    explicit AccountControls(AdministrationController *controller, QWidget *parent = nullptr);

    QComboBox *picker() const { return picker_; }
    QPushButton *showGrantsButton() const { return showGrants_; }
    QPushButton *manageAccountsButton() const { return manageAccounts_; }

private:
    void syncPicker();
    void syncButtons();

    AdministrationController *controller_;
    QComboBox *picker_ = nullptr;
    QPushButton *showGrants_ = nullptr;
    QPushButton *manageAccounts_ = nullptr;
};

} // namespace velmora
