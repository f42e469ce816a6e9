// The demo data: a generated company is consistent with itself (keys, stock, lots and serials,
// catalogues) and the demo folder has the users, companies and branches it announces.
#include "erp_fixture.h"
#include "firebird_env.h"

#include "db/db.h"
#include "erp/erp.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

int count(const db::Transaction &tx, const QString &sql, const db::Params &params = {})
{
    return tx.queryOne(sql, params)["N"].toInt();
}

class DemoCompany : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testenv::ErpFixtureOptions o;
        o.demoData = true;
        o.demo.articles = 150;
        o.demo.branches = 3;
        o.demo.days = 6;
        o.demo.documentsPerDay = 25;
        o.demo.users = {{QStringLiteral("SUPERVISOR"), 5, true, 0, true}, {QStringLiteral("CAPTURISTA"), 6, false, 1, false}};
        s_f = new testenv::ErpFixture(testenv::makeErpFixture(o));
    }
    static void TearDownTestSuite()
    {
        delete s_f;
        s_f = nullptr;
    }
    void SetUp() override { m_tx = s_f->company.startTransaction(); }
    void TearDown() override { m_tx.rollbackIfActive(); }

    static testenv::ErpFixture *s_f;
    db::Transaction m_tx;
};
testenv::ErpFixture *DemoCompany::s_f = nullptr;

TEST_F(DemoCompany, SummaryMatchesTheRows)
{
    const erp::DemoSummary &s = s_f->demo;
    EXPECT_EQ(s.articles, 150);
    EXPECT_EQ(count(m_tx, QStringLiteral("SELECT COUNT(*) AS N FROM ARTICULOS")), s.articles);
    EXPECT_EQ(count(m_tx, QStringLiteral("SELECT COUNT(*) AS N FROM CLAVES_ARTICULOS")), s.keys);
    EXPECT_EQ(count(m_tx, QStringLiteral("SELECT COUNT(*) AS N FROM DOCTOS_IN")), s.stockDocuments);
    EXPECT_EQ(count(m_tx, QStringLiteral("SELECT COUNT(*) AS N FROM DOCTOS_IN_DET")), s.stockLines);
    EXPECT_EQ(count(m_tx, QStringLiteral("SELECT COUNT(*) AS N FROM DOCTOS_IN WHERE CANCELADO = 'S'")), s.cancelledDocuments);
    EXPECT_GT(s.cancelledDocuments, 0);
    EXPECT_GT(s.transfers, 0);
    EXPECT_GT(s.serials, 0);
    EXPECT_GT(s.lots, 0);
    EXPECT_GT(s.keys, s.articles) << "articles have several keys";
    EXPECT_EQ(s.branchIds.size(), 4);   // the head office and three branches
    EXPECT_EQ(s.warehouseIds.size(), 8);
}

TEST_F(DemoCompany, EveryArticleHasOneMainKeyAndItsParticularData)
{
    EXPECT_EQ(count(m_tx, QStringLiteral("SELECT COUNT(*) AS N FROM ARTICULOS A WHERE (SELECT COUNT(*) FROM CLAVES_ARTICULOS C "
                                         "WHERE C.ARTICULO_ID = A.ARTICULO_ID AND C.ROL_CLAVE_ART_ID = 17) <> 1")),
              0);
    EXPECT_EQ(count(m_tx, QStringLiteral("SELECT COUNT(*) AS N FROM ARTICULOS A "
                                         "WHERE NOT EXISTS (SELECT 1 FROM LIBRES_ARTICULOS L WHERE L.ARTICULO_ID = A.ARTICULO_ID)")),
              0);
    // Several roles, the ABC classes and the box factors that the presentations name.
    EXPECT_GE(count(m_tx, QStringLiteral("SELECT COUNT(DISTINCT ROL_CLAVE_ART_ID) AS N FROM CLAVES_ARTICULOS")), 3);
    EXPECT_EQ(count(m_tx, QStringLiteral("SELECT COUNT(DISTINCT ABC) AS N FROM LIBRES_ARTICULOS")), 3);
    EXPECT_EQ(count(m_tx, QStringLiteral("SELECT COUNT(*) AS N FROM CLAVES_ARTICULOS C JOIN LIBRES_ARTICULOS L "
                                         "ON L.ARTICULO_ID = C.ARTICULO_ID WHERE C.ROL_CLAVE_ART_ID = 19 "
                                         "AND L.PIEZAS_CAJA IS DISTINCT FROM C.CONTENIDO_EMPAQUE")),
              0);
}

