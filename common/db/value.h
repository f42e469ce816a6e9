#pragma once
// A typed column or parameter value. NUMERIC/DECIMAL are exact (text::Decimal), text is
// Unicode in the program and Windows-1252 bytes on the wire.
#include "text/decimal.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>
#include <cstdint>
#include <variant>

namespace db {

using text::Decimal;

struct Null {
    bool operator==(const Null &) const = default;
};

// A BLOB's bytes (binary blobs) or text (sub-type 1, decoded like any text).
struct Blob {
    QByteArray bytes;
    bool operator==(const Blob &) const = default;
};

class Value {
public:
    using Storage = std::variant<Null, std::int64_t, Decimal, double, bool, QString, QDate,
                                 QTime, QDateTime, Blob>;

    Value() = default;
    Value(Null) {}
    Value(int v) : m_v(std::int64_t(v)) {}
    Value(long v) : m_v(std::int64_t(v)) {}
    Value(long long v) : m_v(std::int64_t(v)) {}
    Value(Decimal v) : m_v(v) {}
    Value(double v) : m_v(v) {}
    Value(bool v) : m_v(v) {}
    Value(const QString &v) : m_v(v) {}
    Value(const char *v) : m_v(QString::fromUtf8(v)) {}
    Value(const QDate &v) : m_v(v) {}
    Value(const QTime &v) : m_v(v) {}
    Value(const QDateTime &v) : m_v(v) {}
    Value(Blob v) : m_v(std::move(v)) {}

    bool isNull() const { return std::holds_alternative<Null>(m_v); }
    const Storage &storage() const { return m_v; }

    // Conversions; a null gives the fallback. Text converts to numbers only when it is a
    // plain number ("12", "-3.5"); anything else throws db::Error.
    std::int64_t toInt64(std::int64_t fallback = 0) const;
    int toInt(int fallback = 0) const { return int(toInt64(fallback)); }
    double toDouble(double fallback = 0) const;
    Decimal toDecimal(int scale = 2) const;
    bool toBool(bool fallback = false) const;
    // Numbers as canonical text with '.', dates "dd/mm/yyyy", times "hh:mm:ss",
    // timestamps "dd/mm/yyyy hh:mm:ss", blobs as Windows-1252 text; null gives "".
    QString toString() const;
    QDate toDate() const;
    QTime toTime() const;
    QDateTime toDateTime() const;
    QByteArray toBytes() const;
    QVariant toVariant() const;

    bool operator==(const Value &o) const = default;

private:
    Storage m_v;
};

} // namespace db
