#include "reports/display_format.h"
#include "text/flags.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace reports {

namespace {

const char *const kDayShort[] = {"lun", "mar", "mié", "jue", "vie", "sáb", "dom"};
const char *const kDayLong[] = {"lunes", "martes", "miércoles", "jueves", "viernes", "sábado", "domingo"};
const char *const kMonthShort[] = {"ene", "feb", "mar", "abr", "may", "jun",
                                   "jul", "ago", "sep", "oct", "nov", "dic"};
const char *const kMonthLong[] = {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio",
                                  "agosto", "septiembre", "octubre", "noviembre", "diciembre"};

QString groupThousands(const QString &digits, QChar sep)
{
    if (digits.size() <= 3 || sep.isNull())
        return digits;
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    const int first = digits.size() % 3;
    for (int i = 0; i < digits.size(); ++i) {
        if (i > 0 && (i - first) % 3 == 0)
            out += sep;
        out += digits[i];
    }
    return out;
}

// Fixed notation of |value| with `decimals` digits: integer and fraction digit strings.
void fixedParts(double value, int decimals, QString *intPart, QString *fracPart)
{
    QString s = QString::number(std::fabs(value), 'f', std::clamp(decimals, 0, 18));
    const int dot = s.indexOf(u'.');
    *intPart = dot < 0 ? s : s.left(dot);
    *fracPart = dot < 0 ? QString() : s.mid(dot + 1);
}

QString fixed(double value, int decimals, const NumberSeparators &sep, bool thousands)
{
    QString ip, fp;
    fixedParts(value, decimals, &ip, &fp);
    QString out = thousands ? groupThousands(ip, sep.thousands) : ip;
    if (!fp.isEmpty())
        out += sep.decimal + fp;
    const bool negative = value < 0 && (ip.toLongLong() != 0 || fp.toLongLong() != 0);
    return negative ? u'-' + out : out;
}

QString general(double value, int precision, const NumberSeparators &sep)
{
    QString s = QString::number(value, 'g', std::clamp(precision, 1, 17));
    if (s.contains(u'e')) {
        // Delphi writes exponents as E+NN.
        s.replace(u'e', u'E');
    }
    s.replace(u'.', sep.decimal);
    return s;
}

} // namespace

bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Short: case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isIntegral(const QVariant &v)
{
    return isNumber(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

double toNumber(const QVariant &v, bool *ok)
{
    if (ok) *ok = true;
    if (!v.isValid() || v.isNull())
        return 0;
    if (isNumber(v))
        return v.toDouble();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (v.typeId() == QMetaType::QString) {
        bool good = false;
        QString t = v.toString().trimmed();
        double d = t.toDouble(&good);
        if (!good) {
            t.replace(u',', u'.');
            d = t.toDouble(&good);
        }
        if (ok) *ok = good || t.isEmpty();
        return good ? d : 0;
    }
    if (isDateLike(v)) {
        // Delphi's date serial: days since 30/12/1899 with the time as a fraction.
        const QDateTime dt = toDateTime(v);
        const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
        return double(base.msecsTo(dt)) / 86400000.0;
    }
    if (ok) *ok = false;
    return 0;
}

bool isDateLike(const QVariant &v)
{
    const int t = v.typeId();
    return t == QMetaType::QDate || t == QMetaType::QDateTime || t == QMetaType::QTime;
}

QDateTime toDateTime(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QDate: return QDateTime(v.toDate(), QTime(0, 0));
    case QMetaType::QTime: return QDateTime(QDate(1899, 12, 30), v.toTime());
    case QMetaType::QDateTime: return v.toDateTime();
    default: break;
    }
    if (isNumber(v)) {
        const double d = v.toDouble();
        const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
        return base.addMSecs(qint64(std::llround(d * 86400000.0)));
    }
    if (v.typeId() == QMetaType::QString) {
        for (const char *f : {"dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm", "dd/MM/yyyy", "yyyy-MM-ddTHH:mm:ss",
                              "yyyy-MM-dd"}) {
            QDateTime dt = QDateTime::fromString(v.toString().trimmed(), QString::fromLatin1(f));
            if (dt.isValid())
                return dt;
        }
    }
    return {};
}

QString formatFloat(const QString &patternIn, double value, const NumberSeparators &sep)
{
    if (!std::isfinite(value))
        return value != value ? QStringLiteral("NAN") : (value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF"));
    // Split into sections outside quotes.
    QStringList sections;
    {
        QString cur;
        QChar quote;
        for (QChar c : patternIn) {
            if (!quote.isNull()) {
                if (c == quote) quote = QChar();
                cur += c;
            } else if (c == u'"' || c == u'\'') {
                quote = c;
                cur += c;
            } else if (c == u';') {
                sections << cur;
                cur.clear();
            } else {
                cur += c;
            }
        }
        sections << cur;
    }
    QString pattern = sections.value(0);
    bool useAbs = false;
    if (value < 0 && sections.size() >= 2 && !sections[1].isEmpty()) {
        pattern = sections[1];
        useAbs = true;
    }

    // Scan the chosen section.
    QString prefix, suffix;
    int intZeros = 0, intDigits = 0, fracZeros = 0, fracHashes = 0;
    bool thousands = false, seenDot = false, seenDigit = false, exponent = false;
    QString expSign;
    int expDigits = 0;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'"' || c == u'\'') {
            const int end = pattern.indexOf(c, i + 1);
            const QString lit = pattern.mid(i + 1, end < 0 ? -1 : end - i - 1);
            (seenDigit ? suffix : prefix) += lit;
            i = end < 0 ? pattern.size() : end;
            continue;
        }
        if (exponent) {
            if (c == u'0' || c == u'#') { ++expDigits; continue; }
            suffix += c;
            continue;
        }
        if (c == u'0' || c == u'#') {
            if (!suffix.isEmpty()) { suffix += c; continue; }
            seenDigit = true;
            if (seenDot) { if (c == u'0') ++fracZeros; else ++fracHashes; }
            else { ++intDigits; if (c == u'0') ++intZeros; }
        } else if (c == u'.' && !seenDot && suffix.isEmpty()) {
            seenDot = true;
            seenDigit = true;
        } else if (c == u',' && !seenDot && suffix.isEmpty()) {
            thousands = true;
        } else if ((c == u'E' || c == u'e') && seenDigit && i + 1 < pattern.size()
                   && (pattern[i + 1] == u'+' || pattern[i + 1] == u'-')) {
            exponent = true;
            expSign = pattern[i + 1];
            ++i;
        } else {
            (seenDigit ? suffix : prefix) += c;
        }
    }
    if (!seenDigit)
        return prefix + suffix;

    double v = useAbs ? std::fabs(value) : value;
    const int decimals = fracZeros + fracHashes;
    QString body;
    if (exponent) {
        int e = 0;
        double m = std::fabs(v);
        if (m != 0) {
            e = int(std::floor(std::log10(m))) - (std::max(intDigits, 1) - 1);
            m /= std::pow(10.0, e);
        }
        QString ip, fp;
        fixedParts(m, decimals, &ip, &fp);
        while (fp.size() > fracZeros && fp.endsWith(u'0')) fp.chop(1);
        body = ip + (fp.isEmpty() ? QString() : sep.decimal + fp);
        QString es = QString::number(std::abs(e)).rightJustified(expDigits, u'0');
        body += QStringLiteral("E") + (e < 0 ? QStringLiteral("-") : (expSign == u'+' ? QStringLiteral("+") : QString())) + es;
        if (v < 0) body.prepend(u'-');
        return prefix + body + suffix;
    }
    QString ip, fp;
    fixedParts(v, decimals, &ip, &fp);
    while (fp.size() > fracZeros && fp.endsWith(u'0'))
        fp.chop(1);
    const bool isZero = ip.toLongLong() == 0 && fp.toLongLong() == 0;
    if (isZero && sections.size() >= 3 && !sections[2].isEmpty() && !useAbs)
        return formatFloat(sections[2], 0.0, sep);
    if (ip == QStringLiteral("0") && intZeros == 0)
        ip.clear();
    if (ip.size() < intZeros)
        ip = ip.rightJustified(intZeros, u'0');
    body = thousands ? groupThousands(ip, sep.thousands) : ip;
    if (!fp.isEmpty())
        body += sep.decimal + fp;
    if (body.isEmpty())
        body = QStringLiteral("0");
    if (v < 0 && !isZero && !useAbs)
        body.prepend(u'-');
    return prefix + body + suffix;
}

