// The session and account controls of the administration screen offscreen, against the
// scripted server: the session picker, the confirmation dialog and a termination seen through
// the widgets; the account picker over a MySQL 8 Users result, "Show Grants" and its sheet,
// "Manage Accounts…"; the grants copied exactly as shown; a confirmed termination that outlives
// the screen, and accounts offered only from the Users page's own result.
#include "admin/accounts/account_controls.h"
#include "admin/accounts/grants_sheet.h"
#include "admin/administration_controller.h"
#include "admin/sessions/session_controls.h"
#include "admin/sessions/termination_confirmation.h"
#include "admin/velmora_administration_view.h"
#include "support/bar_layout_check.h"
#include "support/fake_mysql_server.h"
#include "support/qstring_printer.h"
#include "support/script_gate.h"
#include "widgets/elided_label.h"
#include "wire/native_mysql_runner.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace velmora;
using namespace velmora::test;

namespace {

// The expected statements are taken from VelmoraAdminPage itself, so the scripted server waits for
// exactly the text the page sends. A change to a page's query updates these tests along with it.
const std::string processStatement = VelmoraAdminPage(VelmoraAdminPage::clientConnections).statement().toStdString();
const std::string usersStatement = VelmoraAdminPage(VelmoraAdminPage::users).statement().toStdString();
// The rows built below fill these eight columns in this order; the column at index 7 is Info.
const std::vector<Column> processColumns = {"Id", "User", "Host", "db", "Command", "Time", "State", "Info"};

// Builds one session row sleeping in a query; its db column is NULL. The id is kept as the given
// string, so "0042" reaches the controller exactly as written.
Row processRow(const std::string &id)
{
    return {id, "app", "127.0.0.1:50000", std::nullopt, "Query", "3", "User sleep", "SELECT SLEEP(60)"};
}

// Returns every item of the picker in order, including the placeholder at index 0.
QStringList entries(const QComboBox *picker)
{
    QStringList texts;
    for (int i = 0; i < picker->count(); ++i) texts << picker->itemText(i);
    return texts;
}

// The ASSERT inside this void helper only returns from the helper. The calling test keeps going,
// and its later checks report whatever follows from the missing choice.
void choose(QComboBox *picker, const QString &text)
{
    const int index = picker->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    picker->setCurrentIndex(index);
    emit picker->activated(index); // what a choice in the popup sends
}

// The view is held in a unique_ptr so each test can destroy it before calling `server.finish()`.
// The profile starts default-constructed, and `open()` sets only its name and port.
class AdminControlsTest : public ::testing::Test {
protected:
    ConnectionProfile profile;
    std::unique_ptr<VelmoraAdministrationView> view;

    // Aims the profile at the scripted server's port, builds and shows the view, then waits for
    // the first load to finish. That first load uses up the first statement in the script.
    void open(const FakeMySQLServer &server, VelmoraAdminPage page)
    {
        profile.name = "Fake 8.0";
        profile.port = server.port();
        view = std::make_unique<VelmoraAdministrationView>(page, profile, [] {});
        view->controller()->setAutoRefreshPeriod(std::chrono::hours(1)); // only the loads the test asks for
        view->resize(1000, 600);
        view->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->controller()->lastUpdated().has_value(); }, 10000));
    }
    AdministrationController &controller() const { return *view->controller(); }
    // Resetting the view here also covers a test that stopped before its own reset. For a test
    // that already reset it, this is a no-op on an empty pointer.
    void TearDown() override
    {
        view.reset();
        NativeMySQLRunner::disconnect(profile.id);
    }
};