TEST_F(DemoCompany, StockNeverGoesBelowZeroAndLotsAndSerialsAgreeWithIt)
{
    // Today's stock of every article in every warehouse.
    EXPECT_EQ(count(m_tx, QStringLiteral("SELECT COUNT(*) AS N FROM ARTICULOS A CROSS JOIN ALMACENES W "
                                         "CROSS JOIN EXIVAL_ART(A.ARTICULO_ID, W.ALMACEN_ID, NULL, 'N') E "
                                         "WHERE E.EXISTENCIA < 0")),
              0);
    // A tracked article's stock in a warehouse is what its lots and serials hold there.
    EXPECT_EQ(count(m_tx, QStringLiteral(
                  "SELECT COUNT(*) AS N FROM ARTICULOS A CROSS JOIN ALMACENES W "
                  "CROSS JOIN EXIVAL_ART(A.ARTICULO_ID, W.ALMACEN_ID, NULL, 'N') E "
                  "WHERE A.SEGUIMIENTO IN ('S', 'L') AND E.EXISTENCIA <> COALESCE((SELECT SUM(X.EXISTENCIA) "
                  "FROM EXIS_DISCRETOS X JOIN ARTICULOS_DISCRETOS D ON D.ART_DISCRETO_ID = X.ART_DISCRETO_ID "
                  "WHERE D.ARTICULO_ID = A.ARTICULO_ID AND X.ALMACEN_ID = W.ALMACEN_ID), 0)")),
              0);
    // Every line of a tracked article is broken down into its lots or serials, a serial line
    // into one row per unit.
    EXPECT_EQ(count(m_tx, QStringLiteral("SELECT COUNT(*) AS N FROM DOCTOS_IN_DET L JOIN ARTICULOS A ON A.ARTICULO_ID = L.ARTICULO_ID "
                                         "WHERE A.SEGUIMIENTO IN ('S', 'L') AND L.UNIDADES <> (SELECT SUM(B.UNIDADES) "
                                         "FROM DESGLOSE_EN_DISCRETOS B WHERE B.DOCTO_IN_DET_ID = L.DOCTO_IN_DET_ID)")),
              0);
    // Every transfer has its exit and its entry line.
    EXPECT_EQ(count(m_tx, QStringLiteral("SELECT COUNT(*) AS N FROM DOCTOS_IN D WHERE D.ALMACEN_DESTINO_ID IS NOT NULL AND "
                                         "(SELECT SUM(IIF(L.TIPO_MOVTO = 'E', L.UNIDADES, -L.UNIDADES)) FROM DOCTOS_IN_DET L "
                                         "WHERE L.DOCTO_IN_ID = D.DOCTO_IN_ID) <> 0")),
              0);
}

TEST_F(DemoCompany, BranchesUsersAndModuleRows)
{
    // Three branches besides the head office and the transit branch, one of them inactive.
    EXPECT_EQ(count(m_tx, QString::fromUtf8("SELECT COUNT(*) AS N FROM SUCURSALES WHERE TIPO_ELEMENTO = 'S' AND NOT ES_MATRIZ "
                                            "AND NOMBRE <> 'Mercancía en tránsito'")),
              3);
    EXPECT_EQ(count(m_tx, QStringLiteral("SELECT COUNT(*) AS N FROM SUCURSALES WHERE NOT ACTIVA")), 1);
    // Each warehouse is in exactly one branch's catalogue.
    EXPECT_EQ(count(m_tx, QStringLiteral("SELECT COUNT(*) AS N FROM ALMACENES W WHERE (SELECT COUNT(*) FROM "
                                         "SUCURSALES_CATALOGOS_DET D JOIN SUCURSALES_CATALOGOS C ON "
                                         "C.SUCURSAL_CATALOGO_ID = D.SUCURSAL_CATALOGO_ID AND C.NOM_TABLA = 'ALMACENES' "
                                         "WHERE D.ELEMENTO_ID = W.ALMACEN_ID) <> 1")),
              0);
    EXPECT_EQ(m_tx.queryOne(QStringLiteral("SELECT TIPO_SEL_ELEMS FROM USUARIOS_SUCURSALES WHERE USUARIO = 'SUPERVISOR'"))
                  ["TIPO_SEL_ELEMS"].toString(),
              QStringLiteral("T"));
    EXPECT_EQ(count(m_tx, QStringLiteral("SELECT COUNT(*) AS N FROM USUARIOS_SUCURSALES U JOIN USUARIOS_SUCURSALES_DET D "
                                         "ON D.USUARIO_SUCURSAL_ID = U.USUARIO_SUCURSAL_ID WHERE U.USUARIO = 'CAPTURISTA'")),
              1);
    EXPECT_EQ(count(m_tx, QStringLiteral("SELECT COUNT(*) AS N FROM QDETIQ_DERECHOS_USUARIOS WHERE USUARIO_ID = 5")), 3);
    EXPECT_EQ(count(m_tx, QStringLiteral("SELECT COUNT(*) AS N FROM QDETIQ_DERECHOS_USUARIOS WHERE USUARIO_ID = 6")), 0);
    // Parameters for every warehouse but the last of each branch, which shows the switch's refusal.
    const erp::DemoSummary &s = s_f->demo;
    EXPECT_EQ(count(m_tx, QStringLiteral("SELECT COUNT(*) AS N FROM QDARVELO_PARAMETROS")),
              int(s.warehouseIds.size() - s.scopesWithoutParameters.size()));
    ASSERT_FALSE(s.scopesWithoutParameters.isEmpty());
    const std::vector<db::Row> rows = m_tx.query(QStringLiteral("SELECT ALMACEN_ID, PARAMETRO_ID FROM QDARVELO_ALMACEN_PARAM(1)"));
    int without = 0;
    for (const db::Row &r : rows)
        if (r["PARAMETRO_ID"].isNull()) {
            ++without;
            EXPECT_TRUE(s.scopesWithoutParameters.contains(r["ALMACEN_ID"].toInt()));
        }
    EXPECT_EQ(without, 1);
}

