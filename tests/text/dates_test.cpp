/*
 * Checks the date and time text helpers. It covers fixed display and stamp formats, Spanish month
 * abbreviations in log stamps, and pattern formatting with quoted literals and refused patterns.
 * It also covers strict parsing of dates, times, date-times and capture stamps, and formatting
 * then parsing back. kDay and kTime have single-digit fields, so padded and unpadded output
 * differ.
 */
#include "text/dates.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

const QDate kDay(2024, 2, 9);
const QTime kTime(7, 5, 3);

TEST(Dates, SystemFormats)
{
    EXPECT_EQ(text::formatDate(kDay), u"09/02/2024");
    EXPECT_EQ(text::formatTime(kTime), u"07:05:03");
    // Milliseconds are dropped, not rounded: 23:59:59.999 stays 23:59:59.
    EXPECT_EQ(text::formatTime(QTime(23, 59, 59, 999)), u"23:59:59");
    EXPECT_EQ(text::formatDateTime(QDateTime(kDay, kTime)), u"09/02/2024 07:05:03");
    // Stamps use two-digit years and underscores, and timeStamp keeps only hours and minutes.
    EXPECT_EQ(text::dateStamp(kDay), u"09_02_24");
    EXPECT_EQ(text::timeStamp(kTime), u"07_05");
    // logStamp spells the month in Spanish: December gives dic.
    EXPECT_EQ(text::logStamp(QDateTime(QDate(2024, 12, 16), QTime(21, 30))), u"16_dic_2024_21_30");
    // Null date, time and date-time values format as empty text.
    EXPECT_EQ(text::formatDate(QDate()), u"");
    EXPECT_EQ(text::formatTime(QTime()), u"");
    EXPECT_EQ(text::formatDateTime(QDateTime()), u"");
}

TEST(Dates, SpanishMonthNames)
{
    const char *names[] = {"ene", "feb", "mar", "abr", "may", "jun",
                           "jul", "ago", "sep", "oct", "nov", "dic"};
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(text::logStamp(QDateTime(QDate(2023, m, 1), QTime(8, 0))),
                  QStringLiteral("01_%1_2023_08_00").arg(QLatin1String(names[m - 1])));
}