// The script is consumed strictly in order: the first load, two refreshes, the own-session guard,
// the KILL, and the reload that follows the KILL. Any extra or missing statement shows up in
// `finish()`.
TEST_F(AdminControlsTest, ConfirmingADisconnectTerminatesTheChosenSession)
{
    FakeMySQLServer server([](FakeSession &s) {
        s.acceptLogin();
        s.expectQuery(processStatement);
        // The id "0042" appears in the picker as "ID 42", and the KILL below is sent for 42. So
        // the listed id is compared by number, not by its text.
        s.resultSet(processColumns, {processRow("3"), processRow("0042")});
        s.expectQuery(processStatement); // a refresh while the dialog is open loses session 42
        s.resultSet(processColumns, {processRow("3")});
        s.expectQuery(processStatement);
        s.resultSet(processColumns, {processRow("3"), processRow("42")});
        // Before the KILL, the program's own session id is asked for. The answer, 3, is not the
        // chosen 42, so the termination goes ahead.
        s.expectQuery("SELECT CONNECTION_ID()");
        s.resultSet({"CONNECTION_ID()"}, {{"3"}});
        s.expectQuery("KILL CONNECTION 42");
        s.ok();
        s.expectQuery(processStatement);
        s.resultSet(processColumns, {processRow("3")});
    });
    open(server, VelmoraAdminPage::clientConnections);
    auto *controls = view->findChild<SessionControls *>();
    auto *dialog = view->findChild<TerminationConfirmation *>();
    ASSERT_NE(controls, nullptr);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(controls->isVisible());
    EXPECT_FALSE(view->findChild<AccountControls *>()->isVisible());
    // The placeholder comes first. Both buttons stay disabled until a real session is chosen.
    EXPECT_EQ(entries(controls->picker()), (QStringList{"Select a session", "ID 3", "ID 42"}));
    EXPECT_FALSE(controls->stopQueryButton()->isEnabled());
    EXPECT_FALSE(controls->disconnectButton()->isEnabled());
    choose(controls->picker(), QStringLiteral("ID 42"));
    EXPECT_EQ(controller().selectedProcessID(), QStringLiteral("42"));
    ASSERT_TRUE(controls->stopQueryButton()->isEnabled());

    // Escape dismisses the dialog and sends nothing.
    controls->stopQueryButton()->click();
    // Clicking a button only opens the confirmation dialog; nothing is sent until it is confirmed.
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->text(), QStringLiteral("Terminate MySQL session?"));
    EXPECT_EQ(dialog->informativeText(),
              QStringLiteral("This operation affects a live MySQL session. Terminating a connection can interrupt "
                             "transactions and roll back uncommitted work. Verify the session ID before proceeding."));
    ASSERT_NE(dialog->confirmButton(), nullptr);
    EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("Stop query for session 42"));
    // After Escape, no pending action remains and no termination is running, so no statement
    // leaves for the server.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(controller().pendingProcessAction(), std::nullopt);
    EXPECT_FALSE(controller().terminatingProcess());

    // A refresh that loses the session takes the confirm button away; Cancel stays.
    controls->disconnectButton()->click();
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("Disconnect session 42"));
    // This refresh uses the second scripted result, which no longer lists 42. The dialog then
    // keeps only its Cancel button, so a session that vanished cannot be confirmed.
    QCoro::waitFor(controller().refresh());
    EXPECT_EQ(dialog->confirmButton(), nullptr);
    EXPECT_EQ(dialog->buttons().size(), 1);
    dialog->cancelButton()->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(controller().pendingProcessAction(), std::nullopt);
    // The selection falls back to the placeholder because the chosen session is no longer listed.
    EXPECT_EQ(controls->picker()->currentText(), QStringLiteral("Select a session"));

    // Listed again, chosen, confirmed: the KILL, the status, the reload.
    QCoro::waitFor(controller().refresh());
    // The third scripted result lists 42 again, so it can be chosen once more.
    choose(controls->picker(), QStringLiteral("ID 42"));
    controls->disconnectButton()->click();
    ASSERT_NE(dialog->confirmButton(), nullptr);
    dialog->confirmButton()->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(controller().pendingProcessAction(), std::nullopt);
    // The status is set before the reload ends. The test waits for both so that the picker
    // reflects the fourth result, in which session 42 is gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller().processActionStatus().has_value(); }, 10000));
    auto *status = view->findChild<QLabel *>(QStringLiteral("processActionStatusLabel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller().terminatingProcess(); }, 10000));
    EXPECT_EQ(status->text(), QStringLiteral("Disconnect requested for session 42."));
    EXPECT_TRUE(status->isVisible());
    EXPECT_FALSE(view->findChild<QLabel *>(QStringLiteral("processActionErrorLabel"))->isVisible());
    EXPECT_EQ(entries(controls->picker()), (QStringList{"Select a session", "ID 3"}));
    EXPECT_EQ(controls->picker()->currentText(), QStringLiteral("Select a session"));
    EXPECT_FALSE(controls->disconnectButton()->isEnabled());
    // The view is destroyed and the connection closed before `finish()`, so the script can end. An
    // empty report means every expected statement arrived and nothing else did.
    view.reset();
    NativeMySQLRunner::disconnect(profile.id);
    EXPECT_EQ(server.finish(), "");
}

// Three accounts are listed, one of them with an empty user name; the picker shows that one as
// "@%".
TEST_F(AdminControlsTest, UsersPageOfAMySQL8ServerListsAccountsAndShowsTheirGrants)
{
    FakeMySQLServer server([](FakeSession &s) {
        s.acceptLogin();
        s.expectQuery(usersStatement);
        s.resultSet({"User", "Host", "plugin", "account_locked"},
                    {{"", "%", "mysql_native_password", "N"},
                     {"O'Brien", "%", "caching_sha2_password", "N"},
                     {"root", "localhost", "caching_sha2_password", "N"}});
        // The apostrophe in O'Brien is doubled inside the quoted user name of SHOW GRANTS.
        s.expectQuery("SHOW GRANTS FOR 'O''Brien'@'%'");
        s.resultSet({"Grants for O'Brien@%"},
                    {{"GRANT USAGE ON *.* TO `O'Brien`@`%` IDENTIFIED BY PASSWORD "
                      "'*2470C0C06DEE42FD1618BB99005ADCA2EC9D1E19'"},
                     {"GRANT SELECT ON `shop`.* TO `O'Brien`@`%`"}});
    });
    open(server, VelmoraAdminPage::users);
    auto *controls = view->findChild<AccountControls *>();
    auto *sheet = view->findChild<GrantsSheet *>();
    ASSERT_NE(controls, nullptr);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(controls->isVisible());
    EXPECT_FALSE(view->findChild<SessionControls *>()->isVisible());
    // The filter narrows the grid, never the picker.
    QTest::keyClicks(view->findChild<QLineEdit *>(QStringLiteral("filterField")), QStringLiteral("root"));
    // The filter field holds "root", yet all three accounts stay in the picker.
    EXPECT_EQ(entries(controls->picker()), (QStringList{"Select account", "@%", "O'Brien@%", "root@localhost"}));
    EXPECT_FALSE(controls->showGrantsButton()->isEnabled());
    EXPECT_TRUE(controls->manageAccountsButton()->isEnabled());

    choose(controls->picker(), QStringLiteral("O'Brien@%"));
    EXPECT_EQ(controller().selectedAccount(), QStringLiteral("O'Brien\u001f%"));
    ASSERT_TRUE(controls->showGrantsButton()->isEnabled());
    controls->showGrantsButton()->click();
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // The sheet's title shows this key just as it is stored, separator included.
    EXPECT_EQ(sheet->titleText(), QStringLiteral("Grants: O'Brien\u001f%"));
    // The sheet opens at once and the grants arrive later, so the test waits until they are
    // loaded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller().grants().isEmpty(); }, 10000));
    // The hash stays in the state as the server sent it, and never reaches the screen.
    EXPECT_EQ(sheet->grantsText(), QStringLiteral("GRANT USAGE ON *.* TO `O'Brien`@`%` IDENTIFIED BY PASSWORD "
                                                  "'<secret>'\n\nGRANT SELECT ON `shop`.* TO `O'Brien`@`%`"));
    // The grants are shown separated by a blank line, and no error text appears.
    EXPECT_EQ(sheet->errorText(), QString());
    sheet->closeButton()->click();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(controller().showingGrants());

    // Escape closes the sheet the same way.
    controller().setShowingGrants(true);
    // Reopening through the controller sends no new query. The script holds only one SHOW GRANTS,
    // so a second one would make `finish()` report it.
    ASSERT_TRUE(sheet->isVisible());
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(controller().showingGrants());

    // Manage Accounts turns automatic refresh off and raises the account manager flag.
    ASSERT_TRUE(controller().autoRefresh());
    controls->manageAccountsButton()->click();
    EXPECT_FALSE(controller().autoRefresh());
    EXPECT_TRUE(controller().showingAccountManager());
    view.reset();
    NativeMySQLRunner::disconnect(profile.id);
    EXPECT_EQ(server.finish(), "");
}

// What Select All and Copy, or a drag, take from the grants sheet is the grants' text as shown:
// column names holding a no-break space, a line separator or a paragraph separator are copied as
// the server sent them.
TEST_F(AdminControlsTest, CopyingTheGrantsGivesTheirTextExactly)
{
    // These column names hold U+00A0, U+2028 and U+2029. The copy below must hand them on
    // unchanged, character for character.
    const std::string first = "GRANT SELECT (`c\u00A0d`) ON `shop`.`t` TO `O'Brien`@`%`";
    const std::string second = "GRANT UPDATE (`e\u2028f`, `g\u2029h`) ON `shop`.`t` TO `O'Brien`@`%`";
    FakeMySQLServer server([&](FakeSession &s) {
        s.acceptLogin();
        s.expectQuery(usersStatement);
        s.resultSet({"User", "Host", "plugin", "account_locked"}, {{"O'Brien", "%", "caching_sha2_password", "N"}});
        s.expectQuery("SHOW GRANTS FOR 'O''Brien'@'%'");
        s.resultSet({"Grants for O'Brien@%"}, {{first}, {second}});
    });
    open(server, VelmoraAdminPage::users);
    auto *controls = view->findChild<AccountControls *>();
    auto *sheet = view->findChild<GrantsSheet *>();
    ASSERT_NE(controls, nullptr);
    ASSERT_NE(sheet, nullptr);
    choose(controls->picker(), QStringLiteral("O'Brien@%"));
    controls->showGrantsButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller().grants().isEmpty(); }, 10000));
    // Two grants joined by a blank line; both the sheet and the clipboard must match this string.
    const QString shown = QString::fromStdString(first + "\n\n" + second);
    EXPECT_EQ(sheet->grantsText(), shown);

    auto *text = sheet->findChild<QPlainTextEdit *>(QStringLiteral("grantsText"));
    ASSERT_NE(text, nullptr);
    text->selectAll();
    // The clipboard is emptied first, so an earlier value equal to `shown` cannot make the check
    // pass.
    QApplication::clipboard()->clear();
    QTest::keySequence(text, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), shown);
    sheet->closeButton()->click();
    view.reset();
    NativeMySQLRunner::disconnect(profile.id);
    EXPECT_EQ(server.finish(), "");
}

