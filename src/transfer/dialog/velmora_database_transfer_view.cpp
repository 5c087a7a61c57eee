/*
 * Builds the transfer dialog's window over a TransferController that the dialog creates without a
 * parent, and mirrors that controller's state into the widgets. Each controller signal is
 * connected to sync methods that rewrite their widgets wholesale, while widget actions call the
 * controller's setters and starters. The controller is started on the first show, asked to close
 * in done(), and released in the destructor, so it can outlive the window while an operation
 * cleans up. Closing while an operation is under way first raises a stop question, and Escape is
 * swallowed then. A queued check withdraws that question, and closes the dialog, if the operation
 * ends while the question is up.
 */
#include "transfer/dialog/velmora_database_transfer_view.h"

#include "model/database_model.h"
#include "transfer/dialog/transfer_checklist.h"
#include "transfer/dialog/transfer_controller.h"
#include "transfer/dialog/transfer_progress_panel.h"
#include "widgets/colour_scheme.h"
#include "widgets/dividers.h"
#include "widgets/file_panel_chooser.h"
#include "widgets/segmented_control.h"
#include "widgets/sheet.h"
#include "widgets/sheet_text.h"
#include "widgets/symbol_icons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace velmora {
namespace {

constexpr int kMinimumWidth = 650;
constexpr int kMinimumHeight = 500;
constexpr int kOpeningHeight = 760;
constexpr int kIdealWidth = 780;

// The layout belongs to the group, and its rows stay at the top when the group is taller than its
// content.
QVBoxLayout *groupStack(QGroupBox *group)
{
    auto *stack = new QVBoxLayout(group);
    stack->setSpacing(10);
    stack->setAlignment(Qt::AlignTop);
    return stack;
}

QProgressBar *spinner(QWidget *parent, const char *objectName, int width)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QLatin1String(objectName));
    // A range of 0..0 makes QProgressBar draw its busy animation instead of a fill.
    bar->setRange(0, 0); // indeterminate
    bar->setTextVisible(false);
    bar->setFixedSize(width, 8);
    return bar;
}

QCheckBox *toggle(const QString &text, QWidget *parent, const char *objectName)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(objectName));
    return box;
}

// For example "Tables (3 selected)"; the count is of chosen names, not of listed ones.
QString selectedHeading(const QString &what, qsizetype count)
{
    return VelmoraDatabaseTransferView::tr("%1 (%2 selected)").arg(what).arg(count);
}

} // namespace

