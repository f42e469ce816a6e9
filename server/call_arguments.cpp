#include "call_arguments.h"

#include "method_failure.h"

#include "text/dates.h"
#include "text/numbers.h"

#include <optional>

namespace server {

int integerArgument(const QString &value)
{
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok || value.trimmed() != value || value.startsWith(u'+'))
        throw MethodFailure(QStringLiteral("'%1' no es un número entero válido.").arg(value));
    return n;
}

text::Decimal numberArgument(const QString &value)
{
    const std::optional<text::Decimal> n = text::parseDecimal(value, u'.');
    if (!n)
        throw MethodFailure(QStringLiteral("'%1' no es un número válido.").arg(value));
    return *n;
}

QDate dateArgument(const QString &value)
{
    const std::optional<QDate> d = text::parseDate(value);
    if (!d)
        throw MethodFailure(QStringLiteral("'%1' no es una fecha válida.").arg(value));
    return *d;
}

QDateTime dateTimeArgument(const QString &value)
{
    const qsizetype blank = value.indexOf(u' ');
    const std::optional<QDate> date = text::parseDate(blank < 0 ? value : value.left(blank));
    std::optional<QTime> time = QTime(0, 0);
    if (blank >= 0) {
        const QString t = value.mid(blank + 1);
        time = text::parseTime(t);
        if (!time && t.count(u':') == 1)
            time = text::parseTime(t + QStringLiteral(":00"));
    }
    if (!date || !time)
        throw MethodFailure(QStringLiteral("'%1' no es una fecha y hora válida.").arg(value));
    return QDateTime(*date, *time);
}

} // namespace server
