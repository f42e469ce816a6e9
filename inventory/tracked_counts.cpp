#include "inventory/tracked_counts.h"

#include "db/row.h"

namespace inventory {

using text::Decimal;

const Decimal kSerialWholeTolerance(1, 7);
const Decimal kLotTolerance(1, 3);

namespace {

Decimal magnitude(const Decimal &d)
{
    return d < Decimal(0, d.scale()) ? -d : d;
}

} // namespace

SerialCheck compareSerials(const Decimal &quantity, std::int64_t serials)
{
    SerialCheck check;
    check.whole = quantity.rescaled(0);
    check.isWhole = magnitude(quantity - check.whole) <= kSerialWholeTolerance;
    check.serials = serials;
    return check;
}

LotCheck compareLots(const Decimal &quantity, const Decimal &lotSum)
{
    LotCheck check;
    check.sum = lotSum;
    check.difference = quantity - lotSum;
    check.agrees = magnitude(check.difference) <= kLotTolerance;
    return check;
}

TrackedCounts::TrackedCounts(const db::Transaction &tr, const Scope &scope)
    : m_scope(scope),
      m_serials(tr.prepare(QStringLiteral(
          "SELECT COUNT(*) FROM QDARVELO_INVENTARIO_DISC WHERE ARVELO_ID = :ARVELO_ID "
          "AND ARTICULO_ID = :ARTICULO_ID AND TIPO = 'S' AND ESTATUS = 'N' AND CONTEO = :CONTEO "
          "AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"))),
      m_lots(tr.prepare(QStringLiteral(
          "SELECT CAST(COALESCE(SUM(E.EXISTENCIA), 0) AS NUMERIC(18,5)) FROM QDARVELO_INVENTARIO_DISC D "
          "JOIN QDARVELO_INVENT_DISC_EXIST E ON E.ARVELO_DIS_ID = D.ARVELO_DIS_ID "
          "AND E.ALMACEN_ID = D.ALMACEN_ID AND E.SUCURSAL_ID = D.SUCURSAL_ID "
          "WHERE D.ARVELO_ID = :ARVELO_ID AND D.ARTICULO_ID = :ARTICULO_ID AND D.TIPO = 'L' "
          "AND D.ESTATUS = 'N' AND D.CONTEO = :CONTEO "
          "AND D.ALMACEN_ID = :ALMACEN_ID AND D.SUCURSAL_ID = :SUCURSAL_ID")))
{
}

void TrackedCounts::bind(db::Statement &st, int rowId, int articleId, int count)
{
    st.set(QStringLiteral("ARVELO_ID"), rowId);
    st.set(QStringLiteral("ARTICULO_ID"), articleId);
    st.set(QStringLiteral("CONTEO"), count);
    st.set(QStringLiteral("ALMACEN_ID"), m_scope.warehouseId);
    st.set(QStringLiteral("SUCURSAL_ID"), m_scope.branchId);
}

SerialCheck TrackedCounts::checkSerials(int rowId, int articleId, int count, const Decimal &quantity)
{
    bind(m_serials, rowId, articleId, count);
    m_serials.open();
    const std::int64_t serials = m_serials.fetch() ? m_serials.row()[0].toInt64() : 0;
    m_serials.close();
    return compareSerials(quantity, serials);
}

LotCheck TrackedCounts::checkLots(int rowId, int articleId, int count, const Decimal &quantity)
{
    bind(m_lots, rowId, articleId, count);
    m_lots.open();
    const Decimal sum = m_lots.fetch() ? m_lots.row()[0].toDecimal(5) : Decimal(0, 5);
    m_lots.close();
    return compareLots(quantity, sum);
}

} // namespace inventory
