#include "desktop/inventory/inventory_indicators.h"

namespace inventory {

namespace {

std::int64_t tenThousandths(const db::Value &v)
{
    return v.isNull() ? 0 : v.toDecimal(4).rescaled(4).units();
}

CountSums sums(const db::Transaction &tr, const QString &sql, const Scope &scope)
{
    const db::Row r = tr.queryOne(sql, scopeParams(scope));
    CountSums out;
    if (r.isValid())
        for (int i = 0; i < 3; ++i)
            out.counts[size_t(i)] = tenThousandths(r[i]);
    return out;
}

} // namespace

CountSums CountSums::operator-(const CountSums &o) const
{
    CountSums out;
    for (size_t i = 0; i < 3; ++i)
        out.counts[i] = counts[i] - o.counts[i];
    return out;
}

CountSums appCountSums(const db::Transaction &tr, const Scope &scope)
{
    return sums(tr,
                QStringLiteral("SELECT CAST(SUM(CONTEO1) AS NUMERIC(18,2)), CAST(SUM(CONTEO2) AS NUMERIC(18,2)), "
                               "CAST(SUM(CONTEO3) AS NUMERIC(18,2)) FROM QDARVELO_INVENTARIO_APP "
                               "WHERE ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID "
                               "AND EXISTE_ARTICULO = 'S'"),
                scope);
}

CountSums generalCountSums(const db::Transaction &tr, const Scope &scope)
{
    return sums(tr,
                QStringLiteral("SELECT CAST(SUM(CONTEO1) AS NUMERIC(18,2)), CAST(SUM(CONTEO2) AS NUMERIC(18,2)), "
                               "CAST(SUM(CONTEO3) AS NUMERIC(18,2)) FROM QDARVELO_INVENTARIO "
                               "WHERE ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"),
                scope);
}

} // namespace inventory
