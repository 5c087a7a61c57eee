// The one way a feature runs a statement: what each kind of ending leaves in the outcome, and
// that take() lets the failure travel on with its type.
#include "model/statement_run.h"
#include "support/fake_mysql_server.h"
#include "support/qstring_printer.h"
#include "wire/native_mysql_runner.h"
#include "wire/wire_error.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <functional>

using namespace velmora;
using namespace velmora::test;

// Each case scripts one reply to "SELECT 1" and checks the whole outcome: whether it ran, its
// failure text, whether it counts as refused on an intact session, and what take() does. Only the
// server's refusal counts as refused; a dropped session does not.
TEST(StatementRun, EachEndingLeavesItsResultOrItsTextAndItsKind)
{
    struct Case {
        const char *name;
        std::function<void(FakeSession &)> reply;
        bool ran;
        // A null failure means the exact text is not compared. The case then only checks that some
        // text is present.
        const char *failure;
        bool refusedOnIntactSession;
    };
    const Case cases[] = {
        {"a result", [](FakeSession &s) { s.resultSet({"n"}, {{"1"}}); }, true, "", false},
        {"a refusal", [](FakeSession &s) { s.err(1142, "42000", "SELECT command denied"); }, false,
         "MySQL error: #42000SELECT command denied", true},
        {"a dropped session", [](FakeSession &s) { s.close(); }, false, nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Unread input fails the script unless allowUnreadInput is called. This lets each ending
        // leave the session without that counting as a failure.
        FakeMySQLServer server([&](FakeSession &s) {
            s.acceptLogin();
            s.expectQuery("SELECT 1");
            c.reply(s);
            s.allowUnreadInput();
        });
        ConnectionProfile profile;
        profile.port = server.port();
        // The profile has default fields except for the port, and both strings passed are empty.
        QCoro::Task<StatementOutcome> run = runStatementWithPassword(profile, std::string(), std::string(), "SELECT 1");
        StatementOutcome outcome = QCoro::waitFor(run);
        EXPECT_EQ(outcome.ran(), c.ran);
        if (c.failure) {
            EXPECT_EQ(outcome.failure, c.failure);
        }
        // The failure text is empty exactly when the statement ran, so a dropped session still
        // leaves text behind.
        EXPECT_EQ(outcome.failure.isEmpty(), c.ran);
        EXPECT_EQ(outcome.refusedOnIntactSession(), c.refusedOnIntactSession);
        if (c.ran) {
            // take() is called on an rvalue. It hands over the one-row result, or throws the
            // failure as a MySQLWireError.
            EXPECT_EQ(std::move(outcome).take().rows.size(), 1u);
        } else {
            EXPECT_THROW(std::move(outcome).take(), MySQLWireError);
        }
        // The client session is closed by the profile's id before finish() is read. An empty
        // string from finish() means the script ran exactly as written.
        NativeMySQLRunner::disconnect(profile.id);
        EXPECT_EQ(server.finish(), "");
    }
}
