// The texts the session and account controls send and the account key they pass around: pure
// functions, no server.
#include "admin/accounts/account_grants.h"
#include "admin/sessions/velmora_process_action.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

using namespace velmora;

// Each name is quoted on its own. A name with no backslash goes in single quotes with each
// apostrophe doubled. A name with a backslash goes in backticks with each backtick doubled. For
// example, a\`b becomes `a\``b`, while its host stays in single quotes.
TEST(ShowGrantsStatement, QuotesEachNameSoNoSqlModeReadsItDifferently)
{
    struct Case {
        const char *name;
        std::string user;
        std::string host;
        const char *sql;
    };
    const Case cases[] = {
        {"plain", "app", "localhost", "SHOW GRANTS FOR 'app'@'localhost'"},
        {"apostrophe doubled", "O'Brien", "%", "SHOW GRANTS FOR 'O''Brien'@'%'"},
        {"anonymous user", "", "%", "SHOW GRANTS FOR ''@'%'"},
        {"empty host", "app", "", "SHOW GRANTS FOR 'app'@''"},
        {"backtick and double quote stay in a literal", "a`b\"c", "h", "SHOW GRANTS FOR 'a`b\"c'@'h'"},
        {"apostrophes only", "''", "%", "SHOW GRANTS FOR ''''''@'%'"},
        {"UTF-8 unchanged", "J\xc3\xbcrgen", "%", "SHOW GRANTS FOR 'J\xc3\xbcrgen'@'%'"},
        // A backslash would escape the closing quote under the default mode and not under
        // NO_BACKSLASH_ESCAPES; in backticks it is one character under every mode.
        {"trailing backslash", "x\\", "%", "SHOW GRANTS FOR `x\\`@'%'"},
        {"backslash before an apostrophe", "a\\'b", "%", "SHOW GRANTS FOR `a\\'b`@'%'"},
        {"backslash and backtick", "a\\`b", "%", "SHOW GRANTS FOR `a\\``b`@'%'"},
        {"backslash in the host only", "app", "10.0.0.\\%", "SHOW GRANTS FOR 'app'@`10.0.0.\\%`"},
        {"backslash in both", "\\", "\\\\", "SHOW GRANTS FOR `\\`@`\\\\`"},
    };
    for (const Case &c : cases) {
        // The trace names the failing case, so one run reports every mismatch instead of stopping
        // at the first.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(showGrantsStatement(c.user, c.host), c.sql);
    }
}

// A key joins user and host with U+001F. Splitting gives back the pair only when exactly one
// separator is present; either side may be empty.
TEST(AccountKey, SplitsBackIntoUserAndHostOnlyWithOneSeparator)
{
    using Parts = std::optional<std::pair<QString, QString>>;
    EXPECT_EQ(accountKey(QStringLiteral("root"), QStringLiteral("localhost")), QStringLiteral("root\u001flocalhost"));
    struct Case {
        const char *name;
        QString key;
        Parts parts;
    };
    const Case cases[] = {
        {"user and host", QStringLiteral("root\u001flocalhost"), Parts({"root", "localhost"})},
        {"anonymous user", QStringLiteral("\u001f%"), Parts({"", "%"})},
        {"empty host", QStringLiteral("app\u001f"), Parts({"app", ""})},
        {"both empty", QStringLiteral("\u001f"), Parts({"", ""})},
        {"no separator", QStringLiteral("root@localhost"), std::nullopt},
        {"empty key", QString(), std::nullopt},
        {"separator inside a name", QStringLiteral("a\u001fb\u001fc"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitAccountKey(c.key), c.parts);
    }
}

TEST(KillStatement, NamesTheActionAndTheSessionNumber)
{
    struct Case {
        const char *name;
        VelmoraProcessAction action;
        std::uint64_t session;
        const char *sql;
    };
    // The last case uses the largest std::uint64_t to show that the id prints in full, with no
    // sign or truncation.
    const Case cases[] = {
        {"stop a query", VelmoraProcessAction::query, 42, "KILL QUERY 42"},
        {"end a session", VelmoraProcessAction::connection, 42, "KILL CONNECTION 42"},
        {"largest id", VelmoraProcessAction::connection, 18446744073709551615ull,
         "KILL CONNECTION 18446744073709551615"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(killStatement(c.action, c.session), c.sql);
    }
}
