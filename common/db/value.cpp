#include "value.h"

#include "db/error.h"
#include "text/cp1252.h"
#include "text/flags.h"

#include <cmath>

namespace db {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

Error conversionError(const QString &what, const QString &to)
{
    return Error(QStringLiteral("No se puede convertir \"%1\" a %2.").arg(what, to));
}

Decimal parseDecimal(const QString &s)
{
    auto d = Decimal::parse(s.trimmed());
    if (!d)
        throw conversionError(s, QStringLiteral("número"));
    return *d;
}

} // namespace

std::int64_t Value::toInt64(std::int64_t fallback) const
{
    return std::visit(Overloaded{
        [&](const Null &) { return fallback; },
        [](std::int64_t v) { return v; },
        [](const Decimal &v) { return v.rescaled(0).units(); },
        [](double v) {
            if (!std::isfinite(v))
                throw conversionError(QString::number(v), QStringLiteral("entero"));
            return std::int64_t(std::llround(v));
        },
        [](bool v) { return std::int64_t(v ? 1 : 0); },
        [](const QString &v) { return parseDecimal(v).rescaled(0).units(); },
        [](const auto &) -> std::int64_t { throw Error(QStringLiteral("El valor no es un número.")); },
    }, m_v);
}

double Value::toDouble(double fallback) const
{
    return std::visit(Overloaded{
        [&](const Null &) { return fallback; },
        [](std::int64_t v) { return double(v); },
        [](const Decimal &v) { return v.toDouble(); },
        [](double v) { return v; },
        [](bool v) { return v ? 1.0 : 0.0; },
        [](const QString &v) { return parseDecimal(v).toDouble(); },
        [](const auto &) -> double { throw Error(QStringLiteral("El valor no es un número.")); },
    }, m_v);
}

Decimal Value::toDecimal(int scale) const
{
    return std::visit(Overloaded{
        [&](const Null &) { return Decimal(0, scale); },
        [&](std::int64_t v) { return Decimal(v, 0).rescaled(scale); },
        [&](const Decimal &v) { return v.rescaled(scale); },
        [&](double v) { return Decimal::fromDouble(v, scale); },
        [&](bool v) { return Decimal(v ? 1 : 0, 0).rescaled(scale); },
        [&](const QString &v) { return parseDecimal(v).rescaled(scale); },
        [](const auto &) -> Decimal { throw Error(QStringLiteral("El valor no es un número.")); },
    }, m_v);
}

bool Value::toBool(bool fallback) const
{
    return std::visit(Overloaded{
        [&](const Null &) { return fallback; },
        [](std::int64_t v) { return v != 0; },
        [](const Decimal &v) { return !v.isZero(); },
        [](double v) { return v != 0; },
        [](bool v) { return v; },
        [](const QString &v) {
            QString t = v.trimmed().toUpper();
            return text::isYes(t) || t == u"1" || t == u"TRUE" || t == u"T";
        },
        [](const auto &) -> bool { throw Error(QStringLiteral("El valor no es lógico.")); },
    }, m_v);
}

QString Value::toString() const
{
    return std::visit(Overloaded{
        [](const Null &) { return QString(); },
        [](std::int64_t v) { return QString::number(v); },
        [](const Decimal &v) { return v.toString(); },
        [](double v) { return QString::number(v, 'g', 17); },
        [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); },
        [](const QString &v) { return v; },
        [](const QDate &v) { return v.toString(QStringLiteral("dd/MM/yyyy")); },
        [](const QTime &v) { return v.toString(QStringLiteral("HH:mm:ss")); },
        [](const QDateTime &v) { return v.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")); },
        [](const Blob &v) { return text::fromCp1252(v.bytes); },
    }, m_v);
}

QDate Value::toDate() const
{
    if (auto d = std::get_if<QDate>(&m_v))
        return *d;
    if (auto t = std::get_if<QDateTime>(&m_v))
        return t->date();
    if (isNull())
        return {};
    throw Error(QStringLiteral("El valor no es una fecha."));
}

QTime Value::toTime() const
{
    if (auto t = std::get_if<QTime>(&m_v))
        return *t;
    if (auto t = std::get_if<QDateTime>(&m_v))
        return t->time();
    if (isNull())
        return {};
    throw Error(QStringLiteral("El valor no es una hora."));
}

QDateTime Value::toDateTime() const
{
    if (auto t = std::get_if<QDateTime>(&m_v))
        return *t;
    if (auto d = std::get_if<QDate>(&m_v))
        return QDateTime(*d, QTime(0, 0));
    if (isNull())
        return {};
    throw Error(QStringLiteral("El valor no es una fecha y hora."));
}

QByteArray Value::toBytes() const
{
    if (auto b = std::get_if<Blob>(&m_v))
        return b->bytes;
    if (auto s = std::get_if<QString>(&m_v))
        return text::toCp1252(*s);
    if (isNull())
        return {};
    return toString().toLatin1();
}

QVariant Value::toVariant() const
{
    return std::visit(Overloaded{
        [](const Null &) { return QVariant(); },
        [](std::int64_t v) { return QVariant(qlonglong(v)); },
        [](const Decimal &v) { return QVariant(v.toDouble()); },
        [](double v) { return QVariant(v); },
        [](bool v) { return QVariant(v); },
        [](const QString &v) { return QVariant(v); },
        [](const QDate &v) { return QVariant(v); },
        [](const QTime &v) { return QVariant(v); },
        [](const QDateTime &v) { return QVariant(v); },
        [](const Blob &v) { return QVariant(v.bytes); },
    }, m_v);
}

} // namespace db
