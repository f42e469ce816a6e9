#pragma once
// The deletion of count rows (QDARVELO_INVENTARIO) of a scope: a row goes with its serial and
// lot rows (QDARVELO_INVENTARIO_DISC of its ARVELO_ID) and the quantities of its lots
// (QDARVELO_INVENT_DISC_EXIST), which would be left without their lot otherwise. The
// administration grid's deletions and the list dialog's "Eliminar partidas" go through it.
#include "inventory/scope.h"

#include "db/statement.h"
#include "db/transaction.h"

namespace inventory {

// Deletes count rows of one scope in the caller's transaction (it never commits), with its
// statements prepared once.
class CountRowDeleter {
public:
    CountRowDeleter(const db::Transaction &tr, const Scope &scope);
    // Deletes count row `rowId` with its serials and lots; true when the count row was there.
    bool deleteRow(int rowId);

private:
    db::Statement m_quantities;
    db::Statement m_tracked;
    db::Statement m_row;
};

} // namespace inventory
