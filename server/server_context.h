#pragma once
// What the whole server shares between request threads. Nothing of one call lives here:
// only the program folder, the start-up connection, the
// locks by which the phones' registrations of one article wait for each other, and the
// connections that finished calls left for the next ones.
#include "admission_gate.h"
#include "connection_pool.h"
#include "registration_locks.h"

#include "db/attachment.h"

#include <QString>
#include <memory>
#include <mutex>
#include <utility>

namespace server {

// The start-up connection (the company of `Conexion.ini`), opened at start. One call at a
// time uses it. (The labels methods read article pictures on their own connections.)
class SharedConnection {
public:
    void set(db::Attachment attachment)
    {
        std::lock_guard lock(m_lock);
        m_attachment = std::move(attachment);
    }
    bool isAttached() const
    {
        std::lock_guard lock(m_lock);
        return m_attachment.isAttached();
    }
    // Runs `work(attachment)` holding the lock; returns what it returns.
    template <typename Work>
    auto use(Work &&work)
    {
        std::lock_guard lock(m_lock);
        return work(m_attachment);
    }

private:
    mutable std::mutex m_lock;
    db::Attachment m_attachment;
};

struct ServerContext {
    explicit ServerContext(QString folder) : programFolder(std::move(folder)) {}
    ServerContext(const ServerContext &) = delete;
    ServerContext &operator=(const ServerContext &) = delete;

    const QString programFolder;     // the program's folder, no final separator
    SharedConnection startupConnection;
    RegistrationLocks registrations; // the phones' count registrations, one per article at once
    // The company connections of finished calls, for the next call with the same login.
    const std::unique_ptr<ConnectionPool> connections = std::make_unique<ConnectionPool>();
    // The phones' count registrations let into the database at once; the rest wait.
    const std::unique_ptr<AdmissionGate> registrationGate =
        std::make_unique<AdmissionGate>(databaseCallLimit());
};

} // namespace server
