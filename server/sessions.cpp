#include "sessions.h"

#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <iterator>

namespace server {

SessionTable::SessionTable(SessionOptions options, Factory factory)
    : m_options(std::move(options)),
      m_factory(std::move(factory)),
      m_shards(std::clamp<std::size_t>(m_options.cap / 64, 1, 32))
{
    m_shardCap = std::max<std::size_t>(1, (m_options.cap + m_shards.size() - 1) / m_shards.size());
}

SessionTable::TimePoint SessionTable::now() const
{
    return m_options.now ? m_options.now() : SessionOptions::Clock::now();
}

QString SessionTable::newId()
{
    // 128 random bits from the system's generator: ids cannot be guessed.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString id;
    for (quint32 w : words)
        id += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0')).toUpper();
    return id;
}

SessionTable::Shard &SessionTable::shardOf(const QString &id)
{
    return m_shards[qHash(id) % m_shards.size()];
}

void SessionTable::dropExpiredLocked(Shard &shard, TimePoint t)
{
    while (!shard.order.empty() && t - shard.order.front().lastUse >= m_options.timeout) {
        shard.index.erase(shard.order.front().id);
        shard.order.pop_front();
    }
}

SessionTable::Lease SessionTable::acquire(const QString &id)
{
    if (!id.isEmpty()) {
        Shard &shard = shardOf(id);
        std::lock_guard lock(shard.lock);
        // Read under the lock, so that the shard's list stays in order of use.
        const TimePoint t =
            std::max(now(), shard.order.empty() ? TimePoint{} : shard.order.back().lastUse);
        dropExpiredLocked(shard, t);
        const auto found = shard.index.find(id);
        if (found != shard.index.end()) {
            const Order::iterator it = found->second;
            it->lastUse = t;
            shard.order.splice(shard.order.end(), shard.order, it);
            return {id, it->object, m_options.timeout.count()};
        }
    }

    // A new session, in the shard of its new id.
    for (;;) {
        const QString fresh = newId();
        Shard &shard = shardOf(fresh);
        std::lock_guard lock(shard.lock);
        if (shard.index.count(fresh))
            continue;
        const TimePoint t =
            std::max(now(), shard.order.empty() ? TimePoint{} : shard.order.back().lastUse);
        dropExpiredLocked(shard, t);
        while (shard.order.size() >= m_shardCap) {
            shard.index.erase(shard.order.front().id);
            shard.order.pop_front();
        }
        shard.order.push_back(Entry{fresh, m_factory(), t});
        shard.index.emplace(fresh, std::prev(shard.order.end()));
        return {fresh, shard.order.back().object, m_options.timeout.count()};
    }
}

std::size_t SessionTable::size() const
{
    std::size_t n = 0;
    for (const Shard &shard : m_shards) {
        std::lock_guard lock(shard.lock);
        n += shard.order.size();
    }
    return n;
}

QString SessionTable::idFromPragma(const QString &pragma)
{
    static const QString key = QStringLiteral("dssession=");
    const QStringList items = pragma.split(u',');
    for (const QString &raw : items) {
        const QString item = raw.trimmed();
        if (item.startsWith(key, Qt::CaseInsensitive))
            return item.mid(key.size()).trimmed();
    }
    return {};
}

QString SessionTable::pragmaAnswer(const Lease &lease)
{
    return QStringLiteral("dssession=") + lease.id + QStringLiteral(",dssessionexpires=") +
           QString::number(lease.expiresInMs);
}

} // namespace server
