/*
 * Implements Decimal as a 64-bit count of units at a decimal scale, with powers of ten from a
 * table of 10^0..10^18. Sums rescale both operands to the larger scale; products and comparisons
 * work in 128 bits before narrowing, and every rounding to fewer decimals goes half to even
 * through divHalfEven. Conversions to and from double pass through the digit text of
 * decimal_digits.h.
 */
#include "decimal.h"

#include "decimal_digits.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace text {
namespace {

constexpr std::int64_t kPow10[] = {1LL, 10LL, 100LL, 1000LL, 10000LL, 100000LL, 1000000LL,
    10000000LL, 100000000LL, 1000000000LL, 10000000000LL, 100000000000LL, 1000000000000LL,
    10000000000000LL, 100000000000000LL, 1000000000000000LL, 10000000000000000LL,
    100000000000000000LL, 1000000000000000000LL};

// Every scale and scale difference passes through here, so one outside 0..18 surfaces as
// std::overflow_error when used.
std::int64_t pow10(int n)
{
    if (n < 0 || n > 18)
        throw std::overflow_error("decimal scale out of range");
    return kPow10[n];
}

std::int64_t mulChecked(std::int64_t a, std::int64_t b)
{
    std::int64_t r;
    if (__builtin_mul_overflow(a, b, &r))
        throw std::overflow_error("decimal overflow");
    return r;
}

std::int64_t addChecked(std::int64_t a, std::int64_t b)
{
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        throw std::overflow_error("decimal overflow");
    return r;
}

// a / b rounded half to even (b > 0).
__int128 divHalfEven(__int128 a, __int128 b)
{
    // Division truncates toward zero and the remainder takes the sign of `a`, so rounding steps
    // away from zero by `sign`. 35/10: q 3, r 5, an exact half with odd q, so 4. -25/10: q -2, r
    // -5, a half with even q, so -2.
    __int128 q = a / b, r = a % b;
    if (r == 0)
        return q;
    __int128 twice = (r < 0 ? -r : r) * 2;
    int sign = (a < 0) ? -1 : 1;
    if (twice > b || (twice == b && (q % 2 != 0)))
        q += sign;
    return q;
}

// The digits read as one integer (whole and fraction together); nothing when it does not
// fit 64 bits.
std::optional<std::int64_t> unitsOf(const DecimalDigits &d)
{
    __int128 units = 0;
    for (const std::string *part : {&d.whole, &d.fraction}) {
        for (char c : *part) {
            // The bound INT64_MAX + 1 lets the magnitude of INT64_MIN through for a negative text;
            // a positive 2^63 is turned away once the sign is applied.
            units = units * 10 + (c - '0');
            if (units > __int128(INT64_MAX) + 1)
                return std::nullopt;
        }
    }
    if (d.negative)
        units = -units;
    if (units > INT64_MAX)
        return std::nullopt;
    return std::int64_t(units);
}

std::int64_t narrow(__int128 v)
{
    if (v > INT64_MAX || v < INT64_MIN)
        throw std::overflow_error("decimal overflow");
    return std::int64_t(v);
}

} // namespace

Decimal Decimal::fromDouble(double v, int scale)
{
    if (!std::isfinite(v))
        throw std::invalid_argument("not a finite number");
    pow10(scale); // checks the scale
    // Rounds the double's shortest decimal text, as every number text of the program does:
    // 2.675 becomes 2.68 although the double itself lies just below 2.675.
    auto units = unitsOf(roundedDigits(shortestDigits(v), scale));
    if (!units)
        throw std::overflow_error("decimal overflow");
    return Decimal(*units, scale);
}

std::optional<Decimal> Decimal::parse(const QString &s, QChar separator)
{
    auto digits = scanDigits(s, separator);
    // The scale is the count of fraction digits as written: "1.50" becomes 150 at scale 2, "5."
    // becomes 5 at scale 0.
    if (!digits || digits->fraction.size() > 18)
        return std::nullopt;
    auto units = unitsOf(*digits);
    if (!units)
        return std::nullopt;
    return Decimal(*units, int(digits->fraction.size()));
}

double Decimal::toDouble() const
{
    // Both operands exact below 2^53, so the quotient is correctly rounded; beyond that the
    // text is read back, which rounds correctly too.
    constexpr std::int64_t kExact = std::int64_t(1) << 53;
    if (m_units > -kExact && m_units < kExact)
        return double(m_units) / double(pow10(m_scale));
    const QByteArray s = toString().toLatin1();
    double v = 0;
    std::from_chars(s.constData(), s.constData() + s.size(), v);
    return v;
}

Decimal Decimal::rescaled(int scale) const
{
    // Raising the scale multiplies and can overflow; lowering it divides half to even, so 1.25 at
    // scale 1 becomes 1.2 and 1.35 becomes 1.4.
    if (scale == m_scale)
        return *this;
    if (scale > m_scale)
        return Decimal(mulChecked(m_units, pow10(scale - m_scale)), scale);
    return Decimal(narrow(divHalfEven(m_units, pow10(m_scale - scale))), scale);
}

QString Decimal::toString() const
{
    // 128 bits so that negating INT64_MIN does not overflow; its magnitude 2^63 still fits
    // qulonglong.
    __int128 v = m_units;
    bool neg = v < 0;
    if (neg)
        v = -v;
    QString digits = QString::number(qulonglong(v));
    if (m_scale > 0) {
        // Padding keeps one digit before the point: 5 at scale 3 becomes "0005", then "0.005".
        if (digits.size() <= m_scale)
            digits = QString(m_scale - digits.size() + 1, u'0') + digits;
        digits.insert(digits.size() - m_scale, u'.');
    }
    return neg ? u'-' + digits : digits;
}

Decimal Decimal::operator+(const Decimal &o) const
{
    int s = std::max(m_scale, o.m_scale);
    return Decimal(addChecked(rescaled(s).m_units, o.rescaled(s).m_units), s);
}

Decimal Decimal::operator-(const Decimal &o) const
{
    return *this + (-o);
}

Decimal Decimal::operator*(const Decimal &o) const
{
    int s = std::max(m_scale, o.m_scale);
    __int128 p = __int128(m_units) * o.m_units; // scale m_scale + o.m_scale
    // The raw product carries the sum of the scales; dividing by 10^(smaller scale) leaves the
    // larger. 1.5 × 2.25: 15 × 225 = 3375 at scale 3, /10 is 337.5, half to even 338, so 3.38.
    int extra = m_scale + o.m_scale - s;
    return Decimal(narrow(divHalfEven(p, pow10(extra))), s);
}

bool Decimal::operator==(const Decimal &o) const
{
    return (*this <=> o) == std::strong_ordering::equal;
}

std::strong_ordering Decimal::operator<=>(const Decimal &o) const
{
    int s = std::max(m_scale, o.m_scale);
    // 64 bits times at most 10^18 fits 128 bits, and equal values at different scales (1.5, 1.50)
    // compare equal.
    __int128 a = __int128(m_units) * pow10(s - m_scale);
    __int128 b = __int128(o.m_units) * pow10(s - o.m_scale);
    return a <=> b;
}

} // namespace text
