#pragma once

#include "wire/connection_profile.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;

namespace velmora {

class AccountManagerController;

// The account manager sheet: a window-modal dialog over the administration screen in which the
// user creates an account, changes its password, locks or unlocks it, or grants or revokes one
// privilege on one database. Each change is reviewed as SQL (the password masked) and confirmed
// before it runs on the profile's session. Each presentation starts from a fresh form.
class VelmoraAccountManagerView : public QDialog {
    Q_OBJECT

public:
    VelmoraAccountManagerView(ConnectionProfile profile, std::optional<QString> selectedAccount,
                              QWidget *parent = nullptr);
    ~VelmoraAccountManagerView() override;

    AccountManagerController *controller() const { return controller_; }
    // The open confirmation, if any.
    QMessageBox *confirmation() const { return confirmation_; }

private:
    QWidget *buildForm();
    QWidget *buildButtons();

    void syncForm();
    void syncOutcome();
    void syncConfirmation();

    AccountManagerController *controller_;

    QFormLayout *form_ = nullptr;
    QComboBox *operation_ = nullptr;
    QLineEdit *username_ = nullptr;
    QLineEdit *hostname_ = nullptr;
    QLineEdit *password_ = nullptr;
    QLineEdit *database_ = nullptr;
    QComboBox *privilege_ = nullptr;
    QLabel *failure_ = nullptr;
    QLabel *status_ = nullptr;
    QPushButton *review_ = nullptr;
    QMessageBox *confirmation_ = nullptr;
};

} // namespace velmora
