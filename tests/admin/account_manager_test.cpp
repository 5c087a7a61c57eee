// The account manager without a real server: the form filled from the selected account, the
// review and its confirmation, the SQL-mode guard before a password statement, a server
// message that echoes the password, the sheet's fields, and the administration screen's one
// reload when the sheet closes, and a confirmed change that still runs after its sheet has gone.
#include "admin/accounts/account_manager_controller.h"
#include "admin/accounts/velmora_account_manager_view.h"
#include "admin/administration_controller.h"
#include "admin/velmora_administration_view.h"
#include "support/fake_mysql_server.h"
#include "support/qstring_printer.h"
#include "support/script_gate.h"
#include "wire/native_mysql_runner.h"
#include "wire/sql_mode.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using namespace velmora;
using namespace velmora::test;
using namespace std::chrono_literals;

namespace {

using A = VelmoraAccountAction;

// The controller's SQL-mode question as a std::string, so each fake-server script can match it
// exactly where a password statement is expected to ask it first.
const std::string modeQuery(sessionModeQuestion);
// The failure shown when NO_BACKSLASH_ESCAPES is a whole comma-separated item of the session's
// mode, matched with its letter case, as the cases of PasswordStatementsWaitForTheSessionsSQLMode
// show.
const QString refusal = QStringLiteral("Password changes are disabled for NO_BACKSLASH_ESCAPES SQL mode.");
// The failure shown when the mode answer is not one row with one column; the password statement is
// then not sent.
const QString unknownMode = QStringLiteral(
    "Password changes are disabled: the server did not say which SQL mode the session is in.");

// Finds a named child of type T anywhere below parent; when none exists it records a non-fatal
// failure naming the widget and returns null, so the test goes on and reports the rest.
template <typename T>
T *child(const QObject *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found) ADD_FAILURE() << "no " << name;
    return found;
}

// Keeps the ids of profiles that point at fake servers, because NativeMySQLRunner::disconnect is
// keyed by profile id and a connection outlives one run:
// StatementsWithoutAPasswordSkipTheModeQuery sends two actions after a single acceptLogin.
class AccountManagerTest : public ::testing::Test {
protected:
    std::vector<Uuid> profiles;

    // Gives a profile aimed at the fake server's port and records its id so disconnectAll closes
    // that connection.
    ConnectionProfile profileFor(const FakeMySQLServer &server)
    {
        ConnectionProfile p;
        p.name = "Fake server";
        p.port = server.port();
        profiles.push_back(p.id);
        return p;
    }
    // A profile with no fake server and no recorded id, for tests that never send a statement; its
    // name appears in the sheet's intro text.
    ConnectionProfile offline()
    {
        ConnectionProfile p;
        p.name = "Nowhere";
        return p;
    }
    // Called inside the loops as well as in TearDown, so each case's connection is closed before
    // that case's server.finish() is checked.
    void disconnectAll()
    {
        for (const Uuid &id : profiles) NativeMySQLRunner::disconnect(id);
    }
    void TearDown() override { disconnectAll(); }

    // execute() returns at once; this pumps events for up to 20 s until running() turns false, so
    // failure(), status() and the cleared password can be read afterwards.
    static void run(AccountManagerController &c)
    {
        c.execute();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !c.running(); }, 20000));
    }
};

