/*
 * Prepares and runs Firebird statements through the object API, each one held by a shared Impl
 * that owns the engine statement, message metadata, buffers and open cursor. Transaction::prepare
 * maps ":NAME" to '?' and takes a statement the attachment kept under the same key, or prepares a
 * new one. It then describes the input and output messages. Every run passes through buildInput
 * and then execute, single or openCursor. Rows are decoded from outBuf into values that share one
 * Columns list. A process-wide PlanWatch, guarded by a mutex, records plans and run counts.
 */
#include "statement.h"

#include "db/fb_internal.h"
#include "db/sql_lexer.h"
#include "db/value_codec.h"
#include "text/cp1252.h"

#include <ibase.h>
#include <iberror.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace db {

using namespace internal;

struct Statement::Impl {
    std::shared_ptr<Transaction::Impl> tra;
    OwnedStatus status;
    Firebird::IStatement *stmt = nullptr;
    // Set in prepare only for queries, row changes and procedure calls.
    QByteArray keptAs;               // the text it may be kept by (empty: never kept)
    unsigned type = 0;
    // Empty entries come from '?' and from raw preparation; those parameters are set only by
    // position.
    QStringList names;               // one per '?' (empty for positional '?')
    // Parallel to `names` and `described`, and kept between runs.
    std::vector<Value> values;
    std::vector<Field> described;    // input as the engine described it
    Firebird::IMessageMetadata *describedIn = nullptr;
    // Null until buildInput builds its own; when equal to describedIn it must not be released
    // twice.
    Firebird::IMessageMetadata *inMeta = nullptr;   // as sent
    std::vector<Field> in;
    std::vector<unsigned char> inBuf;
    Firebird::IMessageMetadata *outMeta = nullptr;
    std::vector<Field> out;
    std::vector<unsigned char> outBuf;
    std::shared_ptr<Columns> columns;
    Firebird::IResultSet *cursor = nullptr;
    Row current;
    bool trimChar = true;
    int affected = 0;
    int watched = -1;                // its entry of the plan watch (-1: none)
    // The watch generation at prepare time; a different g_planWatch means that watch has ended.
    int watch = 0;                   // that watch

    // Closes the cursor before anything else, and a failed close marks the statement not reusable.
    // If the attachment keeps the statement under `keptAs`, ownership passes there and it is not
    // freed. Otherwise it is freed, or just released if freeing throws.
    ~Impl()
    {
        bool reusable = !keptAs.isEmpty();
        if (cursor) {
            try {
                call(status.get(), [&](auto *st) { cursor->close(st); });
            } catch (...) {
                cursor->release();
                reusable = false;
            }
        }
        if (inMeta && inMeta != describedIn)
            inMeta->release();
        if (describedIn)
            describedIn->release();
        if (outMeta)
            outMeta->release();
        if (stmt && reusable && tra && tra->attachment && tra->attachment->keep(keptAs, stmt, tra->generation))
            stmt = nullptr;
        if (stmt) {
            try {
                call(status.get(), [&](auto *st) { stmt->free(st); });
            } catch (...) {
                stmt->release();
            }
        }
    }

    // Throws once commit or rollback has cleared the engine transaction.
    Firebird::ITransaction *activeTransaction() const
    {
        if (!tra || !tra->tra)
            throw Error(QStringLiteral("La transacción no está activa."));
        return tra->tra;
    }

    bool isSelect() const
    {
        return type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
    }

    // wireField picks a wire type for each value, starting from the previous input, or from the
    // described one on the first run. New metadata is built only when a type differs. With no
    // parameters, in and described are both empty, so nothing is built and the empty buffer goes
    // to the engine as null.
    void buildInput()
    {
        const size_t n = described.size();
        std::vector<Field> want(n);
        std::vector<QByteArray> texts(n);
        bool same = in.size() == n;
        for (size_t i = 0; i < n; ++i) {
            want[i] = wireField(in.empty() ? described[i] : in[i], described[i], values[i], &texts[i]);
            if (same)
                same = sameWireType(in[i], want[i]);
        }
        if (!same) {
            call(status.get(), [&](auto *st) {
                Firebird::IMetadataBuilder *b = describedIn->getBuilder(st);
                try {
                    for (unsigned i = 0; i < n; ++i) {
                        b->setType(st, i, want[i].type);
                        b->setLength(st, i, want[i].length);
                        b->setScale(st, i, want[i].scale);
                        b->setCharSet(st, i, want[i].charset);
                        if (want[i].type == SQL_BLOB)
                            b->setSubType(st, i, want[i].subType);
                    }
                    Firebird::IMessageMetadata *m = b->getMetadata(st);
                    b->release();
                    // Releases only a previously built message, never describedIn, which the
                    // destructor releases.
                    if (inMeta && inMeta != describedIn)
                        inMeta->release();
                    inMeta = m;
                } catch (...) {
                    b->release();
                    throw;
                }
            });
            in = describe(status.get(), inMeta);
            // The buffer is resized and zeroed to the new message length.
            unsigned len = call(status.get(), [&](auto *st) { return inMeta->getMessageLength(st); });
            inBuf.assign(len, 0);
        }
        // BLOB parameters are written during putField within the active transaction.
        const BlobWriter blobs = [this](const QByteArray &bytes) { return writeBlob(bytes); };
        for (size_t i = 0; i < n; ++i)
            putField(inBuf.data(), in[i], values[i], texts[i], blobs);
    }

