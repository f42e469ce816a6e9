#include "inventory/scope.h"

namespace inventory {

db::Params scopeParams(const Scope &scope)
{
    return {{QStringLiteral("ALMACEN_ID"), scope.warehouseId}, {QStringLiteral("SUCURSAL_ID"), scope.branchId}};
}

} // namespace inventory
