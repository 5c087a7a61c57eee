#pragma once

#include "wire/connection_profile.h"
#include "wire/mysql_wire_connection.h"
#include "wire/query_result.h"
#include "wire/statement_origin.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace velmora {

// One open, authenticated connection per profile identifier, and the one thread that does all
// wire work of the program. Blocks posted here run one at a time, in order; nothing else ever
// touches a connection.
//
// A session that ends in step (disconnected, replaced, closed with the table, or logged in with
// its database refused) first tells the server with COM_QUIT, so the server does not count it
// among its aborted clients; one dropped after a failure that left the stream out of step is just
// closed.
//
// A session lost while its last status showed a transaction open, or autocommit turned off since
// it opened, takes with it what the user set up there: a statement whose failure cost it says
// so, and the user's next statement for that key is refused once, so that it cannot run (a
// COMMIT above all) on a new session as if the old one were still there. A session replaced for a
// changed profile or password is lost the same way. The statements the program runs by itself on
// the key meanwhile run on a new session and leave the refusal to the user's.
class PersistentMySQLSessions {
public:
    // The program's one table, created on first use and kept until the process ends.
    static PersistentMySQLSessions &shared();

    // `openingBound` bounds the opening of each session (connect, login, USE of its database);
    // the program's table uses MySQLWireConnection::openingTimeout.
    explicit PersistentMySQLSessions(
        std::chrono::milliseconds openingBound = MySQLWireConnection::openingTimeout);
    // Waits for the blocks already posted, then closes every session.
    ~PersistentMySQLSessions();
    PersistentMySQLSessions(const PersistentMySQLSessions &) = delete;
    PersistentMySQLSessions &operator=(const PersistentMySQLSessions &) = delete;

    // Queues a block for the session thread.
    void post(std::function<void()> block);
    // Runs `work` as one block and waits for it; runs it at once when already on the session thread.
    template <class F>
    auto runBlocking(F &&work) -> decltype(work());
    bool onSessionThread() const { return std::this_thread::get_id() == thread_.get_id(); }

    // The blocks' bodies: call them on the session thread only.
    //
    // Runs one statement on the profile's session, opening it (connect, login, USE of the database)
    // when there is none or when the profile or password differ from those it was opened with.
    // No password (the keyring could not be read) is no change: the session keeps the one it
    // has, and a session opened for a changed profile logs in with it (with none, as with "").
    // An opening that takes longer than the table's bound fails with a "No answer" message and
    // leaves no session, so the next statement tries afresh.
    // A call naming a database other than the one the session last selected selects it first.
    // The session is kept after a statement the server refused with an ERR (its first reply or
    // one in place of a row), or one refused before it was sent, after which the connection is
    // still in step. Every other failure drops it, and the error then says the session was closed
    // (and its transaction rolled back, autocommit back on, or both, as the loss was); after such a
    // loss, or a replacement, the user's next statement for the key fails without running, once.
    QueryResult execute(const ConnectionProfile &profile, const std::string &database,
                        const std::optional<std::string> &password, std::string_view sql,
                        StatementOrigin origin = StatementOrigin::program);
    // Streams a one-column result on an open session with an equal profile and password; never
    // opens one ("Export session is no longer connected"). Failures drop the session as above,
    // but come as they were: a stream runs on the session of the one operation that opened it,
    // which ends with that operation, so no later statement is refused for it.
    std::int64_t stream(const ConnectionProfile &profile, const std::string &database, const std::string &password,
                        std::string_view sql, const MySQLWireConnection::RowCallback &onRow);
    // Ends the profile's sessions, its second one (asideSessionKey) included, and forgets what
    // either lost: the caller is done with them.
    void disconnect(const Uuid &profileID);
    // Gives the sessions of profile `from` (its second one included) and what they lost to the
    // profile `to`, when a window drops a profile it never stored in favour of one another instance
    // did: a transaction open on the first goes on under the second as long as the second connects
    // the same way, and is otherwise lost and told like any replaced session. Where `to` already has
    // a session of its own, the one of `from` ends, and a loss it carries is told to `to`'s next
    // statement.
    void handOver(const Uuid &from, const Uuid &to);
    // Ends every session as disconnect() does, once the blocks posted before have run; waits at
    // most `bound` for that and returns whether it happened. Called from any thread but the
    // session thread (at exit, so that open sessions end with a word to the server, while a
    // statement still waiting on a silent server does not hold the exit).
    bool endAll(std::chrono::milliseconds bound);
    bool hasSession(const Uuid &profileID) const;
    // The server's numbers of every open session on the server the profile's own session is
    // connected to, however a profile spells its host (ServerAddress): each profile's two, and the
    // sessions an export or an import opened of their own. Without a session of the profile's,
    // or for a session whose server cannot be placed, every session counts.
    std::vector<std::uint32_t> connectionIds(const Uuid &profileID) const;

private:
    struct Entry {
        ConnectionProfile profile;
        std::string password;
        std::string database; // the database this session last selected
        std::unique_ptr<MySQLWireConnection> connection;
        // The status flags the login left: what a new session of this server starts with.
        std::uint16_t openingStatus = 0;
    };

    // What the user loses with a session beyond the session itself.
    enum class Loss {
        transaction,              // the server rolls back the transaction it showed open
        autocommitOff,            // autocommit, off when the session was lost, is on in a new one
        transactionAutocommitOff, // both
    };
    static std::optional<Loss> lossOf(const Entry &entry);

    void loop();
    // Ends every session with the protocol's quit; on the session thread.
    void endAllSessions();
    // Called inside a catch block: drops the profile's session unless the error left it usable.
    void dropAfterFailure(const Uuid &profileID);
    // Drops the key's session after a statement's failure left it out of step; returns what went
    // with it, which the user's next statement then hears of.
    std::optional<Loss> dropLosing(const Uuid &key);
    // Ends a session that is in step with the protocol's quit; what the user loses with it is
    // told to the user's next statement on `toldTo`.
    void endLosing(std::unordered_map<Uuid, Entry>::iterator found, const Uuid &toldTo);
    // Keeps a loss for the user's next statement on the key; with another one kept, both are told.
    void remember(const Uuid &key, Loss loss);

    const std::chrono::milliseconds openingBound_;
    std::unordered_map<Uuid, Entry> connections_;
    // Keys whose session was lost with something of the user's, until the user's next statement.
    std::unordered_map<Uuid, Loss> losses_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> blocks_;
    bool stopping_ = false;
    std::thread thread_;
};

template <class F>
auto PersistentMySQLSessions::runBlocking(F &&work) -> decltype(work())
{
    if (onSessionThread()) return work();
    using Result = decltype(work());
    auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<F>(work));
    std::future<Result> done = task->get_future();
    post([task] { (*task)(); });
    return done.get();
}

} // namespace velmora
