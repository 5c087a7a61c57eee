#include "wire/persistent_mysql_sessions.h"

#include "wire/sql_quoting.h"
#include "wire/wire_messages.h"

#include <memory>
#include <utility>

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
                                             const std::optional<std::string> &password, std::string_view sql,
                                             StatementOrigin origin)
{
    auto found = connections_.find(profile.id);
    std::string loginPassword = password.value_or(std::string());
    if (found != connections_.end()) {
        Entry &entry = found->second;
        // A keyring that would not answer says nothing of a new password.
        if (!password) loginPassword = entry.password;
        if (entry.profile != profile || entry.password != loginPassword) {
            // Replaced in step, yet lost like any other session: the server rolls back what was
            // open on it.
            endLosing(found, profile.id);
            found = connections_.end();
        }
    }
    if (origin == StatementOrigin::user) {
        // Whatever the statement is, it was meant for the session that is gone; the one after it
        // runs on a new session.
        if (const auto lost = losses_.find(profile.id); lost != losses_.end()) {
            const Loss loss = lost->second;
            losses_.erase(lost);
            throw wireError(loss == Loss::transaction     ? WireMessage::TransactionLost
                            : loss == Loss::autocommitOff ? WireMessage::AutocommitLost
                                                          : WireMessage::TransactionAndAutocommitLost);
        }
    }
    if (found == connections_.end()) {
        auto connection = std::make_unique<MySQLWireConnection>(profile.host, profile.port, openingBound_);
        connection->markHost(profile.host);
        try {
            connection->authenticate(profile.username, loginPassword, database);
        } catch (const MySQLWireError &error) {
            // Logged in, and only the database refused: the session is in step and ends normally.
            if (error.connectionIntact) connection->quit();
            throw;
        }
        const std::uint16_t openingStatus = connection->serverStatus();
        found = connections_
                    .emplace(profile.id, Entry{profile, loginPassword, database, std::move(connection), openingStatus})
                    .first;
    }
    Entry &entry = found->second;
    try {
        // A statement runs in the database the caller names, not wherever the session happens
        // to be since it opened; a USE the user typed holds until a call names another one.
        if (!database.empty() && database != entry.database) {
            entry.connection->query("USE " + quoteIdentifier(database));
            entry.database = database;
        }
        return entry.connection->query(sql);
    } catch (const MySQLWireError &error) {
        // A refused statement leaves the transaction as the status before it said.
        if (error.connectionIntact) throw;
        const std::optional<Loss> loss = dropLosing(profile.id);
        const WireMessage told = !loss                          ? WireMessage::SessionClosed
                                 : *loss == Loss::transaction   ? WireMessage::SessionClosedInTransaction
                                 : *loss == Loss::autocommitOff ? WireMessage::SessionClosedAutocommitOff
                                                                : WireMessage::SessionClosedInTransactionAutocommitOff;
        throw wireError(told, error.message);
    } catch (...) {
        dropLosing(profile.id);
        throw;
    }
}

std::optional<PersistentMySQLSessions::Loss> PersistentMySQLSessions::lossOf(const Entry &entry)
{
    // The status the last statement ended with; a statement that failed on the way reported none.
    const std::uint16_t status = entry.connection->serverStatus();
    const bool inTransaction = (status & QueryResult::inTransaction) != 0;
    // Only autocommit turned off since the login: a server whose sessions start without it gives
    // the next session the same.
    const bool turnedOff = (status & QueryResult::autocommit) == 0
                           && (entry.openingStatus & QueryResult::autocommit) != 0;
    if (inTransaction) return turnedOff ? Loss::transactionAutocommitOff : Loss::transaction;
    if (turnedOff) return Loss::autocommitOff;
    return std::nullopt;
}

std::optional<PersistentMySQLSessions::Loss> PersistentMySQLSessions::dropLosing(const Uuid &key)
{
    // Not told with a quit: answers are left unread on the connection, or a command half sent.
    const auto found = connections_.find(key);
    if (found == connections_.end()) return std::nullopt;
    const std::optional<Loss> loss = lossOf(found->second);
    connections_.erase(found);
    if (loss) remember(key, *loss);
    return loss;
}

void PersistentMySQLSessions::endLosing(std::unordered_map<Uuid, Entry>::iterator found, const Uuid &toldTo)
{
    if (const std::optional<Loss> loss = lossOf(found->second)) remember(toldTo, *loss);
    found->second.connection->quit();
    connections_.erase(found);
}

void PersistentMySQLSessions::remember(const Uuid &key, Loss loss)
{
    // Two losses that differ hold, between them, a transaction and autocommit turned off.
    const auto [kept, added] = losses_.try_emplace(key, loss);
    if (!added && kept->second != loss) kept->second = Loss::transactionAutocommitOff;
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
        losses_.erase(key);
        const auto found = connections_.find(key);
        if (found == connections_.end()) continue;
        found->second.connection->quit();
        connections_.erase(found);
    }
}

void PersistentMySQLSessions::handOver(const Uuid &from, const Uuid &to)
{
    const std::pair<Uuid, Uuid> keys[] = {{from, to}, {asideSessionKey(from), asideSessionKey(to)}};
    for (const auto &[old, next] : keys) {
        if (const auto lost = losses_.find(old); lost != losses_.end()) {
            remember(next, lost->second);
            losses_.erase(lost);
        }
        const auto found = connections_.find(old);
        if (found == connections_.end()) continue;
        if (!connections_.contains(next)) {
            // Kept under the new key with the new identifier, so that a statement of the new
            // profile finds it its own while the two profiles connect alike.
            auto node = connections_.extract(found);
            node.key() = next;
            node.mapped().profile.id = next;
            connections_.insert(std::move(node));
            continue;
        }
        endLosing(found, next);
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
