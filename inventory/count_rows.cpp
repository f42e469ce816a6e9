#include "inventory/count_rows.h"

namespace inventory {

CountRowDeleter::CountRowDeleter(const db::Transaction &tr, const Scope &scope)
    : m_quantities(tr.prepare(QStringLiteral(
          "DELETE FROM QDARVELO_INVENT_DISC_EXIST E WHERE E.ALMACEN_ID = :ALMACEN_ID "
          "AND E.SUCURSAL_ID = :SUCURSAL_ID AND E.ARVELO_DIS_ID IN (SELECT D.ARVELO_DIS_ID "
          "FROM QDARVELO_INVENTARIO_DISC D WHERE D.ARVELO_ID = :ARVELO_ID "
          "AND D.ALMACEN_ID = :ALMACEN_ID AND D.SUCURSAL_ID = :SUCURSAL_ID)"))),
      m_tracked(tr.prepare(QStringLiteral(
          "DELETE FROM QDARVELO_INVENTARIO_DISC WHERE ARVELO_ID = :ARVELO_ID "
          "AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"))),
      m_row(tr.prepare(QStringLiteral(
          "DELETE FROM QDARVELO_INVENTARIO WHERE ARVELO_ID = :ARVELO_ID "
          "AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID")))
{
    for (db::Statement *st : {&m_quantities, &m_tracked, &m_row}) {
        st->set(QStringLiteral("ALMACEN_ID"), scope.warehouseId);
        st->set(QStringLiteral("SUCURSAL_ID"), scope.branchId);
    }
}

bool CountRowDeleter::deleteRow(int rowId)
{
    // The lots' quantities first: they are found through the lot rows.
    for (db::Statement *st : {&m_quantities, &m_tracked, &m_row}) {
        st->set(QStringLiteral("ARVELO_ID"), rowId);
        st->execute();
    }
    return m_row.affectedRows() > 0;
}

} // namespace inventory
