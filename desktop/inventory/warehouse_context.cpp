#include "desktop/inventory/warehouse_context.h"

#include "inventory/scope_parameters.h"

#include "db/error.h"
#include "db/transaction.h"
#include "text/flags.h"

namespace inventory {
namespace {

const QString kCatalogueOf = QStringLiteral(
    "SELECT D.ELEMENTO_ID FROM SUCURSALES_CATALOGOS C "
    "JOIN SUCURSALES_CATALOGOS_DET D ON D.SUCURSAL_CATALOGO_ID = C.SUCURSAL_CATALOGO_ID "
    "WHERE C.SUCURSAL_ID = :SUCURSAL_ID AND C.NOM_TABLA = 'ALMACENES'");

Scope workingScope(const WarehouseContext &context)
{
    return {context.WorkingWarehouseId, context.WorkingBranchId};
}

} // namespace

WarehouseContext::WarehouseContext(CompanyDatabase &company, SettingsStore &settings,
                                   const LoginResults &login)
    : m_company(company), m_settings(settings), m_login(login)
{
}

db::Params WarehouseContext::scope() const
{
    return {{QStringLiteral("ALMACEN_ID"), WorkingWarehouseId},
            {QStringLiteral("SUCURSAL_ID"), WorkingBranchId}};
}

db::Transaction &WarehouseContext::work()
{
    return m_company.workTransaction();
}

void WarehouseContext::settleWorkingBranch()
{
    if (!text::isYes(m_login.UsesBranches)) {
        branchUse = text::flag(false);
        WorkingBranchId = HeadOfficeBranchId();
    } else {
        branchUse = text::flag(true);
        WorkingBranchId = branchIdByName(m_login.BranchName);
    }
}

int WarehouseContext::HeadOfficeBranchId()
{
    const db::Row r = work().queryOne(
        QStringLiteral("SELECT FIRST 1 SUCURSAL_ID FROM SUCURSALES WHERE ES_MATRIZ ORDER BY SUCURSAL_ID"));
    return r.isValid() ? r[0].toInt() : 0;
}

int WarehouseContext::branchIdByName(const QString &name)
{
    // Compared here rather than with the engine's UPPER, which leaves accented letters of
    // the ERP's text columns as they are.
    const QString wanted = name.trimmed().toUpper();
    for (const db::Row &r : work().query(
             QStringLiteral("SELECT SUCURSAL_ID, NOMBRE FROM SUCURSALES ORDER BY SUCURSAL_ID")))
        if (r[1].toString().trimmed().toUpper() == wanted)
            return r[0].toInt();
    return 0;
}

bool WarehouseContext::WarehouseBelongsToBranch(int warehouseId, int branchId)
{
    return membership(warehouseId, branchId).value_or(false);
}

std::optional<bool> WarehouseContext::membership(int warehouseId, int branchId)
{
    if (!usesBranches())
        return true;
    try {
        const db::Row r = work().queryOne(
            QStringLiteral("SELECT COUNT(*) FROM (") + kCatalogueOf +
                QStringLiteral(" AND D.ELEMENTO_ID = :ALMACEN_ID)"),
            {{QStringLiteral("SUCURSAL_ID"), branchId}, {QStringLiteral("ALMACEN_ID"), warehouseId}});
        return r.isValid() && r[0].toInt() > 0;
    } catch (const db::Error &) {
        return std::nullopt;
    }
}

void WarehouseContext::settleWorkingWarehouse()
{
    WorkingWarehouseId =
        settingAsInt(m_settings.ReadSetting(keys::ProgramRead, names::Warehouse)).value_or(0);
    // A membership that could not be read replaces nothing: the workstation's warehouse
    // stays the one it chose.
    if (membership(WorkingWarehouseId, WorkingBranchId).value_or(true))
        return;
    const db::Row r = work().queryOne(
        QStringLiteral("SELECT FIRST 1 D.ELEMENTO_ID FROM SUCURSALES_CATALOGOS C "
                       "JOIN SUCURSALES_CATALOGOS_DET D ON D.SUCURSAL_CATALOGO_ID = C.SUCURSAL_CATALOGO_ID "
                       "JOIN SUCURSALES S ON S.SUCURSAL_ID = C.SUCURSAL_ID "
                       "WHERE C.SUCURSAL_ID = :SUCURSAL_ID AND C.NOM_TABLA = 'ALMACENES' AND S.ACTIVA "
                       "AND EXISTS (SELECT 1 FROM QDARVELO_PARAMETROS P "
                       "WHERE P.ALMACEN_ID = D.ELEMENTO_ID AND P.SUCURSAL_ID = C.SUCURSAL_ID) "
                       "ORDER BY D.ELEMENTO_ID"),
        {{QStringLiteral("SUCURSAL_ID"), WorkingBranchId}});
    WorkingWarehouseId = r.isValid() ? r[0].toInt() : 0;
    storeWorkingWarehouse();
}

bool WarehouseContext::storeWorkingWarehouse()
{
    return m_settings.WriteSetting(keys::ProgramWrite, WorkingWarehouseId, names::Warehouse);
}

QString WarehouseContext::ReadWarehouseParameter(const QString &column)
{
    return ScopeParametersRow::read(work(), workingScope(*this)).text(column);
}

void WarehouseContext::LoadTerminalPortSettings()
{
    const QString port = m_settings.ReadSetting(keys::ProgramRead, names::TerminalPort).trimmed();
    const QString speed = m_settings.ReadSetting(keys::ProgramRead, names::TerminalSpeed).trimmed();
    for (int n = 1; n <= 15; ++n) {
        if (port == QStringLiteral("COM%1").arg(n)) {
            terminal.port = n;
            terminal.portIndex = n - 1;
        }
    }
    static const struct {
        const char *text;
        int code;
    } speeds[] = {{"9600", 55}, {"19200", 56}, {"38400", 57}};
    for (int i = 0; i < 3; ++i) {
        if (speed == QLatin1String(speeds[i].text)) {
            terminal.speedCode = speeds[i].code;
            terminal.speedIndex = i;
        }
    }
}

QString WarehouseContext::warehouseName(int warehouseId)
{
    const db::Row r = work().queryOne(
        QStringLiteral("SELECT NOMBRE FROM ALMACENES WHERE ALMACEN_ID = :ALMACEN_ID"),
        {{QStringLiteral("ALMACEN_ID"), warehouseId}});
    return r.isValid() ? r[0].toString().trimmed() : QString();
}

db::Row WarehouseContext::parametersRow()
{
    return ScopeParametersRow::read(work(), workingScope(*this)).row();
}

QString WarehouseContext::ReadInventoryMode()
{
    return inventory::ReadInventoryMode(work(), workingScope(*this));
}

QStringList WarehouseContext::costingMethods()
{
    QStringList out;
    const db::Row r = work().queryOne(
        QStringLiteral("SELECT VALOR FROM REGISTRY WHERE NOMBRE = 'METODO_COSTEO'"));
    const QString method = r.isValid() ? r[0].toString().trimmed() : QString();
    if (method == u"C")
        out << QStringLiteral("Costo promedio");
    else if (method == u"U")
        out << QStringLiteral("UEPS");
    else if (method == u"P")
        out << QStringLiteral("PEPS");
    out << QStringLiteral("Ultimo costo") << QStringLiteral("Lista de precios");
    return out;
}

std::vector<db::Row> WarehouseContext::priceLists()
{
    return m_company.gridTransaction().query(
        QStringLiteral("SELECT PRECIO_EMPRESA_ID, NOMBRE FROM PRECIOS_EMPRESA ORDER BY NOMBRE"));
}

std::vector<db::Row> WarehouseContext::dsPrincipal()
{
    return m_company.gridTransaction().query(
        QStringLiteral("SELECT I.ARVELO_ID, I.ARTICULO_ID, I.CLAVE, I.DESCR, I.LOCALIZACION, "
                       "I.RESPONSABLE, I.CONTEO1, I.CONTEO2, I.CONTEO3, I.RESULTADO, "
                       "A.UNIDAD_VENTA, A.SEGUIMIENTO, I.LOCAL_VTG AS LOCALIZACION_VTG, "
                       "I.FECHA_HORA_CAPTURA "
                       "FROM QDARVELO_INVENTARIO I LEFT JOIN ARTICULOS A ON A.ARTICULO_ID = I.ARTICULO_ID "
                       "WHERE I.ALMACEN_ID = :ALMACEN_ID AND I.SUCURSAL_ID = :SUCURSAL_ID "
                       "ORDER BY I.CLAVE, I.LOCALIZACION"),
        scope());
}

std::vector<db::Row> WarehouseContext::dsParams()
{
    return m_company.gridTransaction().query(
        QStringLiteral("SELECT PARAMETRO_ID, CONTEO1_CERRADO, CONTEO2_CERRADO, POR_LINEA, "
                       "CONTEO3_CERRADO FROM QDARVELO_PARAMETROS "
                       "WHERE ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"),
        scope());
}

std::vector<db::Row> WarehouseContext::dsLineasSelComp()
{
    return m_company.gridTransaction().query(
        QStringLiteral("SELECT L.QDARVELO_LINEA_ID, L.LINEA_ID, LA.NOMBRE, L.SELECCIONADO "
                       "FROM QDARVELO_LINEAS L "
                       "JOIN LINEAS_ARTICULOS LA ON LA.LINEA_ARTICULO_ID = L.LINEA_ID "
                       "WHERE L.ALMACEN_ID = :ALMACEN_ID AND L.SUCURSAL_ID = :SUCURSAL_ID "
                       "ORDER BY LA.NOMBRE"),
        scope());
}

std::vector<db::Row> WarehouseContext::dsInexistentes()
{
    return m_company.gridTransaction().query(
        QStringLiteral("SELECT INEX_ID, CLAVE, DESCR, LOCALIZACION, RESPONSABLE, CONTEO1, "
                       "CONTEO2, CONTEO3, FECHA_CAPTURA, HORA_CAPTURA, FECHA_HORA_CAPTURA "
                       "FROM QDARVELO_INEXISTENTES "
                       "WHERE ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID ORDER BY CLAVE"),
        scope());
}

std::vector<db::Row> WarehouseContext::dsResultado()
{
    return m_company.gridTransaction().query(
        QStringLiteral("SELECT * FROM QDARVELO_RESULTADO_INVENTARIO(:ALMACEN_ID, 'S', :SUCURSAL_ID)"),
        scope());
}

std::vector<db::Row> WarehouseContext::dsAlmacenes2()
{
    if (!usesBranches())
        return m_company.gridTransaction().query(
            QStringLiteral("SELECT ALMACEN_ID, NOMBRE FROM ALMACENES ORDER BY NOMBRE"));
    const int branch = WorkingBranchId != 0 ? WorkingBranchId : HeadOfficeBranchId();
    return m_company.gridTransaction().query(
        QStringLiteral("SELECT A.ALMACEN_ID, A.NOMBRE FROM ALMACENES A WHERE A.ALMACEN_ID IN (") +
            kCatalogueOf + QStringLiteral(") ORDER BY A.NOMBRE"),
        {{QStringLiteral("SUCURSAL_ID"), branch}});
}

} // namespace inventory
