#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace velmora {

class AdministrationController;
class ExactTextView;

// The grants of the selected account, as SHOW GRANTS gave them: window-modal over its parent's
// window while the controller's `showingGrants` holds; closed in any way, it clears the flag.
// Password hashes in the statements are shown as '<secret>'.
class GrantsSheet : public QDialog {
    Q_OBJECT

public:
    GrantsSheet(AdministrationController *controller, QWidget *parent);

    QString titleText() const;
    // What the sheet shows under its title: the grants' text, or null while an error is shown.
    QString grantsText() const;
    QString errorText() const;
    QPushButton *closeButton() const { return close_; }

private:
    void syncPresentation();
    void syncContent();

    AdministrationController *controller_;
    QLabel *title_ = nullptr;
    QLabel *error_ = nullptr;
    ExactTextView *grants_ = nullptr;
    QPushButton *close_ = nullptr;
};

} // namespace velmora
