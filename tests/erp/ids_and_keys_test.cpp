// Ids sent as -1 are replaced by fresh ones, and the module's unique rules refuse duplicates
// with an error the Firebird layer classifies as a unique violation.
#include "erp_fixture.h"

#include "db/db.h"
#include "erp/erp.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

class ErpIds : public ::testing::Test {
protected:
    // The company fixture is built once for the whole suite and shared by every test, so tests
    // keep their rows inside m_tx and never commit them; a committed row would be seen by the
    // tests that follow.
    static void SetUpTestSuite() { s_fixture = new testenv::ErpFixture(testenv::makeErpFixture()); }
    static void TearDownTestSuite()
    {
        delete s_fixture;
        s_fixture = nullptr;
    }
    // Each test opens its own transaction on the shared company attachment, and all of its inserts
    // go through it.
    void SetUp() override { m_tx = s_fixture->company.startTransaction(); }
    // Rolls back whatever the test left open, so nothing a test inserted reaches the shared
    // database.
    void TearDown() override { m_tx.rollbackIfActive(); }

    // Appends RETURNING of the id column to the insert, binds :N to n and reads back the id the
    // row was stored with. For example, the QDARVELO_LINEAS case with n = 1 runs "... VALUES (-1,
    // 1, 1, 1) RETURNING QDARVELO_LINEA_ID". The sql must contain a :N placeholder.
    int insertReturning(const QString &sql, const char *idColumn, int n)
    {
        db::Statement st = m_tx.prepare(sql + QStringLiteral(" RETURNING ") + QLatin1String(idColumn));
        st.set(QStringLiteral("N"), n);
        return st.execute()[idColumn].toInt();
    }

    // Owned by the suite: created in SetUpTestSuite, deleted and reset in TearDownTestSuite.
    static testenv::ErpFixture *s_fixture;
    db::Transaction m_tx;
};
testenv::ErpFixture *ErpIds::s_fixture = nullptr;

// One table whose id column is sent as -1, and the column the RETURNING clause reads back.
struct MinusOneCase {
    const char *idColumn;
    const char *insert;   // :N varies the columns of unique rules
};