TEST(Dates, Patterns)
{
    struct Case {
        const char16_t *pattern;
        const char *expected;
    };
    // Text in single or double quotes is copied literally. mm right after hh gives minutes and
    // elsewhere the month. nn gives minutes.
    const Case cases[] = {
        {u"DD/MM/YYYY H:M:SS", "09/02/2024 7:5:03"}, // M after H is minutes
        {u"DD/MM/YYYY H:M:S", "09/02/2024 7:5:3"},
        {u"d/m/yy", "9/2/24"},
        {u"hh:mm", "07:05"},
        {u"'Hora' hh\"h\"", "Hora 07h"},
        {u"'Log_Fecha_'dd_mm_yy'_Hora_'hh_nn'.txt'", "Log_Fecha_09_02_24_Hora_07_05.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.pattern).toStdString());
        EXPECT_EQ(text::formatPattern(kDay, kTime, c.pattern), QString::fromUtf8(c.expected));
    }
    // Patterns with an unknown field width or token, such as yyy, ddd or am, or with unquoted
    // letters, throw std::invalid_argument.
    EXPECT_THROW(text::formatPattern(kDay, kTime, u"dd/mm/yyy"), std::invalid_argument);
    EXPECT_THROW(text::formatPattern(kDay, kTime, u"ddd"), std::invalid_argument);
    EXPECT_THROW(text::formatPattern(kDay, kTime, u"hh:nn am"), std::invalid_argument);
    EXPECT_THROW(text::formatPattern(kDay, kTime, u"Fecha_dd"), std::invalid_argument); // unquoted text
}

TEST(Dates, ParsingDates)
{
    struct Case {
        const char16_t *text;
        QDate date; // invalid: refused
    };
    // Day and month take one or two digits and the year exactly four, with slashes and no blanks
    // or signs. 29 February exists in 2024 and 2000 but not in 2023 or 1900, since 1900 is a
    // century not divisible by 400.
    const Case cases[] = {
        {u"09/02/2024", QDate(2024, 2, 9)},
        {u"9/2/2024", QDate(2024, 2, 9)},
        {u"29/02/2024", QDate(2024, 2, 29)}, // leap day
        {u"29/02/2000", QDate(2000, 2, 29)},
        {u"31/12/9999", QDate(9999, 12, 31)},
        {u"29/02/2023", {}},  {u"29/02/1900", {}}, {u"31/02/2024", {}}, {u"31/04/2024", {}},
        {u"00/01/2024", {}},  {u"01/00/2024", {}}, {u"01/13/2024", {}}, {u"01/01/0000", {}},
        {u"01/01/24", {}},    {u"001/01/2024", {}}, {u"01/01/02024", {}}, {u"01-01-2024", {}},
        {u" 01/01/2024", {}}, {u"01/01/2024 ", {}}, {u"01/01/2024/", {}}, {u"", {}},
        {u"aa/01/2024", {}},  {u"+1/01/2024", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        const auto d = text::parseDate(c.text);
        // A default QDate in the table marks a refused text, so has_value must match the expected
        // date's validity.
        EXPECT_EQ(d.has_value(), c.date.isValid());
        if (d) {
            EXPECT_EQ(*d, c.date);
        }
    }
}

TEST(Dates, ParsingTimes)
{
    struct Case {
        const char16_t *text;
        QTime time;
    };
    // Seconds are required, hours run from 0 to 23, and hours with three digits, fractions and
    // other separators are refused.
    const Case cases[] = {
        {u"07:05:03", QTime(7, 5, 3)}, {u"7:5:3", QTime(7, 5, 3)},   {u"23:59:59", QTime(23, 59, 59)},
        {u"00:00:00", QTime(0, 0)},    {u"24:00:00", {}},            {u"10:60:00", {}},
        {u"10:00:60", {}},             {u"10:00", {}},               {u"10:00:00.5", {}},
        {u"100:00:00", {}},            {u"10:00:00:", {}},           {u"10.00.00", {}},
        {u"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        const auto t = text::parseTime(c.text);
        EXPECT_EQ(t.has_value(), c.time.isValid());
        if (t) {
            EXPECT_EQ(*t, c.time);
        }
    }
}

TEST(Dates, ParsingDateTimes)
{
    // Date and time are joined by exactly one space; unpadded fields are allowed as in parseDate
    // and parseTime.
    EXPECT_EQ(text::parseDateTime(u"29/02/2024 23:59:59"), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)));
    EXPECT_EQ(text::parseDateTime(u"9/2/2024 7:05:03"), QDateTime(kDay, kTime));
    const char16_t *refused[] = {
        u"29/02/2024",           u"29/02/2024  10:00:00", u"29/02/2024T10:00:00",
        u"31/02/2024 10:00:00",  u"29/02/2024 25:00:00",  u" 29/02/2024 10:00:00",
        u"29/02/2024 10:00:00 ", u"",
    };
    for (const char16_t *s : refused) {
        SCOPED_TRACE(QString::fromUtf16(s).toStdString());
        EXPECT_EQ(text::parseDateTime(s), std::nullopt);
    }
    const QDateTime stamp(QDate(2023, 11, 30), QTime(18, 4, 59));
    // A stamp formatted by formatDateTime parses back to the same value.
    EXPECT_EQ(text::parseDateTime(text::formatDateTime(stamp)), stamp);
}

TEST(Dates, CaptureStamps)
{
    // A capture stamp needs the slash date, one space and seconds, and gives the date, the time
    // and their combination.
    const auto stamp = text::parseCaptureStamp(u"09/02/2024 07:05:03");
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->date, QDate(2024, 2, 9));
    EXPECT_EQ(stamp->time, QTime(7, 5, 3));
    EXPECT_EQ(stamp->dateTime, QDateTime(QDate(2024, 2, 9), QTime(7, 5, 3)));
    for (const char16_t *s : {u"09/02/2024", u"09/02/2024 07:05", u"09/02/2024  07:05:03", u"2024-02-09 07:05:03",
                              u"31/02/2024 07:05:03", u""}) {
        SCOPED_TRACE(QString::fromUtf16(s).toStdString());
        EXPECT_FALSE(text::parseCaptureStamp(s));
    }
    // The 900 ms are dropped rather than rounding up to :04, and an invalid date-time gives empty
    // text.
    EXPECT_EQ(text::formatCaptureStamp(QDateTime(QDate(2024, 2, 9), QTime(7, 5, 3, 900))), u"09/02/2024 07:05:03");
    EXPECT_EQ(text::formatCaptureStamp(QDateTime()), QString());
}

} // namespace
