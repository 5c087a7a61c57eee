/*
 * Checks two redaction functions against tables of exact input and output. redactSecrets rewrites
 * SQL text so that every password literal becomes '<secret>' and leaves every other byte
 * unchanged. redactSecretsInMessage takes a server message together with the statement it is
 * about, and removes the statement's password wherever the message repeats it. Each table row
 * carries a name that SCOPED_TRACE attaches to any failure. Every row runs even after an earlier
 * row fails.
 */
#include "model/secret_redaction.h"

#include <gtest/gtest.h>

#include <string>

using namespace velmora;

namespace {

// One row of a redactSecrets table. The whole returned string is compared, so a change anywhere
// outside the password fails the row.
struct Case {
    // Only labels failures through SCOPED_TRACE. It plays no part in the comparison.
    const char *name;
    std::string sql;
    // The complete text redactSecrets must return, including all of the SQL that is left alone.
    std::string expected;
};

// Runs one row. The trace named after the row stays active until the function returns, so only
// this row's failure carries its label.
void check(const Case &c)
{
    SCOPED_TRACE(c.name);
    // EXPECT_EQ rather than ASSERT_EQ, so a mismatch is recorded and the caller's loop goes on to
    // the next row.
    EXPECT_EQ(redactSecrets(c.sql), c.expected);
}

} // namespace

