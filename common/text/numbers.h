#pragma once
// Number texts: what the windows show, what the files and the apps carry, and what the user
// types. Nothing here reads or changes process-wide state: each call is given its format.
//
// Rounding rule (one for the whole program): a double is rounded through its shortest
// decimal text, the digits that read back as the same double, ties to the even digit.
// So 2.5 -> 2, 3.5 -> 4, 0.125 -> 0.12 at 2 decimals, and 2.675 -> 2.68 at 2 decimals
// although the double nearest 2.675 lies slightly below it (binary rounding would give
// 2.67). Quantities come from NUMERIC columns and typed texts, so the decimal text is the
// value the user meant. Formatting with a pattern rounds by the same rule.
#include "text/decimal.h"

#include <QChar>
#include <QString>
#include <QStringView>
#include <optional>

namespace text {

struct NumberFormat {
    QChar decimal = u'.';
    QChar thousands = u',';

    // '.' and ',', whatever the workstation says: files, the apps and the database texts.
    static constexpr NumberFormat invariant() { return {}; }
    // The workstation's separators, from the system locale. The program takes this once at
    // start-up (or from its settings) and passes it where a text is shown or typed.
    static NumberFormat system();

    bool operator==(const NumberFormat &) const = default;
};

// `v` rounded to `decimals` (>= 0) decimals by the rule above. NaN and infinities come back
// unchanged.
double roundHalfEven(double v, int decimals);

// A FormatFloat pattern made of '0' (digit always shown), '#' (digit shown when
// significant), ',' (group the whole digits by three, wherever it stands) and one '.'
// (the decimal separator): "#,##0.00", "#,#0.00", "0.00", "0000#0.00", "0.##", "0".
// Whole digits are shown from the leftmost '0' on; fraction digits up to the last
// placeholder, trailing ones dropped down to the last '0'; the separator only when a
// fraction digit follows. A value that rounds to zero has no sign. NaN and infinities give
// "NAN", "INF", "-INF". Any other pattern character throws std::invalid_argument.
QString formatFloat(double v, QStringView pattern, const NumberFormat &format = NumberFormat::invariant());
QString formatFloat(const Decimal &v, QStringView pattern, const NumberFormat &format = NumberFormat::invariant());

// "#,##0.00" with `decimals` decimals: 1234567.891 -> "1,234,567.89".
QString formatGrouped(double v, const NumberFormat &format, int decimals = 2);
// "0.00" with `decimals` decimals: 1234.5 -> "1234.50".
QString formatFixed(double v, QChar decimal = u'.', int decimals = 2);
// The shortest text that reads back as `v`, never with an exponent: 2.5 -> "2.5",
// 3 -> "3", 1e20 -> "100000000000000000000", 0.1 + 0.2 -> "0.30000000000000004".
// NaN and infinities as in formatFloat.
QString formatShortest(double v, QChar decimal = u'.');

// Strict reading of a number typed by the user or read from a file: an optional sign, ASCII
// digits and at most one `decimal` separator with a digit on at least one side ("5",
// "-0.5", "+.5", "5."). Refused: empty text, blanks anywhere, thousands separators
// ("1,234.5" with '.'; "1.234,5" with ','), the other separator, exponents ("1e3"), hex
// ("0x10"), "nan", "inf", values beyond the double range (too large, or so small that
// they would read as zero).
std::optional<double> parseNumber(QStringView s, QChar decimal = u'.');
std::optional<double> parseNumber(QStringView s, const NumberFormat &format);
// The same texts as an exact Decimal (its scale the number of decimals typed, at most 18).
std::optional<Decimal> parseDecimal(QStringView s, QChar decimal = u'.');
std::optional<Decimal> parseDecimal(QStringView s, const NumberFormat &format);

} // namespace text
