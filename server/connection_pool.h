#pragma once
// The company connections of finished calls, kept a short while for the next call that
// connects with exactly the same parameters (database, user, password, role, character
// set). A Firebird 3 login takes about ten milliseconds of the server's work (the SRP
// exchange) and does not run many at once, so opening one per call bounds the server far
// below what the database does; a phone sends one call after the other with the same login.
// A kept connection also keeps the prepared statements of its calls (see
// db::Attachment::keepPreparedStatements), so the next call does not prepare them again.
//
// Each call still has its own data module and transaction and uses the connection alone: a
// connection is taken out of the pool for the whole call and given back only when the call
// ended with its transaction closed. A connection is matched by its parameters as a whole,
// the password included (held as a salted digest, never as a key in the clear), so a call
// reuses only a login that the server accepted for that same user and password. A login
// is kept idle at most `idleTimeout` and used at most `maxAge` after it was opened: a
// password changed or a user removed at the server takes effect within that time.
#include "db/attachment.h"
#include "db/connect_params.h"

#include <QByteArray>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace server {

class ConnectionPool {
public:
    using Clock = std::chrono::steady_clock;

    struct Options {
        std::chrono::milliseconds idleTimeout{std::chrono::seconds(30)};
        std::chrono::milliseconds maxAge{std::chrono::minutes(1)};
        std::size_t maxIdle = 256;   // idle connections kept in all
    };

    struct Pooled {
        db::Attachment attachment;
        Clock::time_point opened;
    };

    ConnectionPool();
    explicit ConnectionPool(Options options);
    ~ConnectionPool();   // detaches every idle connection
    ConnectionPool(const ConnectionPool &) = delete;
    ConnectionPool &operator=(const ConnectionPool &) = delete;

    // The most recently given back connection opened with `params`, if any is still young.
    std::optional<Pooled> take(const db::ConnectParams &params);
    // A connection whose call ended cleanly (no transaction active). Too old, or beyond
    // `maxIdle`, it is detached instead.
    void give(const db::ConnectParams &params, Pooled connection);

    std::size_t idleCount() const;

private:
    struct Idle {
        QByteArray key;
        Pooled connection;
        Clock::time_point since;
    };

    QByteArray keyOf(const db::ConnectParams &params) const;
    bool expired(const Idle &idle, Clock::time_point now) const;
    void pruneLoop();

    Options m_options;
    QByteArray m_salt;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::vector<Idle> m_idle;   // oldest first
    std::thread m_pruner;
};

} // namespace server
