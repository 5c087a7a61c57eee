/*
 * Builds the session row (label, picker, two action buttons, progress bar) and the error, status
 * and privilege texts, and keeps them in step with the AdministrationController through three sync
 * methods wired to its change signals. User actions only write to the controller: choosing an
 * entry sets the selected process id, and each button sets a pending action. The widgets change
 * only when the controller's signals call back. Each sync method reads all it needs from the
 * controller afresh, so it can run at any time; the constructor calls all three once for the
 * starting state.
 */
#include "admin/sessions/session_controls.h"

#include "admin/administration_controller.h"
#include "widgets/colour_scheme.h"
#include "widgets/eliding_combo_box.h"
#include "widgets/give_way_row.h"
#include "widgets/sheet_text.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace velmora {
namespace {

// The widest the picker grows, however long its entries.
constexpr int kPickerWidth = 250;
// The narrowest the picker may shrink to before the row's other widgets give way.
constexpr int kPickerNarrowestWidth = 70;

} // namespace

SessionControls::SessionControls(AdministrationController *controller, QWidget *parent)
    : QWidget(parent), controller_(controller)
{
    setObjectName(QStringLiteral("processControls"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(6);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("sessionRow"));
    auto *row = new GiveWayRow(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(plainLabel(tr("Session"), bar, "sessionPickerLabel"));
    picker_ = new ElidingComboBox(bar);
    picker_->setObjectName(QStringLiteral("sessionPicker"));
    picker_->setMaximumWidth(kPickerWidth);
    // A width of its own rather than its entries': a picker that sizes itself to its entries
    // resizes itself past the room its row gives it. Longer entries elide.
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    picker_->setMinimumContentsLength(14); // room for a session id of usual length
    // activated fires only for a user's choice, not for syncPicker's setCurrentIndex, so
    // rebuilding the list never writes a selection back to the controller.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        const QVariant id = picker_->itemData(index);
        // The placeholder entry carries no data, so choosing it clears the selection.
        controller_->setSelectedProcessID(id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt);
    });
    // The picker narrows and its entry elides before anything else gives way.
    row->addShrinking(picker_, 1, kPickerNarrowestWidth);

    stopQuery_ = sheetButton(tr("Stop Query"), bar, "stopQueryButton");
    connect(stopQuery_, &QPushButton::clicked, this,
            [this] { controller_->setPendingProcessAction(VelmoraProcessAction::query); });
    row->addWidget(stopQuery_);
    disconnect_ = sheetButton(tr("Disconnect Session"), bar, "disconnectSessionButton");
    connect(disconnect_, &QPushButton::clicked, this,
            [this] { controller_->setPendingProcessAction(VelmoraProcessAction::connection); });
    row->addWidget(disconnect_);
    row->addStretch();

    progress_ = new QProgressBar(bar);
    progress_->setObjectName(QStringLiteral("terminationProgress"));
    progress_->setRange(0, 0); // indeterminate
    progress_->setTextVisible(false);
    progress_->setFixedSize(60, 6);
    row->addWidget(progress_);
    column->addWidget(bar);

    error_ = plainLabel(QString(), this, "processActionErrorLabel");
    error_->setWordWrap(true);
    // Lets the user select the error text, for example to copy the server's message.
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextColour(error_, systemRed());
    column->addWidget(error_);
    status_ = plainLabel(QString(), this, "processActionStatusLabel");
    status_->setWordWrap(true);
    makeSecondary(status_);
    column->addWidget(status_);
    QLabel *note = plainLabel(
        tr("Requires PROCESS privilege to see other users' sessions and appropriate privileges to terminate them."),
        uiFont(TextStyle::caption), this, "processPrivilegeNote");
    note->setWordWrap(true);
    makeSecondary(note);
    column->addWidget(note);

    AdministrationController *c = controller_;
    // A new result or profile brings a new id list; a selection change re-points the picker. Each
    // of these rebuilds the list in full.
    for (auto signal : {&AdministrationController::resultChanged, &AdministrationController::profileChanged,
                        &AdministrationController::selectedProcessIDChanged})
        connect(c, signal, this, &SessionControls::syncPicker);
    for (auto signal :
         {&AdministrationController::selectedProcessIDChanged, &AdministrationController::terminatingProcessChanged})
        connect(c, signal, this, &SessionControls::syncButtons);
    for (auto signal :
         {&AdministrationController::processActionErrorChanged, &AdministrationController::processActionStatusChanged})
        connect(c, signal, this, &SessionControls::syncTexts);
    syncPicker();
    syncButtons();
    syncTexts();
}

void SessionControls::syncPicker()
{
    // Blocks the picker's signals while it is emptied and refilled, so listeners see none of the
    // passing index changes.
    const QSignalBlocker blocker(picker_);
    picker_->clear();
    picker_->addItem(tr("Select a session"));
    // Each entry carries the raw id as item data, which findData matches below and the activated
    // handler hands back to the controller.
    for (const QString &id : controller_->processIDs()) picker_->addItem(tr("ID %1").arg(id), id);
    const std::optional<QString> &selected = controller_->selectedProcessID();
    // A selection the list does not hold shows as no entry rather than as "Select a session",
    // since the buttons still act on it.
    picker_->setCurrentIndex(selected ? picker_->findData(*selected) : 0);
}

void SessionControls::syncButtons()
{
    // Both buttons need a selection and no termination under way, so neither can ask for a second
    // action while one runs.
    const bool enabled = controller_->selectedProcessID() && !controller_->terminatingProcess();
    stopQuery_->setEnabled(enabled);
    disconnect_->setEnabled(enabled);
    // The progress bar shows only while the controller reports a termination running.
    progress_->setVisible(controller_->terminatingProcess());
}

void SessionControls::syncTexts()
{
    const std::optional<QString> &error = controller_->processActionError();
    // An absent message both empties and hides its label, so no blank line takes up room.
    error_->setText(error.value_or(QString()));
    error_->setVisible(error.has_value());
    const std::optional<QString> &status = controller_->processActionStatus();
    status_->setText(status.value_or(QString()));
    status_->setVisible(status.has_value());
}

} // namespace velmora
