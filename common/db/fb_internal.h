#pragma once
// Internal glue between the layer and the Firebird client's object API.
#include "db/attachment.h"
#include "db/error.h"
#include "db/transaction.h"

#include <firebird/Interface.h>

#include <QByteArray>

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace db::internal {

Firebird::IMaster *master();
Firebird::IUtil *util();
Firebird::IProvider *provider();

// Turns a client exception into db::Error.
[[noreturn]] void rethrow(const Firebird::FbException &e);

// Runs `f(status)` with a throwing status wrapper; client errors become db::Error.
template <class F>
auto call(Firebird::IStatus *status, F &&f)
{
    Firebird::ThrowStatusWrapper st(status);
    try {
        return f(&st);
    } catch (const Firebird::FbException &e) {
        rethrow(e);
    }
}

// A status object owned by one layer object.
class OwnedStatus {
public:
    OwnedStatus() : m_status(master()->getStatus()) {}
    ~OwnedStatus() { m_status->dispose(); }
    OwnedStatus(const OwnedStatus &) = delete;
    OwnedStatus &operator=(const OwnedStatus &) = delete;
    Firebird::IStatus *get() const { return m_status; }

private:
    Firebird::IStatus *m_status;
};

} // namespace db::internal

namespace db {

struct Attachment::Impl {
    ConnectParams params;
    Firebird::IAttachment *att = nullptr;
    internal::OwnedStatus status;
    // Counts the attachments made for this object (reattach): a statement of an earlier one
    // is never kept for the current one.
    std::uint64_t generation = 0;
    // Attachments lost with their server; released once nothing of theirs is left.
    std::vector<Firebird::IAttachment *> lost;

    // Prepared statements kept for their next use (keepPreparedStatements), by their text.
    std::mutex keptMutex;
    std::size_t keptLimit = 0;
    std::size_t keptCount = 0;
    std::map<QByteArray, std::vector<Firebird::IStatement *>> kept;
    // A kept statement of `text`, or null.
    Firebird::IStatement *takeKept(const QByteArray &text);
    // Keeps `stmt` for the next prepare of `text`; false when it is not kept (the caller
    // frees it).
    bool keep(const QByteArray &text, Firebird::IStatement *stmt, std::uint64_t ofGeneration);
    // Frees every kept statement (before the attachment goes).
    void freeKept();

    ~Impl();
};

struct Transaction::Impl {
    std::shared_ptr<Attachment::Impl> attachment;
    std::uint64_t generation = 0;    // of the attachment it was started on
    Firebird::ITransaction *tra = nullptr;
    internal::OwnedStatus status;
    ~Impl();
};

} // namespace db
