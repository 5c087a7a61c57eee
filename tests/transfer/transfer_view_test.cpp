// The transfer dialog's face offscreen, driven through its widgets and its controller, with no
// server or the scripted one: the connection group without a profile, the options that depend on
// "Table structure", the checklists, the two modes, the progress panel and action row while an
// operation works, and Escape, Close and the window's close during an operation.
#include "model/database_model.h"
#include "model/profile_list_codec.h"
#include "model/settings_store.h"
#include "support/closed_port.h"
#include "support/fake_mysql_server.h"
#include "support/qstring_printer.h"
#include "support/scratch_settings.h"
#include "support/scripted_file_chooser.h"
#include "transfer/backup/velmora_backup_manifest.h"
#include "transfer/dialog/transfer_checklist.h"
#include "transfer/dialog/transfer_controller.h"
#include "transfer/dialog/transfer_progress_panel.h"
#include "transfer/dialog/velmora_database_transfer_view.h"
#include "transfer/import/sql_import_run.h"
#include "wire/native_mysql_runner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

using namespace velmora;

namespace {

// The fixture keeps the model and the dialog by pointer, so each test or case can build them over
// freshly stored settings.
class TransferViewTest : public ::testing::Test {
protected:
    test::ScratchSettings settings;
    // The profile is default-constructed here. show() and the scripted-server tests give it a name
    // and a port before storing it.
    ConnectionProfile profile;
    std::unique_ptr<DatabaseModel> model;
    // TearDown destroys the dialog before closing the profile's session, so no listing of the
    // dialog's is left running on that session.
    std::unique_ptr<VelmoraDatabaseTransferView> dialog;

    // The dialog shown over a model with no selected profile, unless `nowhere` selects one that
    // leads to a port nothing listens on.
    VelmoraDatabaseTransferView &show(bool nowhere = false)
    {
        // The name includes angle brackets, so a label that rendered markup would show something
        // other than the stored text.
        profile.name = "Nowhere <local>";
        // The port is closed, so any listing fails quickly instead of timing out.
        profile.port = test::closedPort();
        // The profile is stored before the model is built, so the model loads it.
        SettingsStore::writeData(DatabaseModel::storageKey, *encodeProfileList({profile}));
        model = std::make_unique<DatabaseModel>();
        // With nowhere false, the selection is cleared, so the dialog opens without a profile even
        // though one is stored.
        if (!nowhere) model->setSelectedID(std::nullopt);
        dialog = std::make_unique<VelmoraDatabaseTransferView>(*model);
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        // The wait lets any database listing end, whether it failed against the closed port or was
        // never started.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !controller().loadingDatabases(); }, 20000));
        return *dialog;
    }

    void TearDown() override
    {
        dialog.reset();
        NativeMySQLRunner::disconnect(profile.id);
    }

    TransferController &controller() const { return dialog->controller(); }

