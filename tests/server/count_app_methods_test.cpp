// The counting app's methods around the registration, over real HTTP against a company on
// the private Firebird server: warehouses, the catalogue page by page, the scope's
// parameters, door mode and current count, registrations received and the desk's reset.
#include "count_app_fixture.h"

#include "data_module.h"
#include "firebird_env.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <set>

using namespace servertest;

namespace {

const QString kEmptyAnswer = QStringLiteral("{\"result\":[\"\"]}");

class CountAppMethods : public CountAppTest {
protected:
    QString almacenes() const { return company->callAs(QStringLiteral("TInvGetAlmacenes"), {}); }
    QString articulos(int cantidad, int pagina, const QString &total = QStringLiteral("N"),
                      int warehouse = kWarehouse) const
    {
        return company->callAs(QStringLiteral("TInvGetArticulos"),
                               {QString::number(cantidad), QString::number(pagina), total,
                                QString::number(warehouse)});
    }
    // A parameters row of a scope, every flag "N" unless given.
    void parameters(const QString &assignments = QString(), int warehouse = kWarehouse,
                    int branch = kHeadBranch) const
    {
        company->execute(QStringLiteral("INSERT INTO QDARVELO_PARAMETROS (PARAMETRO_ID, ALMACEN_ID, SUCURSAL_ID, "
                                        "POR_LINEA) VALUES (-1, :A, :S, 'N')"),
                         {{"A", warehouse}, {"S", branch}});
        if (!assignments.isEmpty())
            // The test's own assignments.
            company->execute(QStringLiteral("UPDATE QDARVELO_PARAMETROS SET ") + assignments +
                                 QStringLiteral(" WHERE ALMACEN_ID = :A AND SUCURSAL_ID = :S"),
                             {{"A", warehouse}, {"S", branch}});
    }
    // A branch of the company with a warehouse of its own.
    void branch(int id, const QString &name, bool active, int warehouse, const QString &warehouseName) const
    {
        company->execute(QStringLiteral("INSERT INTO SUCURSALES (SUCURSAL_ID, NOMBRE, TIPO_ELEMENTO, ES_MATRIZ, "
                                        "ACTIVA, ID_INTERNO) VALUES (:ID, :N, 'S', FALSE, :A, :I)"),
                         {{"ID", id}, {"N", name}, {"A", active}, {"I", QStringLiteral("S%1").arg(id)}});
        company->execute(QStringLiteral("INSERT INTO ALMACENES (ALMACEN_ID, NOMBRE, OCULTO) VALUES (:ID, :N, 'N')"),
                         {{"ID", warehouse}, {"N", warehouseName}});
        company->execute(QStringLiteral("INSERT INTO SUCURSALES_CATALOGOS (SUCURSAL_CATALOGO_ID, SUCURSAL_ID, "
                                        "NOM_TABLA, TIPO_SEL_ELEMS) VALUES (:ID, :ID, 'ALMACENES', 'S')"),
                         {{"ID", id}});
        company->execute(QStringLiteral("INSERT INTO SUCURSALES_CATALOGOS_DET (SUCURSAL_CATALOGO_DET_ID, "
                                        "SUCURSAL_CATALOGO_ID, ELEMENTO_ID) VALUES (:D, :ID, :W)"),
                         {{"D", 1000 + id}, {"ID", id}, {"W", warehouse}});
    }
};

QString almacen(const char *name, int id, const char *branch, int branchId, const char *door)
{
    return QStringLiteral("<Almacen><Nombre>%1</Nombre><ID>%2</ID><Sucursal>%3</Sucursal>"
                          "<SucursalID>%4</SucursalID><EsPuertaAbierta>%5</EsPuertaAbierta></Almacen>")
        .arg(QString::fromUtf8(name))
        .arg(id)
        .arg(QString::fromUtf8(branch))
        .arg(branchId)
        .arg(QLatin1String(door));
}

TEST_F(CountAppMethods, TheTransitBranchDoesNotMakeACompanyUseBranches)
{
    // Every company has the goods-in-transit branch, active and not the head office.
    server::TfrmDataModule dm(company->server->folder);
    auto branchUse = [&] {
        dm.conectar(company->databaseName, company->user, company->password);
        dm.iniciarTransaccion();
        return dm.usaSucursales();
    };
    EXPECT_EQ(branchUse(), QStringLiteral("N"));
    EXPECT_EQ(dm.obtenersucursalIdPorAlmacen(kWarehouse, branchUse()), kHeadBranch);
    branch(60, QStringLiteral("Cerrada"), false, 60, QStringLiteral("Almacén cerrado"));
    EXPECT_EQ(branchUse(), QStringLiteral("N"));
    branch(50, QStringLiteral("Norte"), true, 50, QStringLiteral("Norte 1"));
    EXPECT_EQ(branchUse(), QStringLiteral("S"));
    EXPECT_EQ(dm.obtenersucursalIdPorAlmacen(50, branchUse()), 50);
    EXPECT_EQ(dm.obtenersucursalIdPorAlmacen(kWarehouse, branchUse()), kHeadBranch);
    // The methods' one-statement form gives the same, a warehouse of no branch 0.
    for (const int warehouse : {50, kWarehouse, 999})
        EXPECT_EQ(dm.sucursalDeAlmacen(warehouse), dm.obtenersucursalIdPorAlmacen(warehouse, branchUse()))
            << warehouse;
    EXPECT_EQ(dm.sucursalDeAlmacen(999), 0);
    company->execute(QStringLiteral("UPDATE SUCURSALES SET ACTIVA = FALSE WHERE SUCURSAL_ID = 50"));
    EXPECT_EQ(dm.sucursalDeAlmacen(50), kHeadBranch);
}

TEST_F(CountAppMethods, Warehouses)
{
    company->event(QStringLiteral("Inicializa"), QDateTime::currentDateTime(), QStringLiteral("S"));
    // Without branches: the visible warehouses by name, of the head office; the transit one
    // is never offered; a warehouse never started is closed door.
    EXPECT_EQ(almacenes(), QStringLiteral("<Almacenes>") + almacen("Bodega", 11, "Matriz", 1, "N") +
                               almacen("General", 10, "Matriz", 1, "S") + QStringLiteral("</Almacenes>"));
    // A company whose data has no transit branch still has its warehouses.
    company->execute(QStringLiteral("DELETE FROM SUCURSALES WHERE ID_INTERNO = 'T'"));
    EXPECT_EQ(almacenes(), QStringLiteral("<Almacenes>") + almacen("Bodega", 11, "Matriz", 1, "N") +
                               almacen("General", 10, "Matriz", 1, "S") + QStringLiteral("</Almacenes>"));

    // With branches: the user's branches only; a user without any gets the empty answer.
    branch(50, QStringLiteral("Norte"), true, 50, QStringLiteral("Norte 1"));
    EXPECT_EQ(almacenes(), kEmptyAnswer);
    company->execute(QStringLiteral("INSERT INTO USUARIOS_SUCURSALES (USUARIO_SUCURSAL_ID, USUARIO, TIPO_SEL_ELEMS) "
                                    "VALUES (1, :U, 'S')"),
                     {{"U", company->user.toLower()}});
    company->execute(QStringLiteral("INSERT INTO USUARIOS_SUCURSALES_DET (USUARIO_SUCURSAL_DET_ID, "
                                    "USUARIO_SUCURSAL_ID, SUCURSAL_ID) VALUES (1, 1, 50)"));
    EXPECT_EQ(almacenes(), QStringLiteral("<Almacenes>") + almacen("Norte 1", 50, "Norte", 50, "N") +
                               QStringLiteral("</Almacenes>"));
    // Every branch for a user of kind "T".
    company->execute(QStringLiteral("UPDATE USUARIOS_SUCURSALES SET TIPO_SEL_ELEMS = 'T'"));
    EXPECT_EQ(almacenes(), QStringLiteral("<Almacenes>") + almacen("Bodega", 11, "Matriz", 1, "N") +
                               almacen("General", 10, "Matriz", 1, "S") +
                               almacen("Norte 1", 50, "Norte", 50, "N") + QStringLiteral("</Almacenes>"));
}

TEST_F(CountAppMethods, CatalogueTexts)
{
    company->execute(QStringLiteral("UPDATE ARTICULOS SET NOMBRE = 'Llave d''Italia' WHERE ARTICULO_ID = 1001"));
    company->execute(QStringLiteral("UPDATE ARTICULOS SET NOMBRE = :N WHERE ARTICULO_ID = 1002"),
                     {{"N", QStringLiteral("CafÃ© molido")}});   // UTF-8 stored byte by byte
    company->execute(QStringLiteral("UPDATE ARTICULOS SET NOMBRE = :N WHERE ARTICULO_ID = 1003"),
                     {{"N", QStringLiteral("Açúcar ’fina’")}});
    company->execute(QStringLiteral("UPDATE CLAVES_ARTICULOS SET CONTENIDO_EMPAQUE = 0.5 WHERE CLAVE_ARTICULO = 'CAJA12'"));
    company->execute(QStringLiteral("UPDATE CLAVES_ARTICULOS SET CLAVE_ARTICULO = :K WHERE CLAVE_ARTICULO = 'PAQ'"),
                     {{"K", QStringLiteral("PA") + QChar(31) + u'Q'}});
    parameters();
    const QString page = articulos(4, 0);
    EXPECT_EQ(page, QStringLiteral(
        "VALUES('1001','Llave dItalia','T100','Clave principal','','','','','1','N'),"
        "('1001','Llave dItalia','T100-CB','Código de barras','','','','','1','N'),"
        "('1002','Café molido','SERV','Clave principal','','','','','1','N'),"
        "('1003','Açúcar fina','CAJA12','Código de caja','','','','A','0.5','N')"));
    EXPECT_TRUE(articulos(10, 0).contains(QStringLiteral("('1006','Paquete','PAQ',")));
}

TEST_F(CountAppMethods, CataloguePagesNeitherOverlapNorSkip)
{
    // 120 articles more: every third without key, every other with two.
    {
        db::Transaction tr = company->erp.company.startTransaction();
        tr.executeRaw(QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN "
            "WHILE (I < 120) DO BEGIN "
            "  INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (2000 + :I, 'Art ' || :I); "
            "  IF (MOD(I, 3) > 0) THEN INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, "
            "    ARTICULO_ID, ROL_CLAVE_ART_ID) VALUES (100 + :I, 'K' || :I, 2000 + :I, 17); "
            "  IF (MOD(I, 2) = 0 AND MOD(I, 3) > 0) THEN INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, "
            "    CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) VALUES (300 + :I, 'B' || :I, 2000 + :I, 18); "
            "  I = I + 1; END END"));
        tr.commit();
    }
    parameters();
    const int total = articulos(0, 0, QStringLiteral("S")).toInt();
    const int expected = company->one(QStringLiteral(
        "SELECT COUNT(*) FROM ARTICULOS A LEFT JOIN CLAVES_ARTICULOS B ON B.ARTICULO_ID = A.ARTICULO_ID"))[0].toInt();
    ASSERT_EQ(total, expected);

