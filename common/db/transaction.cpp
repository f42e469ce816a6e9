/*
 * Commit and rollback clear the engine transaction, after which isActive is false and every helper
 * here throws. commitRetaining keeps it active. Each query helper prepares a statement, sets its
 * parameters, runs it and drops it when it returns, so the attachment may keep it for the next use
 * of the same text.
 */
#include "transaction.h"

#include "db/attachment.h"
#include "db/fb_internal.h"
#include "db/statement.h"

namespace db {

using namespace internal;

bool Transaction::isActive() const
{
    return m_impl && m_impl->tra;
}

void Transaction::commit()
{
    if (!isActive())
        throw Error(QStringLiteral("La transacción no está activa."));
    call(m_impl->status.get(), [&](auto *st) { m_impl->tra->commit(st); });
    m_impl->tra = nullptr;
}

void Transaction::rollback()
{
    if (!isActive())
        throw Error(QStringLiteral("La transacción no está activa."));
    call(m_impl->status.get(), [&](auto *st) { m_impl->tra->rollback(st); });
    m_impl->tra = nullptr;
}

void Transaction::commitRetaining()
{
    if (!isActive())
        throw Error(QStringLiteral("La transacción no está activa."));
    call(m_impl->status.get(), [&](auto *st) { m_impl->tra->commitRetaining(st); });
}

std::vector<Row> Transaction::query(const QString &sql, const Params &params) const
{
    Statement st = prepare(sql);
    st.setParams(params);
    st.open();
    return st.fetchAll();
}

Row Transaction::queryOne(const QString &sql, const Params &params) const
{
    Statement st = prepare(sql);
    st.setParams(params);
    st.open();
    // Reads only the first row and gives an invalid Row when there is none.
    Row r = st.fetch() ? st.row() : Row();
    st.close();
    return r;
}

int Transaction::execute(const QString &sql, const Params &params) const
{
    Statement st = prepare(sql);
    st.setParams(params);
    st.execute();
    // Asked of the engine after the run, since execute leaves the count unknown.
    return st.affectedRows();
}

void Transaction::executeRaw(const QString &sql) const
{
    // No ":NAME" mapping, so the text reaches the engine as written.
    Statement st = prepare(sql, true);
    st.execute();
}

Attachment Transaction::attachment() const
{
    // A Transaction without Impl gives an Attachment built from null.
    return Attachment::fromImpl(m_impl ? m_impl->attachment : nullptr);
}

} // namespace db
