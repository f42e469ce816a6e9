#pragma once
// Value lists of the verification desk and picking list answers: "VALUES" followed by
// tuples of single-quoted values, and the texts of the numbers that go in them.
#include "db/value.h"

#include <QString>
#include <QStringList>

namespace server {

// A value between single quotes; the caller has escaped it already.
inline QString quoted(const QString &value)
{
    return u'\'' + value + u'\'';
}

// "(" + the values separated by "," + ")".
inline QString tuple(const QStringList &quotedValues)
{
    return u'(' + quotedValues.join(u',') + u')';
}

// "VALUES" followed by the tuples separated by ","; "VALUES" alone without any.
inline QString valuesList(const QStringList &tuples)
{
    return QStringLiteral("VALUES") + tuples.join(u',');
}

// A column's value as the answers write it: numbers with "." and without trailing zeros
// ("3", "2.5"), null as empty, anything else as its text.
QString answerText(const db::Value &v);

} // namespace server
