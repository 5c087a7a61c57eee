#include "admin/accounts/account_controls.h"

#include "admin/accounts/account_grants.h"
#include "admin/administration_controller.h"
#include "widgets/elided_label.h"
#include "widgets/eliding_combo_box.h"
#include "widgets/give_way_row.h"
#include "widgets/sheet_text.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace velmora {
namespace {

constexpr int kPickerWidth = 320;
constexpr int kPickerNarrowestWidth = 90;

// The order in which the row makes room: the note goes first, then the picker narrows and its
// entry elides.
enum Stage { noteElides = 1, pickerNarrows };

} // namespace

AccountControls::AccountControls(AdministrationController *controller, QWidget *parent)
    : QWidget(parent), controller_(controller)
{
    setObjectName(QStringLiteral("accountControls"));
    auto *row = new GiveWayRow(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(6);

    row->addWidget(plainLabel(tr("Account"), this, "accountPickerLabel"));
    picker_ = new ElidingComboBox(this);
    picker_->setObjectName(QStringLiteral("accountPicker"));
    picker_->setMaximumWidth(kPickerWidth);
    // A width of its own rather than its entries': a picker that sizes itself to its entries
    // resizes itself past the room its row gives it. Longer entries elide.
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker_->setMinimumContentsLength(28); // room for an account name of usual length
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        const QVariant key = picker_->itemData(index);
        controller_->setSelectedAccount(key.isValid() ? std::optional<QString>(key.toString()) : std::nullopt);
    });
    row->addShrinking(picker_, pickerNarrows, kPickerNarrowestWidth);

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
    row->addStretch();
    auto *note = new ElidedLabel(tr("Changes require confirmation"), this);
    note->setObjectName(QStringLiteral("accountChangesNote"));
    note->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    makeSecondary(note);
    row->addShrinking(note, noteElides, 0);

    AdministrationController *c = controller_;
    for (auto signal : {&AdministrationController::resultChanged, &AdministrationController::profileChanged,
                        &AdministrationController::selectedAccountChanged})
        connect(c, signal, this, &AccountControls::syncPicker);
    for (auto signal : {&AdministrationController::selectedAccountChanged, &AdministrationController::profileChanged})
        connect(c, signal, this, &AccountControls::syncButtons);
    syncPicker();
    syncButtons();
}

void AccountControls::syncPicker()
{
    const QSignalBlocker blocker(picker_);
    picker_->clear();
    picker_->addItem(tr("Select account"));
    for (const auto &[user, host] : controller_->accounts())
        picker_->addItem(user + QLatin1Char('@') + host, accountKey(user, host));
    const std::optional<QString> &selected = controller_->selectedAccount();
    // A chosen account the list no longer holds stays chosen; it shows as no entry.
    picker_->setCurrentIndex(selected ? picker_->findData(*selected) : 0);
}

void AccountControls::syncButtons()
{
    showGrants_->setEnabled(controller_->selectedAccount().has_value());
    manageAccounts_->setEnabled(controller_->profile().has_value());
}

} // namespace velmora