    // Writes 32768-byte segments: 70000 bytes go as 32768, 32768 and 4464. Empty bytes give a BLOB
    // with no segments.
    ISC_QUAD writeBlob(const QByteArray &bytes)
    {
        ISC_QUAD id{};
        Firebird::ITransaction *t = activeTransaction();
        call(status.get(), [&](auto *st) {
            Firebird::IBlob *blob = tra->attachment->att->createBlob(st, t, &id, 0, nullptr);
            try {
                for (qsizetype pos = 0; pos < bytes.size(); pos += 32768) {
                    unsigned chunk = unsigned(std::min<qsizetype>(32768, bytes.size() - pos));
                    blob->putSegment(st, chunk, bytes.constData() + pos);
                }
                blob->close(st);
            } catch (...) {
                blob->release();
                throw;
            }
        });
        return id;
    }

    // RESULT_SEGMENT means part of a longer segment that the next call continues. Any other result
    // ends the loop.
    QByteArray readBlob(const ISC_QUAD &id)
    {
        QByteArray bytes;
        Firebird::ITransaction *t = activeTransaction();
        call(status.get(), [&](auto *st) {
            ISC_QUAD copy = id;
            Firebird::IBlob *blob = tra->attachment->att->openBlob(st, t, &copy, 0, nullptr);
            try {
                char buf[32768];
                for (;;) {
                    unsigned got = 0;
                    int r = blob->getSegment(st, sizeof buf, buf, &got);
                    if (r == Firebird::IStatus::RESULT_OK || r == Firebird::IStatus::RESULT_SEGMENT)
                        bytes.append(buf, got);
                    else
                        break;
                }
                blob->close(st);
            } catch (...) {
                blob->release();
                throw;
            }
        });
        return bytes;
    }

    // Decodes every output field, reading BLOBs in the current transaction and trimming CHAR
    // blanks unless keepCharBlanks turned that off.
    Row decodeRow()
    {
        std::vector<Value> v;
        v.reserve(out.size());
        const BlobReader blobs = [this](const ISC_QUAD &id) { return readBlob(id); };
        for (const Field &f : out)
            v.push_back(getField(outBuf.data(), f, trimChar, blobs));
        return Row(columns, std::move(v));
    }
};

// Example: "WHERE A = :id OR B = :id" becomes "WHERE A = ? OR B = ?" with names ["ID", "ID"]. A
// ':' or '?' inside strings, quoted names or comments is left alone.
QString mapNamedParameters(const QString &sql, QStringList *names)
{
    QString out;
    out.reserve(sql.size());
    SqlLexer lexer(sql, /*parameters=*/true);
    for (SqlLexer::Token t = lexer.next(); t.kind != SqlLexer::Kind::End; t = lexer.next()) {
        if (t.kind == SqlLexer::Kind::Parameter) {
            names->append(lexer.parameterName(t));
            out += u'?';
        } else if (t.kind == SqlLexer::Kind::Positional) {
            names->append(QString());
            out += u'?';
        } else {
            out += lexer.text(t);
        }
    }
    return out;
}

namespace {

std::mutex g_planMutex;
std::vector<PlanWatch::Entry> *g_planEntries = nullptr;
// Compared by countRun to each statement's recorded watch.
int g_planWatch = 0;   // changes with every watch made or ended

// Counts a run of a statement of the watch that lives now.
void countRun(int &watched, int &watch)
{
    if (watched < 0)
        return;
    std::lock_guard lock(g_planMutex);
    if (g_planEntries && watch == g_planWatch && size_t(watched) < g_planEntries->size())
        ++(*g_planEntries)[size_t(watched)].runs;
    else
        watched = -1;
}

QString planOf(Firebird::IStatus *status, Firebird::IStatement *stmt)
{
    const char *plan = call(status, [&](auto *st) { return stmt->getPlan(st, false); });
    return plan ? QString::fromUtf8(plan).trimmed() : QString();
}

} // namespace

// Throws if another watch lives; bumping the generation separates this watch from any earlier one.
PlanWatch::PlanWatch()
{
    std::lock_guard lock(g_planMutex);
    if (g_planEntries)
        throw Error(QStringLiteral("Ya hay una revisión de planes en curso."));
    g_planEntries = new std::vector<Entry>;
    ++g_planWatch;
}

