// The account statements: every refusal with its message and the order of the checks, and the
// exact command and preview of each change, with names and passwords at their edges.
#include "admin/accounts/velmora_account_action.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <string>

using namespace velmora;

namespace {

using A = VelmoraAccountAction;

// Every refusal case checks both `message()` and `what()` against one of these three strings, so
// any change to the wording must be made here as well.
const QString userHostMessage = QStringLiteral("Username/host may contain only letters, digits, _, ., -, and %.");
const QString passwordMessage = QStringLiteral("Enter a password.");
const QString grantMessage = QStringLiteral("Enter a valid database name and privilege.");

// Builds an AccountForm with every field set from its arguments. Password and database default to
// empty strings. Privilege defaults to SELECT, which is the first entry of `accountPrivileges()`,
// so a case that leaves it out still passes the privilege check.
AccountForm form(A action, QString user, QString host, QString password = {}, QString database = {},
                 QString privilege = QStringLiteral("SELECT"))
{
    AccountForm f;
    f.action = action;
    f.username = std::move(user);
    f.hostname = std::move(host);
    f.password = std::move(password);
    f.databaseName = std::move(database);
    f.privilege = std::move(privilege);
    return f;
}

// The raw values must follow the order of `allAccountActions`, and each must map back to its own
// action. The lookup is exact: "lock account" in lower case and "Lock Account " with a trailing
// space both give nullopt.
TEST(AccountActionTest, RawValuesInPickerOrder)
{
    QStringList names;
    for (A action : allAccountActions) names << rawValue(action);
    EXPECT_EQ(names, QStringList({"Create Account", "Change Password", "Lock Account", "Unlock Account",
                                  "Grant Privileges", "Revoke Privileges"}));
    for (A action : allAccountActions) EXPECT_EQ(accountActionFromRawValue(rawValue(action)), action);
    EXPECT_EQ(accountActionFromRawValue("lock account"), std::nullopt);
    EXPECT_EQ(accountActionFromRawValue("Lock Account "), std::nullopt);
    // Thirteen privileges are offered, from SELECT to TRIGGER. The "revoke: last privilege" case
    // relies on TRIGGER being at the end of this list.
    EXPECT_EQ(accountPrivileges().size(), 13);
    EXPECT_EQ(accountPrivileges().front(), "SELECT");
    EXPECT_EQ(accountPrivileges().back(), "TRIGGER");
}

TEST(AccountStatementTest, CommandsAndPreviews)
{
    // Every preview of a password statement uses this same clause of eight bullets. The
    // one-character password and the hundred-character password give identical previews, so the
    // preview never reveals the password's length.
    const QString masked = QStringLiteral("IDENTIFIED BY '••••••••'");
    struct Case {
        const char *name;
        AccountForm form;
        std::string command;
        QString preview;
        // For a revoke whose database name holds `_` or `%`, this holds the revoke again with the
        // name unescaped. The preview then shows both statements, joined by a newline. A revoke on
        // a plain name such as "d" leaves it empty, and so does every other action.
        std::string plainScopeCommand = {}; // a revoke's second statement, if any
    };
    // Worked example: the password `p'\` is written in the command as `p''\\`, with the apostrophe
    // doubled and the backslash doubled. In a grant or revoke scope, the database name `my_db`
    // becomes `` `my\_db` ``. The host `%` stays unescaped in every case.
    const Case cases[] = {
        {"create", form(A::create, "app", "%", "s3cret"), "CREATE USER 'app'@'%' IDENTIFIED BY 's3cret'",
         "CREATE USER 'app'@'%' " + masked},
        {"create: apostrophe then backslash, both doubled", form(A::create, "app", "%", "p'\\"),
         "CREATE USER 'app'@'%' IDENTIFIED BY 'p''\\\\'", "CREATE USER 'app'@'%' " + masked},
        {"create: spaces only, non-ASCII and a line break pass as typed", form(A::create, "a.b-c_d", "10.0.%", "  é\n"),
         "CREATE USER 'a.b-c_d'@'10.0.%' IDENTIFIED BY '  é\n'", "CREATE USER 'a.b-c_d'@'10.0.%' " + masked},
        {"create ignores database and privilege", form(A::create, "app", "%", "x", "bad name", "ALL"),
         "CREATE USER 'app'@'%' IDENTIFIED BY 'x'", "CREATE USER 'app'@'%' " + masked},
        {"password: one character", form(A::password, "app", "localhost", "x"),
         "ALTER USER 'app'@'localhost' IDENTIFIED BY 'x'", "ALTER USER 'app'@'localhost' " + masked},
        {"password: a hundred characters, same preview", form(A::password, "app", "localhost", QString(100, 'y')),
         "ALTER USER 'app'@'localhost' IDENTIFIED BY '" + std::string(100, 'y') + "'",
         "ALTER USER 'app'@'localhost' " + masked},
        {"lock ignores password and database", form(A::lock, "app", "%", "", "no such `db`", "nope"),
         "ALTER USER 'app'@'%' ACCOUNT LOCK", "ALTER USER 'app'@'%' ACCOUNT LOCK"},
        {"unlock", form(A::unlock, "APP1", "192.168.1.%"), "ALTER USER 'APP1'@'192.168.1.%' ACCOUNT UNLOCK",
         "ALTER USER 'APP1'@'192.168.1.%' ACCOUNT UNLOCK"},
        {"grant", form(A::grant, "app", "%", "", "shop"), "GRANT SELECT ON `shop`.* TO 'app'@'%'",
         "GRANT SELECT ON `shop`.* TO 'app'@'%'"},
        {"grant: _ escaped in the scope, the host's % stays a wildcard",
         form(A::grant, "app", "%", "ignored 'pw", "my_db", "CREATE VIEW"),
         "GRANT CREATE VIEW ON `my\\_db`.* TO 'app'@'%'", "GRANT CREATE VIEW ON `my\\_db`.* TO 'app'@'%'"},
        {"revoke: % escaped, hyphen kept, then the plain form",
         form(A::revoke, "app", "%", "", "sales-2024%", "SHOW VIEW"),
         "REVOKE SHOW VIEW ON `sales-2024\\%`.* FROM 'app'@'%'",
         "REVOKE SHOW VIEW ON `sales-2024\\%`.* FROM 'app'@'%'\nREVOKE SHOW VIEW ON `sales-2024%`.* FROM 'app'@'%'",
         "REVOKE SHOW VIEW ON `sales-2024%`.* FROM 'app'@'%'"},
        {"revoke: _ escaped, then the plain form", form(A::revoke, "app", "%", "", "my_db"),
         "REVOKE SELECT ON `my\\_db`.* FROM 'app'@'%'",
         "REVOKE SELECT ON `my\\_db`.* FROM 'app'@'%'\nREVOKE SELECT ON `my_db`.* FROM 'app'@'%'",
         "REVOKE SELECT ON `my_db`.* FROM 'app'@'%'"},
        {"revoke: last privilege", form(A::revoke, "app", "h", "", "d", "TRIGGER"),
         "REVOKE TRIGGER ON `d`.* FROM 'app'@'h'", "REVOKE TRIGGER ON `d`.* FROM 'app'@'h'"},
    };
    // SCOPED_TRACE labels each failure with the case's name. A thrown AccountError is turned into
    // a failure instead of ending the test, so the cases after it still run.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const AccountStatement s = accountStatement(c.form);
            EXPECT_EQ(s.command, c.command);
            EXPECT_EQ(s.preview, c.preview);
            EXPECT_EQ(s.plainScopeCommand, c.plainScopeCommand);
        } catch (const AccountError &e) {
            ADD_FAILURE() << "refused: " << e.what();
        }
    }
}

