#include "statement.h"

#include "db/fb_internal.h"
#include "text/cp1252.h"

#include <ibase.h>
#include <iberror.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace db {

using namespace internal;

namespace {

constexpr unsigned kNone = 0, kOctets = 1, kUnicodeFss = 3, kUtf8 = 4;

bool isUnicode(unsigned charset)
{
    return charset == kUnicodeFss || charset == kUtf8;
}

bool isText(unsigned type)
{
    return type == SQL_TEXT || type == SQL_VARYING;
}

// One field of a message: its type and where it lies in the buffer.
struct Field {
    unsigned type = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned charset = 0;
    int subType = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

std::vector<Field> describe(Firebird::IStatus *status, Firebird::IMessageMetadata *meta)
{
    return call(status, [&](auto *st) {
        std::vector<Field> fields(meta->getCount(st));
        for (unsigned i = 0; i < fields.size(); ++i) {
            Field &f = fields[i];
            f.type = meta->getType(st, i) & ~1u;
            f.scale = meta->getScale(st, i);
            f.length = meta->getLength(st, i);
            f.charset = meta->getCharSet(st, i);
            f.subType = meta->getSubType(st, i);
            f.offset = meta->getOffset(st, i);
            f.nullOffset = meta->getNullOffset(st, i);
        }
        return fields;
    });
}

QString decodeText(const char *p, size_t n, unsigned charset)
{
    if (isUnicode(charset))
        return QString::fromUtf8(p, qsizetype(n));
    return text::fromCp1252(std::string_view(p, n));
}

QByteArray encodeText(const QString &s, unsigned charset)
{
    if (isUnicode(charset))
        return s.toUtf8();
    return text::toCp1252(s);
}

// The longest text one parameter of a message carries (a VARCHAR's length is two bytes,
// and the engine's own limit is lower).
constexpr qsizetype kMaxTextBytes = 32765;

// The engine's own refusal of a text longer than its place.
[[noreturn]] void throwTruncation(qsizetype expected, qsizetype actual)
{
    throw Error(QStringLiteral("arithmetic exception, numeric overflow, or string truncation\n"
                               "-string right truncation\n"
                               "-expected length %1, actual %2").arg(expected).arg(actual),
                {isc_arith_except, isc_string_truncation, isc_trunc_limits}, QStringLiteral("22001"));
}

// Refuses text bytes that do not fit the parameter's column (when it has one: the bytes past
// its length may only be blanks, which the engine drops) or the message.
void checkTextFits(const QByteArray &bytes, const QString &value, bool textColumn, unsigned columnBytes,
                   unsigned charset)
{
    const unsigned perChar = charset == kUtf8 ? 4 : charset == kUnicodeFss ? 3 : 1;
    const auto chars = [&](qsizetype n) { return perChar == 1 ? n : qsizetype(value.size()); };
    if (textColumn && bytes.size() > qsizetype(columnBytes)) {
        const bool blanks = std::all_of(bytes.constBegin() + columnBytes, bytes.constEnd(),
                                        [](char c) { return c == ' '; });
        if (!blanks || bytes.size() > kMaxTextBytes)
            throwTruncation(columnBytes / perChar, chars(bytes.size()));
    }
    if (bytes.size() > kMaxTextBytes)
        throwTruncation(kMaxTextBytes / perChar, chars(bytes.size()));
}

unsigned roundedLength(unsigned n)
{
    unsigned len = 32;
    while (len < n && len < 32765)
        len *= 2;
    return std::min(std::max(len, n), 32765u);
}

} // namespace

struct Statement::Impl {
    std::shared_ptr<Transaction::Impl> tra;
    OwnedStatus status;
    Firebird::IStatement *stmt = nullptr;
    QByteArray keptAs;               // the text it may be kept by (empty: never kept)
    unsigned type = 0;
    QStringList names;               // one per '?' (empty for positional '?')
    std::vector<Value> values;
    std::vector<Field> described;    // input as the engine described it
    Firebird::IMessageMetadata *describedIn = nullptr;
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
    int watch = 0;                   // that watch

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

