#pragma once

// Connection profiles and an administrator's session on the scratch MariaDB of the `mariadb`
// fixture, for tests that go through the Qt side of the program.

#include "support/test_server.h"
#include "wire/connection_profile.h"
#include "wire/native_mysql_runner.h"
#include "wire/sql_quoting.h"

#include <QFuture>
#include <QString>

#include <string>

namespace velmora::test {

// The fixture's account without a password, so that saving it needs no keyring.
inline ConnectionProfile fixtureProfile(const std::string &name = "Scratch server")
{
    ConnectionProfile p;
    p.name = name;
    p.host = mariadb().host;
    p.port = mariadb().port;
    p.username = mariadb().noPasswordUser;
    return p;
}

// The fixture's account with a password (mariadb().password) and every privilege.
inline ConnectionProfile passwordProfile(const std::string &name = "Scratch server")
{
    ConnectionProfile p = fixtureProfile(name);
    p.username = mariadb().user;
    return p;
}

// Sets up and removes a test's databases on a session of its own, as the account with every
// privilege; a failure is rethrown, which fails the test.
inline QueryResult admin(const std::string &sql)
{
    static const ConnectionProfile profile = passwordProfile("Test administrator");
    QFuture<QueryResult> run = NativeMySQLRunner::run(profile, "", mariadb().password, sql);
    run.waitForFinished();
    return run.result();
}

// A database of the test's own, made under a unique name (tests run in parallel processes against
// one server) and dropped when it goes.
struct ScratchDatabase {
    explicit ScratchDatabase(const std::string &prefix) : name(prefix + Uuid::random().toString().substr(0, 8))
    {
        admin("CREATE DATABASE " + quoteIdentifier(name));
    }
    ~ScratchDatabase()
    {
        try {
            admin("DROP DATABASE IF EXISTS " + quoteIdentifier(name));
        } catch (...) {
        }
    }
    ScratchDatabase(const ScratchDatabase &) = delete;
    ScratchDatabase &operator=(const ScratchDatabase &) = delete;

    const std::string name;
};

// A database or table name quoted for SQL.
inline std::string id(const QString &name)
{
    return quoteIdentifier(name.toStdString());
}

} // namespace velmora::test
