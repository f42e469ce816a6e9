#pragma once
// The switch of the working warehouse within the working branch: the branch's warehouses
// with their parameters row (QDARVELO_ALMACEN_PARAM), the refusal of a warehouse without one,
// and the switch itself, which stores the setting ALMACEN_ID before the scope changes.
#include "desktop/inventory/warehouse_context.h"

#include "db/transaction.h"

#include <QString>
#include <optional>
#include <vector>

namespace inventory {

struct SwitchWarehouse {
    QString name;
    int warehouseId = 0;
    std::optional<int> parametersId;   // none: the warehouse has no parameters row
};

std::vector<SwitchWarehouse> switchWarehouses(const db::Transaction &tr, int branchId);

namespace switch_texts {
// On choosing (a blank before the line break) and on "Aceptar" (none).
QString noParametersOnChoice(const QString &name);
QString noParametersOnAccept(const QString &name);
inline const QString notSwitched = QStringLiteral("No se cambió correctamente el almacén.");
} // namespace switch_texts

// Stores `warehouseId` as the setting ALMACEN_ID and, once stored, makes it the working
// warehouse (the branch stays). False when the setting was not written: nothing changed.
bool switchWorkingWarehouse(WarehouseContext &context, int warehouseId);

} // namespace inventory
