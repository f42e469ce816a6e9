/*
 * Checks Decimal, a count of 64-bit units with a scale of decimal digits that the tests keep
 * between 0 and 18. It covers strict parsing with a chosen separator, canonical text, exact sums,
 * and half-to-even rounding of products. It also covers comparison across scales, rescaling,
 * conversion from and to double, and the exceptions for overflow and non-finite input.
 */
#include "text/decimal.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

namespace {

using text::Decimal;

TEST(Decimal, ParsingIsStrict)
{
    struct Case {
        const char16_t *text;
        QChar separator;
        std::optional<Decimal> value;
    };
    // Decimal(units, scale) stands for units / 10^scale. The given separator is the only decimal
    // mark accepted: no grouping, exponent, blanks or words. The units must fit 64 bits with at
    // most 18 decimals.
    const Case cases[] = {
        {u"12", u'.', Decimal(12, 0)},
        {u"-12.50", u'.', Decimal(-1250, 2)},
        {u"+0.005", u'.', Decimal(5, 3)},
        {u".5", u'.', Decimal(5, 1)},
        {u"5.", u'.', Decimal(5, 0)},
        {u"007", u'.', Decimal(7, 0)},
        {u"1,25", u',', Decimal(125, 2)},
        {u"9223372036854775807", u'.', Decimal(INT64_MAX, 0)},
        {u"-9223372036854775808", u'.', Decimal(INT64_MIN, 0)},
        {u"0.000000000000000001", u'.', Decimal(1, 18)},
        {u"9223372036854775808", u'.', std::nullopt},   // beyond 64 bits
        {u"0.0000000000000000001", u'.', std::nullopt}, // 19 decimals
        {u"", u'.', std::nullopt},
        {u"-", u'.', std::nullopt},
        {u".", u'.', std::nullopt},
        {u"1.2.3", u'.', std::nullopt},
        {u"1,25", u'.', std::nullopt},
        {u"1.25", u',', std::nullopt},
        {u"1,234.5", u'.', std::nullopt},
        {u" 1", u'.', std::nullopt},
        {u"1e3", u'.', std::nullopt},
        {u"nan", u'.', std::nullopt},
    };
    for (const Case &c : cases) {
        const QString s = QString::fromUtf16(c.text);
        SCOPED_TRACE(s.toStdString());
        const auto d = Decimal::parse(s, c.separator);
        // Units and scale are checked separately, so "-12.50" must keep scale 2 and not come back
        // as -125 at scale 1.
        ASSERT_EQ(d.has_value(), c.value.has_value());
        if (d) {
            EXPECT_EQ(d->units(), c.value->units());
            EXPECT_EQ(d->scale(), c.value->scale());
        }
    }
}

TEST(Decimal, CanonicalText)
{
    // toString pads to the scale and keeps the sign on values above -1, as in -0.005.
    const std::pair<Decimal, const char *> cases[] = {
        {Decimal(-1250, 2), "-12.50"}, {Decimal(5, 3), "0.005"}, {Decimal(-5, 3), "-0.005"},
        {Decimal(0, 2), "0.00"},       {Decimal(42, 0), "42"},   {Decimal(INT64_MIN, 0), "-9223372036854775808"},
    };
    for (const auto &[d, s] : cases)
        EXPECT_EQ(d.toString(), QString::fromLatin1(s));
}

TEST(Decimal, SumsStayExact)
{
    // A default Decimal starts at zero, and ten additions of 0.1 reach exactly 1.
    Decimal sum;
    for (int i = 0; i < 10; ++i)
        sum += *Decimal::parse(QStringLiteral("0.1"));
    EXPECT_EQ(sum, Decimal::fromInt(1));
    // The result keeps the larger scale: 1.10 - 0.2 gives 0.90, not 0.9.
    EXPECT_EQ((*Decimal::parse(QStringLiteral("1.10")) - *Decimal::parse(QStringLiteral("0.2"))).toString(), u"0.90");
    // A product keeps the larger factor scale: 2.50 × 1.5 = 3.750 shows as 3.75 at scale 2.
    EXPECT_EQ((Decimal(250, 2) * Decimal(15, 1)).toString(), u"3.75");
    EXPECT_EQ((Decimal(5, 2) * Decimal(5, 1)).toString(), u"0.02"); // 0.025, half to even
    // 0.075 ties to 0.08 because 8 is even, and the negative case mirrors it.
    EXPECT_EQ((Decimal(15, 2) * Decimal(5, 1)).toString(), u"0.08"); // 0.075
    EXPECT_EQ((Decimal(-15, 2) * Decimal(5, 1)).toString(), u"-0.08");
}

TEST(Decimal, ComparisonAcrossScales)
{
    // Values are compared, not representations: 1.0 equals 1, -1 < -0.99 and 1.001 > 1.00.
    EXPECT_EQ(Decimal(10, 1), Decimal(1, 0));
    EXPECT_LT(Decimal(-1, 0), Decimal(-99, 2));
    EXPECT_GT(Decimal(1001, 3), Decimal(100, 2));
}

TEST(Decimal, RescalingRoundsHalfToEven)
{
    struct Case {
        Decimal from;
        int scale;
        std::int64_t units;
    };
    // Ties go to the even neighbour (2.5 to 2, 3.5 to 4, 0.125 to 0.12) and others to the nearest
    // (0.1251 to 0.13). Raising the scale multiplies the units: 1.2 at scale 3 is 1200.
    const Case cases[] = {
        {Decimal(25, 1), 0, 2},    {Decimal(35, 1), 0, 4},     {Decimal(-25, 1), 0, -2},
        {Decimal(-35, 1), 0, -4},  {Decimal(5, 1), 0, 0},      {Decimal(125, 3), 2, 12},
        {Decimal(135, 3), 2, 14},  {Decimal(1251, 4), 2, 13},  {Decimal(1249, 4), 2, 12},
        {Decimal(-1251, 4), 2, -13}, {Decimal(12, 1), 3, 1200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from.toString().toStdString());
        const Decimal r = c.from.rescaled(c.scale);
        EXPECT_EQ(r.units(), c.units);
        EXPECT_EQ(r.scale(), c.scale);
    }
}

TEST(Decimal, FromDoubleRoundsTheDecimalText)
{
    struct Case {
        double v;
        int scale;
        std::int64_t units;
    };
    // 0.1 + 0.2 still rounds to 0.30, 1.015 ties to 1.02 because 2 is even, and -0.001 at two
    // decimals gives 0 units.
    const Case cases[] = {
        {2.5, 0, 2},      {3.5, 0, 4},       {-2.5, 0, -2},   {0.125, 2, 12},
        {2.675, 2, 268},  // the double lies below 2.675; its text does not
        {1.005, 2, 100},  // a tie, kept digit even
        {1.015, 2, 102},  {0.1 + 0.2, 2, 30}, {1234.5678, 3, 1234568}, {-0.001, 2, 0},
        {12.0, 2, 1200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.v);
        const Decimal d = Decimal::fromDouble(c.v, c.scale);
        EXPECT_EQ(d.units(), c.units);
        EXPECT_EQ(d.scale(), c.scale);
    }
}

TEST(Decimal, ToDoubleIsCorrectlyRounded)
{
    // Each result must equal the nearest double of the decimal value exactly, compared with ==.
    EXPECT_EQ(Decimal(3, 1).toDouble(), 0.3);
    EXPECT_EQ(Decimal(-1250, 2).toDouble(), -12.5);
    // Beyond 2^53 a plain division would give 14495820535222.791.
    EXPECT_EQ(Decimal(144958205352227900, 4).toDouble(), 14495820535222.79);
}

TEST(Decimal, OverflowThrows)
{
    // max.rescaled(1) would need ten times INT64_MAX units, while rescaling to the same scale
    // leaves the units alone.
    const Decimal max(INT64_MAX, 0);
    EXPECT_THROW(max + Decimal(1, 0), std::overflow_error);
    EXPECT_THROW(Decimal(INT64_MIN, 0) - Decimal(1, 0), std::overflow_error);
    EXPECT_THROW(max.rescaled(1), std::overflow_error);
    EXPECT_THROW(max * Decimal(2, 0), std::overflow_error);
    EXPECT_THROW(Decimal(1, 0) + Decimal(1, 19), std::overflow_error); // scale out of range
    // 1e19 exceeds INT64_MAX, about 9.22e18, even at scale 0, and scale 19 is beyond the range.
    EXPECT_THROW(Decimal::fromDouble(1e19, 0), std::overflow_error);
    EXPECT_THROW(Decimal::fromDouble(1.0, 19), std::overflow_error);
    // NaN and infinity throw invalid_argument, not overflow_error.
    EXPECT_THROW(Decimal::fromDouble(std::nan(""), 2), std::invalid_argument);
    EXPECT_THROW(Decimal::fromDouble(std::numeric_limits<double>::infinity(), 2), std::invalid_argument);
    EXPECT_NO_THROW(max.rescaled(0));
}

} // namespace
