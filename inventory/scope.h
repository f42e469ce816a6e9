#pragma once
// The inventory scope: the warehouse of a branch that one inventory covers. Every table of the
// inventory module keys its rows by ALMACEN_ID and SUCURSAL_ID.
#include "db/transaction.h"   // db::Params

namespace inventory {

struct Scope {
    int warehouseId = 0;
    int branchId = 0;
};

// :ALMACEN_ID and :SUCURSAL_ID of the scope, for the statements that select by scope.
db::Params scopeParams(const Scope &scope);

} // namespace inventory