QString formatValue(const QString &pattern, const QVariant &value, const NumberSeparators &sep)
{
    QString out;
    bool used = false;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c != u'%') { out += c; continue; }
        if (i + 1 < pattern.size() && pattern[i + 1] == u'%') { out += u'%'; ++i; continue; }
        int j = i + 1;
        bool left = false;
        if (j < pattern.size() && pattern[j] == u'-') { left = true; ++j; }
        int width = -1, precision = -1;
        int start = j;
        while (j < pattern.size() && pattern[j].isDigit()) ++j;
        if (j > start) width = pattern.mid(start, j - start).toInt();
        if (j < pattern.size() && pattern[j] == u'.') {
            ++j;
            start = j;
            while (j < pattern.size() && pattern[j].isDigit()) ++j;
            precision = pattern.mid(start, j - start).toInt();
        }
        if (j >= pattern.size()) { out += pattern.mid(i); break; }
        const QChar type = pattern[j].toLower();
        QString piece;
        const QVariant v = used ? QVariant() : value;
        used = true;
        const double d = toNumber(v);
        switch (type.unicode()) {
        case 'd': case 'u': {
            QString digits = QString::number(std::llabs(std::llround(d)));
            if (precision > 0) digits = digits.rightJustified(precision, u'0');
            piece = (d < 0 && std::llround(d) != 0 ? QStringLiteral("-") : QString()) + digits;
            break;
        }
        case 'f': piece = fixed(d, precision < 0 ? 2 : precision, sep, false); break;
        case 'n': piece = fixed(d, precision < 0 ? 2 : precision, sep, true); break;
        case 'm': {
            QString f = fixed(std::fabs(d), precision < 0 ? 2 : precision, sep, true);
            piece = (d < 0 ? QStringLiteral("-$") : QStringLiteral("$")) + f;
            break;
        }
        case 'g': piece = general(d, precision < 0 ? 15 : precision, sep); break;
        case 'e': {
            QString s = QString::number(d, 'e', precision < 0 ? 14 : std::max(0, precision - 1));
            s.replace(u'e', u'E');
            s.replace(u'.', sep.decimal);
            piece = s;
            break;
        }
        case 'x': piece = QString::number(qulonglong(std::llround(d)), 16).toUpper(); break;
        case 's': piece = valueToText(v, sep); if (precision >= 0) piece.truncate(precision); break;
        default: piece = pattern.mid(i, j - i + 1); break;
        }
        if (width > piece.size())
            piece = left ? piece.leftJustified(width) : piece.rightJustified(width);
        out += piece;
        i = j;
    }
    return out;
}