TEST_F(DemoCompany, ModuleProceduresRunOnTheDemo)
{
    // Seed count rows of every article of a warehouse with parameters, then ask the procedures.
    const int warehouse = s_f->demo.warehouseIds.front();
    m_tx.execute(QStringLiteral("INSERT INTO QDARVELO_INVENTARIO (ARVELO_ID, ARTICULO_ID, CLAVE, CONTEO1, CONTEO2, CONTEO3, "
                                "CALCULADO, ALMACEN_ID, SUCURSAL_ID, FECHA_CAPTURA, HORA_CAPTURA, FECHA_HORA_CAPTURA) "
                                "SELECT -1, N.ARTICULO_ID, K.CLAVE_ARTICULO, 1, 0, 0, 'N', N.ALMACEN_ID, 1, "
                                "CURRENT_DATE - 3, CURRENT_TIME, CURRENT_TIMESTAMP - 3 FROM NIVELES_ARTICULOS N "
                                "CROSS JOIN GET_CLAVE_ART(N.ARTICULO_ID) K WHERE N.ALMACEN_ID = :W"),
                 {{QStringLiteral("W"), warehouse}});
    const int seeded = count(m_tx, QStringLiteral("SELECT COUNT(*) AS N FROM QDARVELO_INVENTARIO"));
    ASSERT_GT(seeded, 0);
    EXPECT_EQ(m_tx.query(QStringLiteral("SELECT * FROM QDARVELO_RESULTADO_INVENTARIO(:W, 'N', 1)"),
                         {{QStringLiteral("W"), warehouse}}).size(),
              size_t(seeded));
    const std::vector<db::Row> rows = m_tx.query(
        QStringLiteral("SELECT * FROM QDARVELO_CONTEOS_VS_TEORICOS('1', CURRENT_TIMESTAMP, 'E', 'D', 'T', 'N', 'N', NULL, "
                       "NULL, :W, 'S', 0, 'N', 1)"),
        {{QStringLiteral("W"), warehouse}});
    EXPECT_GE(rows.size(), size_t(seeded));
    const db::Row t = m_tx.queryOne(
        QStringLiteral("SELECT * FROM QDARVELO_CONTEOS_VS_TEORICOS_T('1', CURRENT_TIMESTAMP, 'E', 'D', 'T', 'N', 'N', NULL, "
                       "NULL, :W, 'S', 0, 'N', 1)"),
        {{QStringLiteral("W"), warehouse}});
    double net = 0;
    for (const db::Row &r : rows)
        net += r["DIF"].toDouble();
    EXPECT_NEAR(t["TOTAL_DIFERENCIAS"].toDouble(), net, 0.005 * double(rows.size()));
}

