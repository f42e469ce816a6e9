#pragma once
// Date and time texts of the system: "dd/mm/yyyy", "hh:nn:ss" (nn = minutes) and
// "dd/mm/yyyy hh:nn:ss" in capture files, database texts and the apps' parameters, and the
// stamps of log file names. Fixed formats: nothing depends on the workstation's locale.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>
#include <optional>

namespace text {

// FormatDateTime-style pattern. Letters, in either case: "d", "dd" day; "m", "mm" month,
// or minutes when the previous letter token was an hour ("h:m", "hh:mm"); "mmm" Spanish
// three-letter month ("ene" ... "dic"); "yy", "yyyy" year; "h", "hh" hour (0-23); "n",
// "nn" minutes; "s", "ss" seconds. One letter: no leading zero; two: two digits. Text in
// single or double quotes, and any character that is not a letter, is copied as it is
// ('/' and ':' included). Other letters or lengths throw std::invalid_argument. The text is
// empty when the pattern shows a part (date or time) that is not valid, so a null value
// gives "" as it does everywhere else.
QString formatPattern(QDate date, QTime time, QStringView pattern);

QString formatDate(QDate date);               // "dd/mm/yyyy"
QString formatTime(QTime time);               // "hh:nn:ss" (milliseconds dropped)
QString formatDateTime(const QDateTime &dt);  // "dd/mm/yyyy hh:nn:ss"

// Stamps of log file names.
QString dateStamp(QDate date);                // "dd_mm_yy"    16_12_24
QString timeStamp(QTime time);                // "hh_nn"       09_05
QString logStamp(const QDateTime &dt);        // "dd_mmm_yyyy_hh_nn"  16_dic_2024_09_05

// Strict reading. Day and month take one or two digits, the year exactly four; hour,
// minutes and seconds one or two digits each (the devices write "9:05:07" as well as
// "09:05:07"); seconds are required. No blanks around or inside, except the single blank
// between date and time. Dates that do not exist (31/02/2024, 29/02/2023) and times out of
// range (24:00:00, 10:60:00) are refused. The date-time is local time, as the database
// layer gives it.
std::optional<QDate> parseDate(QStringView s);
std::optional<QTime> parseTime(QStringView s);
std::optional<QDateTime> parseDateTime(QStringView s);

// The date-time of a capture ("dd/mm/yyyy hh:nn:ss" in capture files and the phones' calls),
// as count rows keep it: the date, the time and both together. Read as parseDateTime does.
struct CaptureStamp {
    QDate date;
    QTime time;
    QDateTime dateTime;
};
std::optional<CaptureStamp> parseCaptureStamp(QStringView s);
// "dd/mm/yyyy hh:nn:ss"; empty for an invalid date-time.
QString formatCaptureStamp(const QDateTime &dt);

} // namespace text
