#include "grid_company.h"

#include "db/db.h"
#include "db/script.h"
#include "company_fixture.h"
#include "firebird_env.h"

namespace admingrid {

namespace {

QString newFolder()
{
    return testenv::scratchFolder();
}

} // namespace

Desk::Desk()
    : folder(newFolder()), settings(folder, folder + QStringLiteral("/keys")),
      context(company, settings, login)
{
    const QString path = folder + QStringLiteral("/empresa.fdb");
    db = testenv::createEmbeddedCompany(path);
    testenv::addTestWarehouses(db);
    db::runScript(db, QStringLiteral(R"(
        INSERT INTO LINEAS_ARTICULOS (LINEA_ARTICULO_ID, NOMBRE) VALUES (501, 'Ferretería');
        INSERT INTO LINEAS_ARTICULOS (LINEA_ARTICULO_ID, NOMBRE) VALUES (502, 'Pinturas');
        INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, UNIDAD_VENTA, SEGUIMIENTO, LINEA_ARTICULO_ID)
          VALUES (1001, 'Tornillo 3/8', 'PZA', 'N', 501);
        INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, UNIDAD_VENTA, SEGUIMIENTO, LINEA_ARTICULO_ID)
          VALUES (1002, 'Pintura blanca', 'LT', 'L', 502);
        INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, UNIDAD_VENTA, SEGUIMIENTO, LINEA_ARTICULO_ID)
          VALUES (1003, 'Taladro', 'PZA', 'S', 501);
        INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, UNIDAD_VENTA, SEGUIMIENTO) VALUES (1004, 'Caja', 'PZA', 'N');
        INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) VALUES (1, 'T100', 1001, 17);
        INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) VALUES (2, 'PIN', 1002, 17);
        INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) VALUES (3, 'TAL', 1003, 17);
        INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) VALUES (4, 'CAJA', 1004, 17);
        INSERT INTO LIBRES_ARTICULOS (ARTICULO_ID, ABC) VALUES (1001, 'A');
        INSERT INTO LIBRES_ARTICULOS (ARTICULO_ID, ABC) VALUES (1002, 'B');
        INSERT INTO LIBRES_ARTICULOS (ARTICULO_ID, ABC) VALUES (1004, 'C');
        INSERT INTO QDARVELO_PARAMETROS (PARAMETRO_ID, ALMACEN_ID, SUCURSAL_ID, POR_LINEA, DISCRETOS,
            PASSHABILITADO, EDITARCONTEOS, CONTEO1_CERRADO, CONTEO2_CERRADO, CONTEO3_CERRADO)
          VALUES (1, 10, 1, 'N', 'S', 'N', 'N', 'N', 'N', 'N');
        COMMIT;)"));
    company.connect(testenv::embedded(path));
    login.user = QStringLiteral("SYSDBA");
    login.UsesBranches = QStringLiteral("N");
    context.branchUse = QStringLiteral("N");
    context.WorkingWarehouseId = 10;
    context.WorkingBranchId = 1;
}

Desk::~Desk()
{
    company.CloseCompanyDatabase();
}

void Desk::exec(const QString &sql, const db::Params &params) const
{
    testenv::exec(db, sql, params);
}

db::Row Desk::one(const QString &sql, const db::Params &params) const
{
    return testenv::queryOne(db, sql, params);
}

int Desk::scalar(const QString &sql, const db::Params &params) const
{
    return testenv::scalar(db, sql, params);
}

int Desk::addCount(const CountRow &row) const
{
    auto count = [](const std::optional<QString> &c) -> db::Value {
        return c ? db::Value(db::Decimal::parse(*c).value()) : db::Value();
    };
    db::Transaction tr = db.startTransaction();
    db::Statement st = tr.prepare(QStringLiteral(
        "INSERT INTO QDARVELO_INVENTARIO (ARVELO_ID, ARTICULO_ID, CLAVE, LOCALIZACION, RESPONSABLE, "
        "CONTEO1, CONTEO2, CONTEO3, LOCAL_VTG, CALCULADO, ALMACEN_ID, SUCURSAL_ID, FECHA_HORA_CAPTURA) "
        "VALUES (-1, :ARTICULO_ID, :CLAVE, :LOC, :RESP, :C1, :C2, :C3, :VTG, 'S', :ALMACEN_ID, :SUCURSAL_ID, "
        "CURRENT_TIMESTAMP) RETURNING ARVELO_ID"));
    st.setParams({{QStringLiteral("ARTICULO_ID"), row.articleId},
                  {QStringLiteral("CLAVE"), row.key},
                  {QStringLiteral("LOC"), row.location},
                  {QStringLiteral("RESP"), row.responsible},
                  {QStringLiteral("C1"), count(row.count1)},
                  {QStringLiteral("C2"), count(row.count2)},
                  {QStringLiteral("C3"), count(row.count3)},
                  {QStringLiteral("VTG"), row.erpLocation},
                  {QStringLiteral("ALMACEN_ID"), row.warehouseId},
                  {QStringLiteral("SUCURSAL_ID"), row.branchId}});
    const int id = st.execute()[0].toInt();
    tr.commit();
    return id;
}