// Every literal after a password clause becomes one single-quoted '<secret>', whatever its
// original form. That covers double quotes, N'' and X'' prefixes, an empty literal, and adjacent
// literals. For example 'pa' "ss" 'wd' is read as a single value and yields one '<secret>'.
TEST(SecretRedaction, RedactsPasswordLiterals)
{
    const Case cases[] = {
        {"identified by", "CREATE USER 'u'@'h' IDENTIFIED BY 'pw'", "CREATE USER 'u'@'h' IDENTIFIED BY '<secret>'"},
        {"lower case, line breaks", "create user u\nidentified\r\n\tby\n'pw';", "create user u\nidentified\r\n\tby\n'<secret>';"},
        {"double quotes", "ALTER USER u IDENTIFIED BY \"pw\"", "ALTER USER u IDENTIFIED BY '<secret>'"},
        {"empty password", "ALTER USER u IDENTIFIED BY ''", "ALTER USER u IDENTIFIED BY '<secret>'"},
        {"old grant form", "GRANT ALL ON *.* TO u IDENTIFIED BY 'pw' WITH GRANT OPTION",
         "GRANT ALL ON *.* TO u IDENTIFIED BY '<secret>' WITH GRANT OPTION"},
        {"stored hash", "CREATE USER u IDENTIFIED BY PASSWORD '*93A8'", "CREATE USER u IDENTIFIED BY PASSWORD '<secret>'"},
        {"with plugin by", "ALTER USER u IDENTIFIED WITH caching_sha2_password BY 'pw' PASSWORD EXPIRE",
         "ALTER USER u IDENTIFIED WITH caching_sha2_password BY '<secret>' PASSWORD EXPIRE"},
        {"quoted plugin kept", "CREATE USER u IDENTIFIED WITH 'mysql_native_password' BY 'pw'",
         "CREATE USER u IDENTIFIED WITH 'mysql_native_password' BY '<secret>'"},
        {"with plugin as hash", "CREATE USER u IDENTIFIED WITH mysql_native_password AS '*93A8'",
         "CREATE USER u IDENTIFIED WITH mysql_native_password AS '<secret>'"},
        {"via using password()", "CREATE USER u IDENTIFIED VIA mysql_native_password USING PASSWORD('pw')",
         "CREATE USER u IDENTIFIED VIA mysql_native_password USING PASSWORD('<secret>')"},
        {"via using hash", "CREATE USER u IDENTIFIED VIA mysql_native_password USING '*93A8'",
         "CREATE USER u IDENTIFIED VIA mysql_native_password USING '<secret>'"},
        {"via alternatives", "ALTER USER u IDENTIFIED VIA unix_socket OR ed25519 USING PASSWORD('a') OR mysql_native_password USING \"b\"",
         "ALTER USER u IDENTIFIED VIA unix_socket OR ed25519 USING PASSWORD('<secret>') OR mysql_native_password USING '<secret>'"},
        {"two factors", "CREATE USER u IDENTIFIED BY 'a' AND IDENTIFIED WITH authentication_ldap_sasl AS 'b'",
         "CREATE USER u IDENTIFIED BY '<secret>' AND IDENTIFIED WITH authentication_ldap_sasl AS '<secret>'"},
        {"replace old password", "ALTER USER u IDENTIFIED BY 'new' REPLACE 'old' RETAIN CURRENT PASSWORD",
         "ALTER USER u IDENTIFIED BY '<secret>' REPLACE '<secret>' RETAIN CURRENT PASSWORD"},
        {"password function", "SELECT PASSWORD('pw'), old_password ( 'x' )", "SELECT PASSWORD('<secret>'), old_password ( '<secret>' )"},
        {"set password", "SET PASSWORD = 'pw'", "SET PASSWORD = '<secret>'"},
        {"set password for user", "SET PASSWORD FOR 'u'@'localhost' = 'pw'", "SET PASSWORD FOR 'u'@'localhost' = '<secret>'"},
        {"set password for current user", "set password for current_user() = PASSWORD(\"pw\")",
         "set password for current_user() = PASSWORD('<secret>')"},
        {"set password replace", "SET PASSWORD = 'new' REPLACE 'old'", "SET PASSWORD = '<secret>' REPLACE '<secret>'"},
        {"adjacent literals join", "ALTER USER u IDENTIFIED BY 'pa' \"ss\" 'wd'", "ALTER USER u IDENTIFIED BY '<secret>'"},
        {"character set introducer", "ALTER USER u IDENTIFIED BY _utf8mb4'pw'", "ALTER USER u IDENTIFIED BY _utf8mb4'<secret>'"},
        {"national literal", "ALTER USER u IDENTIFIED BY N'pw'", "ALTER USER u IDENTIFIED BY '<secret>'"},
        {"hexadecimal literal", "ALTER USER u IDENTIFIED BY X'7077'", "ALTER USER u IDENTIFIED BY '<secret>'"},
        {"escaped quote", "ALTER USER u IDENTIFIED BY 'p\\'w' ACCOUNT LOCK", "ALTER USER u IDENTIFIED BY '<secret>' ACCOUNT LOCK"},
        {"doubled quote", "ALTER USER u IDENTIFIED BY 'p''w' ACCOUNT LOCK", "ALTER USER u IDENTIFIED BY '<secret>' ACCOUNT LOCK"},
        {"doubled double quote", "ALTER USER u IDENTIFIED BY \"p\"\"w\" ACCOUNT LOCK", "ALTER USER u IDENTIFIED BY '<secret>' ACCOUNT LOCK"},
        {"trailing backslash", "ALTER USER u IDENTIFIED BY 'p\\\\' ACCOUNT LOCK", "ALTER USER u IDENTIFIED BY '<secret>' ACCOUNT LOCK"},
        {"unterminated", "ALTER USER u IDENTIFIED BY 'pw", "ALTER USER u IDENTIFIED BY '<secret>'"},
        {"comments between keywords", "ALTER USER u IDENTIFIED/*x*/BY -- note\n# more\n 'pw'",
         "ALTER USER u IDENTIFIED/*x*/BY -- note\n# more\n '<secret>'"},
        {"executable comment", "CREATE USER u /*!50706 IDENTIFIED BY 'pw' */", "CREATE USER u /*!50706 IDENTIFIED BY '<secret>' */"},
        {"MariaDB executable comment", "CREATE USER u /*M!100400 IDENTIFIED BY 'pw'*/", "CREATE USER u /*M!100400 IDENTIFIED BY '<secret>'*/"},
        {"each statement", "SELECT 'a'; CREATE USER a IDENTIFIED BY 'x'; SET PASSWORD FOR a = 'y'",
         "SELECT 'a'; CREATE USER a IDENTIFIED BY '<secret>'; SET PASSWORD FOR a = '<secret>'"},
        {"replication source", "CHANGE MASTER TO MASTER_HOST='h', MASTER_USER='r', MASTER_PASSWORD='pw', MASTER_PORT=3306",
         "CHANGE MASTER TO MASTER_HOST='h', MASTER_USER='r', MASTER_PASSWORD='<secret>', MASTER_PORT=3306"},
        {"replication source, MySQL 8", "CHANGE REPLICATION SOURCE TO SOURCE_PASSWORD = 'pw'",
         "CHANGE REPLICATION SOURCE TO SOURCE_PASSWORD = '<secret>'"},
        {"start replica", "START REPLICA USER='r' PASSWORD='pw'", "START REPLICA USER='r' PASSWORD='<secret>'"},
        {"server options", "CREATE SERVER s FOREIGN DATA WRAPPER mysql OPTIONS (USER 'r', PASSWORD 'pw', HOST 'h')",
         "CREATE SERVER s FOREIGN DATA WRAPPER mysql OPTIONS (USER 'r', PASSWORD '<secret>', HOST 'h')"},
        {"text around kept byte for byte", "/* \xc3\xa9 */ CREATE USER '\xc3\xbc'@'%'   IDENTIFIED BY 'p\xc3\xa4ss';  -- end",
         "/* \xc3\xa9 */ CREATE USER '\xc3\xbc'@'%'   IDENTIFIED BY '<secret>';  -- end"},
    };
    // All rows share this one test, so a failing row is identified by the name check puts in its
    // trace.
    for (const Case &c : cases) check(c);
}

