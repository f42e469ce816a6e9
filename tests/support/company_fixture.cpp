#include "company_fixture.h"

#include "article_fixture.h"

#include "erp/erp_schema.h"
#include "erp/module_metadata.h"
#include "firebird_env.h"

#include "db/db.h"
#include "db/script.h"

namespace testenv {

db::Attachment createEmbeddedCompany(const QString &path, int moduleVersion)
{
    db::Attachment company = erp::createCompanyDatabase(embedded(path));
    if (moduleVersion > 0)
        erp::installModule(company, moduleVersion);
    return company;
}

void addTestWarehouses(const db::Attachment &company)
{
    db::runScript(company, QStringLiteral(R"(
            INSERT INTO ALMACENES (ALMACEN_ID, NOMBRE) VALUES (10, 'General');
            INSERT INTO ALMACENES (ALMACEN_ID, NOMBRE) VALUES (11, 'Otro');
            COMMIT;)"));
}

db::Attachment moduleCompany(const QString &path)
{
    db::Attachment company = createEmbeddedCompany(path, 0);
    erp::applyScriptRows(company, erp::moduleScripts());
    addTestWarehouses(company);
    return company;
}

db::Attachment inventoryCompany()
{
    db::Attachment company = moduleCompany(scratchFolder() + QStringLiteral("/company.fdb"));
    addTestArticles(company, QStringLiteral("Tornillo ’3/8’"));
    return company;
}

void exec(const db::Attachment &company, const QString &sql, const db::Params &params)
{
    db::Transaction tr = company.startTransaction();
    tr.execute(sql, params);
    tr.commit();
}

db::Row queryOne(const db::Attachment &company, const QString &sql, const db::Params &params)
{
    db::Transaction tr = company.startTransaction();
    db::Row r = tr.queryOne(sql, params);
    tr.commit();
    return r;
}

int scalar(const db::Attachment &company, const QString &sql, const db::Params &params)
{
    const db::Row r = queryOne(company, sql, params);
    return r.isValid() ? r[0].toInt() : 0;
}

int addWarehouse(const db::Attachment &company, const QString &name)
{
    db::Transaction tr = company.startTransaction();
    db::Statement st = tr.prepare(QStringLiteral(
        "INSERT INTO ALMACENES (ALMACEN_ID, NOMBRE) VALUES (-1, :NOMBRE) RETURNING ALMACEN_ID"));
    st.set(QStringLiteral("NOMBRE"), name);
    const int id = st.execute()[0].toInt();
    tr.commit();
    return id;
}

void addToWarehouseCatalogue(const db::Attachment &company, int branchId, const QList<int> &warehouses)
{
    db::Transaction tr = company.startTransaction();
    db::Row r = tr.queryOne(QStringLiteral("SELECT SUCURSAL_CATALOGO_ID FROM SUCURSALES_CATALOGOS "
                                           "WHERE SUCURSAL_ID = :S AND NOM_TABLA = 'ALMACENES'"),
                            {{QStringLiteral("S"), branchId}});
    int catalogue = 0;
    if (r.isValid()) {
        catalogue = r[0].toInt();
    } else {
        catalogue = tr.queryOne(QStringLiteral("SELECT COALESCE(MAX(SUCURSAL_CATALOGO_ID), 0) + 1 "
                                               "FROM SUCURSALES_CATALOGOS"))[0].toInt();
        tr.execute(QStringLiteral("INSERT INTO SUCURSALES_CATALOGOS (SUCURSAL_CATALOGO_ID, SUCURSAL_ID, "
                                  "NOM_TABLA, TIPO_SEL_ELEMS) VALUES (:C, :S, 'ALMACENES', 'S')"),
                   {{QStringLiteral("C"), catalogue}, {QStringLiteral("S"), branchId}});
    }
    for (int w : warehouses)
        tr.execute(QStringLiteral("INSERT INTO SUCURSALES_CATALOGOS_DET (SUCURSAL_CATALOGO_DET_ID, "
                                  "SUCURSAL_CATALOGO_ID, ELEMENTO_ID) VALUES ("
                                  "(SELECT COALESCE(MAX(SUCURSAL_CATALOGO_DET_ID), 0) + 1 FROM SUCURSALES_CATALOGOS_DET), "
                                  ":C, :W)"),
                   {{QStringLiteral("C"), catalogue}, {QStringLiteral("W"), w}});
    tr.commit();
}

void addParameters(const db::Attachment &company, int warehouseId, int branchId,
                   const QString &discretos, const QString &porLinea)
{
    exec(company,
         QStringLiteral("INSERT INTO QDARVELO_PARAMETROS (PARAMETRO_ID, ALMACEN_ID, SUCURSAL_ID, "
                        "DISCRETOS, POR_LINEA, ENVIAR_A_CERO) VALUES (-1, :A, :S, :D, :L, 'S')"),
         {{QStringLiteral("A"), warehouseId}, {QStringLiteral("S"), branchId},
          {QStringLiteral("D"), discretos}, {QStringLiteral("L"), porLinea}});
}

void dropDependentProcedures(const db::Attachment &company, const QString &object, const QString &column)
{
    QStringList procedures;
    {
        db::Transaction tr = company.startTransaction();
        const QString sql = QStringLiteral(
            "SELECT DISTINCT TRIM(RDB$DEPENDENT_NAME) FROM RDB$DEPENDENCIES "
            "WHERE RDB$DEPENDED_ON_NAME = :O AND RDB$DEPENDENT_TYPE = 5") +
            (column.isEmpty() ? QString() : QStringLiteral(" AND RDB$FIELD_NAME = :F"));
        db::Params params{{QStringLiteral("O"), object}};
        if (!column.isEmpty())
            params.push_back({QStringLiteral("F"), column});
        for (const db::Row &r : tr.query(sql, params))
            procedures << r[0].toString();
        tr.commit();
    }
    for (const QString &p : procedures) {
        dropDependentProcedures(company, p);
        db::Transaction tr = company.startTransaction();
        tr.executeRaw(QStringLiteral("DROP PROCEDURE \"%1\"").arg(p));
        tr.commit();
    }
}

} // namespace testenv
