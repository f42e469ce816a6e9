#pragma once
// An exact fixed-point number: `units` scaled by 10^-scale. Firebird's NUMERIC and DECIMAL
// arrive as such scaled integers; quantities and money stay exact through sums.
#include <QString>
#include <compare>
#include <cstdint>
#include <optional>

namespace text {

class Decimal {
public:
    constexpr Decimal() = default;
    constexpr Decimal(std::int64_t units, int scale) : m_units(units), m_scale(scale) {}
    static Decimal fromInt(std::int64_t v) { return Decimal(v, 0); }
    // Nearest value with `scale` decimals, ties to even.
    static Decimal fromDouble(double v, int scale);
    // Strict: optional sign, digits, optional '.' (or `separator`) and digits. No exponent,
    // no "nan"/"inf", no hex, no thousands separators, no blanks.
    static std::optional<Decimal> parse(const QString &s, QChar separator = u'.');

    std::int64_t units() const { return m_units; }
    int scale() const { return m_scale; }
    double toDouble() const;
    // Same value at another scale; fewer decimals round half to even.
    Decimal rescaled(int scale) const;
    // Canonical text with '.' and exactly scale() decimals ("-12.50").
    QString toString() const;
    bool isZero() const { return m_units == 0; }

    Decimal operator+(const Decimal &o) const;
    Decimal operator-(const Decimal &o) const;
    Decimal operator-() const { return Decimal(-m_units, m_scale); }
    Decimal &operator+=(const Decimal &o) { return *this = *this + o; }
    Decimal &operator-=(const Decimal &o) { return *this = *this - o; }
    // Product at the larger of the two scales, half to even.
    Decimal operator*(const Decimal &o) const;

    bool operator==(const Decimal &o) const;
    std::strong_ordering operator<=>(const Decimal &o) const;

private:
    std::int64_t m_units = 0;
    int m_scale = 0;
};

} // namespace text