// Each table gets two inserts that differ only in :N, so they never collide on a unique rule. Both
// must come back with positive ids that differ from each other.
TEST_F(ErpIds, InsertsWithMinusOneGetFreshDistinctIds)
{
    // A document and a row for the ERP tables whose rows point at them.
    m_tx.execute(QStringLiteral("INSERT INTO ALMACENES (ALMACEN_ID, NOMBRE) VALUES (500, 'Prueba')"));
    m_tx.execute(QStringLiteral("INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE) VALUES (600, 'Prueba')"));
    m_tx.execute(QStringLiteral("INSERT INTO DOCTOS_ARVELO (DOCTO_ARVELO_ID, ALMACEN_ID, FOLIO, FECHA) "
                                "VALUES (700, 500, 'F0', CURRENT_DATE)"));
    m_tx.execute(QStringLiteral("INSERT INTO DOCTOS_ARVELO_DET (DOCTO_ARVELO_DET_ID, DOCTO_ARVELO_ID, ARTICULO_ID) "
                                "VALUES (701, 700, 600)"));
    // Warehouse 500, article 600, document 700, detail 701 and discrete article 702 are the rows
    // that the DOCTOS_ARVELO, DOCTOS_ARVELO_DET, DESGLOSE_EN_DISCRETOS_ARVELO, PRECIOS_ARTICULOS
    // and QDETIQ_ART_CON_PRECIO_MODIF cases refer to.
    m_tx.execute(QStringLiteral("INSERT INTO ARTICULOS_DISCRETOS (ART_DISCRETO_ID, CLAVE, ARTICULO_ID, TIPO) "
                                "VALUES (702, 'S1', 600, 'S')"));
    // :N lands in a column of each table's unique rule so that the two inserts stay distinct. In
    // PRECIOS_ARTICULOS the IIF turns N = 1 into price list 42 and N = 2 into 43. Two cases read a
    // column named ARVELO_ID, each from its own table.
    const std::vector<MinusOneCase> cases{
        {"ARVELO_ID", "INSERT INTO QDARVELO_INVENTARIO (ARVELO_ID, ARTICULO_ID, ALMACEN_ID, SUCURSAL_ID) "
                      "VALUES (-1, :N, 1, 1)"},
        {"INEX_ID", "INSERT INTO QDARVELO_INEXISTENTES (INEX_ID, CLAVE, ALMACEN_ID, SUCURSAL_ID) "
                    "VALUES (-1, 'K' || :N, 1, 1)"},
        {"ARVELO_DIS_ID", "INSERT INTO QDARVELO_INVENTARIO_DISC (ARVELO_DIS_ID, ARTICULO_ID, SERIE, TIPO, CONTEO, "
                          "ALMACEN_ID, SUCURSAL_ID) VALUES (-1, 0, 'S' || :N, 'S', 1, 1, 1)"},
        {"DISC_EXIS_ID", "INSERT INTO QDARVELO_INVENT_DISC_EXIST (DISC_EXIS_ID, ARVELO_DIS_ID, EXISTENCIA, ALMACEN_ID, "
                         "SUCURSAL_ID) VALUES (-1, :N, 1, 1, 1)"},
        {"EVENTO_ID", "INSERT INTO QDARVELO_EVENTOS (EVENTO_ID, EVENTO, ALMACEN_ID, SUCURSAL_ID) "
                      "VALUES (-1, 'E' || :N, 1, 1)"},
        {"PARAMETRO_ID", "INSERT INTO QDARVELO_PARAMETROS (PARAMETRO_ID, ALMACEN_ID, SUCURSAL_ID) VALUES (-1, :N, 1)"},
        {"QDARVELO_LINEA_ID", "INSERT INTO QDARVELO_LINEAS (QDARVELO_LINEA_ID, LINEA_ID, ALMACEN_ID, SUCURSAL_ID) "
                              "VALUES (-1, :N, 1, 1)"},
        {"PRESENTACION_ID", "INSERT INTO QDARVELO_PRESENTACIONES (PRESENTACION_ID, NOMBRE, ROL_CLAVE_ART_ID, "
                            "DP_CANTIDAD, ALMACEN_ID, SUCURSAL_ID) VALUES (-1, 'P', :N, 'PIEZAS_CAJA', 1, 1)"},
        {"ARVELO_ID", "INSERT INTO QDARVELO_INVENTARIO_APP (ARVELO_ID, TOKEN_APP, REGISTRO_APP_ID, ARTICULO_ID, "
                      "ALMACEN_ID, SUCURSAL_ID, RESPONSABLE, LOCALIZACION) VALUES (-1, 'T', :N, 1, 1, 1, 'R', 'L')"},
        {"ARVELO_DISC_ID", "INSERT INTO QDARVELO_INVENTARIO_DISC_APP (ARVELO_DISC_ID, TOKEN_APP, REGISTRO_APP_ID, "
                           "ALMACEN_ID, SUCURSAL_ID) VALUES (-1, 'T', :N, 1, 1)"},
        {"DOCTO_ARVELO_ID", "INSERT INTO DOCTOS_ARVELO (DOCTO_ARVELO_ID, ALMACEN_ID, FOLIO, FECHA) "
                            "VALUES (-1, 500, 'F' || :N, CURRENT_DATE)"},
        {"DOCTO_ARVELO_DET_ID", "INSERT INTO DOCTOS_ARVELO_DET (DOCTO_ARVELO_DET_ID, DOCTO_ARVELO_ID, ARTICULO_ID, "
                                "UNIDADES) VALUES (-1, 700, 600, :N)"},
        {"DESGL_DISCRETO_ARVELO_ID", "INSERT INTO DESGLOSE_EN_DISCRETOS_ARVELO (DESGL_DISCRETO_ARVELO_ID, "
                                     "DOCTO_ARVELO_DET_ID, ART_DISCRETO_ID, UNIDADES) VALUES (-1, 701, 702, :N)"},
        {"PRECIO_ARTICULO_ID", "INSERT INTO PRECIOS_ARTICULOS (PRECIO_ARTICULO_ID, ARTICULO_ID, PRECIO_EMPRESA_ID, "
                               "PRECIO) VALUES (-1, 600, IIF(:N = 1, 42, 43), 10)"},
        {"PRECIO_MODIF_ID", "INSERT INTO QDETIQ_ART_CON_PRECIO_MODIF (PRECIO_MODIF_ID, ARTICULO_ID, UNIDADES) "
                            "VALUES (-1, 600, :N)"},
        {"QDADUANA_ART_VERIF_APP_ID", "INSERT INTO QDADUANA_ARTS_VERIF_APP (QDADUANA_ART_VERIF_APP_ID, PROCESO_ID, "
                                      "APP_ID, COPIADO) VALUES (-1, 1, :N, 'N')"},
        {"ART_VERIF_LOTE_APP_ID", "INSERT INTO QDADUANA_ARTS_VERIF_LOTES_APP (ART_VERIF_LOTE_APP_ID, APP_ID, COPIADO) "
                                  "VALUES (-1, :N, 'N')"},
    };
    // Both inserts of a case run in the same transaction. The streamed insert text names the
    // failing case in the test output.
    for (const MinusOneCase &c : cases) {
        const QString sql = QString::fromLatin1(c.insert);
        const int first = insertReturning(sql, c.idColumn, 1);
        const int second = insertReturning(sql, c.idColumn, 2);
        EXPECT_GT(first, 0) << c.insert;
        EXPECT_GT(second, 0) << c.insert;
        // The ids only have to be positive and distinct; their order is not checked here.
        EXPECT_NE(first, second) << c.insert;
    }
}

