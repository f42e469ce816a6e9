#pragma once
// REST sessions: one `Metodo` per client session, carried in the "Pragma" header
// ("dssession=<id>"), ended after a time without calls (20 minutes). The table has a cap:
// when it is full, expired sessions go first, then the one unused the longest. It is split
// in shards by session id (a large cap only), each with its own lock and its share of the
// cap, so that concurrent calls of different sessions seldom wait for each other.
#include <QHashFunctions>
#include <QString>

#include <vector>
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace server {

class Metodo;

struct SessionOptions {
    using Clock = std::chrono::steady_clock;
    std::chrono::milliseconds timeout{1200000};   // SessionTimeout of the REST dispatcher
    std::size_t cap = 10000;
    std::function<Clock::time_point()> now;        // the clock; steady_clock when empty
};

class SessionTable {
public:
    using Factory = std::function<std::shared_ptr<Metodo>()>;

    SessionTable(SessionOptions options, Factory factory);

    struct Lease {
        QString id;
        std::shared_ptr<Metodo> object;
        long long expiresInMs = 0;
    };

    // The live session `id` (its timeout starts again), or a new session when `id` is
    // empty, unknown or expired.
    Lease acquire(const QString &id);
    std::size_t size() const;

    // The session id that a "Pragma" header value carries ("dssession=<id>", among other
    // comma-separated items); empty when none.
    static QString idFromPragma(const QString &pragma);
    // "dssession=<id>,dssessionexpires=<ms>"
    static QString pragmaAnswer(const Lease &lease);

private:
    using TimePoint = SessionOptions::Clock::time_point;
    struct Entry {
        QString id;
        std::shared_ptr<Metodo> object;
        TimePoint lastUse;
    };
    using Order = std::list<Entry>;   // least recently used first

    struct Shard {
        mutable std::mutex lock;
        Order order;
        std::unordered_map<QString, Order::iterator> index;
    };

    TimePoint now() const;
    Shard &shardOf(const QString &id);
    void dropExpiredLocked(Shard &shard, TimePoint now);
    static QString newId();

    SessionOptions m_options;
    std::size_t m_shardCap = 1;
    Factory m_factory;
    std::vector<Shard> m_shards;   // one per 64 sessions of the cap, at most 32
};

} // namespace server