// Text that only looks like a password clause must come back unchanged, byte for byte.
TEST(SecretRedaction, LeavesEverythingElseAlone)
{
    // Keywords count only as whole words outside strings, comments and backtick identifiers. So
    // identified_by, mypassword(), @password and a password column are left alone. A clause with
    // no literal after it is left unchanged, including one cut off by a semicolon or ending in
    // RANDOM PASSWORD. An unterminated block comment hides what follows it.
    const Case cases[] = {
        {"empty", "", ""},
        {"plain query", "SELECT * FROM t WHERE a = 'b'", "SELECT * FROM t WHERE a = 'b'"},
        {"keywords inside a string", "SELECT 'IDENTIFIED BY ''x'''", "SELECT 'IDENTIFIED BY ''x'''"},
        {"keywords inside a double-quoted string", "SELECT \"IDENTIFIED BY 'x'\", \"PASSWORD('y')\"",
         "SELECT \"IDENTIFIED BY 'x'\", \"PASSWORD('y')\""},
        {"escaped quote keeps the string open", "SELECT 'it\\' IDENTIFIED BY ''x'''", "SELECT 'it\\' IDENTIFIED BY ''x'''"},
        {"line comment", "-- IDENTIFIED BY 'x'\nSELECT 1", "-- IDENTIFIED BY 'x'\nSELECT 1"},
        {"hash comment", "SELECT 1 # SET PASSWORD = 'x'\n", "SELECT 1 # SET PASSWORD = 'x'\n"},
        {"block comment", "/* IDENTIFIED BY 'x' */ SELECT PASSWORD", "/* IDENTIFIED BY 'x' */ SELECT PASSWORD"},
        {"unterminated block comment", "SELECT 1 /* IDENTIFIED BY 'x'", "SELECT 1 /* IDENTIFIED BY 'x'"},
        {"backtick identifier", "SELECT `IDENTIFIED` BY 'x'", "SELECT `IDENTIFIED` BY 'x'"},
        {"backtick identifier with doubled backticks", "SELECT `a``IDENTIFIED BY 'x'`", "SELECT `a``IDENTIFIED BY 'x'`"},
        {"password column compared", "SELECT * FROM users WHERE password = 'x'", "SELECT * FROM users WHERE password = 'x'"},
        {"password column updated", "UPDATE users SET password = 'x'", "UPDATE users SET password = 'x'"},
        {"user variable", "SET @password = 'x'", "SET @password = 'x'"},
        {"suffixed words", "SELECT identified_by 'x', mypassword('y') FROM t", "SELECT identified_by 'x', mypassword('y') FROM t"},
        {"random password", "ALTER USER u IDENTIFIED BY RANDOM PASSWORD", "ALTER USER u IDENTIFIED BY RANDOM PASSWORD"},
        {"plugin without password", "CREATE USER u IDENTIFIED WITH auth_socket AS", "CREATE USER u IDENTIFIED WITH auth_socket AS"},
        {"no literal after by", "ALTER USER u IDENTIFIED BY", "ALTER USER u IDENTIFIED BY"},
        {"user literals of set password", "SET PASSWORD FOR 'u'@'h' = PASSWORD", "SET PASSWORD FOR 'u'@'h' = PASSWORD"},
        {"clause ends at the statement", "ALTER USER u IDENTIFIED BY; SELECT 'x'", "ALTER USER u IDENTIFIED BY; SELECT 'x'"},
        {"double dash without space", "SELECT 2--1, 'x'", "SELECT 2--1, 'x'"},
        {"password expire", "ALTER USER u PASSWORD EXPIRE INTERVAL 90 DAY", "ALTER USER u PASSWORD EXPIRE INTERVAL 90 DAY"},
    };
    // Same loop as above: every row is compared through check.
    for (const Case &c : cases) check(c);
}

