#include "desktop/inventory/warehouse_switch.h"

namespace inventory {

std::vector<SwitchWarehouse> switchWarehouses(const db::Transaction &tr, int branchId)
{
    std::vector<SwitchWarehouse> out;
    for (const db::Row &r : tr.query(QStringLiteral("SELECT NOMBRE, ALMACEN_ID, PARAMETRO_ID FROM "
                                                    "QDARVELO_ALMACEN_PARAM(:SUCURSAL_ID)"),
                                     {{QStringLiteral("SUCURSAL_ID"), branchId}})) {
        SwitchWarehouse w;
        w.name = r[0].toString().trimmed();
        w.warehouseId = r[1].toInt();
        if (!r[2].isNull())
            w.parametersId = r[2].toInt();
        out.push_back(w);
    }
    return out;
}

QString switch_texts::noParametersOnChoice(const QString &name)
{
    return QStringLiteral("El almacén ") + name +
           QStringLiteral(" no tiene configurados sus parámetros para la toma de inventario. \r"
                          "Primero configure los parámetros en herramientas.");
}

QString switch_texts::noParametersOnAccept(const QString &name)
{
    return QStringLiteral("El almacén ") + name +
           QStringLiteral(" no tiene configurados sus parámetros para la toma de inventario.\r"
                          "Primero configure los parámetros en herramientas.");
}

bool switchWorkingWarehouse(WarehouseContext &context, int warehouseId)
{
    if (!context.settings().WriteSetting(keys::ProgramWrite, warehouseId, names::Warehouse))
        return false;
    context.WorkingWarehouseId = warehouseId;
    return true;
}

} // namespace inventory
