#pragma once

#include "admin/sessions/velmora_process_action.h"

#include <QMessageBox>
#include <QString>

#include <optional>

namespace velmora {

class AdministrationController;

// "Terminate MySQL session?": window-modal over its parent's window while the controller has a
// pending session action. Dismissed in any way (either button, Escape) it clears the pending
// action; its confirm button, present only while an action and a session are both chosen,
// also starts the termination of that session with that action.
class TerminationConfirmation : public QMessageBox {
    Q_OBJECT

public:
    TerminationConfirmation(AdministrationController *controller, QWidget *parent);

    // The destructive button, or null while the dialog offers only Cancel.
    QPushButton *confirmButton() const { return confirm_; }
    QPushButton *cancelButton() const { return cancel_; }

private:
    // Opens or closes the dialog after the pending action.
    void syncPresentation();
    // Builds the confirm button for the current action and session, or removes it.
    void syncConfirmButton();
    void dismissed();

    AdministrationController *controller_;
    QPushButton *confirm_ = nullptr;
    QPushButton *cancel_ = nullptr;
    // What the confirm button was built with: the termination acts on this, not on whatever
    // the picker holds when the button is pressed.
    QString confirmID_;
    VelmoraProcessAction confirmAction_ = VelmoraProcessAction::query;
    bool confirmed_ = false;
};

} // namespace velmora