// The cases that carry two faults show the order of the checks. User and host are checked first,
// then the password (for create and password changes), then the database and privilege (for grant
// and revoke).
TEST(AccountStatementTest, RefusalsInCheckOrder)
{
    struct Case {
        const char *name;
        AccountForm form;
        QString message;
    };
    // User and host must be non-empty and contain only ASCII letters, digits, `_`, `.`, `-` and
    // `%`, and nothing is trimmed. The privilege must match an offered entry exactly, so "select",
    // "SELECT " and "ALL PRIVILEGES" are all refused.
    const Case cases[] = {
        {"empty user (the anonymous account)", form(A::lock, "", "%"), userHostMessage},
        {"empty host", form(A::lock, "app", ""), userHostMessage},
        {"space in user", form(A::lock, "my app", "%"), userHostMessage},
        {"apostrophe in user", form(A::lock, "o'brien", "%"), userHostMessage},
        {"backtick in user", form(A::lock, "a`b", "%"), userHostMessage},
        {"backslash in user", form(A::lock, "a\\", "%"), userHostMessage},
        {"colon in host (IPv6)", form(A::lock, "app", "::1"), userHostMessage},
        {"slash in host (netmask)", form(A::lock, "app", "10.0.0.0/255.0.0.0"), userHostMessage},
        {"non-ASCII letter in user", form(A::lock, "jos\u00e9", "%"), userHostMessage},
        {"trailing space is not trimmed", form(A::lock, "app ", "%"), userHostMessage},
        {"user checked before the password", form(A::create, "bad user", "%", ""), userHostMessage},
        {"host checked before the database", form(A::grant, "app", "bad host", "", ""), userHostMessage},
        {"create without password", form(A::create, "app", "%", ""), passwordMessage},
        {"password change without password", form(A::password, "app", "%", "", "db"), passwordMessage},
        {"grant without database", form(A::grant, "app", "%", "pw", ""), grantMessage},
        {"grant: backtick in database", form(A::grant, "app", "%", "", "a`b"), grantMessage},
        {"revoke: space in database", form(A::revoke, "app", "%", "", "my db"), grantMessage},
        {"grant: privilege not offered", form(A::grant, "app", "%", "", "db", "ALL PRIVILEGES"), grantMessage},
        {"grant: privilege in other letter case", form(A::grant, "app", "%", "", "db", "select"), grantMessage},
        {"revoke: privilege with a trailing space", form(A::revoke, "app", "%", "", "db", "SELECT "), grantMessage},
    };
    // A statement that is accepted is reported together with its command. A refusal must carry the
    // same text both as a QString and as the UTF-8 bytes of `what()`.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const AccountStatement s = accountStatement(c.form);
            ADD_FAILURE() << "accepted: " << s.command;
        } catch (const AccountError &e) {
            EXPECT_EQ(e.message(), c.message);
            EXPECT_EQ(QString::fromUtf8(e.what()), c.message);
        }
    }
}

} // namespace
