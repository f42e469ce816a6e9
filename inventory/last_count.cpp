#include "inventory/last_count.h"

namespace inventory {

const QString kLastCountSql = QStringLiteral(
    "(CASE WHEN I.CONTEO3 IS NOT NULL THEN 3 WHEN I.CONTEO2 IS NOT NULL THEN 2 ELSE 1 END)");

LastCount lastCount(const db::Value &count1, const db::Value &count2, const db::Value &count3)
{
    LastCount last;
    if (!count1.isNull())
        last.value = count1.toDecimal(2);
    if (!count2.isNull())
        last = {2, count2.toDecimal(2)};
    if (!count3.isNull())
        last = {3, count3.toDecimal(2)};
    return last;
}

} // namespace inventory
