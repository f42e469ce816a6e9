/*
 * Writes and reads fixed date and time texts. formatPattern splits a pattern into quoted text,
 * literal characters and runs of one letter, hands each run to formatToken, and returns an empty
 * text as soon as a run needs an invalid date or time. Parsing goes through readFields, which
 * reads digit fields between one separator and needs the whole text consumed, before QDate and
 * QTime reject values out of range.
 */
#include "dates.h"

#include <QList>
#include <array>
#include <initializer_list>
#include <utility>
#include <stdexcept>

namespace text {
namespace {

constexpr std::array<const char *, 12> kMonthNames = {
    "ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sep", "oct", "nov", "dic"};

// Zero-pads to `width` digits: 7 gives "07" with width 2 and "7" with width 1.
QString number(int v, int width)
{
    return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0'));
}

// One run of `count` equal letters (lower-cased) of a pattern; nothing when the date or
// time it shows is not valid.
std::optional<QString> formatToken(char16_t letter, qsizetype count, QDate date, QTime time)
{
    const bool dateField = letter == u'd' || letter == u'm' || letter == u'y';
    const bool known = dateField || letter == u'h' || letter == u'n' || letter == u's';
    // Year runs must be 2 or 4 letters, month runs 1 to 3, every other letter 1 or 2; this check
    // comes before the validity test, so a bad pattern throws even for a null value.
    const bool fits = letter == u'y' ? (count == 2 || count == 4)
                                     : (count <= 2 || (letter == u'm' && count == 3));
    if (!known || !fits)
        throw std::invalid_argument("unsupported date pattern");
    // Only the part the letter shows is checked, which is why formatTime can pass a null date and
    // formatDate a midnight time.
    if (dateField ? !date.isValid() : !time.isValid())
        return std::nullopt;
    const int width = int(count);
    switch (letter) {
    case u'd':
        return number(date.day(), width);
    case u'm':
        if (count == 3)
            return QString::fromLatin1(kMonthNames[size_t(date.month() - 1)]);
        return number(date.month(), width);
    case u'y':
        // Year 2024 gives "24" with "yy" and "2024" with "yyyy"; year 99 with "yyyy" gives "0099".
        return count == 2 ? number(date.year() % 100, 2) : number(date.year(), 4);
    case u'h':
        return number(time.hour(), width);
    case u'n':
        return number(time.minute(), width);
    default:
        return number(time.second(), width);
    }
}

// Reads 1..maxDigits ASCII digits at `pos` and moves past them.
std::optional<int> readNumber(QStringView s, qsizetype &pos, int minDigits, int maxDigits)
{
    int value = 0, digits = 0;
    // Stops at maxDigits even when more digits follow, leaving them for the caller to refuse:
    // "123/..." reads 12 and then finds '3' where the separator should be.
    while (pos < s.size() && digits < maxDigits && s[pos] >= u'0' && s[pos] <= u'9') {
        value = value * 10 + (s[pos].unicode() - u'0');
        ++pos;
        ++digits;
    }
    if (digits < minDigits)
        return std::nullopt;
    return value;
}

// Numbers separated by `separator`, the whole of `s`; {min, max} digits for each.
std::optional<QList<int>> readFields(QStringView s, QChar separator,
                                     std::initializer_list<std::pair<int, int>> widths)
{
    QList<int> out;
    qsizetype pos = 0;
    for (auto [minDigits, maxDigits] : widths) {
        if (!out.isEmpty()) {
            if (pos >= s.size() || s[pos] != separator)
                return std::nullopt;
            ++pos;
        }
        auto v = readNumber(s, pos, minDigits, maxDigits);
        if (!v)
            return std::nullopt;
        out.append(*v);
    }
    if (pos != s.size())
        return std::nullopt;
    return out;
}

} // namespace

QString formatPattern(QDate date, QTime time, QStringView pattern)
{
    QString out;
    bool afterHour = false;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        // Text up to the next quote of the same kind is copied; with no closing quote the rest of
        // the pattern is copied and `i` passes the end, which ends the loop.
        if (c == u'\'' || c == u'"') {
            const qsizetype close = pattern.indexOf(c, i + 1);
            const qsizetype end = close < 0 ? pattern.size() : close;
            out += pattern.mid(i + 1, end - i - 1);
            i = end + 1;
        } else if (c.isLetter()) {
            const QChar lower = c.toLower();
            qsizetype j = i + 1;
            while (j < pattern.size() && pattern[j].toLower() == lower)
                ++j;
            char16_t letter = lower.unicode();
            // Only a one- or two-letter 'm' right after an hour run means minutes. afterHour is
            // changed by letter runs alone, so it survives ':' and quoted text: "hh:mm" shows
            // minutes, "hh:mmm" a month name, and "hh:ss:mm" a month.
            if (letter == u'm' && afterHour && j - i <= 2)
                letter = u'n'; // "hh:mm" shows minutes
            const auto token = formatToken(letter, j - i, date, time);
            if (!token)
                return QString();
            out += *token;
            afterHour = lower == u'h';
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

QString formatDate(QDate date)
{
    return formatPattern(date, QTime(0, 0), u"dd/mm/yyyy");
}

QString formatTime(QTime time)
{
    return formatPattern(QDate(), time, u"hh:nn:ss");
}

QString formatDateTime(const QDateTime &dt)
{
    return formatPattern(dt.date(), dt.time(), u"dd/mm/yyyy hh:nn:ss");
}

QString dateStamp(QDate date)
{
    return formatPattern(date, QTime(0, 0), u"dd_mm_yy");
}

QString timeStamp(QTime time)
{
    return formatPattern(QDate(), time, u"hh_nn");
}

QString logStamp(const QDateTime &dt)
{
    return formatPattern(dt.date(), dt.time(), u"dd_mmm_yyyy_hh_nn");
}

std::optional<QDate> parseDate(QStringView s)
{
    // Day and month take 1 or 2 digits, the year exactly 4: "1/2/2024" passes, "01/02/24" does
    // not.
    const auto f = readFields(s, u'/', {{1, 2}, {1, 2}, {4, 4}});
    if (!f)
        return std::nullopt;
    const QDate d((*f)[2], (*f)[1], (*f)[0]);
    // QDate refuses days the month lacks, so 31/02/2024 and 29/02/2023 end here.
    if (!d.isValid())
        return std::nullopt;
    return d;
}

std::optional<QTime> parseTime(QStringView s)
{
    const auto f = readFields(s, u':', {{1, 2}, {1, 2}, {1, 2}});
    // Checked before building the QTime, so 24:00:00 or 10:60:00 gives nothing.
    if (!f || !QTime::isValid((*f)[0], (*f)[1], (*f)[2]))
        return std::nullopt;
    return QTime((*f)[0], (*f)[1], (*f)[2]);
}

std::optional<QDateTime> parseDateTime(QStringView s)
{
    // Split at the first blank; any second blank falls into the time text, which readFields
    // refuses.
    const qsizetype blank = s.indexOf(u' ');
    if (blank < 0)
        return std::nullopt;
    const auto date = parseDate(s.left(blank));
    const auto time = parseTime(s.mid(blank + 1));
    if (!date || !time)
        return std::nullopt;
    const QDateTime dt(*date, *time);
    if (!dt.isValid())
        return std::nullopt;
    return dt;
}

std::optional<CaptureStamp> parseCaptureStamp(QStringView s)
{
    const std::optional<QDateTime> dt = parseDateTime(s);
    if (!dt)
        return std::nullopt;
    return CaptureStamp{dt->date(), dt->time(), *dt};
}

QString formatCaptureStamp(const QDateTime &dt)
{
    return formatDateTime(dt);
}

} // namespace text