    std::set<QString> seen;
    int rows = 0;
    QString previous;
    for (int page = 0;; ++page) {
        const QString answer = articulos(37, page);
        ASSERT_TRUE(answer.startsWith(QStringLiteral("VALUES"))) << answer.toStdString();
        if (answer == u"VALUES")
            break;
        const QStringList tuples = answer.mid(7, answer.size() - 8).split(QStringLiteral("),("));
        EXPECT_LE(tuples.size(), 37);
        for (const QString &t : tuples) {
            EXPECT_TRUE(seen.insert(t).second) << "twice: " << t.toStdString();
            ++rows;
        }
    }
    EXPECT_EQ(rows, total);
    EXPECT_EQ(articulos(100, 200), QStringLiteral("VALUES"));
    EXPECT_EQ(articulos(2147483647, 2147483647), QStringLiteral("VALUES"));
    EXPECT_EQ(articulos(10, -1), QStringLiteral(
        "<Error>Error general: La página -1 no es válida: las páginas se cuentan desde 0.</Error>"));
}

TEST_F(CountAppMethods, TheScopesLinesRestrictTheCatalogue)
{
    company->execute(QStringLiteral("INSERT INTO GRUPOS_LINEAS (GRUPO_LINEA_ID, NOMBRE) VALUES (900, 'Ferretería')"));
    company->execute(QStringLiteral("INSERT INTO LINEAS_ARTICULOS (LINEA_ARTICULO_ID, NOMBRE, GRUPO_LINEA_ID) "
                                    "VALUES (901, 'Tornillería', 900)"));
    company->execute(QStringLiteral("INSERT INTO LINEAS_ARTICULOS (LINEA_ARTICULO_ID, NOMBRE) VALUES (902, 'Pinturas')"));
    company->execute(QStringLiteral("UPDATE ARTICULOS SET LINEA_ARTICULO_ID = 901 WHERE ARTICULO_ID IN (1001, 1003)"));
    company->execute(QStringLiteral("UPDATE ARTICULOS SET LINEA_ARTICULO_ID = 902 WHERE ARTICULO_ID = 1005"));
    // The line is the scope's; another scope's lines do not count.
    company->execute(QStringLiteral("INSERT INTO QDARVELO_LINEAS (QDARVELO_LINEA_ID, LINEA_ID, ALMACEN_ID, SUCURSAL_ID) "
                                    "VALUES (-1, 901, 10, 1)"));
    company->execute(QStringLiteral("INSERT INTO QDARVELO_LINEAS (QDARVELO_LINEA_ID, LINEA_ID, ALMACEN_ID, SUCURSAL_ID) "
                                    "VALUES (-1, 902, 11, 1)"));

    // The scope has no parameters row yet: restricted to lines.
    EXPECT_EQ(articulos(0, 0, QStringLiteral("S")), QStringLiteral("3"));
    EXPECT_EQ(articulos(10, 0), QStringLiteral(
        "VALUES('1001','Tornillo 3/8','T100','Clave principal','Tornillería','','Ferretería','','1','N'),"
        "('1001','Tornillo 3/8','T100-CB','Código de barras','Tornillería','','Ferretería','','1','N'),"
        "('1003','Caja de tornillos','CAJA12','Código de caja','Tornillería','','Ferretería','A','1','N')"));
    // A row of another scope is not the scope's flag.
    parameters(QString(), kOtherWarehouse);
    EXPECT_EQ(articulos(0, 0, QStringLiteral("S")), QStringLiteral("3"));
    parameters(QStringLiteral("POR_LINEA = 'S'"));
    EXPECT_EQ(articulos(0, 0, QStringLiteral("S")), QStringLiteral("3"));
    company->execute(QStringLiteral("UPDATE QDARVELO_PARAMETROS SET POR_LINEA = 'N' WHERE ALMACEN_ID = 10"));
    EXPECT_EQ(articulos(0, 0, QStringLiteral("S")), QStringLiteral("7"));
    // Restricted to lines, a warehouse that does not exist is refused.
    EXPECT_EQ(articulos(10, 0, QStringLiteral("N"), 999),
              QStringLiteral("<Error>Error general: Error en el ID del almacen</Error>"));
}

