#pragma once

#include "widgets/binding.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QDialog;
class QWidget;

namespace velmora {

// A sheet is a dialog that is window-modal over its parent's window: only that window waits for
// it, and it is opened without blocking the caller.

// Makes `dialog` window-modal over its parent's window.
void makeSheet(QDialog *dialog);

// Opens `dialog` as a sheet; once it closes, `finished` gets its result while `receiver` lives.
void presentSheet(QDialog *dialog, QObject *receiver = nullptr, std::function<void(int result)> finished = {});

// A sheet on screen while a flag holds: built afresh each time the flag turns on, taken down
// when it turns off; closed in any way, it deletes itself and clears the flag if it still holds,
// then `closed` runs. `sync` follows the flag; `bindSheet` connects it to the flag's signal.
class BoundSheet : public QObject {
public:
    BoundSheet(QWidget *parent, Binding<bool> showing, std::function<QDialog *()> build,
               std::function<void()> closed = {});

    void sync();
    // The sheet on screen, or null.
    QDialog *sheet() const { return sheet_; }

private:
    Binding<bool> showing_;
    std::function<QDialog *()> build_;
    std::function<void()> closed_;
    QPointer<QDialog> sheet_;
};

template <typename Source>
BoundSheet *bindSheet(QWidget *parent, Source *source, void (Source::*changed)(), Binding<bool> showing,
                      std::function<QDialog *()> build, std::function<void()> closed = {})
{
    auto *bound = new BoundSheet(parent, std::move(showing), std::move(build), std::move(closed));
    QObject::connect(source, changed, bound, &BoundSheet::sync);
    return bound;
}

// One button of a confirmation, in the order added.
struct ConfirmationButton {
    QString text{}; // unused for a standard button, which brings its own
    QMessageBox::ButtonRole role = QMessageBox::RejectRole;
    const char *objectName = "";
    QMessageBox::StandardButton standard = QMessageBox::NoButton;
    bool destructive = false; // its text in red
};

struct Confirmation {
    const char *objectName = "";
    QMessageBox::Icon icon = QMessageBox::Warning;
    QString title{};
    QString text{};
    QString informativeText{};
    std::vector<ConfirmationButton> buttons{};
    // The safe choice, answering Return and Escape alike.
    int defaultButton = 0;
    QString styleSheet{};
};

// Opens a confirmation as a sheet over `parent`'s window. Its texts are shown as plain text: they
// may hold names and SQL. Once it closes, `answered` gets the index of the button chosen (-1:
// none) while `receiver` lives, and the message box deletes itself.
QMessageBox *openConfirmation(QWidget *parent, const Confirmation &confirmation, QObject *receiver,
                              std::function<void(int chosen)> answered);

} // namespace velmora