// GEN_DOCTO_ID is called, then a -1 insert is made, then GEN_DOCTO_ID is called again. The three
// values must rise strictly, for example 100, 101, 102, which shows that the trigger and the
// procedure take from one sequence.
TEST_F(ErpIds, MinusOneAndGenDoctoIdShareOneSequence)
{
    // Count rows get their ids from GEN_DOCTO_ID or from -1: the two never meet.
    db::Statement gen = m_tx.prepare(QStringLiteral("EXECUTE PROCEDURE GEN_DOCTO_ID"));
    const int fromProcedure = gen.execute()["DOCTO_ID"].toInt();
    const int fromTrigger = insertReturning(QStringLiteral("INSERT INTO QDARVELO_INVENTARIO (ARVELO_ID, ALMACEN_ID, "
                                                           "SUCURSAL_ID, ARTICULO_ID) VALUES (-1, 1, 1, :N)"),
                                            "ARVELO_ID", 7);
    EXPECT_GT(fromTrigger, fromProcedure);
    // Reuses the prepared procedure call. Its second value must exceed the trigger's id, so the
    // trigger's draw advanced the same counter.
    EXPECT_GT(gen.execute()["DOCTO_ID"].toInt(), fromTrigger);
    // GEN_CATALOGO_ID is only required to rise between two consecutive calls; it is not compared
    // with the document ids.
    db::Statement cat = m_tx.prepare(QStringLiteral("EXECUTE PROCEDURE GEN_CATALOGO_ID"));
    const int c1 = cat.execute()["CATALOGO_ID"].toInt();
    EXPECT_GT(cat.execute()["CATALOGO_ID"].toInt(), c1);
}

// One unique rule: a readable name that is used only in failure messages, and an insert that
// breaks the rule when it is run twice.
struct UniqueCase {
    const char *rule;
    const char *insert;   // :S is the branch of the scope
};

