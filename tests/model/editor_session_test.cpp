// The editor's transaction through the workspace model, against the real server and keyring: a
// session that is lost, or replaced because its profile or password was edited (in this window or
// in another one on the same settings file), refuses the user's next statement once, so that a
// COMMIT never reports success for work that was rolled back, whatever the program runs in
// between; a password the keyring cannot give now keeps the session and its transaction.

// Before any Qt header (it includes libsecret).
#include "support/planted_secret.h"

#include "model/database_model.h"
#include "model/password_store.h"
#include "model/statement_run.h"
#include "support/fixture_profile.h"
#include "support/qstring_printer.h"
#include "support/scratch_settings.h"
#include "support/test_server.h"
#include "support/throwaway_keyring.h"
#include "wire/sql_quoting.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

using namespace velmora;

namespace {

const std::string kRefused = "The session was closed and its open transaction was rolled back, so this statement "
                             "was not run. The next statement starts a new session.";
const std::string kRowLimitLost = "Result exceeds 100,000 row safety limit. The session was closed and its open "
                                  "transaction was rolled back.";

// Sets an environment variable aside for its lifetime.
class UnsetVariable {
public:
    explicit UnsetVariable(const char *name) : name_(name), value_(qgetenv(name)), was_(qEnvironmentVariableIsSet(name))
    {
        qunsetenv(name);
    }
    ~UnsetVariable()
    {
        if (was_) qputenv(name_, value_);
    }
    UnsetVariable(const UnsetVariable &) = delete;
    UnsetVariable &operator=(const UnsetVariable &) = delete;

private:
    const char *name_;
    QByteArray value_;
    bool was_;
};

class EditorSession : public ::testing::Test {
protected:
    void SetUp() override { VELMORA_REQUIRE_THROWAWAY_KEYRING(); }

    // Runs a statement as the user does in the editor; "" when it ran, else the text shown for it.
    static std::string run(DatabaseModel &model, const std::string &sql)
    {
        model.runSQL(QString::fromStdString(sql));
        waitIdle(model);
        return model.lastRunFailed() ? model.result().message : std::string();
    }

    static std::string scalar(DatabaseModel &model, const std::string &sql)
    {
        const std::string failure = run(model, sql);
        if (!failure.empty() || model.result().rows.empty()) return "(failed: " + failure + ")";
        return std::string(model.result().rows[0][0]);
    }

    static void waitIdle(DatabaseModel &model)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isRunning(); }, 20000));
    }

    static std::string rowsWith(const std::string &table, int value)
    {
        return std::string(
            test::admin("SELECT COUNT(*) FROM " + table + " WHERE v = " + std::to_string(value)).rows[0][0]);
    }

    test::ScratchSettings settings;
};

} // namespace

