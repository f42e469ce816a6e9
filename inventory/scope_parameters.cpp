#include "inventory/scope_parameters.h"

#include "db/error.h"
#include "db/statement.h"

namespace inventory {

ScopeParametersRow ScopeParametersRow::read(const db::Transaction &tr, const Scope &scope)
{
    db::Statement st = tr.prepare(QStringLiteral(
        "SELECT * FROM QDARVELO_PARAMETROS WHERE ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"));
    st.setParams(scopeParams(scope));
    ScopeParametersRow out;
    // The statement describes the table's columns whether or not the scope has a row.
    for (const QString &name : st.columnNames())
        out.m_columns.append(name.trimmed().toUpper());
    st.open();
    if (st.fetch())
        out.m_row = st.row();
    st.close();
    return out;
}

QString ScopeParametersRow::text(const QString &column) const
{
    const QString wanted = column.trimmed().toUpper();
    const int index = m_columns.indexOf(wanted);
    if (wanted.isEmpty() || index < 0)
        throw db::Error(QStringLiteral("QDARVELO_PARAMETROS no tiene la columna \"%1\".").arg(column));
    return m_row.isValid() ? m_row[index].toString() : QString();
}

QString ReadInventoryMode(const db::Transaction &tr, const Scope &scope)
{
    const db::Row r = tr.queryOne(QStringLiteral(
        "SELECT FIRST 1 ES_PUERTA_ABIERTA FROM QDARVELO_EVENTOS WHERE EVENTO = 'Inicializa' "
        "AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"), scopeParams(scope));
    return r.isValid() ? r[0].toString().trimmed() : QString();
}

} // namespace inventory
