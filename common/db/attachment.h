#pragma once
// One attachment to a Firebird database. Cheap to copy (shared handle); detached when the
// last copy goes or detach() is called.
#include "db/connect_params.h"

#include <QStringList>
#include <cstddef>
#include <memory>

namespace db {

class Transaction;
struct TransactionOptions;

class Attachment {
public:
    Attachment() = default;
    static Attachment attach(const ConnectParams &params);
    // Creates the database file (dialect 3, page size 8192 unless given) and attaches to it.
    static Attachment create(const ConnectParams &params, int pageSize = 8192);

    bool isAttached() const;
    void detach();
    // Attaches again with the same parameters, for this object and every copy of it (after
    // the server went away and came back). Transactions begun before cannot be used any more;
    // throws db::Error when the server does not answer, the attachment staying as it was.
    void reattach();
    // Drops the database file; the attachment is gone afterwards.
    void dropDatabase();

    Transaction startTransaction() const;
    Transaction startTransaction(const TransactionOptions &options) const;

    // Keeps up to `limit` prepared statements of this attachment for their next use: a
    // statement of a query, insert, update, delete or procedure call is not freed when its
    // last copy goes but kept by its text, and the next prepare of the same text (in any
    // transaction of this attachment) takes it without asking the server again. 0 (the
    // default) keeps none. Kept statements go with detach().
    void keepPreparedStatements(std::size_t limit);

    // Users attached to this database right now (one entry per attachment).
    QStringList attachedUsers() const;
    const ConnectParams &params() const;

    struct Impl;
    std::shared_ptr<Impl> impl() const { return m_impl; }
    static Attachment fromImpl(std::shared_ptr<Impl> impl)
    {
        Attachment a;
        a.m_impl = std::move(impl);
        return a;
    }

private:
    std::shared_ptr<Impl> m_impl;
};

} // namespace db
