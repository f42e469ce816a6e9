#include "result_fixture.h"

#include "company_fixture.h"

namespace resulttest {

QDateTime at(int hour, int minute, int second)
{
    return QDateTime(QDate(2026, 12, 15), QTime(hour, minute, second));
}

Company::Company() : erp(testenv::makeErpFixture()), db(erp.company)
{
    sql(QStringLiteral(R"(
        INSERT INTO SUCURSALES (SUCURSAL_ID, NOMBRE, ES_MATRIZ) VALUES (3, 'Norte', FALSE);
        INSERT INTO ALMACENES (ALMACEN_ID, NOMBRE) VALUES (10, 'General');
        INSERT INTO ALMACENES (ALMACEN_ID, NOMBRE) VALUES (11, 'Devoluciones');
        INSERT INTO ALMACENES (ALMACEN_ID, NOMBRE) VALUES (12, 'Norte');
        INSERT INTO SUCURSALES_CATALOGOS_DET (SUCURSAL_CATALOGO_DET_ID, SUCURSAL_CATALOGO_ID, ELEMENTO_ID) VALUES (10, 1, 10);
        INSERT INTO SUCURSALES_CATALOGOS_DET (SUCURSAL_CATALOGO_DET_ID, SUCURSAL_CATALOGO_ID, ELEMENTO_ID) VALUES (11, 1, 11);
        INSERT INTO LINEAS_ARTICULOS (LINEA_ARTICULO_ID, NOMBRE) VALUES (5, 'Ferretería');
        INSERT INTO LINEAS_ARTICULOS (LINEA_ARTICULO_ID, NOMBRE) VALUES (7, 'Pinturas');
        INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, ES_ALMACENABLE, SEGUIMIENTO, LINEA_ARTICULO_ID) VALUES (1001, 'Tornillo', 'S', 'N', 5);
        INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, ES_ALMACENABLE, SEGUIMIENTO, LINEA_ARTICULO_ID) VALUES (1002, 'Servicio de flete', 'N', 'N', NULL);
        INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, ES_ALMACENABLE, SEGUIMIENTO, LINEA_ARTICULO_ID) VALUES (1003, 'Caja de tornillos', 'S', 'N', 7);
        INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, ES_ALMACENABLE, SEGUIMIENTO, LINEA_ARTICULO_ID) VALUES (1004, 'Taladro', 'S', 'S', 7);
        INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, ES_ALMACENABLE, SEGUIMIENTO, LINEA_ARTICULO_ID) VALUES (1005, 'Pintura', 'S', 'L', 5);
        INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, ES_ALMACENABLE, SEGUIMIENTO, LINEA_ARTICULO_ID) VALUES (1006, 'Paquete', 'S', 'N', NULL);
        INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, ES_ALMACENABLE, SEGUIMIENTO, LINEA_ARTICULO_ID) VALUES (1007, 'Arandela', 'S', 'N', 5);
        INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, ES_ALMACENABLE, SEGUIMIENTO, LINEA_ARTICULO_ID) VALUES (1008, 'Tuerca', 'S', 'N', 7);
        INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) VALUES (1, 'T100', 1001, 17);
        INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) VALUES (2, 'SERV', 1002, 17);
        INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) VALUES (3, 'CAJA', 1003, 17);
        INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) VALUES (4, 'TAL', 1004, 17);
        INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) VALUES (5, 'PIN', 1005, 17);
        INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) VALUES (6, 'PAQ', 1006, 17);
        INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) VALUES (7, 'ARA', 1007, 17);
        INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) VALUES (8, 'TUE', 1008, 17);
        INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) VALUES (9, 'T100-CB', 1001, 18);
        INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) VALUES (10, 'TAL-CB', 1004, 18);
        INSERT INTO QDARVELO_PARAMETROS (PARAMETRO_ID, ALMACEN_ID, SUCURSAL_ID, POR_LINEA, ENVIAR_A_CERO, DISCRETOS)
          VALUES (1, 10, 1, 'N', 'N', 'S');
        INSERT INTO QDARVELO_PARAMETROS (PARAMETRO_ID, ALMACEN_ID, SUCURSAL_ID, POR_LINEA, ENVIAR_A_CERO, DISCRETOS)
          VALUES (2, 11, 1, 'S', 'S', 'N');
        INSERT INTO FOLIOS_VENTAS (FOLIO_VENTAS_ID, SISTEMA, TIPO_DOCTO, SERIE, CONSECUTIVO, SUCURSAL_ID)
          VALUES (1, 'IN', 'I', 'A', 1, 1);
        COMMIT;)"));
}