QString formatDateTime(const QString &pattern, const QDateTime &dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    QString out;
    const int n = pattern.size();
    auto count = [&](int i, QChar c) {
        int k = i;
        while (k < n && pattern[k].toLower() == c) ++k;
        return k - i;
    };
    bool hasAmPm = pattern.contains(QStringLiteral("am/pm"), Qt::CaseInsensitive)
                   || pattern.contains(QStringLiteral("a/p"), Qt::CaseInsensitive)
                   || pattern.contains(QStringLiteral("ampm"), Qt::CaseInsensitive);
    bool lastWasHour = false;
    for (int i = 0; i < n;) {
        const QChar c = pattern[i];
        const QChar lc = c.toLower();
        if (c == u'"' || c == u'\'') {
            const int end = pattern.indexOf(c, i + 1);
            out += pattern.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? n : end + 1;
            continue;
        }
        if (lc == u'a') {
            if (pattern.mid(i, 5).compare(QStringLiteral("am/pm"), Qt::CaseInsensitive) == 0) {
                out += t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
                i += 5; continue;
            }
            if (pattern.mid(i, 3).compare(QStringLiteral("a/p"), Qt::CaseInsensitive) == 0) {
                out += t.hour() < 12 ? u'a' : u'p';
                i += 3; continue;
            }
            if (pattern.mid(i, 4).compare(QStringLiteral("ampm"), Qt::CaseInsensitive) == 0) {
                out += t.hour() < 12 ? QStringLiteral("a.m.") : QStringLiteral("p.m.");
                i += 4; continue;
            }
        }
        const int k = count(i, lc);
        switch (lc.unicode()) {
        case 'c':
            out += formatDateTime(QStringLiteral("dd/mm/yyyy"), dt);
            if (t != QTime(0, 0)) out += u' ' + formatDateTime(QStringLiteral("hh:nn:ss"), dt);
            i += 1; continue;
        case 'd':
            if (k == 1) out += QString::number(d.day());
            else if (k == 2) out += QString::number(d.day()).rightJustified(2, u'0');
            else if (k == 3) out += QString::fromUtf8(kDayShort[(d.dayOfWeek() + 6) % 7]);
            else if (k == 4) out += QString::fromUtf8(kDayLong[(d.dayOfWeek() + 6) % 7]);
            else if (k == 5) out += formatDateTime(QStringLiteral("dd/mm/yyyy"), dt);
            else out += formatDateTime(QStringLiteral("dddd, d 'de' mmmm 'de' yyyy"), dt);
            i += std::min(k, 6); lastWasHour = false; continue;
        case 'm':
            if (lastWasHour && k <= 2) {
                out += k == 1 ? QString::number(t.minute()) : QString::number(t.minute()).rightJustified(2, u'0');
            } else if (k == 1) out += QString::number(d.month());
            else if (k == 2) out += QString::number(d.month()).rightJustified(2, u'0');
            else if (k == 3) out += QString::fromUtf8(kMonthShort[d.month() - 1]);
            else out += QString::fromUtf8(kMonthLong[d.month() - 1]);
            i += std::min(k, 4); lastWasHour = false; continue;
        case 'y':
            if (k <= 2) out += QString::number(d.year() % 100).rightJustified(2, u'0');
            else out += QString::number(d.year()).rightJustified(4, u'0');
            i += k; continue;
        case 'h': {
            int h = t.hour();
            if (hasAmPm) { h %= 12; if (h == 0) h = 12; }
            out += k == 1 ? QString::number(h) : QString::number(h).rightJustified(2, u'0');
            i += std::min(k, 2); lastWasHour = true; continue;
        }
        case 'n':
            out += k == 1 ? QString::number(t.minute()) : QString::number(t.minute()).rightJustified(2, u'0');
            i += std::min(k, 2); lastWasHour = false; continue;
        case 's':
            out += k == 1 ? QString::number(t.second()) : QString::number(t.second()).rightJustified(2, u'0');
            i += std::min(k, 2); lastWasHour = false; continue;
        case 'z':
            out += k >= 3 ? QString::number(t.msec()).rightJustified(3, u'0') : QString::number(t.msec());
            i += k >= 3 ? 3 : 1; continue;
        case 't':
            out += formatDateTime(k == 1 ? QStringLiteral("hh:nn") : QStringLiteral("hh:nn:ss"), dt);
            i += std::min(k, 2); continue;
        default:
            out += c;
            if (c != u' ' && c != u':' ) lastWasHour = lastWasHour && false;
            ++i;
            continue;
        }
    }
    return out;
}

QString valueToText(const QVariant &v, const NumberSeparators &sep)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double: case QMetaType::Float: {
        const double d = v.toDouble();
        if (d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return general(d, 15, sep);
    }
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("dd/MM/yyyy"));
        return dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    case QMetaType::QByteArray: return QString();
    default:
        return v.toString();
    }
}

QString DisplayFormat::apply(const QVariant &value) const
{
    if (kind == Kind::Text || format.isEmpty() || !value.isValid() || value.isNull())
        return valueToText(value, separators);
    switch (kind) {
    case Kind::Numeric: {
        bool ok = false;
        const double d = toNumber(value, &ok);
        if (!ok || isDateLike(value))
            return valueToText(value, separators);
        if (format.contains(u'%'))
            return formatValue(format, isIntegral(value) ? QVariant(value.toLongLong()) : QVariant(d), separators);
        return formatFloat(format, d, separators);
    }
    case Kind::DateTime: {
        const QDateTime dt = toDateTime(value);
        if (!dt.isValid())
            return valueToText(value, separators);
        return formatDateTime(format, dt);
    }
    case Kind::Boolean: {
        const QStringList parts = format.split(u',');
        bool b = value.typeId() == QMetaType::Bool ? value.toBool() : toNumber(value) != 0;
        if (value.typeId() == QMetaType::QString)
            b = value.toString().compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0
                || text::isYes(value.toString()) || value.toString() == QStringLiteral("1");
        return b ? parts.value(0) : parts.value(1);
    }
    default:
        return valueToText(value, separators);
    }
}

} // namespace reports
