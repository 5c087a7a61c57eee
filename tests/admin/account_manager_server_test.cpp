// The account manager against the scratch server: an account created with a password that
// holds an apostrophe and a backslash logs in with exactly that password; every change is
// read back from the server; a grant on a database with "_" in its name covers that database
// only, and a revoke takes it away whether it was written with the name escaped or plain;
// password statements are refused while the session has NO_BACKSLASH_ESCAPES, even when its
// sql_select_limit is 0; and the sheet is driven through its widgets.
#include "admin/accounts/account_manager_controller.h"
#include "admin/accounts/velmora_account_manager_view.h"
#include "support/fixture_profile.h"
#include "support/qstring_printer.h"
#include "wire/native_mysql_runner.h"
#include "wire/wire_error.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;

namespace {

using A = VelmoraAccountAction;

// The account the sheet works as: every privilege with grant option and no password, so no
// keyring is needed to read it.
const std::string grantor = "velmora_acctmgr";

std::string firstCell(const QueryResult &r)
{
    return r.rows.empty() ? std::string() : std::string(r.rows[0][0]);
}

class AccountManagerOnServer : public ::testing::Test {
protected:
    ConnectionProfile profile;
    std::vector<ConnectionProfile> logins;

    // Made once and left to the scratch server: tests of this suite run in parallel processes,
    // so none may take it away from the others.
    static void SetUpTestSuite()
    {
        test::admin("CREATE USER IF NOT EXISTS '" + grantor + "'@'127.0.0.1' IDENTIFIED BY ''");
        test::admin("GRANT ALL PRIVILEGES ON *.* TO '" + grantor + "'@'127.0.0.1' WITH GRANT OPTION");
    }

    void SetUp() override
    {
        profile = test::fixtureProfile("Accounts fixture");
        profile.username = grantor;
    }
    void TearDown() override
    {
        NativeMySQLRunner::disconnect(profile.id);
        for (const ConnectionProfile &p : logins) NativeMySQLRunner::disconnect(p.id);
    }

    // The account's own session: "" when it logged in and ran `sql`, else the error's text.
    std::string loginAs(const std::string &user, const std::string &password, const std::string &sql = "SELECT 1")
    {
        ConnectionProfile p = test::fixtureProfile(user);
        p.username = user;
        logins.push_back(p);
        try {
            QFuture<QueryResult> run = NativeMySQLRunner::run(p, "", password, sql);
            run.waitForFinished();
            run.result();
        } catch (const MySQLWireError &e) {
            NativeMySQLRunner::disconnect(p.id);
            return e.message;
        }
        NativeMySQLRunner::disconnect(p.id);
        return "";
    }

    // `revoked` is what a revoke's status names as taken away.
    static void run(AccountManagerController &c, A action, const QString &revoked = {})
    {
        c.setAction(action);
        c.execute();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !c.running(); }, 20000));
        EXPECT_EQ(c.failure(), std::nullopt) << rawValue(action).toStdString();
        const QString done = rawValue(action) + " completed successfully.";
        EXPECT_EQ(c.status(), action == A::revoke ? done + " Revoked " + revoked + "." : done);
    }

    static int accounts(const std::string &user)
    {
        return std::stoi(firstCell(test::admin("SELECT COUNT(*) FROM mysql.user WHERE User = '" + user + "'")));
    }
};

TEST_F(AccountManagerOnServer, APasswordWithApostropheAndBackslashLogsInAsTyped)
{
    test::admin("DROP USER IF EXISTS 'vacct_quote'@'%'");
    AccountManagerController c(profile, std::nullopt);
    c.setUsername("vacct_quote");
    c.setPassword("p'\\");
    run(c, A::create);
    EXPECT_TRUE(c.password().isEmpty());
    EXPECT_EQ(loginAs("vacct_quote", "p'\\"), "");
    // The doubled characters were escapes, not part of the password.
    EXPECT_NE(loginAs("vacct_quote", "p''\\\\"), "");
    test::admin("DROP USER 'vacct_quote'@'%'");
}