inventory::ResultContext Company::context()
{
    inventory::ResultContext c;
    c.company = db;
    c.scope = scope;
    c.userName = QStringLiteral("SUPERVISOR");
    c.messages = &messages;
    c.clock = [this] { return now; };
    c.numbers = text::NumberFormat::invariant();
    return c;
}

void Company::sql(const QString &script) const
{
    db::runScript(db, script);
}

int Company::scalar(const QString &sql, const db::Params &params) const
{
    return testenv::scalar(db, sql, params);
}

std::vector<db::Row> Company::rows(const QString &sql, const db::Params &params) const
{
    db::Transaction tr = db.startTransaction();
    auto r = tr.query(sql, params);
    tr.commit();
    return r;
}

QStringList Company::texts() const
{
    return messages.texts();
}

void Company::setParameters(const QString &discretos, const QString &byLine, const QString &sendToZero)
{
    db::Transaction tr = db.startTransaction();
    tr.execute(QStringLiteral("UPDATE QDARVELO_PARAMETROS SET DISCRETOS = :D, POR_LINEA = :L, ENVIAR_A_CERO = :Z "
                              "WHERE ALMACEN_ID = :A AND SUCURSAL_ID = :S"),
               {{"D", discretos}, {"L", byLine}, {"Z", sendToZero}, {"A", scope.warehouseId}, {"S", scope.branchId}});
    tr.commit();
}

void Company::start(const QString &doorMode, const QDateTime &when)
{
    db::Transaction tr = db.startTransaction();
    tr.execute(QStringLiteral("INSERT INTO QDARVELO_EVENTOS (EVENTO_ID, EVENTO, DESCRIPCION, FECHA_HORA, USUARIO, "
                              "USUARIO_ID, ES_PUERTA_ABIERTA, ALMACEN_ID, SUCURSAL_ID) VALUES (-1, 'Inicializa', "
                              "'Inicializa tablas para iniciar con el inventario.', :T, 'SUPERVISOR', 1, :M, :A, :S)"),
               {{"T", when}, {"M", doorMode}, {"A", scope.warehouseId}, {"S", scope.branchId}});
    tr.commit();
}

int Company::countRow(int article, const QString &key, const QString &location, const db::Value &count1,
                      const db::Value &count2, const db::Value &count3, const QDateTime &stamp1,
                      const QDateTime &stamp2, const QDateTime &stamp3)
{
    const int id = m_nextCountRow++;
    auto stamp = [](const QDateTime &t) { return t.isValid() ? db::Value(t) : db::Value(); };
    db::Transaction tr = db.startTransaction();
    tr.execute(QStringLiteral(
        "INSERT INTO QDARVELO_INVENTARIO (ARVELO_ID, ARTICULO_ID, CLAVE, CONTEO1, CONTEO2, CONTEO3, LOCALIZACION, "
        "RESPONSABLE, ALMACEN_ID, SUCURSAL_ID, FECHA_HORA_CAPTURA, FECHA_HORA_CAPTURA2, FECHA_HORA_CAPTURA3) "
        "VALUES (:ID, :ART, :CLAVE, :C1, :C2, :C3, :LOC, 'R1', :A, :S, :T1, :T2, :T3)"),
        {{"ID", id}, {"ART", article == 0 ? db::Value() : db::Value(article)}, {"CLAVE", key}, {"C1", count1},
         {"C2", count2}, {"C3", count3}, {"LOC", location}, {"A", scope.warehouseId}, {"S", scope.branchId},
         {"T1", stamp(stamp1)}, {"T2", stamp(stamp2)}, {"T3", stamp(stamp3)}});
    tr.commit();
    return id;
}

void Company::serialRow(int countRow, int article, const QString &serial, int count)
{
    db::Transaction tr = db.startTransaction();
    tr.execute(QStringLiteral(
        "INSERT INTO QDARVELO_INVENTARIO_DISC (ARVELO_DIS_ID, ARTICULO_ID, CLAVE, SERIE, DESCR, ESTATUS, TIPO, "
        "ARVELO_ID, CONTEO, ALMACEN_ID, SUCURSAL_ID) VALUES (-1, :ART, 'TAL', :SERIE, 'Taladro', 'N', 'S', :ROW, "
        ":C, :A, :S)"),
        {{"ART", article}, {"SERIE", serial}, {"ROW", countRow}, {"C", count}, {"A", scope.warehouseId},
         {"S", scope.branchId}});
    tr.commit();
}