    // The type defaults to QPushButton because most lookups here are buttons. A missing widget is
    // reported by name, and the function returns null.
    template <typename T = QPushButton>
    T *child(const char *name) const
    {
        T *found = dialog->findChild<T *>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    QLabel *label(const char *name) const { return child<QLabel>(name); }
};

TEST_F(TransferViewTest, WithoutAProfileOnlyBackupVerificationIsOffered)
{
    show();
    // The dialog is window-modal, so it blocks only the window it belongs to.
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(label("connectionValue")->text(), QStringLiteral("Not selected"));
    EXPECT_FALSE(child("refreshDatabasesButton")->isEnabled());
    EXPECT_EQ(label("statusLabel")->text(), QStringLiteral("Select a MySQL connection first"));
    auto *picker = child<QComboBox>("databasePicker");
    // Without a profile, the picker holds only its placeholder, and the placeholder is selected.
    ASSERT_EQ(picker->count(), 1);
    EXPECT_EQ(picker->itemText(0), QStringLiteral("Select Database"));
    EXPECT_EQ(picker->currentIndex(), 0);

    struct Case {
        const char *name;
        bool visible;
        bool enabled;
    };
    // The Cancel button is hidden but enabled. isEnabled does not depend on visibility, so both
    // properties are checked for every button.
    const Case cases[] = {
        {"closeButton", true, true},    {"verifyBackupButton", true, true}, {"verifyRestoredButton", true, false},
        {"primaryButton", true, false}, {"cancelButton", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(child(c.name)->isVisible(), c.visible);
        EXPECT_EQ(child(c.name)->isEnabled(), c.enabled);
    }
    EXPECT_EQ(child("primaryButton")->text(), QStringLiteral("Export SQL…"));
    EXPECT_EQ(child("verifyBackupButton")->toolTip(),
              QStringLiteral("Verify an SQL file against its SHA-256 checksum sidecar"));
}

TEST_F(TransferViewTest, AProfilesNameShowsAsStoredAndItsListingMayBeRefreshedAfterAFailure)
{
    show(true);
    EXPECT_EQ(label("connectionValue")->text(), QStringLiteral("Nowhere <local>"));
    // Only the prefix is fixed. The rest of the status is the runner's own message for the closed
    // port.
    EXPECT_TRUE(label("statusLabel")->text().startsWith(QStringLiteral("Cannot load databases: ")));
    EXPECT_TRUE(controller().availableDatabases().isEmpty());
    // Refresh stays enabled after a failed listing, so the user can try again.
    EXPECT_TRUE(child("refreshDatabasesButton")->isEnabled());
    // Names and messages are never read as markup.
    EXPECT_EQ(label("connectionValue")->textFormat(), Qt::PlainText);
    EXPECT_EQ(label("statusLabel")->textFormat(), Qt::PlainText);
}

TEST_F(TransferViewTest, StructureOffPutsItsFourChoicesOutOfReachAndKeepsThem)
{
    show();
    // One view is given so that the views checklist has something to show once structure is ticked
    // again.
    controller().setAvailableViews({QStringLiteral("v_orders")});
    // Triggers are ticked before structure is turned off, to show that a disabled option keeps a
    // value the user set.
    child<QCheckBox>("includeTriggersToggle")->click();
    child<QCheckBox>("exportStructureToggle")->click();
    ASSERT_FALSE(controller().exportStructure());

    struct Case {
        const char *name;
        bool checked;
    };
    // Each option keeps its value from before structure was turned off: DROP and routines were
    // never ticked, views are ticked by default, and triggers were ticked above.
    const Case dependents[] = {{"includeDropToggle", false},
                               {"includeViewsToggle", true},
                               {"includeTriggersToggle", true},
                               {"includeRoutinesToggle", false}};
    for (const Case &c : dependents) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(child<QCheckBox>(c.name)->isEnabled());
        EXPECT_EQ(child<QCheckBox>(c.name)->isChecked(), c.checked);
    }
    // The controller keeps these values too. Disabling the checkboxes changes only whether they
    // can be reached.
    EXPECT_TRUE(controller().includeViews());
    EXPECT_TRUE(controller().includeTriggers());
    // Data export does not depend on structure, so it stays enabled.
    EXPECT_TRUE(child<QCheckBox>("exportDataToggle")->isEnabled());
    auto *views = child<TransferChecklist>("viewsChecklist");
    EXPECT_FALSE(views->isVisible());

    // With structure ticked again, all four options come back within reach, and the views
    // checklist shows again.
    child<QCheckBox>("exportStructureToggle")->click();
    for (const Case &c : dependents) EXPECT_TRUE(child<QCheckBox>(c.name)->isEnabled()) << c.name;
    EXPECT_TRUE(views->isVisible());
    // Views given directly through setAvailableViews start out unselected.
    EXPECT_EQ(controller().selectedViews(), QSet<QString>{});

    // Unticking views hides the views checklist, even with structure ticked.
    child<QCheckBox>("includeViewsToggle")->click();
    EXPECT_FALSE(views->isVisible());
}

TEST_F(TransferViewTest, TheChecklistsCountWhatIsSelectedAndShowNamesAsTheyAre)
{
    show();
    // One name looks like markup and the other contains an ampersand. Both must show exactly as
    // written.
    const QStringList names = {QStringLiteral("<b>x</b>"), QStringLiteral("R&D")};
    controller().setAvailableTables(names);
    controller().setSelectedTables({names.begin(), names.end()});
    auto *tables = child<TransferChecklist>("tablesChecklist");
    // The heading counts the selected rows, not the rows listed.
    EXPECT_EQ(tables->heading()->text(), QStringLiteral("Tables (2 selected)"));
    EXPECT_FALSE(label("noTablesLabel")->isVisible());
    ASSERT_EQ(tables->rows().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        QCheckBox *row = tables->rows()[i];
        SCOPED_TRACE(row->text().toStdString());
        EXPECT_TRUE(row->isChecked());
        // "&" shows as itself: the text carries no shortcut, and reads as the name once its
        // doubled ampersands are shown single.
        EXPECT_TRUE(QKeySequence::mnemonic(row->text()).isEmpty());
        // Ampersands shown singly turn the row text back into the name. For example, R&&D becomes
        // R&D.
        EXPECT_EQ(QString(row->text()).replace(QStringLiteral("&&"), QStringLiteral("&")), names[qsizetype(i)]);
    }

    child("tablesNoneButton")->click();
    EXPECT_EQ(tables->heading()->text(), QStringLiteral("Tables (0 selected)"));
    for (QCheckBox *row : tables->rows()) EXPECT_FALSE(row->isChecked());
    // Rows keep the order in which the names were given, so row 1 is R&D.
    tables->rows()[1]->click();
    EXPECT_EQ(tables->heading()->text(), QStringLiteral("Tables (1 selected)"));
    // Ticking a row updates the controller's selection, not only the checkbox.
    EXPECT_EQ(controller().selectedTables(), QSet<QString>{QStringLiteral("R&D")});
    child("tablesAllButton")->click();
    EXPECT_EQ(tables->heading()->text(), QStringLiteral("Tables (2 selected)"));

    // While a listing runs only the indicator shows, with the rows still there.
    controller().setLoadingTables(true);
    // While tables are loading, the refresh button is disabled, so the user cannot start a second
    // listing on top of the first.
    EXPECT_TRUE(child<QWidget>("loadingTablesIndicator")->isVisible());
    EXPECT_FALSE(child("tablesRefreshButton")->isEnabled());
    // While the list is loading, the empty-list note stays hidden even though the list is empty.
    // It appears only once loading has ended.
    controller().setAvailableTables({});
    EXPECT_FALSE(label("noTablesLabel")->isVisible());
    controller().setLoadingTables(false);
    EXPECT_TRUE(label("noTablesLabel")->isVisible());
    EXPECT_FALSE(child<QWidget>("loadingTablesIndicator")->isVisible());
}

TEST_F(TransferViewTest, ImportModeShowsItsNotesInPlaceOfTheExportOptions)
{
    show();
    // DROP is ticked before switching modes, to show that import mode leaves the export options as
    // they were.
    child<QCheckBox>("includeDropToggle")->click();
    child<QToolButton>("importModeButton")->click();
    EXPECT_EQ(controller().selectedMode(), TransferController::importMode);
    EXPECT_FALSE(child<QGroupBox>("exportOptionsGroup")->isVisible());
    EXPECT_TRUE(child<QGroupBox>("importOptionsGroup")->isVisible());
    // The connection group and the progress group belong to both modes.
    EXPECT_TRUE(child<QGroupBox>("connectionGroup")->isVisible());
    EXPECT_TRUE(child<QGroupBox>("progressGroup")->isVisible());
    EXPECT_EQ(child("primaryButton")->text(), QStringLiteral("Import SQL…"));

    child<QToolButton>("exportModeButton")->click();
    EXPECT_TRUE(child<QGroupBox>("exportOptionsGroup")->isVisible());
    EXPECT_FALSE(child<QGroupBox>("importOptionsGroup")->isVisible());
    EXPECT_TRUE(child<QCheckBox>("includeDropToggle")->isChecked());
}

TEST_F(TransferViewTest, WhileAnExportStreamsATableItsCountsShowInTheLocalesDigits)
{
    // The default locale in force is saved here and restored at the end. The checks below do not
    // stop the test on failure, so the restore always runs.
    const QLocale previous;
    // The US English locale groups thousands with commas, which gives the expected text.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    show();
    TransferController &c = controller();
    // The line shows only while an operation is working, in export mode, with a non-zero expected
    // count. All three conditions are set up here.
    c.setWorking(true);
    c.setCurrentTableExpected(1234567);
    c.setCurrentTableRows(500);
    c.setTransferredRows(10500);
    QLabel *line = label("currentTableLabel");
    EXPECT_TRUE(line->isVisible());
    EXPECT_TRUE(child<QWidget>("tableProgressBar")->isVisible());
    // The line is built from the current rows, the table's expected rows and the total rows, in
    // that order, each grouped with the locale's separator.
    EXPECT_EQ(line->text(), QStringLiteral("Current table: 500 / 1,234,567 rows \u00b7 Total exported: 10,500"));

    // While working the row offers Close and Cancel only.
    EXPECT_TRUE(child("closeButton")->isVisible());
    EXPECT_TRUE(child("cancelButton")->isVisible());
    for (const char *hidden : {"verifyBackupButton", "verifyRestoredButton", "primaryButton"})
        EXPECT_FALSE(child(hidden)->isVisible()) << hidden;
    // Cancel only asks the operation to stop. The status says the stop takes effect after the
    // current statement.
    child("cancelButton")->click();
    EXPECT_EQ(label("statusLabel")->text(), QStringLiteral("Cancelling after current statement…"));

    struct Case {
        const char *name;
        std::function<void()> change;
    };
    // Each change alone must hide the line. After each case, all three conditions are put back, so
    // the next case starts from a visible line.
    const Case hiding[] = {
        {"import mode", [&] { c.setSelectedMode(TransferController::importMode); }},
        {"an empty table", [&] { c.setCurrentTableExpected(0); }},
        {"the operation ended", [&] { c.setWorking(false); }},
    };
    for (const Case &h : hiding) {
        SCOPED_TRACE(h.name);
        h.change();
        EXPECT_FALSE(line->isVisible());
        c.setSelectedMode(TransferController::exportMode);
        c.setCurrentTableExpected(1234567);
        c.setWorking(true);
        EXPECT_TRUE(line->isVisible());
    }
    QLocale::setDefault(previous);
}

TEST_F(TransferViewTest, TheCurrentTableLineGroupsDigitsAsTheLocaleDoes)
{
    struct Case {
        const char *name;
        QLocale locale;
        const char *line;
    };
    const Case cases[] = {
        {"English", QLocale(QLocale::English, QLocale::UnitedStates),
         "Current table: 500 / 1,234,567 rows \u00b7 Total exported: 10,500"},
        {"German", QLocale(QLocale::German, QLocale::Germany),
         "Current table: 500 / 1.234.567 rows \u00b7 Total exported: 10.500"},
        {"no grouping below a thousand", QLocale(QLocale::English, QLocale::UnitedStates),
         "Current table: 0 / 999 rows \u00b7 Total exported: 0"},
    };
    // The figures line up with the cases by index: the current rows, the expected rows and the
    // total rows.
    const std::int64_t figures[][3] = {{500, 1234567, 10500}, {500, 1234567, 10500}, {0, 999, 0}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // The text is built by a static function given an explicit locale, so no default locale
        // and no dialog are involved.
        EXPECT_EQ(TransferProgressPanel::currentTableLine(figures[i][0], figures[i][1], figures[i][2], cases[i].locale),
                  QString::fromUtf8(cases[i].line));
    }
}

TEST_F(TransferViewTest, TheImportConfirmationNamesTheDatabaseAndCancelForgetsTheFile)
{
    show();
    // The database name looks like markup. The confirmation must show it verbatim.
    const QString database = QStringLiteral("<i>shop</i>");
    controller().setDatabase(database);
    struct Case {
        const char *name;
        const char *button;
        bool fileKept;
    };
    // Cancel forgets the chosen file. Confirming keeps it for the import that starts.
    const Case cases[] = {{"Cancel", "cancelImportButton", false}, {"Import SQL", "confirmImportButton", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Setting the pending file and raising the flag is enough for the dialog to build the
        // confirmation box.
        controller().setPendingImportURL(QStringLiteral("/tmp/dump.sql"));
        controller().setShowingImportConfirmation(true);
        // A guarded pointer is used because the box deletes itself after the answer. The pointer
        // turning null shows that the box is gone.
        QPointer<QMessageBox> confirmation = dialog->findChild<QMessageBox *>(QStringLiteral("importConfirmation"));
        ASSERT_TRUE(confirmation);
        EXPECT_EQ(confirmation->text(), QStringLiteral("Import SQL into <i>shop</i>?"));
        EXPECT_EQ(confirmation->textFormat(), Qt::PlainText);
        auto *button = confirmation->findChild<QPushButton *>(QLatin1String(c.button));
        ASSERT_NE(button, nullptr);
        button->click();
        // The flag is cleared whichever button is pressed.
        EXPECT_FALSE(controller().showingImportConfirmation());
        EXPECT_EQ(controller().pendingImportURL().has_value(), c.fileKept);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // Deferred deletions are handled explicitly, so the box's deleteLater takes effect
                // inside the wait.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return !confirmation;
            },
            5000));
        // The import started ends (the file is not there) before the model it reports to goes.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller().operationRunning(); }, 20000));
    }
}

