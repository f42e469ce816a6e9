#include "row.h"

#include "db/error.h"

namespace db {

int Columns::indexOf(const QString &name) const
{
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const Value &Row::operator[](const QString &name) const
{
    int i = m_columns ? m_columns->indexOf(name) : -1;
    if (i < 0)
        throw Error(QStringLiteral("Columna desconocida: %1").arg(name));
    return m_values[size_t(i)];
}

bool Row::has(const QString &name) const
{
    return m_columns && m_columns->indexOf(name) >= 0;
}

const QStringList &Row::names() const
{
    static const QStringList none;
    return m_columns ? m_columns->names : none;
}

} // namespace db