VelmoraDatabaseTransferView::VelmoraDatabaseTransferView(DatabaseModel &model, QWidget *parent)
    : QDialog(parent), controller_(new TransferController(model))
{
    setObjectName(QStringLiteral("databaseTransferView"));
    setWindowTitle(tr("Database Import / Export"));
    // Tests put their own chooser in its place.
    controller_->setFileChooser(makeFilePanelChooser(this, PanelModality::window));
    makeSheet(this);
    setMinimumSize(kMinimumWidth, kMinimumHeight);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(buildHeader());
    root->addWidget(divider(Qt::Horizontal, this));
    root->addWidget(buildModePicker());

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("optionsScroll"));
    // The content follows the scroll area's width and has no horizontal bar, so wide text wraps
    // instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("optionsContent"));
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(16);
    stack->addWidget(buildConnectionGroup());
    stack->addWidget(buildExportOptions());
    stack->addWidget(buildImportOptions());
    auto *progress = new QGroupBox(tr("Progress"), content);
    progress->setObjectName(QStringLiteral("progressGroup"));
    auto *progressStack = groupStack(progress);
    progressStack->addWidget(new TransferProgressPanel(*controller_, progress));
    stack->addWidget(progress);
    stack->addStretch(1);
    scroll->setWidget(content);
    auto *scrollFrame = new QWidget(this);
    auto *scrollMargin = new QVBoxLayout(scrollFrame);
    scrollMargin->setContentsMargins(20, 20, 20, 20);
    scrollMargin->addWidget(scroll);
    // Stretch 1 gives the scroll frame all the height left between the header rows and the action
    // row.
    root->addWidget(scrollFrame, 1);

    root->addWidget(divider(Qt::Horizontal, this));
    root->addWidget(buildActionRow());
    // The options scroll, so the content sets no height of its own: the dialog opens tall enough
    // to show a database's tables below the options, within the screen.
    const int screenHeight = screen() ? screen()->availableGeometry().height() : kOpeningHeight;
    // The height is kOpeningHeight, capped at 90% of the screen and never below the minimum.
    // Example: an available height of 700 gives min(760, 630) = 630, and max(500, 630) = 630.
    resize(kIdealWidth, std::max(kMinimumHeight, std::min(kOpeningHeight, screenHeight * 9 / 10)));

    TransferController *c = controller_;
    // The action buttons also depend on the profile, through canStartPrimary and
    // canRefreshDatabases.
    connect(c, &TransferController::selectedProfileChanged, this, [this] {
        syncConnection();
        syncActions();
    });
    // The picker is resynced both when the list changes and when only the chosen name changes.
    for (auto signal : {&TransferController::databaseChanged, &TransferController::availableDatabasesChanged})
        connect(c, signal, this, &VelmoraDatabaseTransferView::syncDatabases);
    connect(c, &TransferController::databaseChanged, this, &VelmoraDatabaseTransferView::syncActions);
    connect(c, &TransferController::loadingDatabasesChanged, this, &VelmoraDatabaseTransferView::syncConnection);
    // Export options also change whether the primary button can start, because it needs something
    // to export.
    for (auto signal : {&TransferController::exportStructureChanged, &TransferController::exportDataChanged,
                        &TransferController::includeDropChanged, &TransferController::includeViewsChanged,
                        &TransferController::includeTriggersChanged, &TransferController::includeRoutinesChanged})
        connect(c, signal, this, [this] {
            syncOptions();
            syncActions();
        });
    for (auto signal : {&TransferController::availableTablesChanged, &TransferController::selectedTablesChanged,
                        &TransferController::availableViewsChanged, &TransferController::selectedViewsChanged,
                        &TransferController::loadingTablesChanged})
        connect(c, signal, this, [this] {
            syncChecklists();
            syncActions();
        });
    connect(c, &TransferController::selectedModeChanged, this, [this] {
        syncMode();
        syncActions();
    });
    // Working state drives which buttons are visible, so both the flag and the stored task resync
    // them.
    for (auto signal : {&TransferController::isWorkingChanged, &TransferController::operationTaskChanged})
        connect(c, signal, this, &VelmoraDatabaseTransferView::syncActions);
    // Queued: the operation says how it ended from inside its own run, which the dialog's closing
    // must not cut into.
    for (auto signal : {&TransferController::endingChanged, &TransferController::operationTaskChanged})
        connect(c, signal, this, &VelmoraDatabaseTransferView::withdrawOutdatedStopQuestion, Qt::QueuedConnection);
    // Reacts to each change of the flag; presentImportConfirmation ignores the change when the
    // flag falls.
    connect(c, &TransferController::showingImportConfirmationChanged, this,
            &VelmoraDatabaseTransferView::presentImportConfirmation);

    // No signal fires for the controller's initial values, so every widget is filled once here.
    syncConnection();
    syncDatabases();
    syncOptions();
    syncChecklists();
    syncMode();
    syncActions();
}

VelmoraDatabaseTransferView::~VelmoraDatabaseTransferView()
{
    // The controller may outlive the dialog: it goes once a running operation has cleaned up.
    controller_->release();
}

// Only the first show starts the controller, so later hide/show cycles do not restart it. Starting
// after construction means every connection is already in place to receive the signals of the
// first listings.
void VelmoraDatabaseTransferView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (firstShown_) return;
    firstShown_ = true;
    controller_->start();
}

// Reached on accept, on reject and through QDialog::reject in closeAfterStopQuestion. The
// controller is told before the dialog goes.
void VelmoraDatabaseTransferView::done(int result)
{
    // However the dialog closes, it does not wait for the running operation: it only asks it to
    // stop.
    controller_->close();
    QDialog::done(result);
}