// Each case runs three inserts: a first row in branch 1, the same insert in branch 1 again, which
// must fail as a unique violation, and then the same insert in branch 2, which must succeed.
TEST_F(ErpIds, UniqueRulesRefuseDuplicatesInOneScopeOnly)
{
    const std::vector<UniqueCase> cases{
        {"one parameters row per scope",
         "INSERT INTO QDARVELO_PARAMETROS (PARAMETRO_ID, ALMACEN_ID, SUCURSAL_ID) VALUES (-1, 10, :S)"},
        {"one event per name per scope",
         "INSERT INTO QDARVELO_EVENTOS (EVENTO_ID, EVENTO, ALMACEN_ID, SUCURSAL_ID) VALUES (-1, 'CalcInv', 10, :S)"},
        {"a line once per scope",
         "INSERT INTO QDARVELO_LINEAS (QDARVELO_LINEA_ID, LINEA_ID, SELECCIONADO, ALMACEN_ID, SUCURSAL_ID) "
         "VALUES (-1, 77, 'N', 10, :S)"},
        {"a presentation per key role per scope",
         "INSERT INTO QDARVELO_PRESENTACIONES (PRESENTACION_ID, NOMBRE, ROL_CLAVE_ART_ID, DP_CANTIDAD, ALMACEN_ID, "
         "SUCURSAL_ID) VALUES (-1, 'Caja', 19, 'PIEZAS_CAJA', 10, :S)"},
        {"the app journal key",
         "INSERT INTO QDARVELO_INVENTARIO_APP (ARVELO_ID, TOKEN_APP, REGISTRO_APP_ID, ARTICULO_ID, ALMACEN_ID, "
         "SUCURSAL_ID, RESPONSABLE, LOCALIZACION, CONTEO1) VALUES (-1, 'TOKEN', 15, 300, 10, :S, 'R1', 'A1', 2)"},
        {"one unmatched-key row per key and location",
         "INSERT INTO QDARVELO_INEXISTENTES (INEX_ID, CLAVE, LOCALIZACION, ALMACEN_ID, SUCURSAL_ID) "
         "VALUES (-1, 'NOEXISTE', 'A1', 10, :S)"},
        {"a serial once per count row and count",
         "INSERT INTO QDARVELO_INVENTARIO_DISC (ARVELO_DIS_ID, ARTICULO_ID, CLAVE, SERIE, TIPO, ESTATUS, ARVELO_ID, "
         "CONTEO, ALMACEN_ID, SUCURSAL_ID) VALUES (-1, 300, 'K300', 'SN-1', 'S', 'N', 9000, 1, 10, :S)"},
        {"one quantity row per lot row",
         "INSERT INTO QDARVELO_INVENT_DISC_EXIST (DISC_EXIS_ID, ARVELO_DIS_ID, EXISTENCIA, ALMACEN_ID, SUCURSAL_ID) "
         "VALUES (-1, 9100, 4, 10, :S)"},
    };
    for (const UniqueCase &c : cases) {
        const QString sql = QString::fromLatin1(c.insert);
        // The id is -1, so the trigger gives every attempt a fresh id; the second attempt clashes
        // only on the rule's own columns.
        m_tx.execute(sql, {{QStringLiteral("S"), 1}});
        try {
            m_tx.execute(sql, {{QStringLiteral("S"), 1}});
            // ADD_FAILURE records the failure but lets the loop go on, so one broken rule does not
            // hide the remaining cases.
            ADD_FAILURE() << c.rule << ": the duplicate was stored";
        } catch (const db::Error &e) {
            // The kind is the db layer's classification of the engine error. The raw text is
            // printed so that a different refusal can be diagnosed.
            EXPECT_EQ(e.kind(), db::ErrorKind::UniqueViolation) << c.rule << ": " << e.text().toStdString();
        }
        // The same row in another branch's scope of the same warehouse is another row.
        EXPECT_NO_THROW(m_tx.execute(sql, {{QStringLiteral("S"), 2}})) << c.rule;
    }
}

// The serial rule is keyed on the serial together with the count row (ARVELO_ID) and the count
// number (CONTEO). The same serial SN-9 is accepted again when either of those differs.
TEST_F(ErpIds, SerialRuleTellsCountsAndCountRowsApart)
{
    const QString sql = QStringLiteral(
        "INSERT INTO QDARVELO_INVENTARIO_DISC (ARVELO_DIS_ID, ARTICULO_ID, CLAVE, SERIE, TIPO, ESTATUS, ARVELO_ID, "
        "CONTEO, ALMACEN_ID, SUCURSAL_ID) VALUES (-1, 300, 'K300', 'SN-9', 'S', 'N', :ROW, :CONTEO, 10, 1)");
    // The first row uses count row 1 and count 1. The next two inserts each change exactly one of
    // those two keys.
    m_tx.execute(sql, {{QStringLiteral("ROW"), 1}, {QStringLiteral("CONTEO"), 1}});
    EXPECT_NO_THROW(m_tx.execute(sql, {{QStringLiteral("ROW"), 1}, {QStringLiteral("CONTEO"), 2}}));   // count 2
    EXPECT_NO_THROW(m_tx.execute(sql, {{QStringLiteral("ROW"), 2}, {QStringLiteral("CONTEO"), 1}}));   // another row
}

} // namespace
