/*
 * Builds a row of account controls for the administration page: a picker filled from the
 * controller's current result, a Show Grants button and a Manage Accounts button. A choice in the
 * picker is written back to the controller as the selected account. The controller's resultChanged
 * and selectedAccountChanged signals rebuild the picker, and selectedAccountChanged and
 * profileChanged re-enable the buttons. The constructor runs both sync methods once, so the row
 * starts in step before any signal arrives.
 */
#include "admin/account_controls.h"

#include "admin/account_grants.h"
#include "admin/administration_controller.h"
#include "widgets/sheet_text.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace velmora {
namespace {

constexpr int kPickerWidth = 320;

QString cellText(std::string_view cell)
{
    // Uses the view's length, since the cell need not end in a null byte.
    return QString::fromUtf8(cell.data(), qsizetype(cell.size()));
}

} // namespace

AccountControls::AccountControls(AdministrationController *controller, QWidget *parent)
    : QWidget(parent), controller_(controller)
{
    setObjectName(QStringLiteral("accountControls"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);

    row->addWidget(plainLabel(tr("Account"), this, "accountPickerLabel"));
    picker_ = new QComboBox(this);
    picker_->setObjectName(QStringLiteral("accountPicker"));
    picker_->setMaximumWidth(kPickerWidth);
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The first item, "Select account", carries no data. Choosing it gives an invalid key, which
    // clears the selection as nullopt.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        const QVariant key = picker_->itemData(index);
        controller_->setSelectedAccount(key.isValid() ? std::optional<QString>(key.toString()) : std::nullopt);
    });
    row->addWidget(picker_);

    showGrants_ = sheetButton(tr("Show Grants"), this, "showGrantsButton");
    connect(showGrants_, &QPushButton::clicked, this, [this] { showGrants(*controller_); });
    row->addWidget(showGrants_);
    manageAccounts_ = sheetButton(tr("Manage Accounts…"), this, "manageAccountsButton");
    connect(manageAccounts_, &QPushButton::clicked, this, [this] {
        // The page must not reload under the account manager; the user turns it on again.
        controller_->setAutoRefresh(false);
        controller_->setShowingAccountManager(true);
    });
    row->addWidget(manageAccounts_);
    row->addStretch(1);
    QLabel *note = plainLabel(tr("Changes require confirmation"), this, "accountChangesNote");
    makeSecondary(note);
    row->addWidget(note);

    AdministrationController *c = controller_;
    // Either a new result or a new selection rebuilds the picker from scratch.
    for (auto signal : {&AdministrationController::resultChanged, &AdministrationController::selectedAccountChanged})
        connect(c, signal, this, &AccountControls::syncPicker);
    for (auto signal : {&AdministrationController::selectedAccountChanged, &AdministrationController::profileChanged})
        connect(c, signal, this, &AccountControls::syncButtons);
    syncPicker();
    syncButtons();
}

void AccountControls::syncPicker()
{
    // Blocks the picker's own signals while it is cleared and refilled, so rebuilding it does not
    // fire them.
    const QSignalBlocker blocker(picker_);
    picker_->clear();
    picker_->addItem(tr("Select account"));
    // By position, not by column name: the page's statement puts user and host first.
    for (const ResultRow row : controller_->result().rows) {
        // Rows with fewer than two cells are skipped, since user and host are read as cells 0 and
        // 1.
        if (row.size() < 2) continue;
        const QString user = cellText(row[0]);
        const QString host = cellText(row[1]);
        // The item data is the account key, so findData below can locate the controller's
        // selection.
        picker_->addItem(user + QLatin1Char('@') + host, accountKey(user, host));
    }
    const std::optional<QString> &selected = controller_->selectedAccount();
    // A chosen account the list no longer holds stays chosen; it shows as no entry.
    picker_->setCurrentIndex(selected ? picker_->findData(*selected) : 0);
}

void AccountControls::syncButtons()
{
    // Show Grants needs a chosen account, and the account manager needs a connection profile.
    showGrants_->setEnabled(controller_->selectedAccount().has_value());
    manageAccounts_->setEnabled(controller_->profile().has_value());
}

} // namespace velmora
