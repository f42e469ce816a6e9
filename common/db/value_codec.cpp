#include "db/value_codec.h"

#include "db/error.h"
#include "db/fb_internal.h"
#include "text/cp1252.h"

#include <ibase.h>
#include <iberror.h>

#include <algorithm>
#include <cstring>

namespace db::internal {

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

bool sameWireType(const Field &a, const Field &b)
{
    return a.type == b.type && a.scale == b.scale && a.length == b.length && a.charset == b.charset
           && (a.type != SQL_BLOB || a.subType == b.subType);
}

Field wireField(const Field &current, const Field &d, const Value &v, QByteArray *textBytes)
{
    Field f = current;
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

void putField(unsigned char *buf, const Field &f, const Value &v, const QByteArray &textBytes,
              const BlobWriter &writeBlob)
{
    unsigned char *p = buf + f.offset;
    auto *nullFlag = reinterpret_cast<short *>(buf + f.nullOffset);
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

Value getField(const unsigned char *buf, const Field &f, bool trimChar, const BlobReader &readBlob)
{
    const unsigned char *p = buf + f.offset;
    if (*reinterpret_cast<const short *>(buf + f.nullOffset))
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

} // namespace db::internal
