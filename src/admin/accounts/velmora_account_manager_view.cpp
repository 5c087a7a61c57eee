/*
 * Builds the account manager dialog and keeps it in step with an AccountManagerController that it
 * creates. Each field edit goes straight to a controller setter, and each controller change signal
 * redraws the form, the outcome labels or the confirmation box. The view keeps no form state of
 * its own: syncForm rewrites every widget from the controller. The password, database and
 * privilege rows show only for the actions that use them. When the controller's confirm flag turns
 * on, a box shows the preview SQL and hands the user's answer back to the controller.
 */
#include "admin/accounts/velmora_account_manager_view.h"

#include "admin/accounts/account_manager_controller.h"
#include "widgets/colour_scheme.h"
#include "widgets/sheet.h"
#include "widgets/sheet_text.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {
namespace {

constexpr int kSheetWidth = 590;

QLineEdit *field(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

// Writes the controller's text into the field only when it differs, so typing keeps its cursor.
void showText(QLineEdit *edit, const QString &text)
{
    if (edit->text() != text) edit->setText(text);
}

} // namespace

VelmoraAccountManagerView::VelmoraAccountManagerView(ConnectionProfile profile, std::optional<QString> selectedAccount,
                                                     QWidget *parent)
    : QDialog(parent), controller_(new AccountManagerController(std::move(profile), std::move(selectedAccount)))
{
    setObjectName(QStringLiteral("accountManagerView"));
    setWindowTitle(tr("Manage MySQL Accounts"));
    setFixedWidth(kSheetWidth);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(20, 20, 20, 20);
    root->setSpacing(16);
    root->addWidget(plainLabel(tr("Manage MySQL Accounts"), uiFont(TextStyle::title2, QFont::Bold), this, "titleLabel"));
    QLabel *intro = plainLabel(tr("Account changes run on %1. Review the SQL before applying it.")
                                   .arg(QString::fromStdString(controller_->profile().name)),
                               this, "introLabel");
    intro->setWordWrap(true);
    makeSecondary(intro);
    root->addWidget(intro);
    root->addWidget(buildForm());

    failure_ = plainLabel(QString(), this, "failureLabel");
    failure_->setWordWrap(true);
    failure_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setTextColour(failure_, systemRed());
    root->addWidget(failure_);
    status_ = plainLabel(QString(), this, "statusLabel");
    status_->setWordWrap(true);
    setTextColour(status_, systemGreen());
    root->addWidget(status_);
    root->addWidget(buildButtons());

    AccountManagerController *c = controller_;
    // Every field signal and runningChanged lead to the same full syncForm, so a change to any one
    // value redraws all the widgets.
    for (auto signal : {&AccountManagerController::actionChanged, &AccountManagerController::usernameChanged,
                        &AccountManagerController::hostnameChanged, &AccountManagerController::passwordChanged,
                        &AccountManagerController::databaseNameChanged, &AccountManagerController::privilegeChanged,
                        &AccountManagerController::runningChanged})
        connect(c, signal, this, &VelmoraAccountManagerView::syncForm);
    connect(c, &AccountManagerController::statusChanged, this, &VelmoraAccountManagerView::syncOutcome);
    connect(c, &AccountManagerController::failureChanged, this, &VelmoraAccountManagerView::syncOutcome);
    connect(c, &AccountManagerController::confirmChanged, this, &VelmoraAccountManagerView::syncConfirmation);
    // Draws the controller's starting values. The confirmation is not synced here, so it opens
    // only when confirmChanged fires.
    syncForm();
    syncOutcome();
}

VelmoraAccountManagerView::~VelmoraAccountManagerView()
{
    // A confirmed change still running is sent to its end; nothing here follows it any more.
    disconnect(controller_, nullptr, this, nullptr);
    controller_->release();
}

// --- building ----------------------------------------------------------------------------------

QWidget *VelmoraAccountManagerView::buildForm()
{
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("accountForm"));
    form_ = new QFormLayout(box);
    form_->setContentsMargins(0, 0, 0, 0);
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    AccountManagerController *c = controller_;

    operation_ = new QComboBox(box);
    operation_->setObjectName(QStringLiteral("operationPicker"));
    // Each item stores the enum's int value as its data. syncForm finds that value with findData,
    // and the activated handler turns it back into the action.
    for (VelmoraAccountAction action : allAccountActions) operation_->addItem(rawValue(action), int(action));
    // activated fires only when the user chooses, not on syncForm's setCurrentIndex, so redrawing
    // from the controller never feeds back into it.
    connect(operation_, &QComboBox::activated, c, [this, c](int index) {
        c->setAction(VelmoraAccountAction(operation_->itemData(index).toInt()));
    });
    form_->addRow(tr("Operation"), operation_);

    username_ = field(box, "usernameField");
    // textEdited, unlike textChanged, is not emitted by setText. So when showText writes the
    // controller's value back, the setter is not called again.
    connect(username_, &QLineEdit::textEdited, c, &AccountManagerController::setUsername);
    form_->addRow(tr("Username"), username_);
    hostname_ = field(box, "hostField");
    connect(hostname_, &QLineEdit::textEdited, c, &AccountManagerController::setHostname);
    form_->addRow(tr("Host"), hostname_);