// Leaving the screen while the server answers the own-session guard does not drop the KILL the
// user confirmed; nothing is reloaded for the screen that is gone.
TEST_F(AdminControlsTest, LeavingTheScreenDuringTheGuardStillSendsTheConfirmedKill)
{
    // The gate keeps the server thread inside its answer to the guard query until the test opens
    // it. The flags are atomic because the server thread writes them while the test thread reads
    // them.
    ScriptGate held;
    std::atomic<bool> asked = false;
    std::atomic<bool> killed = false;
    FakeMySQLServer server([&](FakeSession &s) {
        s.acceptLogin();
        s.expectQuery(processStatement);
        s.resultSet(processColumns, {processRow("3"), processRow("42")});
        s.expectQuery("SELECT CONNECTION_ID()");
        asked = true;
        held.waitOpen();
        s.resultSet({"CONNECTION_ID()"}, {{"3"}});
        s.expectQuery("KILL CONNECTION 42");
        killed = true;
        s.ok();
    });
    open(server, VelmoraAdminPage::clientConnections);
    auto *controls = view->findChild<SessionControls *>();
    auto *dialog = view->findChild<TerminationConfirmation *>();
    choose(controls->picker(), QStringLiteral("ID 42"));
    controls->disconnectButton()->click();
    ASSERT_NE(dialog->confirmButton(), nullptr);
    dialog->confirmButton()->click();
    // At this point the guard query has reached the server, and its answer is still held back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.load(); }, 10000));

    // A QPointer becomes null once its object is deleted. This lets the test watch the
    // controller's lifetime after the view that held it is gone.
    QPointer<AdministrationController> controller(view->controller());
    view.reset(); // the screen is left
    EXPECT_TRUE(controller) << "the termination still runs";
    // Opening the gate lets the guard answer 3. The confirmed KILL then follows, even though the
    // screen no longer exists.
    held.open();
    // The controller goes once the termination has run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.isNull(); }, 10000));
    // The script ends after the KILL. A reload from the controller would be an unexpected
    // statement, and `finish()` would then not be empty.
    EXPECT_TRUE(killed);
    NativeMySQLRunner::disconnect(profile.id);
    EXPECT_EQ(server.finish(), "");
}

