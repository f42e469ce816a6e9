/*
 * Formats and parses doubles and Decimals as number text. Each formatter turns its value into
 * DecimalDigits and passes them with a Pattern to render, which rounds half to even, trims
 * optional decimals, pads whole digits and groups; the Pattern is read by parsePattern or built
 * directly. Parsing runs scanDigits first, so only strict number text is converted.
 */
#include "numbers.h"

#include "decimal_digits.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace text {
namespace {

struct Pattern {
    bool grouped = false;
    int minWhole = 0; // whole digits always shown
    int minFraction = 0;
    int maxFraction = 0;
};

// "#,##0.00#" gives grouping, minWhole 1 (places from the first whole '0' to the point),
// minFraction 2 (up to the last fraction '0') and maxFraction 3. A second '.', a ',' after the
// point or any other character throws; an empty pattern renders zero as an empty text.
Pattern parsePattern(QStringView pattern)
{
    Pattern p;
    bool inFraction = false;
    int wholePlaces = 0, firstWholeZero = -1;
    for (QChar c : pattern) {
        if (c == u'.' && !inFraction) {
            inFraction = true;
        } else if (c == u',' && !inFraction) {
            p.grouped = true;
        } else if (c == u'0' || c == u'#') {
            if (inFraction) {
                ++p.maxFraction;
                if (c == u'0')
                    p.minFraction = p.maxFraction;
            } else {
                if (c == u'0' && firstWholeZero < 0)
                    firstWholeZero = wholePlaces;
                ++wholePlaces;
            }
        } else {
            throw std::invalid_argument("unsupported number pattern");
        }
    }
    p.minWhole = firstWholeZero < 0 ? 0 : wholePlaces - firstWholeZero;
    return p;
}

QString groupedWhole(const std::string &whole, QChar thousands)
{
    QString out;
    const int n = int(whole.size());
    for (int i = 0; i < n; ++i) {
        // A separator precedes each digit with a multiple of three digits from it to the end:
        // "1234567" becomes "1,234,567".
        if (i > 0 && (n - i) % 3 == 0)
            out += thousands;
        out += QChar(whole[size_t(i)]);
    }
    return out;
}

QString render(DecimalDigits d, const Pattern &p, const NumberFormat &format)
{
    d = roundedDigits(std::move(d), p.maxFraction);
    // Decimals beyond minFraction appear only when nonzero: with "0.0#", 2.5 gives "2.5" and 2.567
    // gives "2.57".
    while (int(d.fraction.size()) > p.minFraction && d.fraction.back() == '0')
        d.fraction.pop_back();
    // The lone "0" is dropped so a pattern without a forced whole digit writes 0.5 as ".5"; the
    // padding below restores it when minWhole asks.
    if (d.whole == "0")
        d.whole.clear();
    if (int(d.whole.size()) < p.minWhole)
        d.whole.insert(0, size_t(p.minWhole) - d.whole.size(), '0');
    QString out = d.negative ? QStringLiteral("-") : QString();
    out += p.grouped ? groupedWhole(d.whole, format.thousands) : QString::fromLatin1(d.whole);
    if (!d.fraction.empty())
        out += format.decimal + QString::fromLatin1(d.fraction);
    return out;
}

QString nonFiniteText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

DecimalDigits digitsOf(const Decimal &v)
{
    // The canonical text is always a valid number text.
    return *scanDigits(v.toString(), u'.');
}

QChar firstOr(const QString &s, QChar fallback)
{
    return s.size() == 1 ? s.front() : fallback;
}

} // namespace

NumberFormat NumberFormat::system()
{
    const QLocale locale = QLocale::system();
    NumberFormat f;
    // A locale separator longer than one character falls back to a default; the thousands default
    // is whichever of ',' and '.' differs from the decimal.
    f.decimal = firstOr(locale.decimalPoint(), u'.');
    f.thousands = firstOr(locale.groupSeparator(), f.decimal == u',' ? u'.' : u',');
    return f;
}

double roundHalfEven(double v, int decimals)
{
    if (!std::isfinite(v))
        return v;
    const std::string s = toPlainText(roundedDigits(shortestDigits(v), decimals));
    double r = 0;
    std::from_chars(s.data(), s.data() + s.size(), r);
    return r;
}

QString formatFloat(double v, QStringView pattern, const NumberFormat &format)
{
    // The pattern is read before the finiteness test, so a bad pattern throws even for nan or inf.
    const Pattern p = parsePattern(pattern);
    if (!std::isfinite(v))
        return nonFiniteText(v);
    return render(shortestDigits(v), p, format);
}

QString formatFloat(const Decimal &v, QStringView pattern, const NumberFormat &format)
{
    return render(digitsOf(v), parsePattern(pattern), format);
}

QString formatGrouped(double v, const NumberFormat &format, int decimals)
{
    if (!std::isfinite(v))
        return nonFiniteText(v);
    return render(shortestDigits(v), Pattern{true, 1, decimals, decimals}, format);
}

QString formatFixed(double v, QChar decimal, int decimals)
{
    if (!std::isfinite(v))
        return nonFiniteText(v);
    return render(shortestDigits(v), Pattern{false, 1, decimals, decimals}, NumberFormat{decimal, u','});
}

QString formatShortest(double v, QChar decimal)
{
    if (!std::isfinite(v))
        return nonFiniteText(v);
    const DecimalDigits d = shortestDigits(v);
    QString out = QString::fromLatin1(toPlainText(d));
    if (!d.fraction.empty())
        out.replace(u'.', decimal);
    return out;
}

std::optional<double> parseNumber(QStringView s, QChar decimal)
{
    const auto digits = scanDigits(s, decimal);
    if (!digits)
        return std::nullopt;
    // from_chars takes no '+' and no point but '.', so the digits are rewritten in plain form
    // first: "+1,5" with ',' becomes "1.5".
    const std::string plain = toPlainText(*digits);
    double v = 0;
    const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    // A text too large for a double reports an error here and gives nothing.
    if (ec != std::errc() || end != plain.data() + plain.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<double> parseNumber(QStringView s, const NumberFormat &format)
{
    return parseNumber(s, format.decimal);
}

std::optional<Decimal> parseDecimal(QStringView s, QChar decimal)
{
    return Decimal::parse(s.toString(), decimal);
}

std::optional<Decimal> parseDecimal(QStringView s, const NumberFormat &format)
{
    return parseDecimal(s, format.decimal);
}

} // namespace text