// A transaction open in the editor, then the profile edited: renamed, its password or user changed
// here, or renamed in another window whose edit this one adopts. The session is replaced, and the
// COMMIT is refused rather than reported as run on the new session with the row gone. A keyring
// that cannot give the password (an item that is not text, no keyring to ask) changes nothing.
TEST_F(EditorSession, AnEditedProfileLosesTheTransactionAndTheCommitIsRefused)
{
    const test::ScratchDatabase scratch("vm_edit_");
    const std::string table = quoteIdentifier(scratch.name) + ".t";
    test::admin("CREATE TABLE " + table + " (v INT) ENGINE=InnoDB");
    const std::string user = "vm_edit_" + Uuid::random().toString().substr(0, 8);
    const std::string account = quoteStringLiteral(user) + "@" + quoteStringLiteral(test::mariadb().host);
    test::admin("CREATE USER " + account + " IDENTIFIED BY 'first-pw'");
    test::admin("GRANT ALL ON " + quoteIdentifier(scratch.name) + ".* TO " + account);

    using Edit = std::function<void(DatabaseModel &, ConnectionProfile &)>;
    struct Case {
        const char *name;
        Edit edit;
        bool replaced;
        bool keyringAway = false; // while the COMMIT reads the password, no bus to reach a keyring on
    };
    const Case cases[] = {
        {"renamed here",
         [](DatabaseModel &model, ConnectionProfile &p) {
             p.name = "Renamed";
             model.save(p, std::nullopt);
         },
         true},
        {"its password changed here",
         [&](DatabaseModel &model, ConnectionProfile &p) {
             test::admin("ALTER USER " + account + " IDENTIFIED BY 'second-pw'");
             model.save(p, "second-pw");
         },
         true},
        {"another user here",
         [](DatabaseModel &model, ConnectionProfile &p) {
             p.username = test::mariadb().noPasswordUser;
             model.save(p, "");
         },
         true},
        {"renamed in another window",
         [](DatabaseModel &model, ConnectionProfile &p) {
             DatabaseModel other;
             p.name = "Renamed elsewhere";
             other.save(p, std::nullopt);
             ASSERT_TRUE(QTest::qWaitFor([&] { return model.selected() == p; }, 10000));
         },
         true},
        {"a stored password that is not text",
         [](DatabaseModel &, ConnectionProfile &p) { ASSERT_TRUE(test::plantSecret(p.id, "\xff\xfe")); }, false},
        {"no keyring to ask", [](DatabaseModel &, ConnectionProfile &) {}, false, true},
    };
    int value = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::admin("ALTER USER " + account + " IDENTIFIED BY 'first-pw'");
        DatabaseModel model;
        ConnectionProfile p = test::passwordProfile("Edited");
        p.username = user;
        model.save(p, "first-pw");
        ++value;
        const std::string id = scalar(model, "SELECT CONNECTION_ID()");
        EXPECT_EQ(run(model, "START TRANSACTION"), "");
        EXPECT_EQ(run(model, "INSERT INTO " + table + " VALUES (" + std::to_string(value) + ")"), "");

        c.edit(model, p);
        {
            std::optional<UnsetVariable> bus, runtime;
            if (c.keyringAway) {
                bus.emplace("DBUS_SESSION_BUS_ADDRESS");
                runtime.emplace("XDG_RUNTIME_DIR");
            }
            EXPECT_EQ(run(model, "COMMIT"), c.replaced ? kRefused : "");
        }
        EXPECT_EQ(rowsWith(table, value), c.replaced ? "0" : "1");
        // Refused once: the next statement runs, on a new session when the old one was replaced.
        const std::string after = scalar(model, "SELECT CONNECTION_ID()");
        EXPECT_EQ(after == id, !c.replaced) << after;
        NativeMySQLRunner::disconnect(p.id);
        PasswordStore::save("", p.id); // leave the keyring as it was found
    }
    test::admin("DROP USER " + account);
}

// After a statement that cost the session with a transaction open, what the program runs on that
// session by itself (Refresh Tables, the database list, a view's own statement such as EXPLAIN)
// runs on a new session, and the user's COMMIT is still the statement refused.
TEST_F(EditorSession, WhatTheProgramRunsLeavesTheRefusalToTheUsersNextStatement)
{
    const test::ScratchDatabase scratch("vm_refresh_");
    const QString database = QString::fromStdString(scratch.name);
    const std::string table = quoteIdentifier(scratch.name) + ".t";
    test::admin("CREATE TABLE " + table + " (v INT) ENGINE=InnoDB");

    struct Case {
        const char *name;
        std::function<void(DatabaseModel &, const ConnectionProfile &)> program;
    };
    const Case cases[] = {
        {"Refresh Tables",
         [&](DatabaseModel &model, const ConnectionProfile &) {
             model.loadTables(database);
             ASSERT_TRUE(QTest::qWaitFor([&] { return !model.status().startsWith(QStringLiteral("Loading")); }, 20000));
             EXPECT_TRUE(model.status().startsWith(QStringLiteral("Loaded"))) << model.status().toStdString();
         }},
        {"the database list",
         [](DatabaseModel &model, const ConnectionProfile &) {
             model.loadDatabases();
             waitIdle(model);
             EXPECT_FALSE(model.lastRunFailed()) << model.result().message;
         }},
        {"a view's own statement",
         [](DatabaseModel &, const ConnectionProfile &p) {
             QCoro::Task<StatementOutcome> explain = runStatement(p, std::string(), "EXPLAIN SELECT 1");
             const StatementOutcome outcome = QCoro::waitFor(explain);
             EXPECT_TRUE(outcome.ran()) << outcome.failure.toStdString();
         }},
    };
    int value = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DatabaseModel model;
        const ConnectionProfile p = test::passwordProfile("Refreshed");
        model.save(p, test::mariadb().password);
        ++value;
        EXPECT_EQ(run(model, "START TRANSACTION"), "");
        EXPECT_EQ(run(model, "INSERT INTO " + table + " VALUES (" + std::to_string(value) + ")"), "");
        EXPECT_EQ(run(model, "SELECT seq FROM mysql.seq_1_to_100001"), kRowLimitLost);
        c.program(model, p);
        EXPECT_EQ(run(model, "COMMIT"), kRefused);
        EXPECT_EQ(rowsWith(table, value), "0");
        EXPECT_EQ(run(model, "SELECT 1"), "");
        NativeMySQLRunner::disconnect(p.id);
        PasswordStore::save("", p.id);
    }
}