// A server message about a statement: the password is taken out wherever the message repeats it,
// in full or cut short, with or without the clause that names it.
TEST(SecretRedaction, MessagesQuotingTheStatement)
{
    // One row of a message table. The password to hide comes from sql, and only message is
    // rewritten.
    struct MessageCase {
        const char *name;
        // The statement the message is about. The password is taken from its clauses.
        std::string sql;
        std::string message;
        // The message with the password replaced. Any quoted text that holds no part of the
        // password stays as it was.
        std::string expected;
    };
    // Shared start of a syntax-error message. The quoted fragment after it begins where parsing
    // stopped and can end at any byte, even partway through the password.
    const std::string near = "You have an error in your SQL syntax; check the manual that corresponds to your MariaDB "
                             "server version for the right syntax to use near ";
    // Cut-short quotes show how truncation is handled. In "quote ends inside the password", the
    // fragment 'Echo-70 ends partway through the password Echo-7070, so it becomes '<secret>' and
    // its closing quote is restored. In "quote ends before the password", no password text
    // appears, so nothing changes. A password function outside the quoted fragment also leaves the
    // message unchanged. A message that already holds '<secret>' comes back unchanged.
    const MessageCase cases[] = {
        {"whole clause in the quote", "CREATE USER 'u3'@'%' BOGUS IDENTIFIED BY 'Echo-7070';",
         "MySQL error: #42000" + near + "'BOGUS IDENTIFIED BY 'Echo-7070'' at line 1",
         "MySQL error: #42000" + near + "'BOGUS IDENTIFIED BY '<secret>'' at line 1"},
        {"quote ends inside the password", "CREATE USER 'u3'@'%' BOGUS IDENTIFIED BY 'Echo-7070'",
         near + "'BOGUS IDENTIFIED BY 'Echo-70' at line 1", near + "'BOGUS IDENTIFIED BY '<secret>'' at line 1"},
        {"quote ends after the password's opening quote", "ALTER USER u BOGUS IDENTIFIED BY 'Echo-7070'",
         near + "'BOGUS IDENTIFIED BY '' at line 1", near + "'BOGUS IDENTIFIED BY '<secret>'' at line 1"},
        {"quote ends before the password", "ALTER USER u BOGUS IDENTIFIED BY 'Echo-7070'",
         near + "'BOGUS IDENTIFIED BY' at line 1", near + "'BOGUS IDENTIFIED BY' at line 1"},
        {"clause begins before the quote", "ALTER USER u IDENTIFIED WITH caching_sha2_password BY 'Echo-7070' X",
         near + "'BY 'Echo-7070' X' at line 1", near + "'BY '<secret>' X' at line 1"},
        {"clause before the quote, password cut", "ALTER USER u IDENTIFIED WITH caching_sha2_password BY 'Echo-7070' X",
         near + "'BY 'Ech' at line 1", near + "'BY '<secret>'' at line 1"},
        {"quote starts at the password", "SET PASSWORD FOR u = 'Echo-7070' BOGUS",
         near + "''Echo-7070' BOGUS' at line 1", near + "''<secret>' BOGUS' at line 1"},
        {"quote cut inside a later password", "ALTER USER a IDENTIFIED BY 'first' BOGUS, b IDENTIFIED BY 'Echo-7070'",
         near + "'BOGUS, b IDENTIFIED BY 'Echo' at line 2", near + "'BOGUS, b IDENTIFIED BY '<secret>'' at line 2"},
        {"password function", "SELECT PASSWORD('Echo-7070') BOGUS", near + "'BOGUS' at line 1",
         near + "'BOGUS' at line 1"},
        {"password function quoted", "SELECT BOGUS PASSWORD('Echo-7070')",
         near + "'BOGUS PASSWORD('Echo-7070')' at line 1", near + "'BOGUS PASSWORD('<secret>')' at line 1"},
        {"other language", "CREATE USER u BOGUS IDENTIFIED BY 'Echo-7070'",
         "Fehler in der SQL-Syntax bei 'BOGUS IDENTIFIED BY 'Echo-7' in Zeile 1",
         "Fehler in der SQL-Syntax bei 'BOGUS IDENTIFIED BY '<secret>'' in Zeile 1"},
        {"repeated elsewhere", "CREATE USER u IDENTIFIED BY \"Echo-7070\"", "Value 'Echo-7070' is not allowed for 'u'",
         "Value '<secret>' is not allowed for 'u'"},
        {"no password in the statement", "SELECT * FROM no_such_db.t",
         "MySQL error: #42S02Table 'no_such_db.t' doesn't exist",
         "MySQL error: #42S02Table 'no_such_db.t' doesn't exist"},
        {"quoted names kept", "CREATE USER 'u3'@'%' IDENTIFIED BY 'Echo-7070'",
         "MySQL error: #HY000Operation CREATE USER failed for 'u3'@'%'",
         "MySQL error: #HY000Operation CREATE USER failed for 'u3'@'%'"},
        {"no quotes", "CREATE USER u IDENTIFIED BY 'Echo-7070'", "Query completed (0 rows)",
         "Query completed (0 rows)"},
        {"empty message", "CREATE USER u IDENTIFIED BY 'Echo-7070'", "", ""},
        {"already redacted, read again", "CREATE USER u BOGUS IDENTIFIED BY '<secret>'",
         near + "'BOGUS IDENTIFIED BY '<secret>'' at line 1", near + "'BOGUS IDENTIFIED BY '<secret>'' at line 1"},
    };
    // Each row gets its own trace, as check does for the SQL tables.
    for (const MessageCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The message comes first and the statement second. This is the reverse of the order the
        // fields are declared in.
        EXPECT_EQ(redactSecretsInMessage(c.message, c.sql), c.expected);
    }
}
