/*
 * Checks the number text helpers. It covers strict parsing to double or Decimal with a separator
 * or NumberFormat, and half-to-even rounding done on the decimal text. It also covers pattern
 * formatting in the invariant and Spanish formats, and shortest round-trip text. As formatGrouped
 * shows, kSpanish uses ',' for decimals and '.' for groups.
 */
#include "text/numbers.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

namespace {

using text::Decimal;
using text::NumberFormat;

const NumberFormat kSpanish{u',', u'.'};

TEST(Numbers, AcceptedNumberTexts)
{
    struct Case {
        const char16_t *text;
        QChar decimal;
        double value;
    };
    // A leading sign, a missing integer or fraction part and leading zeros are accepted; a
    // 30-digit integer is read as the nearest double.
    const Case cases[] = {
        {u"1", u'.', 1},        {u"-2.5", u'.', -2.5},   {u"+0.5", u'.', 0.5},
        {u".5", u'.', 0.5},     {u"5.", u'.', 5},        {u"007", u'.', 7},
        {u"-0", u'.', 0},       {u"1,5", u',', 1.5},     {u"1234,50", u',', 1234.5},
        {u"0.1", u'.', 0.1},    {u"123456789012345678901234567890", u'.', 1.2345678901234568e29},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(text::parseNumber(c.text, c.decimal), c.value);
    }
    // A NumberFormat supplies the decimal separator in place of the QChar.
    EXPECT_EQ(text::parseNumber(u"1,5", kSpanish), 1.5);
}

TEST(Numbers, RefusedNumberTexts)
{
    struct Case {
        const char16_t *text;
        QChar decimal;
    };
    // parseNumber and parseDecimal both refuse blanks, grouping marks, exponents, hex, NaN and
    // infinity words, doubled or trailing signs, non-ASCII digits and a digit used as separator.
    const Case cases[] = {
        {u"", u'.'},        {u" 1", u'.'},       {u"1 ", u'.'},       {u"1 000", u'.'},
        {u"nan", u'.'},     {u"NaN", u'.'},      {u"inf", u'.'},      {u"-inf", u'.'},
        {u"infinity", u'.'}, {u"0x10", u'.'},    {u"1e3", u'.'},      {u"1E3", u'.'},
        {u"1,5", u'.'},     {u"1.5", u','},      {u"1.234,5", u','},  {u"1,234.5", u'.'},
        {u"1.2.3", u'.'},   {u"-", u'.'},        {u"+", u'.'},        {u".", u'.'},
        {u"--1", u'.'},     {u"+-1", u'.'},      {u"1-", u'.'},       {u"\u0661", u'.'}, // Arabic-Indic 1
        {u"\uFF11", u'.'},  // full-width 1
        {u"1", u'1'},       // a digit is no separator
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(text::parseNumber(c.text, c.decimal), std::nullopt);
        EXPECT_EQ(text::parseDecimal(c.text, c.decimal), std::nullopt);
    }
    // Beyond the double range.
    EXPECT_EQ(text::parseNumber(QString(400, u'9')), std::nullopt);
}

TEST(Numbers, DecimalTextsKeepTheirDecimals)
{
    // parseDecimal keeps the written decimals: -1234,50 becomes -123450 units at scale 2.
    const auto d = text::parseDecimal(u"-1234,50", kSpanish);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->units(), -123450);
    EXPECT_EQ(d->scale(), 2);
}

TEST(Numbers, RoundHalfEvenOnTheDecimalText)
{
    struct Case {
        double v;
        int decimals;
        double expected;
    };
    // 9.995 carries to 10, 2.4999 and 2.5001 go to the nearest whole number, and 1e300 at two
    // decimals comes back unchanged.
    const Case cases[] = {
        {2.5, 0, 2},          {3.5, 0, 4},          {-2.5, 0, -2},        {-3.5, 0, -4},
        {0.5, 0, 0},          {1.5, 0, 2},          {0.125, 2, 0.12},     {0.375, 2, 0.38},
        {2.675, 2, 2.68},     // binary rounding would give 2.67
        {1.005, 2, 1.0},      {1.015, 2, 1.02},     {0.1 + 0.2, 2, 0.3},  {1234.5678, 3, 1234.568},
        {9.995, 2, 10.0},     {2.5, 5, 2.5},        {2.4999, 0, 2},       {2.5001, 0, 3},
        {1e300, 2, 1e300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.v << " at " << c.decimals);
        EXPECT_EQ(text::roundHalfEven(c.v, c.decimals), c.expected);
    }
    // A negative value that rounds to zero gives +0, not -0. NaN passes through, and negative
    // decimals throw.
    const double negZero = text::roundHalfEven(-0.001, 2);
    EXPECT_EQ(negZero, 0.0);
    EXPECT_FALSE(std::signbit(negZero));
    EXPECT_TRUE(std::isnan(text::roundHalfEven(std::nan(""), 2)));
    EXPECT_THROW(text::roundHalfEven(1.0, -1), std::invalid_argument);
}