    password_ = field(box, "passwordField");
    password_->setEchoMode(QLineEdit::Password);
    connect(password_, &QLineEdit::textEdited, c, &AccountManagerController::setPassword);
    form_->addRow(tr("Password"), password_);

    database_ = field(box, "databaseField");
    connect(database_, &QLineEdit::textEdited, c, &AccountManagerController::setDatabaseName);
    form_->addRow(tr("Database"), database_);
    privilege_ = new QComboBox(box);
    privilege_->setObjectName(QStringLiteral("privilegePicker"));
    // The items are read from the controller once, at build time. syncForm selects by text, so a
    // privilege that is not listed makes findText return -1 and leaves the picker blank.
    privilege_->addItems(c->privileges());
    connect(privilege_, &QComboBox::activated, c,
            [this, c](int index) { c->setPrivilege(privilege_->itemText(index)); });
    form_->addRow(tr("Privilege"), privilege_);
    return box;
}

QWidget *VelmoraAccountManagerView::buildButtons()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QPushButton *close = sheetButton(tr("Close"), row, "closeButton");
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(close);
    layout->addStretch(1);
    review_ = new QPushButton(tr("Review SQL…"), row);
    review_->setObjectName(QStringLiteral("reviewButton"));
    // Return anywhere in the form asks for the review.
    review_->setDefault(true);
    // The view learns the outcome of a review only through the controller's signals. syncOutcome
    // shows a refusal or a status, and syncConfirmation reacts to the confirm flag.
    connect(review_, &QPushButton::clicked, controller_, &AccountManagerController::review);
    layout->addWidget(review_);
    return row;
}

// --- following the state -----------------------------------------------------------------------

void VelmoraAccountManagerView::syncForm()
{
    const AccountManagerController &c = *controller_;
    operation_->setCurrentIndex(operation_->findData(int(c.action())));
    showText(username_, c.username());
    showText(hostname_, c.hostname());
    showText(password_, c.password());
    showText(database_, c.databaseName());
    privilege_->setCurrentIndex(privilege_->findText(c.privilege()));
    // Create and Change Password need a password, and Grant and Revoke need a database and a
    // privilege. Lock and Unlock show only the user and host.
    const bool passwordAction =
        c.action() == VelmoraAccountAction::create || c.action() == VelmoraAccountAction::password;
    const bool grantAction = c.action() == VelmoraAccountAction::grant || c.action() == VelmoraAccountAction::revoke;
    form_->setRowVisible(password_, passwordAction);
    form_->setRowVisible(database_, grantAction);
    form_->setRowVisible(privilege_, grantAction);
    // Disabled while the controller runs a change, so a second review cannot start before the
    // first one ends.
    review_->setEnabled(!c.running());
    // The width is fixed; the height follows the rows shown.
    adjustSize();
}

void VelmoraAccountManagerView::syncOutcome()
{
    const AccountManagerController &c = *controller_;
    // Each label is hidden when its optional is empty, so an absent failure or status takes no
    // space. adjustSize then shrinks the sheet.
    failure_->setText(c.failure().value_or(QString()));
    failure_->setVisible(c.failure().has_value());
    status_->setText(c.status().value_or(QString()));
    status_->setVisible(c.status().has_value());
    adjustSize();
}

void VelmoraAccountManagerView::syncConfirmation()
{
    // Runs on every confirmChanged, including the one that clears the flag. The early return
    // ignores that case, and any repeat while a box is already open, so one change never gets two
    // boxes.
    if (!controller_->confirm() || confirmation_) return;
    const QString action = rawValue(controller_->action());
    // These values mirror the order of .buttons below, Cancel first; the reply handler compares
    // its result against them.
    enum { cancel, apply };
    confirmation_ = openConfirmation(
        this,
        {.objectName = "confirmChange",
         .title = tr("Confirm %1").arg(action),
         .text = tr("Confirm %1").arg(action),
         .informativeText =
             tr("Run this operation against %1?").arg(QString::fromStdString(controller_->profile().name)) +
             QStringLiteral("\n\n") + controller_->previewSQL(),
         .buttons = {{.text = tr("Cancel"), .role = QMessageBox::RejectRole, .objectName = "cancelButton"},
                     {.text = tr("Apply Change"),
                      .role = QMessageBox::DestructiveRole,
                      .objectName = "applyChangeButton",
                      .destructive = true}},
         // Nothing changes on a stray Return or Escape.
         .defaultButton = cancel,
         // Wide enough that an account statement reads on one line instead of breaking between words.
         .styleSheet = QStringLiteral("QLabel#qt_msgbox_informativelabel { min-width: 440px; }")},
        this, [this](int chosen) {
            // Cleared before the controller is told, so a confirmChanged raised by
            // applyConfirmation or cancelConfirmation is not blocked by the stale pointer.
            confirmation_ = nullptr;
            if (chosen == apply)
                controller_->applyConfirmation();
            else
                controller_->cancelConfirmation();
        });
}

} // namespace velmora