TEST_F(CountAppMethods, RegistrationsReceivedAndTheDesksReset)
{
    auto existe = [&](const QString &token, int appId, const QString &door = QStringLiteral("N")) {
        Registration r;
        r.Token = token;
        r.RegistroAppID = appId;
        r.EsPuertaAbiertaApp = door;
        return company->callAs(QStringLiteral("TInvGetExisteRegistro"), r.arguments());
    };
    auto reinicio = [&](const QString &token) {
        return company->callAs(QStringLiteral("VerificaReinicioApp"), {token, QString::number(kWarehouse)});
    };
    const QString token = QStringLiteral("TOKEN-1");
    EXPECT_EQ(existe(token, 1), QStringLiteral("N"));
    EXPECT_EQ(reinicio(token), QStringLiteral("S"));   // never registered anything

    Registration r;
    ASSERT_EQ(company->registrar(r), QStringLiteral("Registrado"));
    EXPECT_EQ(existe(token, 1), QStringLiteral("S"));
    EXPECT_EQ(existe(token, 2), QStringLiteral("N"));
    EXPECT_EQ(existe(QStringLiteral("OTRO"), 1), QStringLiteral("N"));
    EXPECT_EQ(reinicio(token), QStringLiteral("N"));
    EXPECT_EQ(reinicio(QStringLiteral("OTRO")), QStringLiteral("S"));
    // A token Windows-1252 cannot hold would be compared as "?": refused.
    company->execute(QStringLiteral("UPDATE QDARVELO_INVENTARIO_APP SET TOKEN_APP = '?'"));
    for (const QString &answer : {existe(QStringLiteral("中"), 1), reinicio(QStringLiteral("中"))})
        EXPECT_TRUE(answer.contains(QStringLiteral("El parámetro Token tiene caracteres que no se pueden guardar: \"中\"")))
            << answer.toStdString();
    company->execute(QStringLiteral("UPDATE QDARVELO_INVENTARIO_APP SET TOKEN_APP = 'TOKEN-1'"));

    // A registration stored for another branch of the warehouse is not this scope's.
    company->execute(QStringLiteral("UPDATE QDARVELO_INVENTARIO_APP SET SUCURSAL_ID = 99"));
    EXPECT_EQ(existe(token, 1), QStringLiteral("N"));
    company->execute(QStringLiteral("UPDATE QDARVELO_INVENTARIO_APP SET SUCURSAL_ID = 1"));

    // Open door and an app in closed-door mode: the notice, without prefix.
    company->event(QStringLiteral("Inicializa"), QDateTime::currentDateTime(), QStringLiteral("S"));
    EXPECT_EQ(existe(token, 1), QStringLiteral("El almacén esta se encuentra a puerta abierta, inicialice "
                                               "sus tablas para enviar el registro correcto."));
    EXPECT_EQ(existe(token, 1, QStringLiteral("S")), QStringLiteral("S"));

    // The desk's reset of the scope, in one transaction: count rows, lots and serials, unmatched
    // keys, events and app registrations go; the lot and serial journal stays.
    {
        db::Transaction tr = company->erp.company.startTransaction();
        const db::Params scope = {{"A", kWarehouse}, {"S", kHeadBranch}};
        for (const char *table : {"QDARVELO_INVENT_DISC_EXIST", "QDARVELO_INVENTARIO_DISC",
                                  "QDARVELO_INVENTARIO", "QDARVELO_INEXISTENTES", "QDARVELO_EVENTOS",
                                  "QDARVELO_INVENTARIO_APP"})
            tr.execute(QStringLiteral("DELETE FROM %1 WHERE ALMACEN_ID = :A AND SUCURSAL_ID = :S")
                           .arg(QLatin1String(table)),
                       scope);
        tr.commit();
    }
    EXPECT_EQ(reinicio(token), QStringLiteral("S"));
    EXPECT_EQ(existe(token, 1), QStringLiteral("N"));
}

