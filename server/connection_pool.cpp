#include "connection_pool.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <algorithm>

namespace server {
namespace {

// Detaches outside the pool's lock (a detach is a round trip to the server); errors of a
// connection that is gone already do not matter.
void detachAll(std::vector<db::Attachment> &attachments)
{
    for (db::Attachment &a : attachments) {
        try {
            a.detach();
        } catch (...) {
        }
    }
    attachments.clear();
}

} // namespace

ConnectionPool::ConnectionPool() : ConnectionPool(Options{}) {}

ConnectionPool::ConnectionPool(Options options) : m_options(options)
{
    m_salt.resize(32);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(m_salt.data()), 8);
    m_pruner = std::thread([this] { pruneLoop(); });
}

ConnectionPool::~ConnectionPool()
{
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_pruner.join();
    std::vector<db::Attachment> gone;
    for (Idle &i : m_idle)
        gone.push_back(std::move(i.connection.attachment));
    m_idle.clear();
    detachAll(gone);
}

QByteArray ConnectionPool::keyOf(const db::ConnectParams &p) const
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(m_salt);
    for (const QString &part : {p.database, p.user, p.password, p.role, p.charset}) {
        const QByteArray bytes = part.toUtf8();
        h.addData(QByteArray::number(bytes.size()) + ':');
        h.addData(bytes);
    }
    h.addData(QByteArray::number(p.pageBuffers));
    return h.result();
}

bool ConnectionPool::expired(const Idle &idle, Clock::time_point now) const
{
    return now - idle.since > m_options.idleTimeout || now - idle.connection.opened > m_options.maxAge;
}

std::optional<ConnectionPool::Pooled> ConnectionPool::take(const db::ConnectParams &params)
{
    if (params.embedded)
        return std::nullopt;
    const QByteArray key = keyOf(params);
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(m_lock);
    for (auto it = m_idle.rbegin(); it != m_idle.rend(); ++it) {
        if (it->key != key || expired(*it, now))
            continue;
        Pooled p = std::move(it->connection);
        m_idle.erase(std::next(it).base());
        return p;
    }
    return std::nullopt;
}

void ConnectionPool::give(const db::ConnectParams &params, Pooled connection)
{
    std::vector<db::Attachment> gone;
    const Clock::time_point now = Clock::now();
    if (params.embedded || !connection.attachment.isAttached() ||
        now - connection.opened > m_options.maxAge) {
        gone.push_back(std::move(connection.attachment));
    } else {
        std::lock_guard lock(m_lock);
        m_idle.push_back({keyOf(params), std::move(connection), now});
        while (m_idle.size() > m_options.maxIdle) {
            gone.push_back(std::move(m_idle.front().connection.attachment));
            m_idle.erase(m_idle.begin());
        }
    }
    detachAll(gone);
}

std::size_t ConnectionPool::idleCount() const
{
    std::lock_guard lock(m_lock);
    return m_idle.size();
}

void ConnectionPool::pruneLoop()
{
    const auto period = std::max<std::chrono::milliseconds>(
        std::chrono::milliseconds(100), std::min(m_options.idleTimeout, m_options.maxAge) / 4);
    std::unique_lock lock(m_lock);
    while (!m_stopping) {
        m_wake.wait_for(lock, period);
        const Clock::time_point now = Clock::now();
        std::vector<db::Attachment> gone;
        for (auto it = m_idle.begin(); it != m_idle.end();) {
            if (m_stopping || !expired(*it, now)) {
                ++it;
                continue;
            }
            gone.push_back(std::move(it->connection.attachment));
            it = m_idle.erase(it);
        }
        if (!gone.empty()) {
            lock.unlock();
            detachAll(gone);
            lock.lock();
        }
    }
}

} // namespace server
