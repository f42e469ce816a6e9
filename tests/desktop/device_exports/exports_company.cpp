#include "exports_company.h"

#include "db/script.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "company_fixture.h"
#include "firebird_env.h"

namespace testexports {

db::Attachment freshCompany(QString *pathOut)
{
    const QString path = testenv::scratchFolder() + QStringLiteral("/company.fdb");
    if (pathOut)
        *pathOut = path;
    db::Attachment company = testenv::moduleCompany(path);
    db::runScript(company, QStringLiteral(R"(
            INSERT INTO GRUPOS_LINEAS (GRUPO_LINEA_ID, NOMBRE) VALUES (1, 'Ferretería');
            INSERT INTO LINEAS_ARTICULOS (LINEA_ARTICULO_ID, NOMBRE, GRUPO_LINEA_ID) VALUES (1, 'Tornillería', 1);
            INSERT INTO LINEAS_ARTICULOS (LINEA_ARTICULO_ID, NOMBRE, GRUPO_LINEA_ID) VALUES (2, 'Pinturas', 1);
            INSERT INTO QDARVELO_PARAMETROS (PARAMETRO_ID, ALMACEN_ID, SUCURSAL_ID, POR_LINEA) VALUES (1, 10, 1, 'N');
            COMMIT;)"));
    return company;
}

void addArticles(const db::Attachment &company, int n, int line)
{
    db::Transaction tr = company.startTransaction();
    db::Statement art = tr.prepare(QStringLiteral(
        "INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, ES_ALMACENABLE, SEGUIMIENTO, LINEA_ARTICULO_ID, UNIDAD_VENTA) "
        "VALUES (:ID, :NOMBRE, 'S', 'N', :LINEA, 'PZA')"));
    db::Statement key = tr.prepare(QStringLiteral(
        "INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) "
        "VALUES (:ID, :CLAVE, :ID, 17)"));
    for (int i = 1; i <= n; ++i) {
        art.set(QStringLiteral("ID"), i);
        art.set(QStringLiteral("NOMBRE"), QStringLiteral("Artículo %1").arg(i, 4, 10, QChar(u'0')));
        art.set(QStringLiteral("LINEA"), line);
        art.execute();
        key.set(QStringLiteral("ID"), i);
        key.set(QStringLiteral("CLAVE"), QStringLiteral("K%1").arg(i, 4, 10, QChar(u'0')));
        key.execute();
    }
    tr.commit();
}

} // namespace testexports