// The operation counts while it is working or still holds a task. Once ending is set it no longer
// counts, even if isWorking is still true.
bool VelmoraDatabaseTransferView::operationUnderWay() const
{
    // Once an operation has said how it ended, only its clean-up is left: nothing to stop.
    return (controller_->isWorking() || controller_->operationTask() != nullptr) && !controller_->ending();
}

void VelmoraDatabaseTransferView::closeAfterStopQuestion()
{
    // QDialog::reject is called directly to skip this class's reject(), which would ask the
    // question again; done() still runs.
    controller_->closeAfterStopQuestion();
    QDialog::reject();
}

void VelmoraDatabaseTransferView::withdrawOutdatedStopQuestion()
{
    // Runs queued after an ending or a task change, and does nothing while there is no question or
    // the operation is still under way.
    if (!stopQuestion_ || operationUnderWay()) return;
    // The question asked whether to stop an operation that has ended since: it no longer says
    // what is true, and the Close it stood in front of goes ahead, the main window telling how
    // the operation really ended.
    std::exchange(stopQuestion_, nullptr)->reject();
    closeAfterStopQuestion();
}

// The Close button, Escape and the window's close all arrive here. While an operation is under way
// the dialog stays open and asks first.
void VelmoraDatabaseTransferView::reject()
{
    if (operationUnderWay()) {
        askBeforeStopping();
        return;
    }
    QDialog::reject();
}

