/*
 * Opens Firebird attachments through the engine's object API and runs what is done on one. `open`
 * checks the target and the login before any engine call, builds the DPB, then attaches or
 * creates. Each Attachment shares an Impl with the transactions it starts. `reattach` swaps a new
 * engine handle into that Impl, parks the old one in `lost` and bumps `generation`, and each
 * transaction records the generation in force when it started. Prepared statements kept on the
 * Impl are released before any detach, drop or reattach.
 */
#include "attachment.h"

#include "db/fb_internal.h"
#include "db/transaction.h"
#include "text/cp1252.h"

#include <ibase.h>

namespace db {
namespace {

using namespace internal;

// The engine keeps user and role names of at most 31 bytes; a longer one, or one with a
// control character, is not a login it could have (and a Firebird 3 server stops on one).
constexpr qsizetype kMaxNameBytes = 31;

bool acceptableName(const QString &name)
{
    // The limit is in UTF-8 bytes, not characters: 16 'ñ' are 32 bytes and are refused.
    if (name.toUtf8().size() > kMaxNameBytes)
        return false;
    for (const QChar c : name) {
        // Control characters, DEL, lone surrogates and U+FFFD, which is what undecodable input
        // becomes, are all refused.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.isSurrogate() || c == QChar::ReplacementCharacter)
            return false;
    }
    return true;
}

void checkLogin(const ConnectParams &p)
{
    // An empty role passes because an empty name is acceptable. A NUL in the password is refused
    // because the DPB takes the text as a C string, which would cut it short.
    if (acceptableName(p.user) && acceptableName(p.role) && !p.password.contains(QChar(0)))
        return;
    // Refused as the engine refuses an unknown login, so that every caller says what it says then.
    throw Error(QStringLiteral("Your user name and password are not defined. Ask your database "
                               "administrator to set up a Firebird login."),
                {isc_login}, QStringLiteral("28000"));
}

// Strings of the DPB go as UTF-8 and say so: the server reads user, password and role
// that way whatever the connection's character set (a password beyond ASCII is refused
// otherwise), and the file name with them.
QByteArray dpbText(const QString &s)
{
    return s.toUtf8();
}

// A DPB with the login values; the caller adds what its call needs.
Firebird::IXpbBuilder *loginDpb(Firebird::IStatus *status, const ConnectParams &p)
{
    // The utf8_filename tag comes first so that the engine reads the database path, which is also
    // encoded with dpbText, as UTF-8.
    return call(status, [&](auto *st) {
        Firebird::IXpbBuilder *dpb = util()->getXpbBuilder(st, Firebird::IXpbBuilder::DPB, nullptr, 0);
        dpb->insertTag(st, isc_dpb_utf8_filename);
        if (!p.user.isEmpty())
            dpb->insertString(st, isc_dpb_user_name, dpbText(p.user).constData());
        if (!p.password.isEmpty())
            dpb->insertString(st, isc_dpb_password, dpbText(p.password).constData());
        if (!p.role.isEmpty())
            dpb->insertString(st, isc_dpb_sql_role_name, dpbText(p.role).constData());
        if (!p.charset.isEmpty())
            dpb->insertString(st, isc_dpb_lc_ctype, p.charset.toLatin1().constData());
        // Dialect 3 is always requested, whatever the parameters say.
        dpb->insertInt(st, isc_dpb_sql_dialect, 3);
        if (p.pageBuffers > 0)
            dpb->insertInt(st, isc_dpb_num_buffers, p.pageBuffers);
        // A negative value leaves the database's stored setting alone; 0 turns forced writes off
        // for this attachment.
        if (p.forcedWrites >= 0)
            dpb->insertInt(st, isc_dpb_force_write, p.forcedWrites);
        return dpb;
    });
}

void checkTarget(const ConnectParams &p)
{
    if (p.database.isEmpty())
        throw Error(QStringLiteral("No se indicó la base de datos."));
    if (!p.embedded && !namesServer(p.database))
        throw Error(QStringLiteral("La ruta \"%1\" no indica el servidor de Firebird.").arg(p.database));
}

// Attaches to, or creates, the database of `params`.
Attachment open(const ConnectParams &params, bool create, int pageSize)
{
    // Both checks throw db::Error before the engine is reached, so bad input never opens anything.
    checkTarget(params);
    checkLogin(params);
    auto impl = std::make_shared<Attachment::Impl>();
    impl->params = params;
    Firebird::IXpbBuilder *dpb = loginDpb(impl->status.get(), params);
    QByteArray path = dpbText(params.database);
    try {
        impl->att = call(impl->status.get(), [&](auto *st) {
            if (!create)
                return provider()->attachDatabase(st, path.constData(), dpb->getBufferLength(st), dpb->getBuffer(st));
            // The page size is only given on create, because an existing database keeps its own.
            dpb->insertInt(st, isc_dpb_page_size, pageSize);
            if (params.pageBuffers > 0) {
                if (dpb->findFirst(st, isc_dpb_num_buffers))   // the stored setting replaces it
                    dpb->removeCurrent(st);
                dpb->insertInt(st, isc_dpb_set_page_buffers, params.pageBuffers);
            }
            return provider()->createDatabase(st, path.constData(), dpb->getBufferLength(st), dpb->getBuffer(st));
        });
    } catch (...) {
        dpb->dispose();
        throw;
    }
    dpb->dispose();
    return Attachment::fromImpl(std::move(impl));
}

} // namespace

Attachment Attachment::attach(const ConnectParams &params)
{
    return open(params, false, 0);
}

Attachment Attachment::create(const ConnectParams &params, int pageSize)
{
    return open(params, true, pageSize);
}

bool Attachment::isAttached() const
{
    return m_impl && m_impl->att;
}

void Attachment::detach()
{
    if (!isAttached())
        return;
    m_impl->freeKept();
    call(m_impl->status.get(), [&](auto *st) { m_impl->att->detach(st); });
    // Clearing the handle makes isAttached false, so a second detach does nothing.
    m_impl->att = nullptr;
}

void Attachment::reattach()
{
    if (!m_impl)
        throw Error(QStringLiteral("No hay conexión a la base de datos."));
    // Attaching first means that if it throws, this object still holds its old handle and its kept
    // statements untouched.
    Attachment fresh = attach(m_impl->params);
    // The statements kept for the lost attachment cannot be freed on its server any more.
    {
        std::lock_guard lock(m_impl->keptMutex);
        for (auto &[text, statements] : m_impl->kept)
            for (Firebird::IStatement *stmt : statements)
                stmt->release();
        m_impl->kept.clear();
        m_impl->keptCount = 0;
    }
    // Transactions and statements of the lost attachment may still be held by callers: it
    // goes with this object, after them.
    if (m_impl->att)
        m_impl->lost.push_back(m_impl->att);
    m_impl->att = fresh.m_impl->att;
    // Cleared so that `fresh` no longer holds the handle this object now owns.
    fresh.m_impl->att = nullptr;
    // Transactions started earlier carry the old number, which tells them apart from those on the
    // new handle.
    ++m_impl->generation;
}

void Attachment::dropDatabase()
{
    if (!isAttached())
        throw Error(QStringLiteral("No hay conexión a la base de datos."));
    // Kept statements belong to this attachment, so they are freed before the database goes.
    m_impl->freeKept();
    call(m_impl->status.get(), [&](auto *st) { m_impl->att->dropDatabase(st); });
    m_impl->att = nullptr;
}

Transaction Attachment::startTransaction() const
{
    return startTransaction(TransactionOptions{});
}

Transaction Attachment::startTransaction(const TransactionOptions &o) const
{
    if (!isAttached())
        throw Error(QStringLiteral("No hay conexión a la base de datos."));
    auto t = std::make_shared<Transaction::Impl>();
    t->attachment = m_impl;
    t->generation = m_impl->generation;
    t->tra = call(t->status.get(), [&](auto *st) {
        Firebird::IXpbBuilder *tpb = util()->getXpbBuilder(st, Firebird::IXpbBuilder::TPB, nullptr, 0);
        switch (o.isolation) {
        case Isolation::ReadCommitted:
            tpb->insertTag(st, isc_tpb_read_committed);
            // rec_version lets a read-committed transaction read the latest committed version of a
            // row instead of meeting an uncommitted change.
            tpb->insertTag(st, isc_tpb_rec_version);
            break;
        case Isolation::Snapshot:
            tpb->insertTag(st, isc_tpb_concurrency);
            break;
        case Isolation::Consistency:
            tpb->insertTag(st, isc_tpb_consistency);
            break;
        }
        tpb->insertTag(st, o.readOnly ? isc_tpb_read : isc_tpb_write);
        tpb->insertTag(st, o.wait ? isc_tpb_wait : isc_tpb_nowait);
        // A lock timeout only means something when waiting; nowait fails at once on a conflict,
        // and a timeout of 0 adds no tag.
        if (o.wait && o.lockTimeout > 0)
            tpb->insertInt(st, isc_tpb_lock_timeout, o.lockTimeout);
        Firebird::ITransaction *tra = nullptr;
        try {
            tra = m_impl->att->startTransaction(st, tpb->getBufferLength(st), tpb->getBuffer(st));
        } catch (...) {
            tpb->dispose();
            throw;
        }
        tpb->dispose();
        return tra;
    });
    return Transaction(std::move(t));
}

QStringList Attachment::attachedUsers() const
{
    if (!isAttached())
        throw Error(QStringLiteral("No hay conexión a la base de datos."));
    const unsigned char items[] = {isc_info_user_names, isc_info_end};
    // Parsing stops at the end of this fixed buffer, so users whose entries fall beyond it are not
    // listed.
    std::vector<unsigned char> buffer(16384);
    call(m_impl->status.get(), [&](auto *st) {
        m_impl->att->getInfo(st, sizeof items, items, unsigned(buffer.size()), buffer.data());
    });
    QStringList users;
    size_t i = 0;
    while (i < buffer.size() && buffer[i] != isc_info_end) {
        unsigned char item = buffer[i++];
        if (i + 2 > buffer.size())
            break;
        // Each item's length is two bytes, low byte first: for example 0x07 0x00 is 7.
        unsigned len = buffer[i] | (unsigned(buffer[i + 1]) << 8);
        i += 2;
        if (item == isc_info_user_names && len > 0 && i + len <= buffer.size()) {
            // An item's data is a one-byte name length followed by the name; capping it at len − 1
            // keeps the read inside the item, so len 7 with nameLen 6 reads 6 bytes.
            unsigned nameLen = buffer[i];
            users << text::fromCp1252(std::string_view(reinterpret_cast<const char *>(&buffer[i + 1]),
                                                       std::min<size_t>(nameLen, len - 1)));
        }
        i += len;
    }
    return users;
}

void Attachment::keepPreparedStatements(std::size_t limit)
{
    if (!m_impl)
        return;
    {
        std::lock_guard lock(m_impl->keptMutex);
        // The limit is set under the same mutex that guards `kept`, since statements may be kept
        // from other threads.
        m_impl->keptLimit = limit;
    }
    // A limit of 0 turns keeping off and releases what is already kept straight away.
    if (limit == 0)
        m_impl->freeKept();
}

const ConnectParams &Attachment::params() const
{
    // A null object returns a static empty set, so the returned reference stays valid.
    static const ConnectParams none;
    return m_impl ? m_impl->params : none;
}

} // namespace db