// MariaDB refuses the Users page's statement (no account_locked column): the Client Connections
// rows kept from before must not become accounts.
TEST_F(AdminControlsTest, AFailedUsersPageOffersNoAccountsFromAnotherPage)
{
    // The script runs in this order: a Client Connections load, a Users load refused with error
    // 1054, then a Users load that succeeds.
    FakeMySQLServer server([](FakeSession &s) {
        s.acceptLogin();
        s.expectQuery(processStatement);
        s.resultSet(processColumns,
                    {{"11", "velmora", "127.0.0.1:50000", std::nullopt, "Sleep", "0", "", std::nullopt}});
        s.expectQuery(usersStatement);
        s.err(1054, "42S22", "Unknown column 'account_locked' in 'field list'");
        s.expectQuery(usersStatement);
        s.resultSet({"User", "Host", "plugin", "account_locked"}, {{"app", "%", "mysql_native_password", "N"}});
    });
    open(server, VelmoraAdminPage::clientConnections);
    auto *accounts = view->findChild<AccountControls *>();
    auto *sessions = view->findChild<SessionControls *>();
    EXPECT_EQ(entries(sessions->picker()), (QStringList{"Select a session", "ID 11"}));

    view->setPage(VelmoraAdminPage::users);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller().errorMessage() && !controller().loading(); }, 10000));
    // After the failed load, the result still holds the one session row from the other page.
    EXPECT_EQ(controller().result().rows.size(), 1u); // the other page's rows, kept
    EXPECT_FALSE(accounts->isVisible());
    // No accounts are taken from that result, so the controls stay hidden and the picker offers
    // only its placeholder.
    EXPECT_TRUE(controller().accounts().empty());
    EXPECT_EQ(entries(accounts->picker()), QStringList{"Select account"});
    EXPECT_FALSE(accounts->showGrantsButton()->isEnabled());

    // A Users result of its own brings the row back.
    QCoro::waitFor(controller().refresh());
    EXPECT_TRUE(accounts->isVisible());
    EXPECT_EQ(entries(accounts->picker()), (QStringList{"Select account", "app@%"}));
    // After a Users result, no session ids are offered.
    EXPECT_TRUE(controller().processIDs().isEmpty()) << "session ids only from Client Connections";
    view.reset();
    NativeMySQLRunner::disconnect(profile.id);
    EXPECT_EQ(server.finish(), "");
}