// An account key is user, separator, host; a key with exactly two parts fills both fields, and
// anything else, including no key, falls back to an empty user and host "%". Every key leaves the
// action at create and the privilege at SELECT.
TEST_F(AccountManagerTest, TheSelectedAccountFillsUserAndHost)
{
    struct Case {
        const char *name;
        std::optional<QString> key;
        QString user;
        QString host;
    };
    // The separator between user and host inside an account key, as the administration screen's
    // selection also uses it.
    const QChar us(0x1F);
    // "app" + separator + "10.0.%" splits into "app" and "10.0.%"; "app@%" has no separator and
    // "a", "b", "c" has three parts, so both give the fallback.
    const Case cases[] = {
        {"user and host", QStringLiteral("app") + us + QStringLiteral("10.0.%"), "app", "10.0.%"},
        {"anonymous account", us + QStringLiteral("%"), "", "%"},
        {"none", std::nullopt, "", "%"},
        {"three parts", QStringLiteral("a") + us + QStringLiteral("b") + us + QStringLiteral("c"), "", "%"},
        {"no separator", QStringLiteral("app@%"), "", "%"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AccountManagerController m(offline(), c.key);
        EXPECT_EQ(m.username(), c.user);
        EXPECT_EQ(m.hostname(), c.host);
        EXPECT_EQ(m.action(), A::create);
        EXPECT_EQ(m.privilege(), "SELECT");
    }
}

// Review checks the form before it builds a preview. "bad user" holds a space, so it is refused
// with no confirmation and an empty preview; "app" passes.
TEST_F(AccountManagerTest, ReviewShowsTheMaskedPreviewOrTheRefusal)
{
    AccountManagerController m(offline(), std::nullopt);
    m.setUsername("bad user");
    m.setPassword("p'\\");
    m.review();
    EXPECT_EQ(m.failure(), QStringLiteral("Username/host may contain only letters, digits, _, ., -, and %."));
    EXPECT_FALSE(m.confirm());
    EXPECT_TRUE(m.previewSQL().isEmpty());

    m.setUsername("app");
    m.review();
    EXPECT_EQ(m.failure(), std::nullopt);
    EXPECT_EQ(m.status(), std::nullopt);
    EXPECT_TRUE(m.confirm());
    // The password here is three characters, yet the preview shows eight bullets, so its length is
    // not shown either.
    EXPECT_EQ(m.previewSQL(), QStringLiteral("CREATE USER 'app'@'%' IDENTIFIED BY '••••••••'"));

    // Cancel drops the preview and keeps what was typed.
    m.cancelConfirmation();
    EXPECT_FALSE(m.confirm());
    EXPECT_TRUE(m.previewSQL().isEmpty());
    EXPECT_EQ(m.password(), "p'\\");
}

TEST_F(AccountManagerTest, PasswordStatementsWaitForTheSessionsSQLMode)
{
    struct Case {
        const char *name;
        std::vector<Column> columns;
        std::vector<Row> mode;
        std::optional<QString> refused;
    };
    // The single column the mode answer normally has; "two values" adds a second one.
    const std::vector<Column> one = {"@@SESSION.sql_mode"};
    const Case cases[] = {
        {"among other modes", one, {{"STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES"}}, refusal},
        {"alone", one, {{"NO_BACKSLASH_ESCAPES"}}, refusal},
        {"inside a longer name", one, {{"NO_BACKSLASH_ESCAPES_X,STRICT_ALL_TABLES"}}, std::nullopt},
        {"other letter case", one, {{"no_backslash_escapes"}}, std::nullopt},
        {"with a space, not trimmed", one, {{"ANSI, NO_BACKSLASH_ESCAPES"}}, std::nullopt},
        {"empty mode", one, {{""}}, std::nullopt},
        // An answer that does not say the mode is never read as a mode without the escapes.
        {"no row", one, {}, unknownMode},
        {"two rows", one, {{""}, {""}}, unknownMode},
        {"two values", {"@@SESSION.sql_mode", "x"}, {{"", ""}}, unknownMode},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeMySQLServer server([&](FakeSession &s) {
            s.acceptLogin();
            s.expectQuery(modeQuery);
            s.resultSet(c.columns, c.mode);
            // Ending the script here means any statement sent after the refusal is left unread and
            // shows in finish().
            if (c.refused) return; // nothing more may arrive
            s.expectQuery("ALTER USER 'app'@'%' IDENTIFIED BY 'p''\\\\'");
            s.ok();
        });
        AccountManagerController m(profileFor(server), std::nullopt);
        m.setAction(A::password);
        m.setUsername("app");
        m.setPassword("p'\\");
        run(m);
        if (c.refused) {
            EXPECT_EQ(m.failure(), *c.refused);
            EXPECT_EQ(m.status(), std::nullopt);
        } else {
            EXPECT_EQ(m.failure(), std::nullopt);
            EXPECT_EQ(m.status(), QStringLiteral("Change Password completed successfully."));
        }
        // Refused or successful, each run clears the password and keeps the username.
        EXPECT_TRUE(m.password().isEmpty());
        EXPECT_EQ(m.username(), "app");
        // Each case has its own server, so its connection is closed before finish() is checked and
        // the next case logs in afresh.
        disconnectAll();
        EXPECT_EQ(server.finish(), "");
    }
}

// Lock and grant carry no password, so no mode question comes before them, yet the typed password
// is still cleared. Both runs share one login. In the grant the database name's underscore is sent
// as \_ inside backquotes, because _ matches any character in a GRANT database name.
TEST_F(AccountManagerTest, StatementsWithoutAPasswordSkipTheModeQuery)
{
    FakeMySQLServer server([&](FakeSession &s) {
        s.acceptLogin();
        s.expectQuery("ALTER USER 'app'@'%' ACCOUNT LOCK");
        s.ok();
        s.expectQuery("GRANT SELECT ON `my\\_db`.* TO 'app'@'%'");
        s.ok();
    });
    AccountManagerController m(profileFor(server), std::nullopt);
    m.setUsername("app");
    m.setPassword("typed but unused");
    m.setAction(A::lock);
    run(m);
    EXPECT_EQ(m.status(), QStringLiteral("Lock Account completed successfully."));
    EXPECT_EQ(m.username(), "app");
    EXPECT_EQ(m.hostname(), "%");
    EXPECT_TRUE(m.password().isEmpty());
    m.setAction(A::grant);
    m.setDatabaseName("my_db");
    run(m);
    EXPECT_EQ(m.status(), QStringLiteral("Grant Privileges completed successfully."));
    disconnectAll();
    EXPECT_EQ(server.finish(), "");
}

// The statement fails and its message quotes the password both as sent and as typed. Both forms
// become <secret>, and the failure is "MySQL error: #", the SQLSTATE and the message with nothing
// between them.
TEST_F(AccountManagerTest, FailuresKeepTheFormAndHideThePassword)
{
    // The server quotes the statement near its fault, with the password as sent and as typed.
    FakeMySQLServer server([&](FakeSession &s) {
        s.acceptLogin();
        s.expectQuery(modeQuery);
        s.resultSet({"@@SESSION.sql_mode"}, {{"STRICT_TRANS_TABLES"}});
        s.expectQuery("CREATE USER 'app'@'%' IDENTIFIED BY 'hunter''\\\\2'");
        s.err(1064, "42000", "Syntax error near 'hunter''\\\\2' at line 1 (hunter'\\2)");
        s.expectQuery(modeQuery);
        s.err(1227, "42000", "Access denied; you need the SUPER privilege");
    });
    AccountManagerController m(profileFor(server), std::nullopt);
    m.setUsername("app");
    m.setPassword("hunter'\\2");
    m.setDatabaseName("kept");
    run(m);
    ASSERT_TRUE(m.failure());
    EXPECT_EQ(*m.failure(), QStringLiteral("MySQL error: #42000Syntax error near '<secret>' at line 1 (<secret>)"));
    EXPECT_EQ(m.status(), std::nullopt);
    EXPECT_TRUE(m.password().isEmpty());
    EXPECT_EQ(m.username(), "app");
    // Only the password is cleared; username and database name stay for another attempt.
    EXPECT_EQ(m.databaseName(), "kept");

    // A failed mode query stops the change before its statement.
    m.setPassword("again");
    // This time the mode question itself gets an error, so the CREATE USER is never sent and the
    // script ends after that error.
    run(m);
    EXPECT_EQ(m.failure(), QStringLiteral("MySQL error: #42000Access denied; you need the SUPER privilege"));
    EXPECT_TRUE(m.password().isEmpty());
    disconnectAll();
    EXPECT_EQ(server.finish(), "");
}

// The sheet starts from the key "app" + separator + "%", with a password field and no database
// field, because create is the default operation.
TEST_F(AccountManagerTest, TheSheetShowsTheFieldsOfTheChosenOperation)
{
    VelmoraAccountManagerView sheet(offline(), QStringLiteral("app") + QChar(0x1F) + QStringLiteral("%"));
    sheet.show();
    auto *operation = child<QComboBox>(&sheet, "operationPicker");
    auto *password = child<QLineEdit>(&sheet, "passwordField");
    auto *database = child<QLineEdit>(&sheet, "databaseField");
    auto *privilege = child<QComboBox>(&sheet, "privilegePicker");
    EXPECT_EQ(sheet.width(), 590);
    EXPECT_EQ(child<QLabel>(&sheet, "introLabel")->text(),
              "Account changes run on Nowhere. Review the SQL before applying it.");
    EXPECT_EQ(child<QLineEdit>(&sheet, "usernameField")->text(), "app");
    EXPECT_EQ(operation->count(), 6);
    EXPECT_EQ(operation->currentText(), "Create Account");
    EXPECT_TRUE(password->isVisible());
    EXPECT_FALSE(database->isVisible());
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);

    // Grant shows database and privilege; create hides them and they come back unchanged.
    operation->setCurrentIndex(4);
    emit operation->activated(4);
    EXPECT_EQ(sheet.controller()->action(), A::grant);
    EXPECT_FALSE(password->isVisible());
    EXPECT_TRUE(database->isVisible());
    QTest::keyClicks(database, "shop");
    // Privilege index 10 is "CREATE VIEW" in the picker's order, as the following check shows.
    privilege->setCurrentIndex(10);
    emit privilege->activated(10);
    EXPECT_EQ(sheet.controller()->privilege(), "CREATE VIEW");
    operation->setCurrentIndex(0);
    emit operation->activated(0);
    EXPECT_FALSE(database->isVisible());
    // Index 5 shows the database and privilege again with the values typed under grant, so hiding
    // a field does not clear it.
    operation->setCurrentIndex(5);
    emit operation->activated(5);
    EXPECT_EQ(database->text(), "shop");
    EXPECT_EQ(privilege->currentText(), "CREATE VIEW");

    // A refused review shows red text and no confirmation; a valid one removes it.
    QTest::keyClicks(child<QLineEdit>(&sheet, "usernameField"), " x");
    QTest::mouseClick(child<QPushButton>(&sheet, "reviewButton"), Qt::LeftButton);
    auto *failure = child<QLabel>(&sheet, "failureLabel");
    EXPECT_TRUE(failure->isVisible());
    EXPECT_EQ(failure->text(), "Username/host may contain only letters, digits, _, ., -, and %.");
    EXPECT_EQ(sheet.confirmation(), nullptr);
}

