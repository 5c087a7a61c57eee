/*
 * Shows this warning sheet while the controller holds a pending process action and closes it when
 * the action clears. The confirm button is labelled with the action and session id it was made
 * for, and a change of either replaces it, so the label names what a click confirms. However the
 * box closes, dismissed clears the pending action and, only if the confirm button was clicked,
 * hands the termination of the remembered id and action to the controller.
 */
#include "admin/sessions/termination_confirmation.h"

#include "admin/administration_controller.h"
#include "admin/sessions/terminate_process.h"
#include "widgets/colour_scheme.h"
#include "widgets/sheet.h"

#include <QPushButton>

#include <utility>

namespace velmora {

TerminationConfirmation::TerminationConfirmation(AdministrationController *controller, QWidget *parent)
    : QMessageBox(QMessageBox::Warning, tr("Terminate MySQL session?"), tr("Terminate MySQL session?"),
                  QMessageBox::NoButton, parent),
      controller_(controller)
{
    setObjectName(QStringLiteral("terminationConfirmation"));
    setTextFormat(Qt::PlainText);
    setInformativeText(tr("This operation affects a live MySQL session. Terminating a connection can interrupt "
                          "transactions and roll back uncommitted work. Verify the session ID before proceeding."));
    cancel_ = addButton(QMessageBox::Cancel);
    cancel_->setObjectName(QStringLiteral("cancelTerminationButton"));
    // Cancel is the safe choice for Return and Escape alike.
    setDefaultButton(cancel_);
    setEscapeButton(cancel_);
    connect(this, &QMessageBox::buttonClicked, this, [this](QAbstractButton *button) {
        // Any other button, or a click after the confirm button was removed, leaves confirmed_
        // false.
        confirmed_ = confirm_ && button == confirm_;
    });
    // finished fires on every close, including the done(Rejected) that syncPresentation sends.
    connect(this, &QMessageBox::finished, this, &TerminationConfirmation::dismissed);

    connect(controller_, &AdministrationController::pendingProcessActionChanged, this,
            &TerminationConfirmation::syncPresentation);
    connect(controller_, &AdministrationController::selectedProcessIDChanged, this,
            &TerminationConfirmation::syncConfirmButton);
    syncPresentation();
}

void TerminationConfirmation::syncPresentation()
{
    const bool pending = controller_->pendingProcessAction().has_value();
    syncConfirmButton();
    if (pending && !isVisible()) {
        // Reset before showing, so a confirmation left over from an earlier showing cannot carry
        // over.
        confirmed_ = false;
        presentSheet(this);
    }
    else if (!pending && isVisible())
        done(QDialog::Rejected);
}

void TerminationConfirmation::syncConfirmButton()
{
    const std::optional<VelmoraProcessAction> &action = controller_->pendingProcessAction();
    const std::optional<QString> &id = controller_->selectedProcessID();
    // The button goes if the pending action or selection is gone or differs from what it names: a
    // button for session 12 is dropped once 15 is selected.
    if (confirm_ && (!action || !id || *action != confirmAction_ || *id != confirmID_)) {
        removeButton(confirm_);
        confirm_->deleteLater();
        confirm_ = nullptr;
    }
    // Nothing to add while a matching button stands or while the action or id is missing.
    if (confirm_ || !action || !id) return;
    confirmAction_ = *action;
    confirmID_ = *id;
    confirm_ = addButton(tr("%1 session %2").arg(rawValue(confirmAction_), confirmID_), QMessageBox::DestructiveRole);
    confirm_->setObjectName(QStringLiteral("confirmTerminationButton"));
    QPalette red = confirm_->palette();
    red.setColor(QPalette::ButtonText, systemRed());
    confirm_->setPalette(red);
    // Keeps Cancel the default after the new button is added, so Return still cancels.
    setDefaultButton(cancel_);
}

void TerminationConfirmation::dismissed()
{
    // Reads the flag and resets it in one step, so a later close without a click cannot reuse it.
    const bool confirmed = std::exchange(confirmed_, false);
    // Copied before the pending action is cleared, since clearing it calls back into this dialog
    // through the controller's signal.
    const QString id = confirmID_;
    const VelmoraProcessAction action = confirmAction_;
    controller_->setPendingProcessAction(std::nullopt);
    if (confirmed) {
        AdministrationController *controller = controller_;
        controller->runConfirmed([controller, id, action] { return terminateProcess(*controller, id, action); });
    }
}

} // namespace velmora