// At every width the window allows the screen's header and the page's rows give way as the main
// window's header does: no text is cut off mid-word, and at the default window size the longest
// page title shows whole.
TEST_F(AdminControlsTest, TheScreenGivesWayAtEveryWidthTheWindowAllows)
{
    struct Width {
        const char *name;
        int width; // the workspace beside the navigator
    };
    // The first two widths test the smallest window; the last is the default size, at which the
    // title is checked whole.
    const Width widths[] = {
        {"smallest window, widest navigator", 480},
        {"smallest window", 544},
        {"default window", 944},
    };
    const std::string variablesStatement = VelmoraAdminPage(VelmoraAdminPage::variables).statement().toStdString();
    const std::string slowStatement = VelmoraAdminPage(VelmoraAdminPage::slowQueries).statement().toStdString();
    // `served` is raised on the server thread after each answer. `loads` counts the loads the test
    // has started, so waiting for the two to match means the page's own statement has been
    // answered.
    std::atomic<int> served = 0;
    FakeMySQLServer server([&](FakeSession &s) {
        s.acceptLogin();
        s.expectQuery(usersStatement);
        s.resultSet({"User", "Host", "plugin", "account_locked"},
                    {{"reporting_service_account", "analytics.example.internal", "mysql_native_password", "N"}});
        ++served;
        s.expectQuery(processStatement);
        s.resultSet(processColumns, {processRow("123456789")});
        ++served;
        s.expectQuery(variablesStatement);
        s.resultSet({"Variable_name", "Value"}, {{"autocommit", "ON"}});
        ++served;
        s.expectQuery(slowStatement);
        s.resultSet({"digest_text", "count_star"}, {{"SELECT 1", "3"}});
        ++served;
    });
    open(server, VelmoraAdminPage::users);
    auto *header = view->findChild<QWidget *>(QStringLiteral("header"));
    auto *title = view->findChild<ElidedLabel *>(QStringLiteral("pageTitle"));
    ASSERT_TRUE(header && title);
    auto *accounts = view->findChild<AccountControls *>();
    // A long account name is chosen so that the account row must fit long picker text at every
    // width.
    choose(accounts->picker(), QStringLiteral("reporting_service_account@analytics.example.internal"));

    struct Page {
        VelmoraAdminPage page;
        const char *row; // the page's own row under the result
    };
    const Page pages[] = {
        {VelmoraAdminPage::users, "accountControls"},
        {VelmoraAdminPage::clientConnections, "sessionRow"},
        {VelmoraAdminPage::variables, nullptr},
        {VelmoraAdminPage::slowQueries, "sampleBar"},
    };
    // The count starts at one, for the Users load done in `open()`.
    int loads = 1;
    for (const Page &p : pages) {
        SCOPED_TRACE(p.page.rawValue().toStdString());
        // The Users page is already open, so no new load is started or counted for it.
        if (p.page != controller().page()) {
            view->setPage(p.page);
            ++loads;
            ASSERT_TRUE(QTest::qWaitFor([&] { return served == loads && !controller().loading(); }, 10000));
        }
        if (p.page == VelmoraAdminPage::clientConnections)
            choose(view->findChild<SessionControls *>()->picker(), QStringLiteral("ID 123456789"));
        for (const Width &w : widths) {
            SCOPED_TRACE(w.name);
            view->resize(w.width, 600);
            // Pending events are processed so the new layout takes effect before anything is
            // measured.
            QCoreApplication::processEvents();
            // A QWidget cannot be resized below its minimum size. A wider result here means the
            // screen's minimum is more than the window allows.
            EXPECT_EQ(view->width(), w.width) << "the screen asks for more than the window gives it";
            expectBarReadsWhole(header);
            if (p.row) {
                auto *row = view->findChild<QWidget *>(QLatin1String(p.row));
                ASSERT_NE(row, nullptr);
                ASSERT_TRUE(row->isVisible());
                expectBarReadsWhole(row);
            }
        }
        // The last width in the loop is the default window, so the title is checked at that size.
        EXPECT_EQ(title->displayedText(), title->wholeLine()) << "at the default window size";
    }
    view.reset();
    NativeMySQLRunner::disconnect(profile.id);
    EXPECT_EQ(server.finish(), "");
}

// Without a profile, both buttons are disabled and the picker holds only its placeholder; no
// server is reached.
TEST(AccountControlsWithoutProfile, ManageAccountsIsDisabled)
{
    AdministrationController c(VelmoraAdminPage::users, std::nullopt);
    AccountControls controls(&c);
    EXPECT_FALSE(controls.manageAccountsButton()->isEnabled());
    EXPECT_FALSE(controls.showGrantsButton()->isEnabled());
    EXPECT_EQ(entries(controls.picker()), QStringList{"Select account"});
}

} // namespace