    // The wire type that a value needs in slot i (a null keeps the slot's type).
    Field wanted(size_t i, const Value &v, QByteArray *textBytes) const
    {
        Field f = in.empty() ? described[i] : in[i];
        const Field &d = described[i];
        const auto &s = v.storage();
        if (std::holds_alternative<Null>(s))
            return f;
        f.charset = 0;
        f.subType = 0;
        f.scale = 0;
        if (auto iv = std::get_if<std::int64_t>(&s)) {
            // Keep an integer column's own type when the value fits: no conversion in the engine.
            if (d.type == SQL_LONG && d.scale == 0 && *iv >= INT32_MIN && *iv <= INT32_MAX)
                f.type = SQL_LONG, f.length = 4;
            else
                f.type = SQL_INT64, f.length = 8;
        } else if (auto dec = std::get_if<Decimal>(&s)) {
            f.type = SQL_INT64, f.length = 8, f.scale = -dec->scale();
        } else if (std::holds_alternative<double>(s)) {
            f.type = SQL_DOUBLE, f.length = 8;
        } else if (std::holds_alternative<bool>(s)) {
            f.type = SQL_BOOLEAN, f.length = 1;
        } else if (auto str = std::get_if<QString>(&s); str && d.type == SQL_BLOB) {
            // Text for a blob goes as the blob itself, of any length.
            f.type = SQL_BLOB, f.length = 8;
            f.subType = d.subType;
            f.charset = d.charset;
            *textBytes = encodeText(*str, d.charset);
        } else if (str) {
            f.type = SQL_VARYING;
            f.charset = isText(d.type) ? d.charset : kNone;
            *textBytes = encodeText(*str, f.charset);
            checkTextFits(*textBytes, *str, isText(d.type), d.length, f.charset);
            unsigned n = unsigned(textBytes->size());
            if (isText(d.type)) {
                f.length = std::max({d.length, n, 1u});
            } else {
                f.length = roundedLength(n);
            }
        } else if (std::holds_alternative<QDate>(s)) {
            f.type = SQL_TYPE_DATE, f.length = 4;
        } else if (std::holds_alternative<QTime>(s)) {
            f.type = SQL_TYPE_TIME, f.length = 4;
        } else if (std::holds_alternative<QDateTime>(s)) {
            f.type = SQL_TIMESTAMP, f.length = 8;
        } else if (std::holds_alternative<Blob>(s)) {
            f.type = SQL_BLOB, f.length = 8;
            f.subType = d.type == SQL_BLOB ? d.subType : 0;
            f.charset = d.type == SQL_BLOB ? d.charset : 0;
        }
        return f;
    }