void VelmoraDatabaseTransferView::keyPressEvent(QKeyEvent *event)
{
    // A key pressed by habit must not abandon a restore half way: only Close stops an operation.
    if (event->matches(QKeySequence::Cancel) && operationUnderWay()) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void VelmoraDatabaseTransferView::askBeforeStopping()
{
    // A question already up is not asked again. The wording follows the kind noted when the
    // operation started.
    if (stopQuestion_) return;
    const TransferController &c = *controller_;
    // The database the operation started on: the picker stays free while it runs.
    const QString &database = c.operationDatabase();
    QString question;
    switch (c.operationKind()) {
    case TransferController::OperationKind::importSQL:
        question = tr("Stop the import into %1?").arg(database);
        break;
    case TransferController::OperationKind::exportSQL:
        question = tr("Stop the export of %1?").arg(database);
        break;
    case TransferController::OperationKind::backupVerification:
        question = tr("Stop the backup verification?");
        break;
    case TransferController::OperationKind::restoreValidation:
        question = tr("Stop the validation of %1?").arg(database);
        break;
    case TransferController::OperationKind::unnamed:
        question = tr("Stop the running operation?");
        break;
    }
    // stop and keep number the two buttons in the order they are listed, and both the default and
    // the answer use these numbers.
    enum { stop, keep };
    stopQuestion_ = openConfirmation(
        this,
        {.objectName = "stopQuestion",
         .title = windowTitle(),
         .text = question,
         .informativeText = c.stoppingLeaves(),
         .buttons = {{.text = tr("Stop and Close"),
                      .role = QMessageBox::DestructiveRole,
                      .objectName = "stopAndCloseButton"},
                     {.text = tr("Keep Running"), .role = QMessageBox::RejectRole, .objectName = "keepRunningButton"}},
         // Keeping the operation is the safe choice for Return and Escape alike.
         .defaultButton = keep},
        this, [this](int chosen) {
            // Cleared before acting, so withdrawOutdatedStopQuestion finds no question and a later
            // reject() can ask again.
            stopQuestion_ = nullptr;
            // The operation may have ended meanwhile; the dialog closes either way, and the main
            // window tells how the operation ended.
            if (chosen == stop) closeAfterStopQuestion();
        });
}

// --- building ------------------------------------------------------------------------------------

QWidget *VelmoraDatabaseTransferView::buildHeader()
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("headerBand"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(12);
    auto *icon = new QLabel(header);
    icon->setObjectName(QStringLiteral("headerIcon"));
    // The header is fixed: its icon, title and subtitle never change after building.
    icon->setPixmap(SymbolIcons::icon(QStringLiteral("externaldrive.badge.timemachine"), systemBlue()).pixmap(28, 28));
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(plainLabel(tr("Database Import / Export"), uiFont(22, QFont::DemiBold), header, "titleLabel"));
    QLabel *subtitle = plainLabel(tr("Built-in native MySQL database tools"), uiFont(TextStyle::caption), header,
                                  "subtitleLabel");
    makeSecondary(subtitle);
    texts->addWidget(subtitle);
    row->addLayout(texts);
    row->addStretch(1);
    return header;
}

QWidget *VelmoraDatabaseTransferView::buildModePicker()
{
    auto *picker = new QWidget(this);
    picker->setObjectName(QStringLiteral("modePicker"));
    auto *row = new QHBoxLayout(picker);
    row->setContentsMargins(20, 20, 20, 20);
    row->addWidget(plainLabel(tr("Operation"), picker, "modeLabel"));
    mode_ = new SegmentedControl(tr("Operation"),
                                 {{"exportModeButton", tr("Data Export"), TransferController::exportMode},
                                  {"importModeButton", tr("Data Import / Restore"), TransferController::importMode}},
                                 picker);
    // The control only sends the user's choice to the controller; it is set back only through
    // syncMode.
    connect(mode_, &SegmentedControl::chosen, controller_, &TransferController::setSelectedMode);
    row->addWidget(mode_, 1);
    return picker;
}

QWidget *VelmoraDatabaseTransferView::buildConnectionGroup()
{
    auto *group = new QGroupBox(tr("MySQL Connection"), this);
    group->setObjectName(QStringLiteral("connectionGroup"));
    QVBoxLayout *stack = groupStack(group);

    auto *connection = new QHBoxLayout;
    connection->addWidget(plainLabel(tr("Connection"), group, "connectionLabel"));
    connection->addStretch(1);
    connectionValue_ = plainLabel(QString(), group, "connectionValue");
    connection->addWidget(connectionValue_);
    stack->addLayout(connection);

    auto *database = new QHBoxLayout;
    database->addWidget(plainLabel(tr("Database"), group, "databaseLabel"));
    databasePicker_ = new QComboBox(group);
    databasePicker_->setObjectName(QStringLiteral("databasePicker"));
    databasePicker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    databasePicker_->setMinimumContentsLength(16);
    // activated fires for user choices only, so syncDatabases' setCurrentIndex does not feed back
    // into setDatabase. The placeholder row's data is empty, so choosing it clears the database.
    connect(databasePicker_, &QComboBox::activated, this,
            [this](int index) { controller_->setDatabase(databasePicker_->itemData(index).toString()); });
    database->addWidget(databasePicker_, 1);
    stack->addLayout(database);

    auto *refresh = new QHBoxLayout;
    databaseSpinner_ = spinner(group, "databaseSpinner", 32);
    refresh->addWidget(databaseSpinner_);
    refreshDatabases_ = sheetButton(tr("Refresh Databases"), group, "refreshDatabasesButton");
    // The returned task is not awaited; the controller drops the outcome of any older listing that
    // is superseded.
    connect(refreshDatabases_, &QPushButton::clicked, controller_, [this] { controller_->loadTransferDatabases(); });
    refresh->addWidget(refreshDatabases_);
    refresh->addStretch(1);
    stack->addLayout(refresh);
    return group;
}

QWidget *VelmoraDatabaseTransferView::buildExportOptions()
{
    exportGroup_ = new QGroupBox(tr("Export Options"), this);
    exportGroup_->setObjectName(QStringLiteral("exportOptionsGroup"));
    QVBoxLayout *stack = groupStack(exportGroup_);

    // Each row creates one checkbox and wires it to its setter.
    const struct {
        QCheckBox **box;
        QString text;
        const char *name;
        void (TransferController::*set)(bool);
    } toggles[] = {
        {&exportStructure_, tr("Table structure"), "exportStructureToggle", &TransferController::setExportStructure},
        {&exportData_, tr("Table data"), "exportDataToggle", &TransferController::setExportData},
        {&includeDrop_, tr("Add DROP TABLE IF EXISTS"), "includeDropToggle", &TransferController::setIncludeDrop},
        {&includeViews_, tr("Include views (definitions)"), "includeViewsToggle", &TransferController::setIncludeViews},
        {&includeTriggers_, tr("Include triggers"), "includeTriggersToggle", &TransferController::setIncludeTriggers},
        {&includeRoutines_, tr("Include stored procedures and functions"), "includeRoutinesToggle",
         &TransferController::setIncludeRoutines},
    };
    for (const auto &t : toggles) {
        *t.box = toggle(t.text, exportGroup_, t.name);
        // clicked fires only for the user, so syncOptions' setChecked does not echo back into the
        // setter.
        connect(*t.box, &QCheckBox::clicked, controller_, t.set);
        stack->addWidget(*t.box);
    }

    tables_ = new TransferChecklist(QStringLiteral("tables"), true, exportGroup_);
    auto *loading = new QWidget;
    loading->setObjectName(QStringLiteral("loadingTablesIndicator"));
    auto *loadingRow = new QHBoxLayout(loading);
    loadingRow->setContentsMargins(0, 0, 0, 0);
    loadingRow->addWidget(spinner(loading, "loadingTablesSpinner", 48));
    loadingRow->addWidget(plainLabel(tr("Loading tables…"), loading, "loadingTablesLabel"));
    loadingRow->addStretch(1);
    loadingTables_ = loading;
    tables_->addBelowHeading(loadingTables_);
    // The note is created without a parent before addBelowHeading places it in the checklist.
    noTables_ = plainLabel(tr("No tables found. Select a database or refresh the list."), nullptr, "noTablesLabel");
    noTables_->setWordWrap(true);
    makeSecondary(noTables_);
    tables_->addBelowHeading(noTables_);
    connect(tables_, &TransferChecklist::rowToggled, controller_, &TransferController::setTableSelected);
    connect(tables_, &TransferChecklist::allClicked, controller_, [this] {
        // All selects every listed table by building a set from the list; None empties the set.
        controller_->setSelectedTables(
            QSet<QString>(controller_->availableTables().begin(), controller_->availableTables().end()));
    });
    connect(tables_, &TransferChecklist::noneClicked, controller_, [this] { controller_->setSelectedTables({}); });
    // Lists the tables again for the current database, while the loading indicator shows.
    connect(tables_, &TransferChecklist::refreshClicked, controller_, [this] { controller_->loadTables(); });
    stack->addWidget(tables_);

    views_ = new TransferChecklist(QStringLiteral("views"), false, exportGroup_);
    // Views have no refresh of their own: loadTables fills the view list together with the table
    // list.
    connect(views_, &TransferChecklist::rowToggled, controller_, &TransferController::setViewSelected);
    connect(views_, &TransferChecklist::allClicked, controller_, [this] {
        controller_->setSelectedViews(
            QSet<QString>(controller_->availableViews().begin(), controller_->availableViews().end()));
    });
    connect(views_, &TransferChecklist::noneClicked, controller_, [this] { controller_->setSelectedViews({}); });
    stack->addWidget(views_);

    QLabel *note = plainLabel(tr("InnoDB data is exported using a consistent snapshot and a single streamed query per "
                                 "table. Tables without unique indexes are supported."),
                              uiFont(TextStyle::caption), exportGroup_, "exportNoteLabel");
    note->setWordWrap(true);
    makeSecondary(note);
    stack->addWidget(note);
    return exportGroup_;
}

QWidget *VelmoraDatabaseTransferView::buildImportOptions()
{
    importGroup_ = new QGroupBox(tr("Import Options"), this);
    importGroup_->setObjectName(QStringLiteral("importOptionsGroup"));
    QVBoxLayout *stack = groupStack(importGroup_);
    QLabel *what = plainLabel(tr("Import SQL statements into the selected database."), importGroup_, "importNoteLabel");
    what->setWordWrap(true);
    makeSecondary(what);
    stack->addWidget(what);
    QLabel *caution = plainLabel(tr("Supports MySQL DELIMITER directives, triggers and stored routines. Import is not "
                                    "transactional; use a verified backup before restoring."),
                                 uiFont(TextStyle::caption), importGroup_, "importCautionLabel");
    caution->setWordWrap(true);
    makeSecondary(caution);
    stack->addWidget(caution);
    return importGroup_;
}

QWidget *VelmoraDatabaseTransferView::buildActionRow()
{
    auto *actions = new QWidget(this);
    actions->setObjectName(QStringLiteral("actionRow"));
    auto *row = new QHBoxLayout(actions);
    row->setContentsMargins(16, 16, 16, 16);

    QPushButton *close = sheetButton(tr("Close"), actions, "closeButton");
    // Close goes through reject(), so an operation under way is asked about before it is stopped.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    row->addStretch(1);

    verifyBackup_ = sheetButton(tr("Verify Backup…"), actions, "verifyBackupButton");
    verifyBackup_->setToolTip(tr("Verify an SQL file against its SHA-256 checksum sidecar"));
    // Both verify buttons call their starters directly; the starters ask for files through the
    // chooser set in the constructor.
    connect(verifyBackup_, &QPushButton::clicked, controller_, &TransferController::chooseBackupToVerify);
    row->addWidget(verifyBackup_);

    verifyRestored_ = sheetButton(tr("Verify Restored Database…"), actions, "verifyRestoredButton");
    verifyRestored_->setToolTip(tr("Compare restored table row counts and object names with the export manifest"));
    connect(verifyRestored_, &QPushButton::clicked, controller_, &TransferController::chooseBackupToValidate);
    row->addWidget(verifyRestored_);

    cancel_ = sheetButton(tr("Cancel"), actions, "cancelButton");
    connect(cancel_, &QPushButton::clicked, controller_, &TransferController::cancel);
    row->addWidget(cancel_);

    // Prominent by its fill, not by being the default: no button answers to Return.
    primary_ = sheetButton(QString(), actions, "primaryButton");
    makeProminent(primary_);
    // The starter is chosen by the mode at the moment of the click.
    connect(primary_, &QPushButton::clicked, controller_, [this] {
        if (controller_->selectedMode() == TransferController::exportMode)
            controller_->chooseExportDestination();
        else
            controller_->chooseImportSource();
    });
    row->addWidget(primary_);
    return actions;
}

void VelmoraDatabaseTransferView::presentImportConfirmation()
{
    // A falling flag means the confirmation was answered or taken down, so there is nothing to
    // show.
    if (!controller_->showingImportConfirmation()) return;
    enum { confirm, cancel };
    // The answer handler checks this pointer and does nothing if the controller is gone by then.
    QPointer<TransferController> controller(controller_);
    openConfirmation(
        this,
        {.objectName = "importConfirmation",
         .icon = QMessageBox::NoIcon,
         .text = tr("Import SQL into %1?").arg(controller_->database()),
         .informativeText = tr("SQL files can modify or delete existing database objects and data. Ensure you have "
                               "a backup before continuing."),
         .buttons = {{.text = tr("Import SQL"), .role = QMessageBox::AcceptRole, .objectName = "confirmImportButton"},
                     {.text = tr("Cancel"), .role = QMessageBox::RejectRole, .objectName = "cancelImportButton"}},
         // Return answers Cancel, as in every other confirmation: the import can change any data.
         .defaultButton = cancel},
        controller_, [controller](int chosen) {
            if (!controller) return;
            if (chosen == confirm)
                controller->confirmImport();
            else
                controller->cancelImportConfirmation();
        });
}

// --- state ---------------------------------------------------------------------------------------

void VelmoraDatabaseTransferView::syncConnection()
{
    // Read afresh, because the controller keeps no copy of the profile.
    const std::optional<ConnectionProfile> profile = controller_->selectedProfile();
    connectionValue_->setText(profile ? QString::fromStdString(profile->name) : tr("Not selected"));
    databaseSpinner_->setVisible(controller_->loadingDatabases());
    refreshDatabases_->setEnabled(controller_->canRefreshDatabases());
}

void VelmoraDatabaseTransferView::syncDatabases()
{
    const QStringList &names = controller_->availableDatabases();
    // Row 0 is the placeholder, so names[i] is compared with row i + 1. The rows are rebuilt only
    // when the list really differs, which leaves the picker alone when only the chosen name
    // changed.
    bool same = databasePicker_->count() == names.size() + 1;
    for (int i = 0; same && i < names.size(); ++i) same = databasePicker_->itemData(i + 1).toString() == names[i];
    if (!same) {
        databasePicker_->clear();
        databasePicker_->addItem(tr("Select Database"), QString());
        for (const QString &name : names) databasePicker_->addItem(name, name);
    }
    // A name the list lacks (the opening default before the listing returns) selects no row.
    int index = -1;
    // The last match wins. An empty database matches the placeholder, so "Select Database" shows.
    for (int i = 0; i < databasePicker_->count(); ++i)
        if (databasePicker_->itemData(i).toString() == controller_->database()) index = i;
    databasePicker_->setCurrentIndex(index);
}

void VelmoraDatabaseTransferView::syncOptions()
{
    const TransferController &c = *controller_;
    exportStructure_->setChecked(c.exportStructure());
    exportData_->setChecked(c.exportData());
    includeDrop_->setChecked(c.includeDrop());
    includeViews_->setChecked(c.includeViews());
    includeTriggers_->setChecked(c.includeTriggers());
    includeRoutines_->setChecked(c.includeRoutines());
    // Structure off keeps the four choices that depend on it as they are, only out of reach.
    for (QCheckBox *dependent : {includeDrop_, includeViews_, includeTriggers_, includeRoutines_})
        dependent->setEnabled(c.exportStructure());
    // The view list is shown only when structure is exported and views are included.
    views_->setVisible(c.exportStructure() && c.includeViews());
}

void VelmoraDatabaseTransferView::syncChecklists()
{
    const TransferController &c = *controller_;
    tables_->setHeading(selectedHeading(tr("Tables"), c.selectedTables().size()));
    tables_->setNames(c.availableTables());
    tables_->setSelected(c.selectedTables());
    // Refresh is disabled while a listing runs. The "no tables" note waits until the listing ends,
    // so it does not flash during loading.
    tables_->refreshButton()->setEnabled(!c.loadingTables());
    loadingTables_->setVisible(c.loadingTables());
    noTables_->setVisible(c.availableTables().isEmpty() && !c.loadingTables());
    views_->setHeading(selectedHeading(tr("Views"), c.selectedViews().size()));
    views_->setNames(c.availableViews());
    views_->setSelected(c.selectedViews());
}

void VelmoraDatabaseTransferView::syncMode()
{
    const bool exporting = controller_->selectedMode() == TransferController::exportMode;
    mode_->setCurrent(controller_->selectedMode());
    // Both option groups exist at all times, and the mode only decides which one is visible.
    exportGroup_->setVisible(exporting);
    importGroup_->setVisible(!exporting);
    primary_->setText(exporting ? tr("Export SQL…") : tr("Import SQL…"));
}

void VelmoraDatabaseTransferView::syncActions()
{
    const TransferController &c = *controller_;
    // While working, Cancel takes the place of the verify and primary buttons. Visibility follows
    // isWorking only, not the stored task.
    const bool working = c.isWorking();
    verifyBackup_->setVisible(!working);
    verifyRestored_->setVisible(!working);
    verifyRestored_->setEnabled(c.canVerifyRestoredDatabase());
    cancel_->setVisible(working);
    primary_->setVisible(!working);
    primary_->setEnabled(c.canStartPrimary());
}

} // namespace velmora