void Desk::addTracked(int countRowId, const QString &type, const QString &code) const
{
    db::Transaction tr = db.startTransaction();
    const db::Row owner = tr.queryOne(
        QStringLiteral("SELECT ARTICULO_ID, CLAVE, ALMACEN_ID, SUCURSAL_ID FROM QDARVELO_INVENTARIO WHERE ARVELO_ID = :ID"),
        {{QStringLiteral("ID"), countRowId}});
    db::Statement st = tr.prepare(QStringLiteral(
        "INSERT INTO QDARVELO_INVENTARIO_DISC (ARVELO_DIS_ID, ARTICULO_ID, CLAVE, SERIE, ESTATUS, TIPO, "
        "ARVELO_ID, CONTEO, ALMACEN_ID, SUCURSAL_ID) "
        "VALUES (-1, :ARTICULO_ID, :CLAVE, :SERIE, 'N', :TIPO, :ARVELO_ID, 1, :ALMACEN_ID, :SUCURSAL_ID) "
        "RETURNING ARVELO_DIS_ID"));
    st.setParams({{QStringLiteral("ARTICULO_ID"), owner[0]},
                  {QStringLiteral("CLAVE"), owner[1]},
                  {QStringLiteral("SERIE"), code},
                  {QStringLiteral("TIPO"), type},
                  {QStringLiteral("ARVELO_ID"), countRowId},
                  {QStringLiteral("ALMACEN_ID"), owner[2]},
                  {QStringLiteral("SUCURSAL_ID"), owner[3]}});
    const int discId = st.execute()[0].toInt();
    if (type == u"L")
        tr.execute(QStringLiteral("INSERT INTO QDARVELO_INVENT_DISC_EXIST (DISC_EXIS_ID, ARVELO_DIS_ID, EXISTENCIA, "
                                  "ALMACEN_ID, SUCURSAL_ID) VALUES (-1, :D, 3, :A, :S)"),
                   {{QStringLiteral("D"), discId}, {QStringLiteral("A"), owner[2]}, {QStringLiteral("S"), owner[3]}});
    tr.commit();
}

void Desk::setParameters(const QString &column, const QString &value) const
{
    // Test code: the column comes from the test itself.
    exec(QStringLiteral("UPDATE QDARVELO_PARAMETROS SET %1 = :V WHERE ALMACEN_ID = 10 AND SUCURSAL_ID = 1").arg(column),
         {{QStringLiteral("V"), value}});
}

void Desk::setClosed(bool count1, bool count2, bool count3) const
{
    auto flag = [](bool b) { return b ? QStringLiteral("S") : QStringLiteral("N"); };
    exec(QStringLiteral("UPDATE QDARVELO_PARAMETROS SET CONTEO1_CERRADO = :C1, CONTEO2_CERRADO = :C2, "
                        "CONTEO3_CERRADO = :C3 WHERE ALMACEN_ID = 10 AND SUCURSAL_ID = 1"),
         {{QStringLiteral("C1"), flag(count1)}, {QStringLiteral("C2"), flag(count2)}, {QStringLiteral("C3"), flag(count3)}});
}

void Desk::startInventory(const QString &doorMode) const
{
    exec(QStringLiteral("INSERT INTO QDARVELO_EVENTOS (EVENTO_ID, EVENTO, DESCRIPCION, FECHA_HORA, USUARIO, USUARIO_ID, "
                        "ES_PUERTA_ABIERTA, ALMACEN_ID, SUCURSAL_ID) VALUES (-1, 'Inicializa', "
                        "'Inicializa tablas para iniciar con el inventario.', "
                        "CURRENT_TIMESTAMP - 1, 'SYSDBA', 0, :M, 10, 1)"),
         {{QStringLiteral("M"), doorMode}});
}

} // namespace admingrid