    void buildInput()
    {
        const size_t n = described.size();
        std::vector<Field> want(n);
        std::vector<QByteArray> texts(n);
        bool same = in.size() == n;
        for (size_t i = 0; i < n; ++i) {
            want[i] = wanted(i, values[i], &texts[i]);
            if (same) {
                const Field &c = in[i];
                same = c.type == want[i].type && c.scale == want[i].scale && c.length == want[i].length &&
                       c.charset == want[i].charset && (c.type != SQL_BLOB || c.subType == want[i].subType);
            }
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
                    if (inMeta && inMeta != describedIn)
                        inMeta->release();
                    inMeta = m;
                } catch (...) {
                    b->release();
                    throw;
                }
            });
            in = describe(status.get(), inMeta);
            unsigned len = call(status.get(), [&](auto *st) { return inMeta->getMessageLength(st); });
            inBuf.assign(len, 0);
        }
        for (size_t i = 0; i < n; ++i)
            put(in[i], values[i], texts[i]);
    }

    void put(const Field &f, const Value &v, const QByteArray &textBytes)
    {
        unsigned char *p = inBuf.data() + f.offset;
        auto *nullFlag = reinterpret_cast<short *>(inBuf.data() + f.nullOffset);
        const auto &s = v.storage();
        if (std::holds_alternative<Null>(s)) {
            *nullFlag = -1;
            return;
        }
        *nullFlag = 0;
        Firebird::IUtil *u = util();
        switch (f.type) {
        case SQL_INT64: {
            std::int64_t x = std::holds_alternative<Decimal>(s) ? std::get<Decimal>(s).units()
                                                                : std::get<std::int64_t>(s);
            std::memcpy(p, &x, 8);
            break;
        }
        case SQL_LONG: {
            auto x = static_cast<std::int32_t>(std::get<std::int64_t>(s));
            std::memcpy(p, &x, 4);
            break;
        }
        case SQL_DOUBLE: {
            double x = std::get<double>(s);
            std::memcpy(p, &x, 8);
            break;
        }
        case SQL_BOOLEAN:
            *p = std::get<bool>(s) ? 1 : 0;
            break;
        case SQL_VARYING: {
            if (textBytes.size() > qsizetype(f.length))
                throwTruncation(f.length, textBytes.size());
            auto len = static_cast<unsigned short>(textBytes.size());
            std::memcpy(p, &len, 2);
            std::memcpy(p + 2, textBytes.constData(), len);
            break;
        }
        case SQL_TYPE_DATE: {
            QDate d = std::get<QDate>(s);
            ISC_DATE x = u->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day()));
            std::memcpy(p, &x, 4);
            break;
        }
        case SQL_TYPE_TIME: {
            QTime t = std::get<QTime>(s);
            ISC_TIME x = u->encodeTime(unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()),
                                       unsigned(t.msec()) * 10);
            std::memcpy(p, &x, 4);
            break;
        }
        case SQL_TIMESTAMP: {
            QDateTime dt = std::get<QDateTime>(s);
            ISC_TIMESTAMP x;
            x.timestamp_date = u->encodeDate(unsigned(dt.date().year()), unsigned(dt.date().month()),
                                             unsigned(dt.date().day()));
            x.timestamp_time = u->encodeTime(unsigned(dt.time().hour()), unsigned(dt.time().minute()),
                                             unsigned(dt.time().second()), unsigned(dt.time().msec()) * 10);
            std::memcpy(p, &x, 8);
            break;
        }
        case SQL_BLOB: {
            ISC_QUAD id = writeBlob(std::holds_alternative<Blob>(s) ? std::get<Blob>(s).bytes : textBytes);
            std::memcpy(p, &id, 8);
            break;
        }
        default:
            throw Error(QStringLiteral("Tipo de parámetro no soportado."));
        }
    }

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

    Value get(const Field &f)
    {
        const unsigned char *p = outBuf.data() + f.offset;
        if (*reinterpret_cast<const short *>(outBuf.data() + f.nullOffset))
            return Null{};
        auto scaled = [&](std::int64_t x) -> Value {
            if (f.scale < 0)
                return Decimal(x, -f.scale);
            return Value(static_cast<long long>(x));
        };
        Firebird::IUtil *u = util();
        switch (f.type) {
        case SQL_TEXT: {
            const char *c = reinterpret_cast<const char *>(p);
            size_t n = f.length;
            if (f.charset == kOctets)
                return Blob{QByteArray(c, qsizetype(n))};
            if (trimChar)
                while (n > 0 && c[n - 1] == ' ')
                    --n;
            return decodeText(c, n, f.charset);
        }
        case SQL_VARYING: {
            unsigned short n;
            std::memcpy(&n, p, 2);
            const char *c = reinterpret_cast<const char *>(p + 2);
            if (f.charset == kOctets)
                return Blob{QByteArray(c, n)};
            return decodeText(c, n, f.charset);
        }
        case SQL_SHORT: {
            std::int16_t x;
            std::memcpy(&x, p, 2);
            return scaled(x);
        }
        case SQL_LONG: {
            std::int32_t x;
            std::memcpy(&x, p, 4);
            return scaled(x);
        }
        case SQL_INT64: {
            std::int64_t x;
            std::memcpy(&x, p, 8);
            return scaled(x);
        }
        case SQL_FLOAT: {
            float x;
            std::memcpy(&x, p, 4);
            return double(x);
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double x;
            std::memcpy(&x, p, 8);
            return x;
        }
        case SQL_BOOLEAN:
            return *p != 0;
        case SQL_TYPE_DATE: {
            ISC_DATE x;
            std::memcpy(&x, p, 4);
            unsigned y, m, d;
            u->decodeDate(x, &y, &m, &d);
            return QDate(int(y), int(m), int(d));
        }
        case SQL_TYPE_TIME: {
            ISC_TIME x;
            std::memcpy(&x, p, 4);
            unsigned h, mi, s, fr;
            u->decodeTime(x, &h, &mi, &s, &fr);
            return QTime(int(h), int(mi), int(s), int(fr / 10));
        }
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP x;
            std::memcpy(&x, p, 8);
            unsigned y, m, d, h, mi, s, fr;
            u->decodeDate(x.timestamp_date, &y, &m, &d);
            u->decodeTime(x.timestamp_time, &h, &mi, &s, &fr);
            return QDateTime(QDate(int(y), int(m), int(d)), QTime(int(h), int(mi), int(s), int(fr / 10)));
        }
        case SQL_BLOB: {
            ISC_QUAD id;
            std::memcpy(&id, p, 8);
            QByteArray bytes = readBlob(id);
            if (f.subType == 1)
                return decodeText(bytes.constData(), size_t(bytes.size()), f.charset);
            return Blob{bytes};
        }
        case SQL_NULL:
            return Null{};
        default:
            throw Error(QStringLiteral("Tipo de columna no soportado (%1).").arg(f.type));
        }
    }

    Row decodeRow()
    {
        std::vector<Value> v;
        v.reserve(out.size());
        for (const Field &f : out)
            v.push_back(get(f));
        return Row(columns, std::move(v));
    }
};