void Company::lotRow(int countRow, int article, const QString &code, double quantity, const QDate &expiry, int count)
{
    const int id = 50000 + m_nextDiscrete++;
    db::Transaction tr = db.startTransaction();
    tr.execute(QStringLiteral(
        "INSERT INTO QDARVELO_INVENTARIO_DISC (ARVELO_DIS_ID, ARTICULO_ID, CLAVE, SERIE, DESCR, ESTATUS, TIPO, FECHA, "
        "ARVELO_ID, CONTEO, ALMACEN_ID, SUCURSAL_ID) VALUES (:ID, :ART, 'PIN', :SERIE, 'Pintura', 'N', 'L', :F, "
        ":ROW, :C, :A, :S)"),
        {{"ID", id}, {"ART", article}, {"SERIE", code}, {"F", expiry}, {"ROW", countRow}, {"C", count},
         {"A", scope.warehouseId}, {"S", scope.branchId}});
    tr.execute(QStringLiteral("INSERT INTO QDARVELO_INVENT_DISC_EXIST (DISC_EXIS_ID, ARVELO_DIS_ID, EXISTENCIA, "
                              "ALMACEN_ID, SUCURSAL_ID) VALUES (-1, :ID, :Q, :A, :S)"),
               {{"ID", id}, {"Q", quantity}, {"A", scope.warehouseId}, {"S", scope.branchId}});
    tr.commit();
}

int Company::movement(char nature, int warehouse, int destination, int branch, const QString &cancelled,
                      const QDateTime &when, const std::vector<MovementLine> &lines)
{
    db::Transaction tr = db.startTransaction();
    db::Statement ins = tr.prepare(QStringLiteral(
        "INSERT INTO DOCTOS_IN (DOCTO_IN_ID, FECHA, ALMACEN_ID, ALMACEN_DESTINO_ID, SUCURSAL_ID, NATURALEZA_CONCEPTO, "
        "CANCELADO, FECHA_HORA_CREACION, FECHA_HORA_ULT_MODIF) VALUES (-1, :F, :W, :D, :B, :N, :C, :T, :T) "
        "RETURNING DOCTO_IN_ID"));
    ins.setParams({{"F", when.date()}, {"W", warehouse}, {"D", destination ? db::Value(destination) : db::Value()},
                   {"B", branch}, {"N", QString(QChar::fromLatin1(nature))}, {"C", cancelled}, {"T", when}});
    const int docId = ins.execute()[0].toInt();
    for (const MovementLine &l : lines) {
        db::Statement line = tr.prepare(QStringLiteral(
            "INSERT INTO DOCTOS_IN_DET (DOCTO_IN_DET_ID, DOCTO_IN_ID, ARTICULO_ID, TIPO_MOVTO, UNIDADES) "
            "VALUES (-1, :D, :A, :M, :U) RETURNING DOCTO_IN_DET_ID"));
        line.setParams({{"D", docId}, {"A", l.article}, {"M", QString(QChar::fromLatin1(l.movement))},
                        {"U", text::Decimal::fromDouble(l.units, 5)}});
        const int lineId = line.execute()[0].toInt();
        for (const QString &s : l.serials) {
            db::Row found = tr.queryOne(QStringLiteral(
                "SELECT ART_DISCRETO_ID FROM ARTICULOS_DISCRETOS WHERE ARTICULO_ID = :A AND CLAVE = :C"),
                {{"A", l.article}, {"C", s}});
            int discrete = found.isValid() ? found[0].toInt() : 0;
            if (!discrete) {
                db::Statement d = tr.prepare(QStringLiteral(
                    "INSERT INTO ARTICULOS_DISCRETOS (ART_DISCRETO_ID, CLAVE, ARTICULO_ID, TIPO) VALUES (-1, :C, :A, 'S') "
                    "RETURNING ART_DISCRETO_ID"));
                d.setParams({{"C", s}, {"A", l.article}});
                discrete = d.execute()[0].toInt();
            }
            tr.execute(QStringLiteral("INSERT INTO DESGLOSE_EN_DISCRETOS (DESGL_DISCRETO_ID, DOCTO_IN_DET_ID, "
                                      "ART_DISCRETO_ID, UNIDADES) VALUES (-1, :L, :D, 1)"),
                       {{"L", lineId}, {"D", discrete}});
        }
    }
    tr.commit();
    return docId;
}

void Company::clearInventory()
{
    sql(QStringLiteral(R"(
        DELETE FROM QDARVELO_INVENT_DISC_EXIST;
        DELETE FROM QDARVELO_INVENTARIO_DISC;
        DELETE FROM QDARVELO_INVENTARIO;
        DELETE FROM DESGLOSE_EN_DISCRETOS;
        DELETE FROM DOCTOS_IN_DET;
        DELETE FROM DOCTOS_IN;
        DELETE FROM QDARVELO_EVENTOS;
        COMMIT;)"));
}

} // namespace resulttest
