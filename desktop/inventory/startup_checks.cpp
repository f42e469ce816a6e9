#include "desktop/inventory/startup_checks.h"

#include "db/error.h"
#include "db/row.h"
#include "messages/messages.h"

namespace inventory {
namespace {

// Runs a query that must work; a failed statement leaves the transaction usable.
bool runs(db::Transaction &tr, const QString &sql)
{
    try {
        tr.query(sql);
        return true;
    } catch (const db::Error &) {
        return false;
    }
}

void restart(CompanyDatabase &company)
{
    try {
        company.trMetadatos.rollbackIfActive();
    } catch (const db::Error &) {
    }
    company.metadataTransaction();
}

} // namespace

bool CheckErpVersion(CompanyDatabase &company, int requiredVersion)
{
    bool ok = true;
    try {
        db::Transaction &tr = company.metadataTransaction();
        const db::Row r = tr.queryOne(QStringLiteral("SELECT MAX(VERSION_DB) FROM VERSIONES_DB"));
        const int version = r.isValid() ? r[0].toInt(0) : 0;
        if (version < requiredVersion) {
            ui::Messages::current().info(QStringLiteral(
                "La aplicación no es compatible con la versión de Ventrago. Actualice su Sistema "
                "Ventrago a la Versión 2026 o superior. "));
            ok = false;
        }
    } catch (const db::Error &) {
        ui::Messages::current().info(
            QStringLiteral("La aplicación no es compatible con la versión de Ventrago."));
        ok = false;
    }
    restart(company);
    return ok;
}

bool CheckAbcField(CompanyDatabase &company)
{
    if (runs(company.metadataTransaction(),
             QStringLiteral("SELECT ABC FROM LIBRES_ARTICULOS WHERE ARTICULO_ID = 1")))
        return true;
    ui::Messages::current().info(QStringLiteral(
        "Falta por definir el Campo Particular en Articulos \"ABC\" como Texto de Longitud 1. "
        "Puede clasificar sus artículos por A,B ó C según su importancia. La aplicación se "
        "cerrará."));
    return false;
}

bool CheckMetadataVersion(CompanyDatabase &company, int requiredVersion)
{
    int version = -1;
    try {
        const db::Row r = company.metadataTransaction().queryOne(
            QStringLiteral("SELECT MAX(VERSION) FROM QDARVELO_VERSION_DB"));
        version = r.isValid() ? r[0].toInt(0) : 0;
    } catch (const db::Error &) {
        version = -1;
    }
    if (version >= requiredVersion)
        return true;
    ui::Messages::current().info(QStringLiteral(
        "La aplicación no es compatible con la versión del Metadatos.\rEjecute Conexión.exe -> "
        "\"Convertir versiones\" para actualizar su base de datos."));
    return false;
}

bool CheckAddOnTables(CompanyDatabase &company)
{
    static const char *const queries[] = {
        "SELECT * FROM QDARVELO_INEXISTENTES WHERE INEX_ID = 1",
        "SELECT * FROM QDARVELO_PARAMETROS WHERE PARAMETRO_ID = 1",
        "SELECT * FROM QDARVELO_INVENTARIO WHERE ARVELO_ID = 1",
        "SELECT FIRST 1 * FROM QDARVELO_LINEAS",
        "SELECT FIRST 1 * FROM QDARVELO_PRESENTACIONES",
        "SELECT FIRST 1 ALMACEN_ID FROM QDARVELO_INEXISTENTES",
        "SELECT FIRST 1 ALMACEN_ID FROM QDARVELO_INVENTARIO",
        "SELECT FIRST 1 ALMACEN_ID FROM QDARVELO_INVENTARIO_DISC",
        "SELECT FIRST 1 ALMACEN_ID FROM QDARVELO_LINEAS",
        "SELECT FIRST 1 ALMACEN_ID FROM QDARVELO_PARAMETROS",
        "SELECT FIRST 1 ALMACEN_ID FROM QDARVELO_PRESENTACIONES",
    };
    db::Transaction &tr = company.metadataTransaction();
    for (const char *q : queries) {
        if (!runs(tr, QString::fromLatin1(q))) {
            ui::Messages::current().info(QStringLiteral(
                "Falta crear el metadatos. Ejecute el programa Conexión.exe. La aplicación se "
                "cerrará."));
            return false;
        }
    }
    return true;
}

bool runStartupChecks(CompanyDatabase &company)
{
    return CheckErpVersion(company) && CheckAbcField(company) && CheckMetadataVersion(company) &&
           CheckAddOnTables(company);
}

} // namespace inventory