// Once confirmed, a change is sent whatever becomes of the sheet: closing it while the server
// still answers an earlier step neither drops the statement nor leaves anything behind.
TEST_F(AccountManagerTest, AChangeConfirmedBeforeTheSheetClosesIsStillSent)
{
    // One statement the server expects, and whether it answers with error 1141 instead of OK.
    struct Reply {
        std::string statement;
        bool refused;
    };
    struct Case {
        const char *name;
        A action;
        bool asksMode; // the server is held at the SQL-mode question, else at the first statement
        std::vector<Reply> replies;
    };
    // Revoke first sends the underscore escaped; on the 1141 refusal it sends the name unescaped,
    // so that case expects two statements.
    const Case cases[] = {
        {"create account", A::create, true, {{"CREATE USER 'app'@'%' IDENTIFIED BY 'pw'", false}}},
        {"change password", A::password, true, {{"ALTER USER 'app'@'%' IDENTIFIED BY 'pw'", false}}},
        {"grant", A::grant, false, {{"GRANT SELECT ON `my\\_db`.* TO 'app'@'%'", false}}},
        {"revoke, both forms tried",
         A::revoke,
         false,
         {{"REVOKE SELECT ON `my\\_db`.* FROM 'app'@'%'", true}, {"REVOKE SELECT ON `my_db`.* FROM 'app'@'%'", false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The gate holds the server thread in the middle of the change; waiting tells the test the
        // server has reached that point, and received counts the statements that reached the
        // server.
        ScriptGate held;
        std::atomic<bool> waiting = false;
        std::atomic<std::size_t> received = 0;
        FakeMySQLServer server([&](FakeSession &s) {
            s.acceptLogin();
            if (c.asksMode) {
                s.expectQuery(modeQuery);
                waiting = true;
                held.waitOpen();
                s.resultSet({"@@SESSION.sql_mode"}, {{"STRICT_TRANS_TABLES"}});
            }
            for (const Reply &r : c.replies) {
                s.expectQuery(r.statement);
                // Without a mode question the server is held at the first statement only; once
                // waiting is set, later statements are not held.
                if (!waiting) {
                    waiting = true;
                    held.waitOpen();
                }
                ++received;
                if (r.refused)
                    s.err(1141, "42000", "There is no such grant defined for user 'app' on host '%'");
                else
                    s.ok();
            }
        });
        auto *sheet = new VelmoraAccountManagerView(profileFor(server),
                                                    QStringLiteral("app") + QChar(0x1F) + QStringLiteral("%"));
        sheet->show();
        // QPointer becomes null when the controller is destroyed, which shows whether it outlives
        // the sheet.
        QPointer<AccountManagerController> controller(sheet->controller());
        controller->setAction(c.action);
        controller->setPassword("pw");
        controller->setDatabaseName("my_db");
        QTest::mouseClick(child<QPushButton>(sheet, "reviewButton"), Qt::LeftButton);
        ASSERT_NE(sheet->confirmation(), nullptr);
        QTest::mouseClick(child<QPushButton>(sheet->confirmation(), "applyChangeButton"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return waiting.load(); }, 20000));

        // Closed as the administration screen closes it: rejected, then deleted.
        QTest::mouseClick(child<QPushButton>(sheet, "closeButton"), Qt::LeftButton);
        delete sheet;
        EXPECT_TRUE(controller) << "the change still runs";
        // Releasing the gate lets the change finish, after which the controller deletes itself and
        // received must equal the script's statement count.
        held.open();
        // The controller goes once the change has run.
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller.isNull(); }, 20000));
        EXPECT_EQ(received.load(), c.replies.size());
        disconnectAll();
        EXPECT_EQ(server.finish(), "");
    }
}