TEST(DemoFolder, HasTheAnnouncedUsersCompaniesAndBranches)
{
    const QString folder = testenv::scratchFolder();
    erp::DemoFolderOptions o;
    o.folder = folder;
    o.articles = 60;
    o.connect = [](const QString &path) { return testenv::embedded(path); };
    o.metadataPath = folder + QStringLiteral("/kwMetadatos3.fdb");
    o.labelTemplatesFolder = folder + QStringLiteral("/Etiquetas");
    const erp::DemoFolderResult r = erp::createDemoFolder(o);
    EXPECT_EQ(r.moduleVersion, erp::moduleCurrentVersion());
    ASSERT_EQ(r.logins.size(), 3u);

    db::Attachment config = db::Attachment::attach(testenv::embedded(r.configPath));
    db::Transaction tx = config.startTransaction();
    EXPECT_EQ(count(tx, QStringLiteral("SELECT COUNT(*) AS N FROM EMPRESAS")), 2);
    EXPECT_EQ(tx.queryOne(QStringLiteral("SELECT ACCESO_EMPRESAS FROM USUARIOS WHERE NOMBRE = 'SUPERVISOR'"))["ACCESO_EMPRESAS"]
                  .toString(),
              QStringLiteral("T"));
    // The clerk may open one company only.
    const std::vector<db::Row> clerkCompanies = tx.query(
        QStringLiteral("SELECT E.NOMBRE_CORTO FROM EMPRESAS E JOIN EMPRESAS_USUARIOS EU ON EU.EMPRESA_ID = E.EMPRESA_ID "
                       "JOIN USUARIOS U ON U.USUARIO_ID = EU.USUARIO_ID WHERE U.NOMBRE = 'CAPTURISTA'"));
    ASSERT_EQ(clerkCompanies.size(), 1u);
    EXPECT_EQ(clerkCompanies[0]["NOMBRE_CORTO"].toString(), QLatin1String(erp::kDemoCompanyWithBranches));
    tx.commit();

    // The clerk, with the ERP role, reads the configuration and the company with branches.
    for (const QString &path : {r.configPath, r.companyPaths[0]}) {
        db::ConnectParams p = testenv::embedded(path);
        p.user = QLatin1String(erp::kDemoClerk);
        p.role = QLatin1String(erp::kUserRole);
        db::Attachment att = db::Attachment::attach(p);
        db::Transaction t = att.startTransaction();
        EXPECT_EQ(t.queryOne(QStringLiteral("SELECT CURRENT_ROLE AS R FROM RDB$DATABASE"))["R"].toString(),
                  QLatin1String(erp::kUserRole));
    }

    const QString branches = QString::fromUtf8("SELECT COUNT(*) AS N FROM SUCURSALES WHERE TIPO_ELEMENTO = 'S' "
                                               "AND NOT ES_MATRIZ AND NOMBRE <> 'Mercancía en tránsito'");
    for (int c = 0; c < 2; ++c) {
        db::Attachment company = db::Attachment::attach(testenv::embedded(r.companyPaths[c]));
        EXPECT_EQ(erp::installedModuleVersion(company), erp::moduleCurrentVersion());
        db::Transaction t = company.startTransaction();
        EXPECT_EQ(count(t, branches), c == 0 ? 2 : 0) << r.companyNames[c].toStdString();
        // Every label format offered to the app has its template in the labels folder.
        const std::vector<db::Row> formats =
            t.query(QStringLiteral("SELECT FORMA FROM QDETIQ_FORMA_NO_ALPASO WHERE ES_APP = 'S'"));
        EXPECT_EQ(formats.size(), 2u);
        for (const db::Row &f : formats)
            EXPECT_TRUE(QFile::exists(o.labelTemplatesFolder + u'/' + f[0].toString()))
                << f[0].toString().toStdString();
    }
    db::Attachment metadata = db::Attachment::attach(testenv::embedded(o.metadataPath));
    EXPECT_EQ(erp::readScriptRows(metadata).size(), erp::moduleScripts().size());

    // A second run into the same folder is refused, nothing is overwritten.
    EXPECT_THROW(erp::createDemoFolder(o), db::Error);
}

TEST(DemoGenerator, SameSeedSameData)
{
    auto names = [](std::uint32_t seed) {
        testenv::ErpFixtureOptions o;
        o.moduleVersion = 0;
        o.demoData = true;
        o.demo.articles = 40;
        o.demo.days = 2;
        o.demo.seed = seed;
        o.demo.now = QDateTime(QDate(2024, 6, 1), QTime(12, 0));
        testenv::ErpFixture f = testenv::makeErpFixture(o);
        db::Transaction tx = f.company.startTransaction();
        QStringList list;
        for (const db::Row &r : tx.query(QStringLiteral("SELECT A.NOMBRE, SUM(L.UNIDADES) AS U FROM ARTICULOS A "
                                                        "LEFT JOIN DOCTOS_IN_DET L ON L.ARTICULO_ID = A.ARTICULO_ID "
                                                        "GROUP BY A.NOMBRE ORDER BY A.NOMBRE")))
            list << r["NOMBRE"].toString() + u'=' + r["U"].toString();
        return list;
    };
    EXPECT_EQ(names(3), names(3));
    EXPECT_NE(names(3), names(4));
}

} // namespace