TEST_F(TransferViewTest, ReturnInTheImportConfirmationCancels)
{
    show();
    controller().setDatabase(QStringLiteral("shop"));
    controller().setPendingImportURL(QStringLiteral("/tmp/dump.sql"));
    controller().setShowingImportConfirmation(true);
    QPointer<QMessageBox> confirmation = dialog->findChild<QMessageBox *>(QStringLiteral("importConfirmation"));
    ASSERT_TRUE(confirmation);
    // Cancel is the default button, so Return rejects the import, not the other way round.
    EXPECT_EQ(confirmation->defaultButton(), confirmation->findChild<QPushButton *>("cancelImportButton"));

    QTest::keyClick(confirmation, Qt::Key_Return);
    EXPECT_FALSE(controller().showingImportConfirmation());
    EXPECT_FALSE(controller().pendingImportURL());
    // Cancelling through Return starts no operation.
    EXPECT_FALSE(controller().operationRunning());
}

TEST_F(TransferViewTest, CloseDuringAnOperationAsksThenGoesAtOnceAndTheCleanUpStillRuns)
{
    show();
    // A guarded pointer is used because the controller must outlive the dialog that owns it until
    // its operation's clean-up has run.
    QPointer<TransferController> c = &controller();
    // The promise is started but not finished, so the operation's future stays pending until
    // gate.finish().
    QPromise<void> gate;
    gate.start();
    bool cleanedUp = false;
    QFuture<void> opened = gate.future();
    // The operation ignores its stop token. It waits on the gate and then runs its clean-up, which
    // also ends the operation.
    c->startOperation([c, opened, &cleanedUp](std::stop_token) -> QCoro::Task<> {
        c->setWorking(true);
        QFuture<void> wait = opened;
        co_await wait;
        cleanedUp = true;
        c->endOperation();
    });
    // The task is kept so that cancellation can still be checked after the dialog is gone.
    const std::shared_ptr<OperationTask> task = c->operationTask();

    // During an operation, Close raises a question instead of closing. The dialog stays up and
    // nothing is cancelled yet.
    child("closeButton")->click();
    ASSERT_NE(dialog->stopQuestion(), nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(task->cancelled());
    // Stop and Close hides the dialog and cancels the task at once, without waiting for the
    // operation.
    dialog->stopQuestion()->findChild<QPushButton *>(QStringLiteral("stopAndCloseButton"))->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(task->cancelled());
    // Destroying the dialog leaves the controller alive, because its coroutine is still waiting on
    // the gate.
    dialog.reset();
    ASSERT_TRUE(c); // still working on its clean-up
    EXPECT_FALSE(cleanedUp);

    // Opening the gate lets the coroutine run its clean-up and end. After that, the controller is
    // deleted through a deferred delete, which the wait below handles.
    gate.finish();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !c;
        },
        20000));
    EXPECT_TRUE(cleanedUp);
    // It said nothing of how it ended, and ignored the stop: the main window claims no more.
    EXPECT_EQ(model->status(), QStringLiteral("The transfer dialog's operation ended after its dialog closed."));
}