// The bump makes statements prepared under this watch stop counting.
PlanWatch::~PlanWatch()
{
    std::lock_guard lock(g_planMutex);
    ++g_planWatch;
    delete g_planEntries;
    g_planEntries = nullptr;
}

std::vector<PlanWatch::Entry> PlanWatch::entries() const
{
    std::lock_guard lock(g_planMutex);
    // Copied under the lock; the vector exists for as long as this watch does.
    return *g_planEntries;
}

QString Statement::plan() const
{
    return planOf(m_impl->status.get(), m_impl->stmt);
}

Statement Transaction::prepare(const QString &sql, bool raw) const
{
    if (!isActive())
        throw Error(QStringLiteral("La transacción no está activa."));
    auto impl = std::make_shared<Statement::Impl>();
    impl->tra = m_impl;
    QString text = raw ? sql : mapNamedParameters(sql, &impl->names);
    QByteArray bytes = text::toCp1252(text);
    Attachment::Impl &attachment = *m_impl->attachment;
    // The "R:" and "N:" prefixes keep raw and mapped preparations of the same bytes from sharing a
    // kept statement.
    const QByteArray key = (raw ? QByteArray("R:") : QByteArray("N:")) + bytes;
    impl->stmt = attachment.takeKept(key);
    call(impl->status.get(), [&](auto *st) {
        if (!impl->stmt)
            impl->stmt = attachment.att->prepare(st, m_impl->tra, unsigned(bytes.size()), bytes.constData(), 3,
                                                 Firebird::IStatement::PREPARE_PREFETCH_METADATA);
        impl->type = impl->stmt->getType(st);
        // Queries, changes of rows and procedure calls may be kept for their next use.
        switch (impl->type) {
        case isc_info_sql_stmt_select:
        case isc_info_sql_stmt_select_for_upd:
        case isc_info_sql_stmt_insert:
        case isc_info_sql_stmt_update:
        case isc_info_sql_stmt_delete:
        case isc_info_sql_stmt_exec_procedure:
            impl->keptAs = key;
            break;
        default:
            break;
        }
        impl->describedIn = impl->stmt->getInputMetadata(st);
        impl->outMeta = impl->stmt->getOutputMetadata(st);
        Firebird::IMessageMetadata *out = impl->outMeta;
        unsigned count = out->getCount(st);
        auto columns = std::make_shared<Columns>();
        for (unsigned i = 0; i < count; ++i) {
            const char *alias = out->getAlias(st, i);
            const char *field = out->getField(st, i);
            // The alias names the column when it is not empty; otherwise the field name does.
            columns->names << QString::fromUtf8(alias && *alias ? alias : field);
        }
        impl->columns = std::move(columns);
        impl->outBuf.assign(out->getMessageLength(st), 0);
    });
    impl->described = describe(impl->status.get(), impl->describedIn);
    impl->out = describe(impl->status.get(), impl->outMeta);
    // Raw text has no ":NAME" mapping, so every input gets an empty name.
    if (raw)
        for (size_t i = 0; i < impl->described.size(); ++i)
            impl->names << QString();
    impl->values.assign(impl->described.size(), Value());
    {
        std::lock_guard lock(g_planMutex);
        // Statements with the same original text share one entry. The plan is read only for the
        // first of them, and a statement without a plan leaves it empty.
        if (g_planEntries) {
            impl->watch = g_planWatch;
            const auto same = std::find_if(g_planEntries->begin(), g_planEntries->end(),
                                           [&](const PlanWatch::Entry &e) { return e.sql == sql; });
            if (same == g_planEntries->end()) {
                QString plan;
                try {
                    plan = planOf(impl->status.get(), impl->stmt);
                } catch (const Error &) {
                    // a statement without a plan (a change of metadata, a procedure call)
                }
                g_planEntries->push_back({sql, plan, 0});
                impl->watched = int(g_planEntries->size()) - 1;
            } else {
                impl->watched = int(same - g_planEntries->begin());
            }
        }
    }
    return Statement(std::move(impl));
}

void Statement::set(const QString &name, const Value &value)
{
    // ":id" and "id" both match the stored name "ID", and every occurrence of the name is set.
    const QString key = name.startsWith(u':') ? name.mid(1).toUpper() : name.toUpper();
    bool found = false;
    for (int i = 0; i < m_impl->names.size(); ++i)
        if (m_impl->names[i] == key) {
            m_impl->values[size_t(i)] = value;
            found = true;
        }
    if (!found)
        throw Error(QStringLiteral("Parámetro desconocido: %1").arg(name));
}