QString mapNamedParameters(const QString &sql, QStringList *names)
{
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    auto identStart = [](QChar c) { return c.isLetter() || c == u'_'; };
    auto identPart = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; };
    for (qsizetype i = 0; i < n;) {
        QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += sql.mid(i, j - i + 1);
            i = j + 1;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            qsizetype j = sql.indexOf(u'\n', i);
            if (j < 0)
                j = n;
            out += sql.mid(i, j - i);
            i = j;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            qsizetype j = sql.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out += sql.mid(i, j - i);
            i = j;
        } else if (c == u':' && i + 1 < n && identStart(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && identPart(sql[j]))
                ++j;
            names->append(sql.mid(i + 1, j - i - 1).toUpper());
            out += u'?';
            i = j;
        } else if (c == u'?') {
            names->append(QString());
            out += c;
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

namespace {

std::mutex g_planMutex;
std::vector<PlanWatch::Entry> *g_planEntries = nullptr;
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

PlanWatch::PlanWatch()
{
    std::lock_guard lock(g_planMutex);
    if (g_planEntries)
        throw Error(QStringLiteral("Ya hay una revisión de planes en curso."));
    g_planEntries = new std::vector<Entry>;
    ++g_planWatch;
}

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
            columns->names << QString::fromUtf8(alias && *alias ? alias : field);
        }
        impl->columns = std::move(columns);
        impl->outBuf.assign(out->getMessageLength(st), 0);
    });
    impl->described = describe(impl->status.get(), impl->describedIn);
    impl->out = describe(impl->status.get(), impl->outMeta);
    if (raw)
        for (size_t i = 0; i < impl->described.size(); ++i)
            impl->names << QString();
    impl->values.assign(impl->described.size(), Value());
    {
        std::lock_guard lock(g_planMutex);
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
    d.affected = -1; // asked of the engine only when wanted
    return hasOut ? d.decodeRow() : Row();
}

int Statement::affectedRows() const
{
    Impl &d = *m_impl;
    if (d.affected < 0)
        d.affected = call(d.status.get(), [&](auto *st) { return int(d.stmt->getAffectedRecords(st)); });
    return d.affected;
}

void Statement::open()
{
    Impl &d = *m_impl;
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
    m_impl->trimChar = !keep;
}

} // namespace db