// However the user's answer and the operation's end fall, the user learns how it really ended:
// a stop question about an operation that has ended comes down, and once the dialog has closed
// the main window tells the ending. The operation is held before its clean-up; the test says its
// ending for it, and ends it, exactly where each order needs.
TEST_F(TransferViewTest, TheUserLearnsHowAnOperationEndedWhateverTheOrderOfTheAnswerAndTheEnd)
{
    using Kind = TransferController::OperationKind;
    // Each operation's last status line, and what the main window says of it after the closing.
    const QString exported = QStringLiteral("Export complete and SHA-256 verified: 3 tables, 0 views, 12 rows");
    // This is the verification's last status line, which names the dump file.
    const QString verified = QStringLiteral("Verified SHA-256: huge.sql");
    // The main window's message for each kind names the operation and the database huge, then
    // repeats the operation's last status line.
    const QString exportTold = "Export of huge ended after its dialog closed: " + exported;
    const QString verificationTold = "Backup verification ended after its dialog closed: " + verified;
    struct Case {
        const char *name;
        Kind kind;
        // What the user and the operation do, in order, with no event handled in between:
        // "close" presses Close, "say" has the operation tell its ending, "end" ends it, and
        // "stop" and "keep" answer the question.
        std::vector<const char *> steps;
        bool closes;
        QString told; // the main window's status once the clean-up has run; empty: nothing
    };
    // In every case except the fifth, the question or the close ends with the dialog hidden. Close
    // asks only while no ending has been said, so the last case asks nothing.
    const Case cases[] = {
        {"the export ends while the question is up", Kind::exportSQL, {"close", "say", "end"}, true, exportTold},
        {"the verification says its ending while the question is up, its clean-up follows",
         Kind::backupVerification,
         {"close", "say"},
         true,
         verificationTold},
        {"Stop and Close after the export ended, before the question came down",
         Kind::exportSQL,
         {"close", "say", "end", "stop"},
         true,
         exportTold},
        {"Stop and Close during the clean-up after the export said its ending",
         Kind::exportSQL,
         {"close", "say", "stop"},
         true,
         exportTold},
        {"Keep Running after the export ended keeps the dialog, which shows the ending",
         Kind::exportSQL,
         {"close", "say", "end", "keep"},
         false,
         {}},
        {"Close after the export said its ending asks nothing", Kind::exportSQL, {"say", "close"}, true, exportTold},
    };
    // Each case builds a fresh model and dialog through show(), so no question or status carries
    // over from the previous case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        show();
        // The model's status starts as before, which marks that the main window has been told
        // nothing.
        model->setStatus(QStringLiteral("before"));
        QPointer<TransferController> controller = &this->controller();
        QPromise<void> gate;
        gate.start();
        // The operation may already have been ended by an end step. The clean-up therefore ends it
        // only while the controller exists and still has a task.
        controller->startOperation([controller, held = gate.future()](std::stop_token) -> QCoro::Task<> {
            controller->setWorking(true);
            QFuture<void> wait = held;
            co_await wait;
            if (controller && controller->operationTask()) controller->endOperation();
        });
        // The kind and the database are set after the operation starts. They name the operation in
        // the main window's message.
        controller->setOperationKind(c.kind);
        controller->setOperationDatabase(QStringLiteral("huge"));

        const QString last = c.kind == Kind::exportSQL ? exported : verified;
        for (const std::string_view what : c.steps) {
            if (what == "close") {
                // Whether Close will ask is predicted before the click: it asks only while the
                // operation has said no ending.
                const bool asks = !controller->ending();
                child("closeButton")->click();
                EXPECT_EQ(dialog->stopQuestion() != nullptr, asks);
            } else if (what == "say") {
                controller->setStatus(last);
                // Saying the ending sets the last status line and marks the operation completed. A
                // question that is up must then come down.
                controller->setEnding(TransferProgress::Ending::completed);
            } else if (what == "end") {
                // Ending the operation while the coroutine still waits on the gate leaves only the
                // clean-up to run later.
                controller->endOperation();
            } else {
                // The remaining steps answer the question. The question must still be up, even if
                // the operation has already ended.
                ASSERT_NE(dialog->stopQuestion(), nullptr);
                dialog->stopQuestion()
                    ->findChild<QPushButton *>(what == "stop" ? QStringLiteral("stopAndCloseButton")
                                                              : QStringLiteral("keepRunningButton"))
                    ->click();
            }
        }
        // Whatever is queued runs; the question never outlives what it asks about.
        QTest::qWait(50);
        EXPECT_EQ(dialog->stopQuestion(), nullptr);
        for (QMessageBox *box : dialog->findChildren<QMessageBox *>()) EXPECT_FALSE(box->isVisible());
        EXPECT_EQ(dialog->isVisible(), !c.closes);
        // The controller keeps the last line the operation said, whatever the user answered.
        EXPECT_EQ(controller->status(), last);

        // The gate is opened only now, so every ordering of steps above ran before the clean-up.
        gate.finish();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !controller || !controller->operationRunning(); }, 20000));
        QTest::qWait(50);
        // The main window is told of the ending only when the dialog closed. Keep Running leaves
        // its status as before.
        EXPECT_EQ(model->status(), c.told.isEmpty() ? QStringLiteral("before") : c.told);
        dialog.reset();
    }
}