TEST_F(AccountManagerOnServer, EveryChangeReadsBack)
{
    test::admin("DROP USER IF EXISTS 'vacct_ops'@'%'");
    test::admin("DROP DATABASE IF EXISTS `vacct_db_1`");
    test::admin("DROP DATABASE IF EXISTS `vacctxdbx1`");
    test::admin("CREATE DATABASE `vacct_db_1`");
    test::admin("CREATE DATABASE `vacctxdbx1`");
    test::admin("CREATE TABLE `vacct_db_1`.t (a INT)");
    test::admin("CREATE TABLE `vacctxdbx1`.t (a INT)");

    AccountManagerController c(profile, QStringLiteral("vacct_ops") + QChar(0x1F) + QStringLiteral("%"));
    c.setPassword("first pw");
    run(c, A::create);
    EXPECT_EQ(accounts("vacct_ops"), 1);
    EXPECT_EQ(loginAs("vacct_ops", "first pw"), "");

    c.setPassword("second pw");
    run(c, A::password);
    EXPECT_EQ(loginAs("vacct_ops", "second pw"), "");
    EXPECT_NE(loginAs("vacct_ops", "first pw"), "");

    run(c, A::lock);
    EXPECT_NE(firstCell(test::admin("SHOW CREATE USER 'vacct_ops'@'%'")).find("ACCOUNT LOCK"), std::string::npos);
    EXPECT_NE(loginAs("vacct_ops", "second pw").find("locked"), std::string::npos);
    run(c, A::unlock);
    EXPECT_EQ(firstCell(test::admin("SHOW CREATE USER 'vacct_ops'@'%'")).find("ACCOUNT LOCK"), std::string::npos);
    EXPECT_EQ(loginAs("vacct_ops", "second pw"), "");

    // The grant names the one database: its "_" is no wildcard that would also match vacctxdbx1.
    c.setDatabaseName("vacct_db_1");
    c.setPrivilege("SELECT");
    run(c, A::grant);
    auto grants = [] {
        std::string all;
        for (const auto row : test::admin("SHOW GRANTS FOR 'vacct_ops'@'%'").rows) all += std::string(row[0]) + "\n";
        return all;
    };
    EXPECT_NE(grants().find("GRANT SELECT ON `vacct\\_db\\_1`.* TO `vacct_ops`@`%`"), std::string::npos) << grants();
    EXPECT_EQ(loginAs("vacct_ops", "second pw", "SELECT * FROM `vacct_db_1`.t"), "");
    EXPECT_NE(loginAs("vacct_ops", "second pw", "SELECT * FROM `vacctxdbx1`.t").find("denied"), std::string::npos);

    run(c, A::revoke, "SELECT ON `vacct\\_db\\_1`.*");
    EXPECT_EQ(grants().find("vacct\\_db\\_1"), std::string::npos) << grants();
    EXPECT_NE(loginAs("vacct_ops", "second pw", "SELECT * FROM `vacct_db_1`.t").find("denied"), std::string::npos);

    test::admin("DROP USER 'vacct_ops'@'%'");
    test::admin("DROP DATABASE `vacct_db_1`");
    test::admin("DROP DATABASE `vacctxdbx1`");
}

