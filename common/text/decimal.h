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
    // `v` with `scale` (0..18) decimals: its shortest decimal text rounded half to even, the
    // rule of numbers.h (2.675 -> 2.68, 0.125 -> 0.12). Throws std::invalid_argument for
    // nan/inf, std::overflow_error when the value does not fit.
    static Decimal fromDouble(double v, int scale);
    // Strict: optional sign, digits, optional '.' (or `separator`) and digits, a digit on at
    // least one side of the separator ("5.", ".5"); at most 18 decimals. No exponent, no
    // "nan"/"inf", no hex, no thousands separators, no blanks; out of range gives nothing.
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
    // Product at the larger of the two scales, half to even. Arithmetic that leaves the
    // 64-bit range throws std::overflow_error.
    Decimal operator*(const Decimal &o) const;

    bool operator==(const Decimal &o) const;
    std::strong_ordering operator<=>(const Decimal &o) const;

private:
    std::int64_t m_units = 0;
    int m_scale = 0;
};

} // namespace text