void Statement::set(int position, const Value &value)
{
    if (position < 0 || size_t(position) >= m_impl->values.size())
        throw Error(QStringLiteral("Parámetro fuera de rango: %1").arg(position));
    m_impl->values[size_t(position)] = value;
}

void Statement::setParams(const Params &params)
{
    for (const auto &[name, value] : params)
        set(name, value);
}

void Statement::clear()
{
    for (Value &v : m_impl->values)
        v = Value();
}

Row Statement::execute()
{
    Impl &d = *m_impl;
    // A query goes through a cursor and returns its first row, or an invalid Row when there is
    // none.
    if (d.isSelect()) {
        // counted by open()
        open();
        Row r = fetch() ? d.current : Row();
        close();
        d.affected = 0;
        return r;
    }
    countRun(d.watched, d.watch);
    Firebird::ITransaction *t = d.activeTransaction();
    d.buildInput();
    Firebird::IMessageMetadata *in = d.inMeta ? d.inMeta : d.describedIn;
    bool hasOut = !d.out.empty();
    call(d.status.get(), [&](auto *st) {
        d.stmt->execute(st, t, in, d.inBuf.empty() ? nullptr : d.inBuf.data(),
                        hasOut ? d.outMeta : nullptr, hasOut ? d.outBuf.data() : nullptr);
    });
    // affectedRows asks the engine only when this is negative.
    d.affected = -1; // asked of the engine only when wanted
    return hasOut ? d.decodeRow() : Row();
}

Row Statement::single()
{
    Impl &d = *m_impl;
    if (!d.isSelect())
        throw Error(QStringLiteral("La sentencia no es una consulta."));
    // Closes any open cursor before running the query as a singleton select.
    close();
    countRun(d.watched, d.watch);
    Firebird::ITransaction *t = d.activeTransaction();
    d.buildInput();
    Firebird::IMessageMetadata *in = d.inMeta ? d.inMeta : d.describedIn;
    // A query run with an output message is a singleton select: the engine sends its row
    // with the answer to the execution.
    call(d.status.get(), [&](auto *st) {
        d.stmt->execute(st, t, in, d.inBuf.empty() ? nullptr : d.inBuf.data(), d.outMeta, d.outBuf.data());
    });
    d.affected = 0;
    return d.decodeRow();
}

int Statement::affectedRows() const
{
    Impl &d = *m_impl;
    // Cached until the next run; the const method writes through the shared Impl.
    if (d.affected < 0)
        d.affected = call(d.status.get(), [&](auto *st) { return int(d.stmt->getAffectedRecords(st)); });
    return d.affected;
}

void Statement::open()
{
    Impl &d = *m_impl;
    // Closes any previous cursor first, so reopening reruns the query with the current values.
    close();
    countRun(d.watched, d.watch);
    Firebird::ITransaction *t = d.activeTransaction();
    d.buildInput();
    Firebird::IMessageMetadata *in = d.inMeta ? d.inMeta : d.describedIn;
    d.cursor = call(d.status.get(), [&](auto *st) {
        return d.stmt->openCursor(st, t, in, d.inBuf.empty() ? nullptr : d.inBuf.data(), d.outMeta, 0);
    });
}

bool Statement::fetch()
{
    Impl &d = *m_impl;
    if (!d.cursor)
        throw Error(QStringLiteral("El cursor no está abierto."));
    int r = call(d.status.get(), [&](auto *st) { return d.cursor->fetchNext(st, d.outBuf.data()); });
    // Any result other than RESULT_OK, such as the end of the rows, clears the current row.
    if (r != Firebird::IStatus::RESULT_OK) {
        d.current = Row();
        return false;
    }
    d.current = d.decodeRow();
    return true;
}

const Row &Statement::row() const
{
    return m_impl->current;
}

void Statement::close()
{
    Impl &d = *m_impl;
    if (!d.cursor)
        return;
    Firebird::IResultSet *c = d.cursor;
    // Cleared before closing so a failed close is never retried. The error is swallowed once the
    // transaction has ended and rethrown while it is still active.
    d.cursor = nullptr;
    try {
        call(d.status.get(), [&](auto *st) { c->close(st); });
    } catch (...) {
        c->release();
        if (d.tra && d.tra->tra)
            throw;
    }
}

std::vector<Row> Statement::fetchAll()
{
    std::vector<Row> rows;
    // Continues from wherever the open cursor stands; fetch throws if none is open.
    while (fetch())
        rows.push_back(m_impl->current);
    close();
    return rows;
}

QStringList Statement::parameterNames() const
{
    return m_impl->names;
}

int Statement::parameterCount() const
{
    return int(m_impl->values.size());
}

QStringList Statement::columnNames() const
{
    return m_impl->columns->names;
}

void Statement::keepCharBlanks(bool keep)
{
    // Applies to rows decoded after the call.
    m_impl->trimChar = !keep;
}

} // namespace db
