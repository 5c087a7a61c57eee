#pragma once

#include "widgets/binding.h"
#include "wire/connection_profile.h"

#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;
class QPushButton;

namespace velmora {

// The sheet in which one connection profile and its password are edited. It edits the main
// view's working copy through the two bindings (every keystroke is written back) and changes
// nothing of the model itself: "Save" (also Return or Enter in any field) runs the action it was
// handed, "Cancel" (also Escape) dismisses it.
// Nothing is trimmed or validated here; a port that does not read as a whole number leaves the
// port as it was.
class ConnectionEditor : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 520;

    ConnectionEditor(Binding<ConnectionProfile> profile, Binding<QString> password, std::function<void()> save,
                     QWidget *parent = nullptr);

    // The profile's stored password could not be read, so the field is empty: it says that the
    // stored one stays unless something is typed.
    void setPasswordUnreadable(bool unreadable);

    QLineEdit *nameField() const { return name_; }
    QLineEdit *hostField() const { return host_; }
    QLineEdit *portField() const { return port_; }
    QLineEdit *usernameField() const { return username_; }
    QLineEdit *passwordField() const { return password_; }
    QLineEdit *databaseField() const { return database_; }
    QPushButton *saveButton() const { return saveButton_; }
    QPushButton *cancelButton() const { return cancelButton_; }

private:
    // Writes one edited field into the bound profile.
    void edit(const std::function<void(ConnectionProfile &)> &change);

    Binding<ConnectionProfile> profile_;
    Binding<QString> passwordBinding_;
    std::function<void()> save_;
    QLineEdit *name_ = nullptr;
    QLineEdit *host_ = nullptr;
    QLineEdit *port_ = nullptr;
    QLineEdit *username_ = nullptr;
    QLineEdit *password_ = nullptr;
    QLineEdit *database_ = nullptr;
    QPushButton *saveButton_ = nullptr;
    QPushButton *cancelButton_ = nullptr;
};

} // namespace velmora