TEST(Numbers, GroupedWithTwoDecimals)
{
    // invariant() uses '.' for decimals and ',' for groups, as the expected texts show.
    const NumberFormat f = NumberFormat::invariant();
    // Two decimals by default, rounded half to even on the text: 999.995 carries into a new group
    // and -0.004 loses its sign.
    const std::pair<double, const char *> cases[] = {
        {1234567.891, "1,234,567.89"}, {-1234567.891, "-1,234,567.89"}, {0, "0.00"},
        {-0.004, "0.00"},              {123, "123.00"},                 {1000, "1,000.00"},
        {999.995, "1,000.00"},         {0.125, "0.12"},                 {-0.5, "-0.50"},
        {100000, "100,000.00"},
    };
    for (const auto &[v, s] : cases) {
        SCOPED_TRACE(v);
        EXPECT_EQ(text::formatGrouped(v, f), QString::fromLatin1(s));
        EXPECT_EQ(text::formatFloat(v, u"#,##0.00", f), QString::fromLatin1(s));
        // #,#0.00 still groups by three, giving the same text as #,##0.00.
        EXPECT_EQ(text::formatFloat(v, u"#,#0.00", f), QString::fromLatin1(s));
    }
    EXPECT_EQ(text::formatGrouped(1234.5, kSpanish), u"1.234,50");
    // A third argument sets the decimals; 0 rounds 1234.5 to the even 1234.
    EXPECT_EQ(text::formatGrouped(1234.5, f, 0), u"1,234");
}

TEST(Numbers, OtherPatterns)
{
    struct Case {
        double v;
        const char16_t *pattern;
        const char *expected;
    };
    // 0 forces a digit and # adds one only when needed. 0000#0.00 pads 5 to six integer digits,
    // 0.## drops trailing zeros and 0.0# keeps at least one decimal.
    const Case cases[] = {
        {1234.5, u"0.00", "1234.50"},    {-7.125, u"0.00", "-7.12"},
        {5, u"0000#0.00", "000005.00"},  {1234567, u"0000#0.00", "1234567.00"},
        {2.5, u"0.##", "2.5"},           {3, u"0.##", "3"},         {2.125, u"0.##", "2.12"},
        {2.5, u"0", "2"},                {3.5, u"0", "4"},          {1234.5, u"#,##0", "1,234"},
        {2.5, u"0.0#", "2.5"},           {2, u"0.0#", "2.0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.pattern).toStdString());
        EXPECT_EQ(text::formatFloat(c.v, c.pattern), QString::fromLatin1(c.expected));
    }
    // formatFixed defaults to '.' and two decimals, as 0.125 giving 0.12 shows.
    EXPECT_EQ(text::formatFixed(2.5, u',', 2), u"2,50");
    EXPECT_EQ(text::formatFixed(0.125), u"0.12");
    EXPECT_EQ(text::formatFixed(2.5, u'.', 0), u"2");
    // Non-finite values print as NAN or -INF. An exponent, a second section or a second decimal
    // point in the pattern throws.
    EXPECT_EQ(text::formatFloat(std::nan(""), u"0.00"), u"NAN");
    EXPECT_EQ(text::formatFloat(-std::numeric_limits<double>::infinity(), u"0.00"), u"-INF");
    EXPECT_THROW(text::formatFloat(1.0, u"0.00E+00"), std::invalid_argument);
    EXPECT_THROW(text::formatFloat(1.0, u"0;(0)"), std::invalid_argument);
    EXPECT_THROW(text::formatFloat(1.0, u"0.0.0"), std::invalid_argument);
}

TEST(Numbers, DecimalValuesFormatExactly)
{
    // All 19 digits of INT64_MAX come out exact, and -0.125 and -0.135 round half to even at two
    // decimals.
    EXPECT_EQ(text::formatFloat(Decimal(123456789, 2), u"#,##0.00"), u"1,234,567.89");
    EXPECT_EQ(text::formatFloat(Decimal(-125, 3), u"0.00"), u"-0.12");
    EXPECT_EQ(text::formatFloat(Decimal(-135, 3), u"0.00", kSpanish), u"-0,14");
    EXPECT_EQ(text::formatFloat(Decimal(INT64_MAX, 0), u"#,##0"), u"9,223,372,036,854,775,807");
}

TEST(Numbers, ShortestText)
{
    // Shortest text uses no exponent, even for 1e20 and 1e-7, prints -0.0 as 0 and parses back to
    // the same double.
    const std::pair<double, const char *> cases[] = {
        {2.5, "2.5"},   {3, "3"},          {-0.0, "0"},    {-0.125, "-0.125"},
        {0.1 + 0.2, "0.30000000000000004"}, {1e20, "100000000000000000000"}, {1e-7, "0.0000001"},
    };
    for (const auto &[v, s] : cases) {
        SCOPED_TRACE(s);
        EXPECT_EQ(text::formatShortest(v), QString::fromLatin1(s));
        EXPECT_EQ(text::parseNumber(text::formatShortest(v)), v);
    }
    // The separator argument changes only the decimal mark, and 1/3 still round-trips with ','.
    EXPECT_EQ(text::formatShortest(2.5, u','), u"2,5");
    EXPECT_EQ(text::parseNumber(text::formatShortest(1.0 / 3, u','), u','), 1.0 / 3);
}

} // namespace