// Without an operation, every way of closing hides the dialog at once and raises no question.
TEST_F(TransferViewTest, WithoutAnOperationCloseAndEscapeCloseAtOnce)
{
    struct Case {
        const char *name;
        std::function<void(VelmoraDatabaseTransferView &)> close;
    };
    const Case cases[] = {
        {"Close", [](VelmoraDatabaseTransferView &d) { d.findChild<QPushButton *>(QStringLiteral("closeButton"))->click(); }},
        {"Escape", [](VelmoraDatabaseTransferView &d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"the window's close", [](VelmoraDatabaseTransferView &d) { d.close(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        show();
        c.close(*dialog);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->stopQuestion(), nullptr);
        dialog.reset();
    }
}

// An import held at its third statement by the scripted server: Escape leaves it running, Close
// asks and "Keep Running" keeps it, the window's close asks and "Stop and Close" stops it after the
// statement under way, and the main window's status then says where it stopped.
TEST_F(TransferViewTest, AnImportIsStoppedOnlyByAConfirmedCloseWhichTheStatusLineReports)
{
    // The dump lives in a temporary directory that is removed when the test ends.
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QString dump = files.filePath(QStringLiteral("shop.sql"));
    {
        QFile file(dump);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("DROP TABLE IF EXISTS orders;\nCREATE TABLE orders (id INT);\n"
                   "INSERT INTO orders VALUES (1);\nINSERT INTO orders VALUES (2);\n");
    }
    // The release promise holds the scripted server at the third statement until the test has
    // pressed and answered everything.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The handler receives each connection's session and its index. The 2 at the end allows two
    // connections: the listings' and the import's.
    test::FakeMySQLServer server(
        [&](test::FakeSession &s, std::size_t connection) {
            s.acceptLogin();
            // The first connection serves the dialog's listings, in whatever order and database
            // they arrive, until the test closes that session.
            if (connection == 0) {
                // The dialog's own listings, in the order and database they come, until the test
                // closes their session.
                while (const std::optional<std::string> query = s.nextQuery()) {
                    // USE is acknowledged, and SHOW DATABASES lists only shop. Any other query,
                    // such as the table listing, gets an empty two-column result.
                    const std::string &sql = *query;
                    if (sql.starts_with("USE "))
                        s.ok();
                    else if (sql == "SHOW DATABASES")
                        s.resultSet({"Database"}, {{"shop"}});
                    else
                        s.resultSet({"Tables_in_shop", "Table_type"}, {});
                }
                return;
            }
            // The second connection is the import's. It must send exactly this sequence of
            // statements.
            s.expectQuery("USE `shop`");
            s.ok();
            // The import asks how the session reads quoted text before the file's first statement.
            s.expectQuery(sessionModeQuestion);
            // The answer is an empty sql_mode.
            s.resultSet({"@@SESSION.sql_mode"}, {{""}});
            s.expectQuery("DROP TABLE IF EXISTS orders");
            s.ok();
            s.expectQuery("CREATE TABLE orders (id INT)");
            s.ok();
            s.expectQuery("INSERT INTO orders VALUES (1)");
            // The server waits up to 20 seconds for the release before acknowledging statement 3.
            // During that time the import's status shows statement 3.
            released.wait_for(std::chrono::seconds(20));
            s.ok();
            // Stopped: the fourth statement is never sent.
        },
        2);
    // The profile now points at the scripted server's port.
    profile.name = "Fake";
    profile.port = server.port();
    SettingsStore::writeData(DatabaseModel::storageKey, *encodeProfileList({profile}));
    // No database is selected on the model, so the dialog takes shop from the listing, since shop
    // is the only database listed.
    model = std::make_unique<DatabaseModel>();
    dialog = std::make_unique<VelmoraDatabaseTransferView>(*model);
    test::FileChooserAnswers answers;
    answers.toOpen = dump;
    controller().setFileChooser(std::make_unique<test::ScriptedFileChooser>(answers));
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return controller().database() == "shop" && !controller().loadingDatabases() && !controller().loadingTables(); },
        20000));
    // The listings' session ends, so the scripted server takes the import's.
    NativeMySQLRunner::disconnect(profile.id);

    child<QToolButton>("importModeButton")->click();
    // The primary button asks the scripted chooser for a file, which answers with the dump, and
    // then raises the confirmation.
    child("primaryButton")->click();
    auto *confirmation = dialog->findChild<QMessageBox *>(QStringLiteral("importConfirmation"));
    ASSERT_NE(confirmation, nullptr);
    confirmation->findChild<QPushButton *>(QStringLiteral("confirmImportButton"))->click();
    // The import shows statement 3 while the server holds it, which gives the test a fixed point
    // at which to act.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller().status() == QStringLiteral("Importing statement 3 · line 3"); },
                                20000))
        << controller().status().toStdString();
    const std::shared_ptr<OperationTask> task = controller().operationTask();
    ASSERT_NE(task, nullptr);

    // Escape during an operation neither closes the dialog nor asks the question, and it cancels
    // nothing.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->stopQuestion(), nullptr);
    EXPECT_FALSE(task->cancelled());

    struct Case {
        const char *name;
        std::function<void()> close;
        const char *answer;
        bool stopped;
    };
    // The cases run in order against one import. Keep Running must leave the import able to be
    // stopped by the second case.
    const Case cases[] = {
        {"Close, then Keep Running", [&] { child("closeButton")->click(); }, "keepRunningButton", false},
        {"the window's close, then Stop and Close", [&] { dialog->close(); }, "stopAndCloseButton", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.close();
        QMessageBox *question = dialog->stopQuestion();
        ASSERT_NE(question, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        // The question names the database the import runs in.
        EXPECT_EQ(question->text(), QStringLiteral("Stop the import into shop?"));
        EXPECT_EQ(question->informativeText(), QStringLiteral("The database will be left partly restored."));
        EXPECT_EQ(question->textFormat(), Qt::PlainText);
        auto *keep = question->findChild<QPushButton *>(QStringLiteral("keepRunningButton"));
        // Keep Running is both the default and the escape button, so Return or Escape in the
        // question keeps the import running.
        EXPECT_EQ(question->defaultButton(), keep);
        EXPECT_EQ(question->escapeButton(), keep);
        question->findChild<QPushButton *>(QLatin1String(c.answer))->click();
        // Pending events are handled here, so the question comes down before the checks.
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog->stopQuestion(), nullptr);
        EXPECT_EQ(dialog->isVisible(), !c.stopped);
        EXPECT_EQ(task->cancelled(), c.stopped);
    }

    // Released, the server acknowledges statement 3. The import sees the cancellation and sends no
    // fourth statement.
    release.set_value();
    const QString stopped = QStringLiteral("Import into shop stopped when its dialog closed, after statement 3 (line "
                                           "3); the database is left partly restored.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->status() == stopped; }, 20000)) << model->status().toStdString();
    EXPECT_EQ(controller().status(), QStringLiteral("Import cancelled; previously executed statements may remain applied"));
    dialog.reset();
    // Disconnecting ends the import's session, so finish() can report whether every expected query
    // arrived. An empty string means they all did.
    NativeMySQLRunner::disconnect(profile.id);
    EXPECT_EQ(server.finish(), "");
}

// A restore validation of shop held at its first count by the scripted server, while the user
// picks crm: the stop question and the closing line name shop, and a validation kept running
// goes on counting in shop.
TEST_F(TransferViewTest, TheDatabasePickerChangesNothingOfTheRunningOperation)
{
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QString dump = files.filePath(QStringLiteral("shop.sql"));
    // The manifest names shop and two tables, orders and items, each paired with 1. The scripted
    // server answers 1 to every count, so a validation left running passes.
    VelmoraBackupManifest("shop", {{"orders", 1}, {"items", 1}}, {}, {}, {}).write(dump);

    struct Case {
        const char *name;
        const char *answer;
        QString controllerStatus;
        QString modelStatus;
        QStringList sentAfterTheHold;
    };
    // After the hold, both cases see the listing of crm that the picker asked for. Only the
    // validation that is kept running then goes back to shop and counts items.
    const Case cases[] = {
        {"kept running", "keepRunningButton", "Restore validation passed", "Ready",
         {"USE `crm`", "SHOW FULL TABLES FROM `crm`", "USE `shop`", "SELECT COUNT(*) FROM `shop`.`items`"}},
        {"stopped and closed", "stopAndCloseButton", "Validation cancelled",
         "Validation of shop stopped when its dialog closed; the restored database was not fully checked.",
         {"USE `crm`", "SHOW FULL TABLES FROM `crm`"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The server thread appends to sent while the test reads it, so every access to sent goes
        // through the lock.
        std::mutex lock;
        QStringList sent;
        std::promise<void> reached;
        std::future<void> heldNow = reached.get_future();
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        // The first count is the one held. The reached promise tells the test that the validation
        // is waiting there.
        const std::string held = "SELECT COUNT(*) FROM `shop`.`orders`";
        // One session serves the dialog's listings and the validation's counts alike.
        test::FakeMySQLServer server([&](test::FakeSession &s) {
            s.acceptLogin();
            while (const std::optional<std::string> query = s.nextQuery()) {
                const std::string &sql = *query;
                {
                    const std::lock_guard<std::mutex> guard(lock);
                    sent << QString::fromStdString(sql);
                }
                if (sql.starts_with("USE ")) {
                    s.ok();
                } else if (sql == "SHOW DATABASES") {
                    s.resultSet({"Database"}, {{"shop"}, {"crm"}});
                } else if (sql.starts_with("SHOW FULL TABLES")) {
                    s.resultSet({"Tables", "Table_type"}, {});
                } else {
                    if (sql == held) {
                        reached.set_value();
                        released.wait_for(std::chrono::seconds(20));
                    }
                    s.resultSet({"COUNT(*)"}, {{"1"}});
                }
            }
        });
        profile.name = "Fake";
        profile.port = server.port();
        SettingsStore::writeData(DatabaseModel::storageKey, *encodeProfileList({profile}));
        model = std::make_unique<DatabaseModel>();
        model->setSelectedDatabase(QStringLiteral("shop"));
        // The model's status starts as Ready. A validation kept running ends with the dialog still
        // open, so it tells the main window nothing.
        model->setStatus(QStringLiteral("Ready"));
        dialog = std::make_unique<VelmoraDatabaseTransferView>(*model);
        test::FileChooserAnswers answers;
        answers.toOpen = dump;
        controller().setFileChooser(std::make_unique<test::ScriptedFileChooser>(answers));
        // The guarded pointer lets the waits below read the controller's state safely.
        QPointer<TransferController> owner = &controller();
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return controller().availableDatabases().size() == 2 && !controller().loadingDatabases()
                       && !controller().loadingTables();
            },
            20000));
        ASSERT_EQ(controller().database(), QStringLiteral("shop"));

        // The validation asks the scripted chooser for the dump and runs against shop, the
        // database chosen at that moment.
        child("verifyRestoredButton")->click();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return heldNow.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
        // The number of statements sent so far is taken once the server is held, so later only the
        // statements after the hold are compared.
        qsizetype beforeTheHold = 0;
        {
            const std::lock_guard<std::mutex> guard(lock);
            beforeTheHold = sent.size();
        }
        auto *picker = child<QComboBox>("databasePicker");
        picker->setFocus();
        // Down moves the picker from shop to crm, the next database listed, while the validation
        // is still held.
        QTest::keyClick(picker, Qt::Key_Down);
        ASSERT_EQ(controller().database(), QStringLiteral("crm"));

        child("closeButton")->click();
        QMessageBox *question = dialog->stopQuestion();
        ASSERT_NE(question, nullptr);
        // The question names shop, the database the validation runs in, not the one now picked.
        EXPECT_EQ(question->text(), QStringLiteral("Stop the validation of shop?"));
        question->findChild<QPushButton *>(QLatin1String(c.answer))->click();
        // The server is released only after the answer, so the validation's next step sees whether
        // it was cancelled.
        release.set_value();
        ASSERT_TRUE(QTest::qWaitFor([&] { return owner && !owner->operationRunning(); }, 20000));
        EXPECT_EQ(owner->status(), c.controllerStatus);
        EXPECT_EQ(model->status(), c.modelStatus);
        // The listing of crm the picker asked for, and the validation's statements, in shop.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !owner->loadingTables(); }, 20000));
        dialog.reset();
        NativeMySQLRunner::disconnect(profile.id);
        EXPECT_EQ(server.finish(), "");
        // These are the statements sent after the hold, in order, which shows that the validation
        // kept counting in shop while the picker listed crm.
        EXPECT_EQ(sent.mid(beforeTheHold), c.sentAfterTheHold);
    }
}

} // namespace