// With nothing running, the controller is already gone right after the delete, with no event loop
// in between.
TEST_F(AccountManagerTest, AClosedSheetWithNothingRunningTakesItsControllerAlong)
{
    auto *sheet = new VelmoraAccountManagerView(offline(), std::nullopt);
    QPointer<AccountManagerController> controller(sheet->controller());
    delete sheet;
    EXPECT_TRUE(controller.isNull());
}

// The profile name holds markup and an entity; both message texts use plain text, so they show it
// literally.
TEST_F(AccountManagerTest, TheConfirmationShowsTheProfileNameAsWritten)
{
    ConnectionProfile profile = offline();
    profile.name = "<b>Ops</b> &amp; <i>replica</i>";
    VelmoraAccountManagerView sheet(profile, std::nullopt);
    sheet.show();
    sheet.controller()->setUsername("app");
    sheet.controller()->setPassword("pw");
    QTest::mouseClick(child<QPushButton>(&sheet, "reviewButton"), Qt::LeftButton);
    QMessageBox *confirmation = sheet.confirmation();
    ASSERT_NE(confirmation, nullptr);
    // The name Qt gives the message box's informative label, where the question and the masked
    // preview appear.
    auto *informative = child<QLabel>(confirmation, "qt_msgbox_informativelabel");
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    EXPECT_EQ(informative->text(), "Run this operation against <b>Ops</b> &amp; <i>replica</i>?\n\n"
                                   "CREATE USER 'app'@'%' IDENTIFIED BY '••••••••'");
    EXPECT_EQ(confirmation->textFormat(), Qt::PlainText);
    // Cancelling closes the confirmation before the sheet goes out of scope.
    QTest::mouseClick(child<QPushButton>(confirmation, "cancelButton"), Qt::LeftButton);
}

