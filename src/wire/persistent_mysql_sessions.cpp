#include "wire/persistent_mysql_sessions.h"

#include "wire/sql_quoting.h"
#include "wire/wire_messages.h"

#include <memory>

namespace velmora {

PersistentMySQLSessions &PersistentMySQLSessions::shared()
{
    // Never destroyed: at exit a statement may still be blocked on its socket, and joining the
    // session thread then would hang the exit.
    static PersistentMySQLSessions *const table = new PersistentMySQLSessions;
    return *table;
}

PersistentMySQLSessions::PersistentMySQLSessions(std::chrono::milliseconds openingBound)
    : openingBound_(openingBound), thread_([this] { loop(); })
{
}

PersistentMySQLSessions::~PersistentMySQLSessions()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void PersistentMySQLSessions::post(std::function<void()> block)
{
    {
        std::lock_guard lock(mutex_);
        blocks_.push_back(std::move(block));
    }
    wake_.notify_one();
}

void PersistentMySQLSessions::loop()
{
    for (;;) {
        std::function<void()> block;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !blocks_.empty(); });
            if (blocks_.empty()) break; // stopping, and every posted block has run
            block = std::move(blocks_.front());
            blocks_.pop_front();
        }
        block();
    }
    endAllSessions();
}

void PersistentMySQLSessions::endAllSessions()
{
    for (auto &[id, entry] : connections_) entry.connection->quit();
    connections_.clear();
}

bool PersistentMySQLSessions::endAll(std::chrono::milliseconds bound)
{
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> done = ended->get_future();
    post([this, ended] {
        endAllSessions();
        ended->set_value();
    });
    return done.wait_for(bound) == std::future_status::ready;
}

QueryResult PersistentMySQLSessions::execute(const ConnectionProfile &profile, const std::string &database,
                                             const std::string &password, std::string_view sql)
{
    // Whatever the statement is, it was meant for the transaction that is gone; the one after it
    // runs on a new session.
    if (lostTransactions_.erase(profile.id) > 0) throw wireError(WireMessage::TransactionLost);
    auto found = connections_.find(profile.id);
    if (found != connections_.end() && (found->second.profile != profile || found->second.password != password)) {
        found->second.connection->quit();
        connections_.erase(found);
        found = connections_.end();
    }
    if (found == connections_.end()) {
        auto connection = std::make_unique<MySQLWireConnection>(profile.host, profile.port, openingBound_);
        connection->markHost(profile.host);
        try {
            connection->authenticate(profile.username, password, database);
        } catch (const MySQLWireError &error) {
            // Logged in, and only the database refused: the session is in step and ends normally.
            if (error.connectionIntact) connection->quit();
            throw;
        }
        found = connections_.emplace(profile.id, Entry{profile, password, database, std::move(connection)}).first;
    }
    Entry &entry = found->second;
    try {
        // A statement runs in the database the caller names, not wherever the session happens
        // to be since it opened; a USE the user typed holds until a call names another one.
        if (!database.empty() && database != entry.database) {
            entry.status = entry.connection->query("USE " + quoteIdentifier(database)).serverStatus;
            entry.database = database;
        }
        QueryResult result = entry.connection->query(sql);
        entry.status = result.serverStatus;
        return result;
    } catch (const MySQLWireError &error) {
        // A refused statement leaves the transaction as the status before it said.
        if (error.connectionIntact) throw;
        const bool rolledBack = dropLosingTransaction(profile.id);
        throw wireError(rolledBack ? WireMessage::SessionClosedInTransaction : WireMessage::SessionClosed,
                        error.message);
    } catch (...) {
        dropLosingTransaction(profile.id);
        throw;
    }
}

bool PersistentMySQLSessions::dropLosingTransaction(const Uuid &key)
{
    // Not told with a quit: answers are left unread on the connection, or a command half sent.
    const auto found = connections_.find(key);
    if (found == connections_.end()) return false;
    const bool inTransaction = (found->second.status & QueryResult::inTransaction) != 0;
    connections_.erase(found);
    if (inTransaction) lostTransactions_.insert(key);
    return inTransaction;
}

std::int64_t PersistentMySQLSessions::stream(const ConnectionProfile &profile, const std::string & /*database*/,
                                             const std::string &password, std::string_view sql,
                                             const MySQLWireConnection::RowCallback &onRow)
{
    const auto found = connections_.find(profile.id);
    if (found == connections_.end() || found->second.profile != profile || found->second.password != password)
        throw wireError(WireMessage::ExportSessionGone);
    try {
        return found->second.connection->streamFirstColumn(sql, onRow);
    } catch (...) {
        dropAfterFailure(profile.id);
        throw;
    }
}

void PersistentMySQLSessions::dropAfterFailure(const Uuid &profileID)
{
    // A refused statement leaves the connection in step, and dropping it would silently roll back
    // an open transaction; every other failure (a callback's own error included) leaves answers
    // unread on it, or a command half sent, so the server is not told the session ends: a quit
    // would be read as part of whatever it was in the middle of.
    try {
        throw;
    } catch (const MySQLWireError &error) {
        if (error.connectionIntact) return;
    } catch (...) {
    }
    connections_.erase(profileID);
}

void PersistentMySQLSessions::disconnect(const Uuid &profileID)
{
    for (const Uuid &key : {profileID, asideSessionKey(profileID)}) {
        lostTransactions_.erase(key);
        const auto found = connections_.find(key);
        if (found == connections_.end()) continue;
        found->second.connection->quit();
        connections_.erase(found);
    }
}

bool PersistentMySQLSessions::hasSession(const Uuid &profileID) const
{
    return connections_.count(profileID) > 0;
}

std::vector<std::uint32_t> PersistentMySQLSessions::connectionIds(const Uuid &profileID) const
{
    // Which server this is, the profile's session says by where it is connected. When that cannot
    // be told, a session is counted rather than left out: a number refused in error costs the user
    // one KILL, one missed costs a session of the program's own.
    std::optional<ServerAddress> server;
    for (const Uuid &key : {asideSessionKey(profileID), profileID})
        if (const auto found = connections_.find(key); found != connections_.end())
            server = found->second.connection->serverAddress();
    std::vector<std::uint32_t> ids;
    for (const auto &[key, entry] : connections_) {
        const std::optional<ServerAddress> at = entry.connection->serverAddress();
        if (!server || !at || *at == *server) ids.push_back(entry.connection->connectionId());
    }
    return ids;
}

} // namespace velmora
