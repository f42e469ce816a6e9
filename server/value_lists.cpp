#include "value_lists.h"

#include "text/numbers.h"

#include <variant>

namespace server {

QString answerText(const db::Value &v)
{
    if (v.isNull())
        return QString();
    if (std::holds_alternative<double>(v.storage()))
        return text::formatShortest(v.toDouble());
    if (const auto *d = std::get_if<text::Decimal>(&v.storage())) {
        QString s = d->toString();
        if (s.contains(u'.')) {
            while (s.endsWith(u'0'))
                s.chop(1);
            if (s.endsWith(u'.'))
                s.chop(1);
        }
        return s == QLatin1String("-0") ? QStringLiteral("0") : s;
    }
    return v.toString();
}

} // namespace server