// Most grants on a database named with "_" are written plain (`my_db`.*), which the server
// keeps apart from the escaped form this sheet grants with; a revoke takes away either, or both.
TEST_F(AccountManagerOnServer, RevokeRemovesTheGrantInEitherForm)
{
    struct Case {
        const char *name;
        bool escaped;
        bool plain;
        const char *status; // null: refused
    };
    const Case cases[] = {
        {"written plain", false, true, "Revoke Privileges completed successfully. Revoked SELECT ON `vacct_rv_db`.*."},
        {"written escaped", true, false,
         "Revoke Privileges completed successfully. Revoked SELECT ON `vacct\\_rv\\_db`.*."},
        {"both forms", true, true,
         "Revoke Privileges completed successfully. Revoked SELECT ON `vacct\\_rv\\_db`.* and SELECT ON "
         "`vacct_rv_db`.*."},
        {"neither", false, false, nullptr},
    };
    auto grants = [] {
        std::string all;
        for (const auto row : test::admin("SHOW GRANTS FOR 'vacct_rv'@'%'").rows) all += std::string(row[0]) + "\n";
        return all;
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        test::admin("DROP USER IF EXISTS 'vacct_rv'@'%'");
        test::admin("CREATE USER 'vacct_rv'@'%'");
        test::admin("GRANT INSERT ON `vacct_other`.* TO 'vacct_rv'@'%'");
        if (k.escaped) test::admin("GRANT SELECT ON `vacct\\_rv\\_db`.* TO 'vacct_rv'@'%'");
        if (k.plain) test::admin("GRANT SELECT ON `vacct_rv_db`.* TO 'vacct_rv'@'%'");

        AccountManagerController c(profile, QStringLiteral("vacct_rv") + QChar(0x1F) + QStringLiteral("%"));
        c.setAction(A::revoke);
        c.setDatabaseName("vacct_rv_db");
        c.setPrivilege("SELECT");
        c.execute();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !c.running(); }, 20000));
        if (k.status) {
            EXPECT_EQ(c.failure(), std::nullopt);
            EXPECT_EQ(c.status(), QString::fromUtf8(k.status));
        } else {
            EXPECT_EQ(c.status(), std::nullopt);
            ASSERT_TRUE(c.failure());
            EXPECT_NE(c.failure()->indexOf("There is no such grant defined"), -1) << c.failure()->toStdString();
        }
        const std::string after = grants();
        EXPECT_EQ(after.find("vacct_rv_db"), std::string::npos) << after;
        EXPECT_EQ(after.find("vacct\\_rv\\_db"), std::string::npos) << after;
        // Only the privilege named went; other grants of the account stay.
        EXPECT_NE(after.find("GRANT INSERT ON `vacct_other`.*"), std::string::npos) << after;
    }
    test::admin("DROP USER 'vacct_rv'@'%'");
}

TEST_F(AccountManagerOnServer, NoBackslashEscapesRefusesPasswordsButNotLocks)
{
    test::admin("DROP USER IF EXISTS 'vacct_nbe'@'%'");
    test::admin("DROP USER IF EXISTS 'vacct_nbe_lock'@'%'");
    test::admin("CREATE USER 'vacct_nbe_lock'@'%' IDENTIFIED BY 'pw'");
    // The guard reads the mode of the profile's own session, so that is where it is set.
    auto onSession = [&](const std::string &sql) {
        QFuture<QueryResult> run = NativeMySQLRunner::run(profile, "", "", sql);
        run.waitForFinished();
        return firstCell(run.result());
    };
    onSession("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES')");

    AccountManagerController c(profile, std::nullopt);
    c.setUsername("vacct_nbe");
    for (A action : {A::create, A::password}) {
        SCOPED_TRACE(rawValue(action).toStdString());
        c.setPassword("p'\\");
        c.setAction(action);
        c.execute();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !c.running(); }, 20000));
        EXPECT_EQ(c.failure(), QStringLiteral("Password changes are disabled for NO_BACKSLASH_ESCAPES SQL mode."));
        EXPECT_EQ(c.status(), std::nullopt);
        EXPECT_TRUE(c.password().isEmpty());
    }
    EXPECT_EQ(accounts("vacct_nbe"), 0);

    c.setUsername("vacct_nbe_lock");
    run(c, A::lock);
    EXPECT_NE(firstCell(test::admin("SHOW CREATE USER 'vacct_nbe_lock'@'%'")).find("ACCOUNT LOCK"),
              std::string::npos);
    // The lock ran on the same session, with the mode still in force.
    EXPECT_NE(onSession("SELECT @@SESSION.sql_mode").find("NO_BACKSLASH_ESCAPES"), std::string::npos);
    test::admin("DROP USER 'vacct_nbe_lock'@'%'");
}