TEST_F(CountAppMethods, DoorModeAndCurrentCount)
{
    auto tipo = [&](const QString &app) {
        return company->callAs(QStringLiteral("ValidaTipoInventario"), {app, QString::number(kWarehouse)});
    };
    auto iniciado = [&] {
        return company->callAs(QStringLiteral("ValidaInventarioIniciado"), {QString::number(kWarehouse)});
    };
    const QString closedText = QStringLiteral(
        "El almacén esta se encuentra a puerta cerrada, inicialice sus tablas para enviar el registro correcto. ");
    const QString openText = QStringLiteral(
        "El almacén esta se encuentra a puerta abierta, inicialice sus tablas para enviar el registro correcto. ");

    // Not started: closed-door apps get the count of the flags (none: count 1).
    EXPECT_EQ(iniciado(), QStringLiteral("0"));
    EXPECT_EQ(tipo(QStringLiteral("N")), QStringLiteral("Registrado,1"));
    EXPECT_EQ(tipo(QStringLiteral("S")), closedText);

    // The flags of the scope's parameters row; each later rule overrides an earlier one.
    struct Case {
        const char *flags;
        const char *count;
    } cases[] = {
        {"CONTEO1_CERRADO = 'N', CONTEO2_CERRADO = 'N', CONTEO3_CERRADO = 'N'", "1"},
        {"CONTEO1_CERRADO = 'S', CONTEO2_CERRADO = 'N', CONTEO3_CERRADO = 'N'", "2"},
        {"CONTEO1_CERRADO = 'S', CONTEO2_CERRADO = 'S', CONTEO3_CERRADO = 'N'", "3"},
        {"CONTEO1_CERRADO = 'N', CONTEO2_CERRADO = 'S', CONTEO3_CERRADO = NULL", "3"},
        {"CONTEO1_CERRADO = 'S', CONTEO2_CERRADO = 'S', CONTEO3_CERRADO = 'S'", "4"},
    };
    parameters();
    for (const Case &c : cases) {
        company->execute(QStringLiteral("UPDATE QDARVELO_PARAMETROS SET ") + QLatin1String(c.flags));
        EXPECT_EQ(tipo(QStringLiteral("N")), QStringLiteral("Registrado,") + QLatin1String(c.count)) << c.flags;
    }
    // Another branch's row of the warehouse is not the scope's.
    company->execute(QStringLiteral("UPDATE QDARVELO_PARAMETROS SET SUCURSAL_ID = 99"));
    EXPECT_EQ(tipo(QStringLiteral("N")), QStringLiteral("Registrado,1"));

    company->event(QStringLiteral("Inicializa"), QDateTime::currentDateTime(), QStringLiteral("S"));
    const QString id = company->one(QStringLiteral("SELECT EVENTO_ID FROM QDARVELO_EVENTOS"))[0].toString();
    EXPECT_EQ(iniciado(), id);
    EXPECT_EQ(tipo(QStringLiteral("N")), openText);
    EXPECT_EQ(tipo(QStringLiteral("S")), QStringLiteral("Registrado,1"));
}

