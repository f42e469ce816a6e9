#pragma once
// Display formats of text objects (DisplayFormat.Kind / FormatStr) and the Delphi-style
// formatting functions that templates use: Format ("%2.2n"), FormatFloat ("#,##0.00") and
// FormatDateTime ("dd/mm/yyyy hh:nn").
#include <QChar>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace reports {

struct NumberSeparators {
    QChar decimal = u'.';
    QChar thousands = u',';
};

// Delphi FormatFloat: sections "positive;negative;zero", '0' and '#' digits, '.' decimal
// point, ',' thousands, 'E+'/'E-' exponent, quoted literals.
QString formatFloat(const QString &pattern, double value, const NumberSeparators &sep = {});
// Delphi Format for one value: %[-][width][.precision](d|u|f|n|m|g|e|s|x).
QString formatValue(const QString &pattern, const QVariant &value, const NumberSeparators &sep = {});
// Delphi FormatDateTime with Spanish day and month names.
QString formatDateTime(const QString &pattern, const QDateTime &value);

// A value as text when no display format applies: dates "dd/mm/yyyy", date-times
// "dd/mm/yyyy hh:nn:ss" (date alone at midnight), times "hh:nn:ss", numbers with up to 15
// significant digits, booleans "True"/"False".
QString valueToText(const QVariant &value, const NumberSeparators &sep = {});

struct DisplayFormat {
    enum class Kind { Text, Numeric, DateTime, Boolean };
    Kind kind = Kind::Text;
    QString format;
    NumberSeparators separators;

    bool isPlain() const { return kind == Kind::Text || format.isEmpty(); }
    // The value as the object shows it. A value the format cannot take (text under a numeric
    // format) is shown as plain text.
    QString apply(const QVariant &value) const;
};

// Numbers and dates hidden in QVariant: helpers shared with the expression evaluator.
bool isNumber(const QVariant &v);
bool isIntegral(const QVariant &v);
double toNumber(const QVariant &v, bool *ok = nullptr);
bool isDateLike(const QVariant &v);
QDateTime toDateTime(const QVariant &v);

} // namespace reports
