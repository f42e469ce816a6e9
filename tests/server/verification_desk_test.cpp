// The verification desk app's methods over HTTP against a company on the private Firebird
// server: the token check, the station name, preferences, document rows, paged keys and
// articles, verified quantities (once per process and app row, also from two servers at
// once) and lots, and the release of the device.
#include "concurrent_calls.h"

#include "db/script.h"
#include "db/transaction.h"

#include <gtest/gtest.h>

#include <thread>

using namespace servertest;

namespace {

const QString kBadToken = QStringLiteral(
    "El token de acceso no es válido, verifique el dato en preferencias del módulo o "
    "consulte su administrador.");
const QString kNoKeys = QStringLiteral(
    "No se encontraron claves de articulos, verifique su información");

class VerificationDeskTest : public CountAppTest {
protected:
    void SetUp() override
    {
        CountAppTest::SetUp();
        if (IsSkipped())
            return;
        // Tokens: TKN-1 has document 7; TKN-LIBRE none; TKN-CERO is a row without id.
        db::runScript(company->erp.company, QString::fromUtf8(R"(
            INSERT INTO QDADUANA_TOKENS_ACCESO (TOKEN_ACCESO_ID, TOKEN_ACCESO, PROCESO_ID, ORIENTACION, APP_ACTIVO, NOMBRE_ACCESO) VALUES (1, 'TKN-1', 7, 'V', 'N', 'Mesa 1');
            INSERT INTO QDADUANA_TOKENS_ACCESO (TOKEN_ACCESO_ID, TOKEN_ACCESO, PROCESO_ID, ORIENTACION, APP_ACTIVO, NOMBRE_ACCESO) VALUES (2, 'TKN-LIBRE', 0, 'H', 'N', NULL);
            INSERT INTO QDADUANA_TOKENS_ACCESO (TOKEN_ACCESO_ID, TOKEN_ACCESO, PROCESO_ID, ORIENTACION, APP_ACTIVO, NOMBRE_ACCESO) VALUES (0, 'TKN-CERO', 7, 'V', 'N', 'Mesa 0');
            INSERT INTO QD_TOKENS_ACCESO (TOKEN_ACCESO_ID, TOKEN_ACCESO, NOMBRE_ACCESO) VALUES (1, 'TKN-1', 'Caja 1');
            INSERT INTO QDADUANA_PREFER_MOD (ELEMENTO_ID, NOMBRE, TIPO, VALOR) VALUES (1, 'VerificarLotes', 'B', 'S');
            INSERT INTO QDADUANA_PREFER_MOD (ELEMENTO_ID, NOMBRE, TIPO, VALOR) VALUES (2, 'Nota', 'T', 'O''Brien');
            INSERT INTO QDADUANA_ARTS_VERIF (QDADUANA_ART_VERIF_ID, DOCTO_DET_ID, PROCESO_ID, FOLIO_DOCTO_FTE, NOMBRE_ALMACEN, NOMBRE_CLIENTE, ARTICULO_ID, CLAVE_ARTICULO, NOMBRE_ARTICULO, UNIDAD_MED, CANTIDAD_SOLICITADA, CANTIDAD_POR_VERIFICAR, CANTIDAD_VERIFICADA, DIFERENCIA, DISPONIBLE, CLAVE_SIS_FTE, TIPO_DOCTO_FTE, TIPO_DOCTO_DEST)
              VALUES (11, 501, 7, 'P00000001', 'General', 'Ferretería', 1005, 'PIN', 'Pintura', 'LT', 2.5, 2.5, 0, 2.5, 10, 'VE', 'P', 'R');
            INSERT INTO QDADUANA_ARTS_VERIF (QDADUANA_ART_VERIF_ID, DOCTO_DET_ID, PROCESO_ID, FOLIO_DOCTO_FTE, NOMBRE_ALMACEN, NOMBRE_CLIENTE, ARTICULO_ID, CLAVE_ARTICULO, NOMBRE_ARTICULO, UNIDAD_MED, CANTIDAD_SOLICITADA, CANTIDAD_POR_VERIFICAR, CANTIDAD_VERIFICADA, DIFERENCIA, DISPONIBLE, CLAVE_SIS_FTE, TIPO_DOCTO_FTE, TIPO_DOCTO_DEST)
              VALUES (10, 500, 7, 'P00000001', 'General', 'O''Hara', 1001, 'AB''1', 'Tornillo 3/8 O''Neil', 'PZA', 5, 5, 0, 5, 12.5, 'VE', 'P', 'R');
            INSERT INTO QDADUANA_ARTS_VERIF (QDADUANA_ART_VERIF_ID, DOCTO_DET_ID, PROCESO_ID, FOLIO_DOCTO_FTE, NOMBRE_ALMACEN, NOMBRE_CLIENTE, ARTICULO_ID, CLAVE_ARTICULO, NOMBRE_ARTICULO, UNIDAD_MED, CANTIDAD_SOLICITADA, CANTIDAD_POR_VERIFICAR, CANTIDAD_VERIFICADA, DIFERENCIA, DISPONIBLE, CLAVE_SIS_FTE, TIPO_DOCTO_FTE, TIPO_DOCTO_DEST)
              VALUES (12, 502, 8, 'P00000002', 'General', 'Otro', 1003, 'CAJA12', 'Caja', 'PZA', 1, 1, 0, 1, 1, 'VE', 'P', 'R');
            COMMIT;)"));
    }

    QString appActive(const QString &token) const
    {
        return company->one(QStringLiteral("SELECT APP_ACTIVO FROM QDADUANA_TOKENS_ACCESO WHERE TOKEN_ACCESO = :T"),
                            {{QStringLiteral("T"), token}})[0].toString();
    }

    // The arguments of `MesVerSetDoctoVerif` after the login.
    static QStringList verified(const QString &process, const QString &app,
                                const QString &quantity = QStringLiteral("3"),
                                const QString &token = QStringLiteral("TKN-1"))
    {
        return {QStringLiteral("Buscar-AB'1"), QStringLiteral("1001"), quantity, process, token, app,
                QStringLiteral("10")};
    }

    // The arguments of `MesVerSetDoctoVerifLotes` after the login.
    static QStringList lot(const QString &type, const QString &date,
                           const QString &token = QStringLiteral("TKN-1"),
                           const QString &units = QStringLiteral("2.5"))
    {
        return {type, QStringLiteral("1005"), QStringLiteral("buscar-L-01"), QStringLiteral("L"),
                QStringLiteral("11"), date, units, QStringLiteral("4"), QStringLiteral("7"), token};
    }

    // The company's settings-file methods: the database and the unused login.
    QStringList settingsLogin(const QStringList &more) const
    {
        return QStringList{company->databaseName, QStringLiteral("nadie"), QStringLiteral("nada")} + more;
    }
};

TEST_F(VerificationDeskTest, EveryMethodButTheStationNameRefusesAnUnknownEmptyOrIdlessToken)
{
    for (const QString &token : {QStringLiteral("NO-EXISTE"), QString(), QStringLiteral("TKN-CERO")}) {
        SCOPED_TRACE(token.toStdString());
        EXPECT_EQ(company->callAs("MesaVerGetConfig", {token}), "E;;" + kBadToken);
        EXPECT_EQ(company->callAs("MesVerGetDoctoVerif", {"P00000001", token}), "E;;" + kBadToken);
        EXPECT_EQ(company->callAs("LiberaDocto", {token}), "E;;" + kBadToken);
        EXPECT_EQ(company->call("MesaVerGetClaves", settingsLogin({token, "10", "0", "N"})), "E;:;" + kBadToken);
        EXPECT_EQ(company->call("MesaVerGetArticulos", settingsLogin({token, "10", "0", "S"})), "E;:;" + kBadToken);
        EXPECT_EQ(company->callAs("MesVerSetDoctoVerif", verified("7", "1", "3", token)), "Error: " + kBadToken);
        EXPECT_EQ(company->callAs("MesVerSetDoctoVerifLotes", lot("CM", "", token)), "Error: " + kBadToken);
    }
    EXPECT_EQ(company->count("QDADUANA_ARTS_VERIF_APP"), 0);
    EXPECT_EQ(company->count("QDADUANA_ARTS_VERIF_LOTES_APP"), 0);
    EXPECT_EQ(appActive("TKN-CERO"), "N");
}

TEST_F(VerificationDeskTest, StationNameComesFromTheTableOfTheApplication)
{
    struct Case {
        QString token, application, answer;
    } cases[] = {
        {"TKN-1", "25", "ok;Mesa 1"},
        {"TKN-1", "18", "ok;Caja 1"},
        {"TKN-LIBRE", "25", "ok;NO_TOKEN"},   // no name
        {"NO-EXISTE", "18", "ok;NO_TOKEN"},
        {"TKN-1", "19", "E;La aplicación '19' no tiene tokens de acceso."},
        {"TKN-1", "", "E;La aplicación '' no tiene tokens de acceso."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(company->call("MesaVerGetEstacion", settingsLogin({c.token, c.application})), c.answer)
            << c.token.toStdString() << " " << c.application.toStdString();
}

TEST_F(VerificationDeskTest, PreferencesNeedADocumentAndRows)
{
    EXPECT_EQ(company->callAs("MesaVerGetConfig", {"TKN-1"}),
              "ok;Preferencias;VALUES('1','VerificarLotes','B','S'),('2','Nota','T','OBrien')");
    EXPECT_EQ(company->callAs("MesaVerGetConfig", {"TKN-LIBRE"}),
              "E;;No hay documentos asignados a este dispositivo. Desde la Mesa de Verificación en "
              "escritorio, asigne un documento a este equipo para poder iniciar la revisión.");
    company->execute("DELETE FROM QDADUANA_PREFER_MOD");
    EXPECT_EQ(company->callAs("MesaVerGetConfig", {"TKN-1"}),
              "E;;No se encontraron las preferencias en Mesa de Verificación, verifique su información");
}

TEST_F(VerificationDeskTest, DocumentRowsSetTheAppActiveAndReleaseSetsItBack)
{
    EXPECT_EQ(company->callAs("MesVerGetDoctoVerif", {"cualquiera", "TKN-1"}),
              "ok;V;VALUES"
              "('10','500','7','P00000001','General','OHara','1001','AB''1','Tornillo 3/8 O''Neil','PZA',"
              "'5','5','0','5','12.5','N','VE','P','R'),"
              "('11','501','7','P00000001','General','Ferretería','1005','PIN','Pintura','LT',"
              "'2.5','2.5','0','2.5','10','L','VE','P','R')");
    EXPECT_EQ(appActive("TKN-1"), "S");
    EXPECT_EQ(company->callAs("LiberaDocto", {"TKN-1"}), "ok;ok;App desactivada");
    EXPECT_EQ(appActive("TKN-1"), "N");

    EXPECT_EQ(company->callAs("MesVerGetDoctoVerif", {"", "TKN-LIBRE"}),
              "E;;El token de acceso aún no se ha asignado a algún documento. Cargue un documento "
              "en Mesa de Verificación para asignarlo al token.");
    company->execute("UPDATE QDADUANA_TOKENS_ACCESO SET PROCESO_ID = 9 WHERE TOKEN_ACCESO = 'TKN-LIBRE'");
    EXPECT_EQ(company->callAs("MesVerGetDoctoVerif", {"", "TKN-LIBRE"}),
              "E;;Aún no ha sido cargado un documento en Mesa de Verificación, verifique su información");
    // The failed call's change is not kept.
    EXPECT_EQ(appActive("TKN-LIBRE"), "N");
}

TEST_F(VerificationDeskTest, KeysPagesAreOrderedWithTotalsAndAnEnd)
{
    company->execute("UPDATE ARTICULOS SET ESTATUS = 'B' WHERE ARTICULO_ID = 1002");   // key 2
    company->execute("INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, "
                     "ROL_CLAVE_ART_ID, CONTENIDO_EMPAQUE) VALUES (8, 'AB''1 ', 1003, 17, 2.5)");
    const auto claves = [&](const QString &n, const QString &page, const QString &total) {
        return company->call("MesaVerGetClaves", settingsLogin({"TKN-1", n, page, total}));
    };
    // Stored after the others, read first.
    company->execute("INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, "
                     "ROL_CLAVE_ART_ID) VALUES (0, 'K0', 1004, 18)");
    EXPECT_EQ(claves("50", "0", "S"), "ok;:;8");
    EXPECT_EQ(claves("-1", "-5", "S"), "ok;:;8");
    EXPECT_EQ(claves("3", "0", "N"),
              "ok;:;VALUES('0','K0','1004','18',''),('1','T100','1001','17',''),('3','CAJA12','1003','19','')");
    EXPECT_EQ(claves("3", "1", "N"),
              "ok;:;VALUES('4','TAL','1004','17',''),('5','PIN','1005','17',''),('6','PAQ','1006','20','')");
    EXPECT_EQ(claves("3", "2", "N"), "ok;:;VALUES('7','T100-CB','1001','18',''),('8','AB''1 ','1003','17','2.5')");
    for (const auto &[n, page] : {std::pair{"3", "3"}, {"0", "0"}, {"3", "-1"}, {"2147483647", "2"}})
        EXPECT_EQ(claves(n, page, "N"), "E;:;" + kNoKeys) << n << " " << page;
}

TEST_F(VerificationDeskTest, ArticlesPagesAreOrderedWithTotalsAndQuotesDoubled)
{
    company->execute("UPDATE ARTICULOS SET ESTATUS = 'B' WHERE ARTICULO_ID = 1002");
    company->execute(QString::fromUtf8("UPDATE ARTICULOS SET NOMBRE = 'Paquete O''Brien’s ‘x', UNIDAD_VENTA = 'PZA', "
                                       "UNIDAD_COMPRA = 'CAJA' WHERE ARTICULO_ID = 1006"));
    const auto articulos = [&](const QString &n, const QString &page, const QString &total) {
        return company->call("MesaVerGetArticulos", settingsLogin({"TKN-1", n, page, total}));
    };
    // Stored after the others, read first.
    company->execute("INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, ES_JUEGO, SEGUIMIENTO) VALUES (1000, 'Juego', 'S', 'S')");
    EXPECT_EQ(articulos("2", "0", "S"), "ok;:;6");
    EXPECT_EQ(articulos("2", "0", "N"),
              "ok;:;VALUES('1000','Juego','S','S','A','','','S'),('1001','Tornillo 3/8','S','N','A','','','N')");
    EXPECT_EQ(articulos("2", "1", "N"),
              "ok;:;VALUES('1003','Caja de tornillos','S','N','A','','','N'),('1004','Taladro','S','N','A','','','S')");
    EXPECT_EQ(articulos("2", "2", "N"),
              "ok;:;VALUES('1005','Pintura','S','N','A','','','L'),"
              "('1006','Paquete O''Brien''s ''x','S','N','A','PZA','CAJA','N')");
    EXPECT_EQ(articulos("2", "3", "N"), "E;:;" + kNoKeys);
}

TEST_F(VerificationDeskTest, AVerifiedQuantityIsRecordedOncePerProcessAndAppRow)
{
    EXPECT_EQ(company->callAs("MesVerSetDoctoVerif", verified("7", "1", "3.25")), "ok");
    EXPECT_EQ(company->callAs("MesVerSetDoctoVerif", verified("7", "1", "9")), "ok");
    EXPECT_EQ(company->callAs("MesVerSetDoctoVerif", verified("7", "2", "1")), "ok");
    const std::vector<db::Row> rows = company->rows(
        "SELECT CLAVE_ARTICULO, ARTICULO_ID, CANTIDAD_VERIFICADA, PROCESO_ID, APP_ID, COPIADO, "
        "QDADUANA_ART_VERIF_ID, QDADUANA_ART_VERIF_APP_ID FROM QDADUANA_ARTS_VERIF_APP ORDER BY APP_ID");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].toString(), "AB'1");
    EXPECT_EQ(rows[0][1].toInt(), 1001);
    EXPECT_EQ(rows[0][2].toDecimal(5), db::Decimal(325, 2));
    EXPECT_EQ(rows[0][3].toInt(), 7);
    EXPECT_EQ(rows[0][4].toInt(), 1);
    EXPECT_EQ(rows[0][5].toString(), "N");
    EXPECT_EQ(rows[0][6].toInt(), 10);
    EXPECT_GT(rows[0][7].toInt(), 0);

    EXPECT_EQ(company->callAs("MesVerSetDoctoVerif", verified("7", "3", "3,5")), "Error: '3,5' no es un número válido.");
    EXPECT_EQ(company->callAs("MesVerSetDoctoVerif", verified("7", "x", "1")), "Error: 'x' no es un número entero válido.");
    EXPECT_EQ(company->count("QDADUANA_ARTS_VERIF_APP"), 2);
}

// Requests for one pair whose look-ups all find nothing: a transaction of the test holds the
// pair's key uncommitted until every request waits on it in its insert, two on this server
// and one on a second server program; then it rolls back.
TEST_F(VerificationDeskTest, RequestsOfTwoServersRecordOnePairOnceWhenTheyMeet)
{
    ServerProcess second(*company);
    ASSERT_TRUE(second.started());
    db::Transaction blocker = company->erp.company.startTransaction();
    blocker.execute("INSERT INTO QDADUANA_ARTS_VERIF_APP (QDADUANA_ART_VERIF_APP_ID, PROCESO_ID, APP_ID) "
                    "VALUES (-1, 7, 99)");
    const std::string target = company->target(
        "MesVerSetDoctoVerif", QStringList{company->databaseName, company->user, company->password} +
                                   verified("7", "99", "4"));
    QString first, again, other;
    std::thread a([&] { first = postTo(company->server->port, target); });
    std::thread a2([&] { again = postTo(company->server->port, target); });
    std::thread b([&] { other = postTo(second.port(), target); });
    const bool met = waitForRunningStatements(*company, "INSERT INTO QDADUANA_ARTS_VERIF_APP", 3);
    blocker.rollback();
    a.join();
    a2.join();
    b.join();
    ASSERT_TRUE(met);
    EXPECT_EQ(first, "ok");
    EXPECT_EQ(again, "ok");
    EXPECT_EQ(other, "ok");
    const std::vector<db::Row> rows = company->rows(
        "SELECT CANTIDAD_VERIFICADA FROM QDADUANA_ARTS_VERIF_APP WHERE PROCESO_ID = 7 AND APP_ID = 99");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toDecimal(0), db::Decimal(4, 0));
}

TEST_F(VerificationDeskTest, LotsAreInsertedEveryTimeWithTheirDateOnlyForPurchases)
{
    EXPECT_EQ(company->callAs("MesVerSetDoctoVerifLotes", lot("CM", "31-12-2026")), "ok");
    EXPECT_EQ(company->callAs("MesVerSetDoctoVerifLotes", lot("CM", "31-12-2026")), "ok");
    EXPECT_EQ(company->callAs("MesVerSetDoctoVerifLotes", lot("VE", "31-12-2026")), "ok");
    EXPECT_EQ(company->callAs("MesVerSetDoctoVerifLotes", lot("CM", "")), "ok");
    const std::vector<db::Row> rows = company->rows(
        "SELECT TIPO_DOCTO, FECHA, CLAVE_LOTE, UNIDADES, QDADUANA_ART_VERIF_ID, ARTICULO_ID, APP_ID, "
        "PROCESO_ID, SEGUIMIENTO, COPIADO FROM QDADUANA_ARTS_VERIF_LOTES_APP ORDER BY ART_VERIF_LOTE_APP_ID");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][1].toDate(), QDate(2026, 12, 31));
    EXPECT_EQ(rows[1][1].toDate(), QDate(2026, 12, 31));
    EXPECT_EQ(rows[2][0].toString(), "VE");
    EXPECT_TRUE(rows[2][1].isNull());
    EXPECT_TRUE(rows[3][1].isNull());
    EXPECT_EQ(rows[0][2].toString(), "L-01");
    EXPECT_EQ(rows[0][3].toDecimal(5), db::Decimal(25, 1));
    EXPECT_EQ(rows[0][4].toInt(), 11);
    EXPECT_EQ(rows[0][5].toInt(), 1005);
    EXPECT_EQ(rows[0][6].toInt(), 4);
    EXPECT_EQ(rows[0][7].toInt(), 7);
    EXPECT_EQ(rows[0][8].toString(), "L");
    EXPECT_EQ(rows[0][9].toString(), "N");

    // A date that cannot be read fails also where it would not be stored.
    EXPECT_EQ(company->callAs("MesVerSetDoctoVerifLotes", lot("VE", "31-02-2026")),
              "Error: '31/02/2026' no es una fecha válida.");
    EXPECT_EQ(company->callAs("MesVerSetDoctoVerifLotes", lot("CM", "", "TKN-1", "dos")),
              "Error: 'dos' no es un número válido.");
    EXPECT_EQ(company->count("QDADUANA_ARTS_VERIF_LOTES_APP"), 4);
}

} // namespace
