/*
 * Opens dialogs as non-blocking window-modal sheets, ties a sheet's life to a boolean binding, and
 * builds confirmation boxes whose answer is reported as a button index. presentSheet is the shared
 * path: BoundSheet::sync and openConfirmation both go through it, connecting finished to their
 * cleanup or callback before open().
 */
#include "widgets/sheet.h"

#include "widgets/colour_scheme.h"
#include "widgets/sheet_text.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace velmora {

void makeSheet(QDialog *dialog)
{
    dialog->setWindowModality(Qt::WindowModal);
}

void presentSheet(QDialog *dialog, QObject *receiver, std::function<void(int result)> finished)
{
    makeSheet(dialog);
    // With no receiver the dialog itself is the context object, so the callback goes away when the
    // dialog is destroyed.
    if (finished) QObject::connect(dialog, &QDialog::finished, receiver ? receiver : dialog, std::move(finished));
    // open() returns at once, unlike exec(), so the result arrives only through finished.
    dialog->open();
}

BoundSheet::BoundSheet(QWidget *parent, Binding<bool> showing, std::function<QDialog *()> build,
                       std::function<void()> closed)
    : QObject(parent), showing_(std::move(showing)), build_(std::move(build)), closed_(std::move(closed))
{
}

void BoundSheet::sync()
{
    if (!showing_.get()) {
        // Cleared from elsewhere: the sheet goes, and its closing does the rest.
        if (sheet_) sheet_->reject();
        return;
    }
    // Already showing: a repeated true does not build a second sheet.
    if (sheet_) return;
    QDialog *dialog = build_();
    sheet_ = dialog;
    // This runs on any close, including the reject above. sheet_ is cleared first, so any sync
    // that set(false) leads to finds no sheet to reject. The dialog is deleted later, not inside
    // its own signal. The flag is set only if it still holds.
    presentSheet(dialog, this, [this, dialog](int) {
        sheet_.clear();
        dialog->deleteLater();
        if (showing_.get()) showing_.set(false);
        if (closed_) closed_();
    });
}

QMessageBox *openConfirmation(QWidget *parent, const Confirmation &confirmation, QObject *receiver,
                              std::function<void(int chosen)> answered)
{
    auto *box = new QMessageBox(confirmation.icon, confirmation.title, confirmation.text, QMessageBox::NoButton,
                                parent);
    box->setObjectName(QLatin1String(confirmation.objectName));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(confirmation.informativeText);
    // The message box's text format reaches only its main text.
    if (auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    std::vector<QPushButton *> buttons;
    for (const ConfirmationButton &choice : confirmation.buttons) {
        QPushButton *button = choice.standard != QMessageBox::NoButton ? box->addButton(choice.standard)
                                                                       : box->addButton(choice.text, choice.role);
        button->setObjectName(QLatin1String(choice.objectName));
        if (choice.destructive) setTextColour(button, systemRed());
        buttons.push_back(button);
    }
    // defaultButton must index confirmation.buttons. Otherwise at() throws std::out_of_range, for
    // example when the list is empty.
    QPushButton *safe = buttons.at(std::size_t(confirmation.defaultButton));
    box->setDefaultButton(safe);
    box->setEscapeButton(safe);
    if (!confirmation.styleSheet.isEmpty()) box->setStyleSheet(confirmation.styleSheet);
    presentSheet(box, receiver, [box, buttons = std::move(buttons), answered = std::move(answered)](int) {
        // Maps the clicked button back to its position in confirmation.buttons; -1 stays when
        // clickedButton is none of them.
        int chosen = -1;
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (box->clickedButton() == buttons[i]) chosen = int(i);
        answered(chosen);
    });
    return box;
}

} // namespace velmora