// The script answers the users page twice, the load and one reload; a third statement would stay
// unread and show in finish().
TEST_F(AccountManagerTest, ClosingTheSheetReloadsThePageOnce)
{
    const std::string users = VelmoraAdminPage(VelmoraAdminPage::users).statement().toStdString();
    std::atomic<int> statements = 0;
    FakeMySQLServer server([&](FakeSession &s) {
        s.acceptLogin();
        for (int i = 0; i < 2; ++i) { // the load, then the reload after the sheet
            s.expectQuery(users);
            ++statements;
            s.resultSet({"User", "Host"}, {{"app", "%"}});
        }
    });
    VelmoraAdministrationView view(VelmoraAdminPage::users, profileFor(server), [] {});
    AdministrationController &c = *view.controller();
    // An hour-long period keeps the auto-refresh timer from adding statements during the test.
    c.setAutoRefreshPeriod(1h);
    view.resize(900, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return statements == 1 && !c.loading(); }, 20000));

    c.setSelectedAccount(QStringLiteral("app") + QChar(0x1F) + QStringLiteral("%"));
    c.setAutoRefresh(false);
    c.setShowingAccountManager(true);
    // Setting the flag again while a sheet is open must not open a second one or reload the page.
    c.setShowingAccountManager(true); // the flag is asked again: still one sheet
    const QList<VelmoraAccountManagerView *> sheets = view.findChildren<VelmoraAccountManagerView *>();
    ASSERT_EQ(sheets.size(), 1);
    VelmoraAccountManagerView *sheet = sheets.front();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->controller()->username(), "app");
    EXPECT_EQ(statements, 1);

    // Closing clears showingAccountManager and starts exactly one reload; the 300 ms wait lets a
    // second reload show up, and auto-refresh stays off as it was set.
    QTest::mouseClick(child<QPushButton>(sheet, "closeButton"), Qt::LeftButton);
    EXPECT_FALSE(c.showingAccountManager());
    ASSERT_TRUE(QTest::qWaitFor([&] { return statements == 2 && !c.loading(); }, 20000));
    QTest::qWait(300);
    EXPECT_EQ(statements, 2);
    EXPECT_FALSE(c.autoRefresh());
    EXPECT_TRUE(view.findChildren<VelmoraAccountManagerView *>().isEmpty());
    disconnectAll();
    // A third statement would be input the script never read.
    EXPECT_EQ(server.finish(), "");
}

} // namespace
