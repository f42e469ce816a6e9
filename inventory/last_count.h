#pragma once
// The last count of a count row of QDARVELO_INVENTARIO: which of CONTEO1..3 holds the
// row's final quantity, and so which lot and serial rows (their CONTEO) belong to its result.
#include "db/value.h"
#include "text/decimal.h"

#include <QString>

namespace inventory {

// The last count of a count row, one rule for the calculation, the checks and the document:
// the highest count that is not null (a registered 0 included); count 1 with 0 when the row
// has none.
struct LastCount {
    int number = 1;
    text::Decimal value{0, 2};
};
LastCount lastCount(const db::Value &count1, const db::Value &count2, const db::Value &count3);
// The same rule as an SQL expression over a count row aliased `I`.
extern const QString kLastCountSql;

} // namespace inventory