// A session whose sql_select_limit is 0 answers a plain SELECT of its mode with no row; the
// mode is still learnt, and a password is never sent under a mode the guard did not see.
TEST_F(AccountManagerOnServer, ASelectLimitOfZeroHidesNoModeFromTheGuard)
{
    struct Case {
        const char *name;
        const char *setting;
        std::optional<QString> refused;
    };
    const Case cases[] = {
        {"limit and no backslash escapes",
         "SET SESSION sql_select_limit = 0, sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES')",
         QStringLiteral("Password changes are disabled for NO_BACKSLASH_ESCAPES SQL mode.")},
        {"limit alone", "SET SESSION sql_select_limit = 0", std::nullopt},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        test::admin("DROP USER IF EXISTS 'vacct_limit'@'%'");
        test::admin("CREATE USER 'vacct_limit'@'%' IDENTIFIED BY 'old pw'");
        QFuture<QueryResult> set = NativeMySQLRunner::run(profile, "", "", k.setting);
        set.waitForFinished();
        set.result();

        AccountManagerController c(profile, QStringLiteral("vacct_limit") + QChar(0x1F) + QStringLiteral("%"));
        c.setPassword("a\\b");
        c.setAction(A::password);
        c.execute();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !c.running(); }, 20000));
        if (k.refused) {
            EXPECT_EQ(c.failure(), *k.refused);
            EXPECT_EQ(c.status(), std::nullopt);
            EXPECT_EQ(loginAs("vacct_limit", "old pw"), "") << "the password did not change";
        } else {
            EXPECT_EQ(c.failure(), std::nullopt);
            EXPECT_EQ(c.status(), QStringLiteral("Change Password completed successfully."));
            EXPECT_EQ(loginAs("vacct_limit", "a\\b"), "");
        }
        EXPECT_NE(loginAs("vacct_limit", "a\\\\b"), "");
        NativeMySQLRunner::disconnect(profile.id); // the next case starts on a fresh session
    }
    test::admin("DROP USER 'vacct_limit'@'%'");
}

TEST_F(AccountManagerOnServer, TheSheetCreatesAnAccountAfterConfirmation)
{
    test::admin("DROP USER IF EXISTS 'vacct_sheet'@'%'");
    VelmoraAccountManagerView sheet(profile, std::nullopt);
    sheet.show();
    auto *password = sheet.findChild<QLineEdit *>("passwordField");
    auto *review = sheet.findChild<QPushButton *>("reviewButton");
    ASSERT_TRUE(password && review);
    QTest::keyClicks(sheet.findChild<QLineEdit *>("usernameField"), "vacct_sheet");
    QTest::keyClicks(password, "sheet'\\pw");

    QTest::mouseClick(review, Qt::LeftButton);
    QMessageBox *confirmation = sheet.confirmation();
    ASSERT_NE(confirmation, nullptr);
    EXPECT_TRUE(confirmation->isVisible());
    EXPECT_EQ(confirmation->text(), "Confirm Create Account");
    EXPECT_EQ(confirmation->informativeText(), "Run this operation against Accounts fixture?\n\n"
                                               "CREATE USER 'vacct_sheet'@'%' IDENTIFIED BY '••••••••'");
    QTest::mouseClick(confirmation->findChild<QPushButton *>("applyChangeButton"), Qt::LeftButton);
    EXPECT_EQ(sheet.confirmation(), nullptr);

    auto *status = sheet.findChild<QLabel *>("statusLabel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return status->isVisible(); }, 20000));
    EXPECT_EQ(status->text(), "Create Account completed successfully.");
    EXPECT_FALSE(sheet.findChild<QLabel *>("failureLabel")->isVisible());
    EXPECT_TRUE(password->text().isEmpty());
    EXPECT_TRUE(review->isEnabled());
    EXPECT_EQ(accounts("vacct_sheet"), 1);
    EXPECT_EQ(loginAs("vacct_sheet", "sheet'\\pw"), "");

    // The same account again: the server's refusal in red, the green text gone.
    QTest::keyClicks(password, "x");
    QTest::mouseClick(review, Qt::LeftButton);
    ASSERT_NE(sheet.confirmation(), nullptr);
    QTest::mouseClick(sheet.confirmation()->findChild<QPushButton *>("applyChangeButton"), Qt::LeftButton);
    auto *failure = sheet.findChild<QLabel *>("failureLabel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return failure->isVisible(); }, 20000));
    EXPECT_TRUE(failure->text().startsWith("MySQL error: #HY000Operation CREATE USER failed")) << failure->text().toStdString();
    EXPECT_FALSE(status->isVisible());
    test::admin("DROP USER 'vacct_sheet'@'%'");
}

} // namespace