TEST_F(CountAppMethods, ScopeParametersAndConfiguration)
{
    EXPECT_EQ(company->callAs(QStringLiteral("TInvGetConfig"), {}), QStringLiteral("CADENA"));
    auto prefer = [&] {
        return company->callAs(QStringLiteral("ValidaPrefer"), {QString::number(kWarehouse)});
    };
    const QString none = QStringLiteral(
        "E;Actualmente no hay preferencias guardadas para el almacén seleccionado.");
    EXPECT_EQ(prefer(), none);
    // Only the scope's row (warehouse and branch) counts.
    parameters(QString(), kWarehouse, 99);
    EXPECT_EQ(prefer(), none);

    parameters(QStringLiteral(
        "POR_LINEA = 'S', LINEA_ARTICULO_ID = 12, ENVIAR_A_CERO = 'N', PASS = 'cla''ve', "
        "CONTEO1_CERRADO = 'S', CONTEO2_CERRADO = 'N', SCONTEO1 = 'S', SCONTEO2 = 'N', SINICIALIZAR = 'N', "
        "SGENINV = 'S', PASSHABILITADO = 'S', MODOREPORTEADOR = 'N', DISCRETOS = 'S', INICIALIZAR = 'N', "
        "TOLERANCIA_A = 2.5, TOLERANCIA_B = 10, TOLERANCIA_C = NULL, EDITARCONTEOS = 'N', "
        "CONTEO3_CERRADO = NULL, SCONTEO3 = 'N', CONTEO_QR = 'S', ALERTA_APP = 'S', "
        "TIEMPO_ALERTA_APP = 20, SONIDO_ALERTA_APP = 'N'"));
    const QString id = company->one(QStringLiteral(
        "SELECT PARAMETRO_ID FROM QDARVELO_PARAMETROS WHERE SUCURSAL_ID = 1"))[0].toString();
    EXPECT_EQ(prefer(), QStringLiteral("ok;('") + id +
                            QStringLiteral("','S','12','N','clave','S','N','S','N','N','S','S','N','S','N',"
                                           "2.5,10,,'10','N','','N','S','S','20','N')"));
}

} // namespace
