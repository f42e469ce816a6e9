// The ERP's stored procedures of the stand-in on a small company with known answers: entries,
// exits and transfers over a few days, one cancelled document, prices, taxes and discounts.
#include "company_builder.h"
#include "erp_fixture.h"
#include "erp_test_support.h"

#include "db/db.h"
#include "erp/erp.h"

#include <gtest/gtest.h>

namespace {

using erptest::at;

double num(const db::Value &v)
{
    return v.toDouble();
}

class ErpProcedures : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_f = new testenv::ErpFixture(testenv::makeErpFixture({.moduleVersion = 0}));
        erptest::CompanyBuilder b(s_f->company.startTransaction());
        s_a = b.warehouse(QStringLiteral("Almacén A"));
        s_b = b.warehouse(QStringLiteral("Almacén B"));
        s_north = b.branch(QStringLiteral("Sucursal Norte"));
        s_c = b.warehouse(QStringLiteral("Almacén C"), s_north);
        const int line = b.line(QStringLiteral("Tornillería"), b.group(QStringLiteral("Ferretería")));
        s_x = b.article({.name = QStringLiteral("Tornillo X"), .lineId = line, .abc = QStringLiteral("A"), .lastCost = 7.5});
        s_y = b.article({.name = QStringLiteral("Clavo Y"), .lineId = line});
        s_z = b.article({.name = QStringLiteral("Pija Z")});
        b.key(s_x, QStringLiteral("7500000000017"), erp::kBarcodeKeyRole);   // first, but not the main key
        b.key(s_x, QStringLiteral("X-1"), erp::kMainKeyRole);
        b.key(s_y, QStringLiteral("Y-BAR"), erp::kBarcodeKeyRole);
        b.tax(s_x, 1);   // IVA 16 %
        b.price(s_x, erp::kListPriceList, 100);
        b.price(s_x, erp::kMinimumPriceList, 80);

        b.entry(s_a, at(2024, 3, 1, 10), s_x, 10, 5);
        b.exit(s_a, at(2024, 3, 2, 11), s_x, 3);
        b.transfer(s_a, s_b, at(2024, 3, 3, 12), s_x, 2);
        b.entry(s_a, at(2024, 3, 4, 9), s_x, 100, 1, /*cancelled*/ true);
        b.entry(s_a, at(2024, 3, 5, 8), s_x, 4, 8);
        b.entry(s_b, at(2024, 3, 5, 9), s_x, 5, 6);
        b.transfer(s_b, s_a, at(2024, 3, 6, 10), s_x, 3);
        const int toNorth = b.document(QStringLiteral("E"), s_c, at(2024, 3, 5, 10), erp::kConceptPurchase, false, 0, s_north);
        b.movement(toNorth, s_x, QStringLiteral("E"), 5, 6);

        s_client = b.insert(QStringLiteral("INSERT INTO CLIENTES (CLIENTE_ID, NOMBRE) VALUES (-1, 'Cliente preferente')"),
                            {}, "CLIENTE_ID");
        b.tx().execute(QStringLiteral("INSERT INTO POLITICAS_DSCTOS (POLITICA_DSCTO_ID, NOMBRE, DESCUENTO, FECHA_INI, "
                                      "FECHA_FIN) VALUES (-1, 'Marzo', 3, '2024-03-01', '2024-03-31')"));
        b.tx().execute(QStringLiteral("INSERT INTO POLITICAS_DSCTOS (POLITICA_DSCTO_ID, NOMBRE, CLIENTE_ID, ARTICULO_ID, "
                                      "DESCUENTO) VALUES (-1, 'Preferente', :C, :A, 8)"),
                       {{QStringLiteral("C"), s_client}, {QStringLiteral("A"), s_x}});
        b.tx().execute(QStringLiteral("INSERT INTO POLITICAS_DSCTOS (POLITICA_DSCTO_ID, NOMBRE, ARTICULO_ID, DESCUENTO) "
                                      "VALUES (-1, 'Siempre', :A, 2)"),
                       {{QStringLiteral("A"), s_x}});
        db::Transaction(b.tx()).commit();
    }
    static void TearDownTestSuite()
    {
        delete s_f;
        s_f = nullptr;
    }
    void SetUp() override { m_tx = s_f->company.startTransaction(); }
    void TearDown() override { m_tx.rollbackIfActive(); }

    db::Row one(const QString &sql, const db::Params &params = {}) const
    {
        const db::Row r = m_tx.queryOne(sql, params);
        EXPECT_TRUE(r.isValid()) << sql.toStdString();
        return r;
    }

    static testenv::ErpFixture *s_f;
    static int s_a, s_b, s_c, s_north, s_x, s_y, s_z, s_client;
    db::Transaction m_tx;
};
testenv::ErpFixture *ErpProcedures::s_f = nullptr;
int ErpProcedures::s_a, ErpProcedures::s_b, ErpProcedures::s_c, ErpProcedures::s_north, ErpProcedures::s_x,
    ErpProcedures::s_y, ErpProcedures::s_z, ErpProcedures::s_client;

TEST_F(ErpProcedures, ExivalArtGivesTheStockAtTheEndOfADate)
{
    struct Case {
        int warehouse;
        QDate date;
        double stock;
    };
    const std::vector<Case> cases{
        {s_a, QDate(2024, 3, 1), 10},   // the first purchase
        {s_a, QDate(2024, 3, 2), 7},    // less the sale
        {s_a, QDate(2024, 3, 3), 5},    // less the transfer out
        {s_b, QDate(2024, 3, 3), 2},    // the transfer in
        {s_a, QDate(2024, 3, 4), 5},    // the cancelled purchase counts for nothing
        {s_a, QDate(2024, 3, 5), 9},
        {s_a, QDate(2024, 3, 6), 12},
        {s_b, QDate(2024, 3, 6), 4},
        {0, QDate(2024, 3, 6), 21},     // every warehouse
        {s_a, QDate(2024, 2, 29), 0},
    };
    for (const Case &c : cases) {
        const db::Row r = one(QStringLiteral("SELECT ARTICULO_ID, EXISTENCIA FROM EXIVAL_ART(:A, :W, :D, 'N')"),
                              {{QStringLiteral("A"), s_x}, {QStringLiteral("W"), c.warehouse}, {QStringLiteral("D"), c.date}});
        EXPECT_EQ(r["ARTICULO_ID"].toInt(), s_x);
        EXPECT_DOUBLE_EQ(num(r["EXISTENCIA"]), c.stock) << c.warehouse << " " << c.date.toString().toStdString();
    }
}

TEST_F(ErpProcedures, ExivalArtValuesTheStockAtTheAverageEntryCost)
{
    const db::Row r = one(QStringLiteral("SELECT EXISTENCIA, COSTO_UNITARIO, VALOR_TOTAL FROM EXIVAL_ART(:A, :W, '2024-03-06', 'S')"),
                          {{QStringLiteral("A"), s_x}, {QStringLiteral("W"), s_a}});
    // Purchases into A: 10 at 5 and 4 at 8 (the cancelled one and the transfers are no purchases).
    EXPECT_NEAR(num(r["COSTO_UNITARIO"]), 82.0 / 14.0, 1e-6);
    EXPECT_NEAR(num(r["VALOR_TOTAL"]), 12 * 82.0 / 14.0, 0.006);
}

TEST_F(ErpProcedures, AuxiliarArtalmListsTheMovementsOfAWindow)
{
    auto movements = [&](int warehouse, int withCancelled) {
        return m_tx.query(QStringLiteral("SELECT FOLIO, NOMBRE_CONCEP, TIPO_MOVTO, UNIDADES, DOCTO_IN_ID "
                                         "FROM AUXILIAR_ARTALM(:A, :W, :I, :F, 0, :C)"),
                          {{QStringLiteral("A"), s_x}, {QStringLiteral("W"), warehouse},
                           {QStringLiteral("I"), at(2024, 3, 1, 0)}, {QStringLiteral("F"), at(2024, 3, 6, 23)},
                           {QStringLiteral("C"), withCancelled}});
    };
    const std::vector<db::Row> a = movements(s_a, 0);
    ASSERT_EQ(a.size(), 5u);
    const std::vector<std::pair<QString, double>> expected{
        {QStringLiteral("E"), 10}, {QStringLiteral("S"), 3}, {QStringLiteral("S"), 2}, {QStringLiteral("E"), 4},
        {QStringLiteral("E"), 3}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(a[i]["TIPO_MOVTO"].toString(), expected[i].first) << i;
        EXPECT_DOUBLE_EQ(num(a[i]["UNIDADES"]), expected[i].second) << i;
        EXPECT_GT(a[i]["DOCTO_IN_ID"].toInt(), 0);
    }
    EXPECT_EQ(a[0]["NOMBRE_CONCEP"].toString(), QStringLiteral("Compra"));
    EXPECT_EQ(a[2]["NOMBRE_CONCEP"].toString(), QStringLiteral("Traspaso"));
    EXPECT_EQ(movements(s_a, 1).size(), 6u) << "the cancelled purchase on request";
    const std::vector<db::Row> b = movements(s_b, 0);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0]["TIPO_MOVTO"].toString(), QStringLiteral("E"));   // the transfer from A
    EXPECT_EQ(b[2]["TIPO_MOVTO"].toString(), QStringLiteral("S"));   // the transfer back
}

TEST_F(ErpProcedures, StockAndMovementsOfAnArticleReadOnlyItsOwnDocuments)
{
    // Forty documents of another article in the same days and warehouse: the stock and the
    // movements of X are the same, and neither procedure reads a document without a line of X
    // (a walk of the documents by date per call makes a comparison of many articles quadratic).
    erptest::CompanyBuilder b(m_tx);
    for (int i = 0; i < 40; ++i)
        b.entry(s_a, at(2024, 3, 1 + i % 6, 7), s_y, 1, 1);
    const int linesOfX = one(QStringLiteral("SELECT COUNT(*) AS N FROM DOCTOS_IN_DET WHERE ARTICULO_ID = :A"),
                             {{QStringLiteral("A"), s_x}})["N"].toInt();
    ASSERT_GT(linesOfX, 0);

    std::int64_t before = erptest::recordsRead(s_f->company, QStringLiteral("DOCTOS_IN"));
    const db::Row stock = one(QStringLiteral("SELECT EXISTENCIA, COSTO_UNITARIO FROM EXIVAL_ART(:A, :W, '2024-03-06', 'S')"),
                              {{QStringLiteral("A"), s_x}, {QStringLiteral("W"), s_a}});
    EXPECT_DOUBLE_EQ(num(stock["EXISTENCIA"]), 12);
    EXPECT_NEAR(num(stock["COSTO_UNITARIO"]), 82.0 / 14.0, 1e-6);
    EXPECT_LE(erptest::recordsRead(s_f->company, QStringLiteral("DOCTOS_IN")) - before, linesOfX);

    before = erptest::recordsRead(s_f->company, QStringLiteral("DOCTOS_IN"));
    const std::vector<db::Row> movements =
        m_tx.query(QStringLiteral("SELECT TIPO_MOVTO FROM AUXILIAR_ARTALM(:A, :W, :I, :F, 0, 0)"),
                   {{QStringLiteral("A"), s_x}, {QStringLiteral("W"), s_a},
                    {QStringLiteral("I"), at(2024, 3, 1, 0)}, {QStringLiteral("F"), at(2024, 3, 6, 23)}});
    EXPECT_EQ(movements.size(), 5u);
    EXPECT_LE(erptest::recordsRead(s_f->company, QStringLiteral("DOCTOS_IN")) - before, linesOfX);
}

TEST_F(ErpProcedures, GetClaveArtGivesTheMainKey)
{
    EXPECT_EQ(one(QStringLiteral("SELECT CLAVE_ARTICULO FROM GET_CLAVE_ART(:A)"), {{QStringLiteral("A"), s_x}})
                  ["CLAVE_ARTICULO"].toString(),
              QStringLiteral("X-1"));
    EXPECT_EQ(one(QStringLiteral("SELECT CLAVE_ARTICULO FROM GET_CLAVE_ART(:A)"), {{QStringLiteral("A"), s_y}})
                  ["CLAVE_ARTICULO"].toString(),
              QStringLiteral("Y-BAR"));
    EXPECT_FALSE(m_tx.queryOne(QStringLiteral("SELECT CLAVE_ARTICULO FROM GET_CLAVE_ART(:A)"), {{QStringLiteral("A"), s_z}})
                     .isValid());
    // The name lookup's join form.
    const std::vector<db::Row> rows = m_tx.query(
        QStringLiteral("SELECT A.ARTICULO_ID, B.CLAVE_ARTICULO FROM ARTICULOS A "
                       "LEFT JOIN GET_CLAVE_ART(A.ARTICULO_ID) B ON (A.ARTICULO_ID = B.ARTICULO_ID) "
                       "WHERE UPPER(A.NOMBRE) LIKE UPPER(:NOMBRE) ORDER BY A.NOMBRE"),
        {{QStringLiteral("NOMBRE"), QStringLiteral("%i%")}});
    ASSERT_EQ(rows.size(), 2u);   // Pija Z, Tornillo X
    EXPECT_TRUE(rows[0]["CLAVE_ARTICULO"].isNull());
    EXPECT_EQ(rows[1]["CLAVE_ARTICULO"].toString(), QStringLiteral("X-1"));
}

TEST_F(ErpProcedures, GetSigfolVeHandsOutTheSeriesWithinTheTransaction)
{
    auto call = [&](const QString &series, int next) {
        db::Statement st = m_tx.prepare(QStringLiteral("EXECUTE PROCEDURE GET_SIGFOL_VE('IN', 'I', :S, :N)"));
        st.set(QStringLiteral("S"), series);
        st.set(QStringLiteral("N"), next);
        return st.execute()["CONSEC"].toInt();
    };
    EXPECT_EQ(call(QStringLiteral("Z"), 0), 1) << "a series without row starts at 1";
    m_tx.execute(QStringLiteral("INSERT INTO FOLIOS_VENTAS (FOLIO_VENTAS_ID, SISTEMA, TIPO_DOCTO, SERIE, CONSECUTIVO, "
                                "SUCURSAL_ID) VALUES (-1, 'IN', 'I', 'A', 123, 1)"));
    m_tx.commit();
    m_tx = s_f->company.startTransaction();
    EXPECT_EQ(call(QStringLiteral("A"), 0), 123);
    EXPECT_EQ(call(QStringLiteral("A"), 124), 124);
    EXPECT_EQ(call(QStringLiteral("A"), 0), 124);
    m_tx.rollback();
    m_tx = s_f->company.startTransaction();
    EXPECT_EQ(call(QStringLiteral("A"), 0), 123) << "a rolled back document leaves the series as it was";
    // Selected as well as executed.
    EXPECT_EQ(one(QStringLiteral("SELECT CONSEC FROM GET_SIGFOL_VE('IN', 'I', 'A', 0)"))["CONSEC"].toInt(), 123);
}

TEST_F(ErpProcedures, FechaServidorIsTheServersDate)
{
    const db::Row r = one(QStringLiteral("SELECT F.FECHA, CURRENT_DATE AS HOY FROM FECHA_SERVIDOR F"));
    EXPECT_EQ(r["FECHA"].toDate(), r["HOY"].toDate());
    EXPECT_EQ(m_tx.prepare(QStringLiteral("EXECUTE PROCEDURE FECHA_SERVIDOR")).execute()["FECHA"].toDate(), r["HOY"].toDate());
}

TEST_F(ErpProcedures, PricesWithAndWithoutTax)
{
    const QString sql = QStringLiteral("SELECT * FROM PRECIOS_ART(:A, :T, 42, 43, 0, 0, 0)");
    db::Row r = one(sql, {{QStringLiteral("A"), s_x}, {QStringLiteral("T"), QStringLiteral("N")}});
    EXPECT_DOUBLE_EQ(num(r["PRECIO1"]), 100);
    EXPECT_DOUBLE_EQ(num(r["PRECIO2"]), 80);
    EXPECT_DOUBLE_EQ(num(r["PRECIO3"]), 0);
    r = one(sql, {{QStringLiteral("A"), s_x}, {QStringLiteral("T"), QStringLiteral("S")}});
    EXPECT_DOUBLE_EQ(num(r["PRECIO1"]), 116);
    EXPECT_DOUBLE_EQ(num(r["PRECIO2"]), 92.8);
    // The eight-input form with a branch gives the minimum price in PRECIO1.
    r = one(QStringLiteral("SELECT PRECIO1 FROM PRECIOS_ART(:A, 'N', 43, 0, 0, 0, 0, :S)"),
            {{QStringLiteral("A"), s_x}, {QStringLiteral("S"), s_north}});
    EXPECT_DOUBLE_EQ(num(r["PRECIO1"]), 80);
    r = one(sql, {{QStringLiteral("A"), s_y}, {QStringLiteral("T"), QStringLiteral("S")}});
    EXPECT_DOUBLE_EQ(num(r["PRECIO1"]), 0) << "an article without price";
}

TEST_F(ErpProcedures, PrecioConImptoTakesTheTaxOutOrAddsIt)
{
    struct Case {
        int article;
        double price;
        const char *withTax;
        const char *operation;
        const char *round;
        double expected;
    };
    const std::vector<Case> cases{
        {s_x, 116, "S", "Q", "N", 100},      // a price entered with tax, stored without it
        {s_y, 116, "S", "Q", "N", 116},      // an article without tax
        {s_x, 100, "N", "A", "S", 116},
        {s_x, 100, "N", "Q", "N", 100},      // nothing to take out
        {s_x, 10, "S", "Q", "S", 8.62},      // 8.6206... rounded
    };
    for (const Case &c : cases) {
        db::Statement st = m_tx.prepare(QStringLiteral("EXECUTE PROCEDURE PRECIO_CON_IMPTO(:A, :P, :T, :O, :R)"));
        st.setParams({{QStringLiteral("A"), c.article}, {QStringLiteral("P"), db::Decimal::fromDouble(c.price, 6)},
                      {QStringLiteral("T"), c.withTax}, {QStringLiteral("O"), c.operation}, {QStringLiteral("R"), c.round}});
        EXPECT_NEAR(num(st.execute()["PRECIO"]), c.expected, 1e-6) << c.price << c.withTax << c.operation;
    }
}

TEST_F(ErpProcedures, OrspVePreciosArtSeesItsCallersWrites)
{
    const QString sql = QStringLiteral("SELECT PRECIO_EMPRESA_ID, NOMBRE_PRECIO, PRECIO, PRECIO_CON_IMPTO "
                                       "FROM ORSP_VE_PRECIOS_ART(:A, 'N', 0) ORDER BY PRECIO_EMPRESA_ID");
    std::vector<db::Row> rows = m_tx.query(sql, {{QStringLiteral("A"), s_x}});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["NOMBRE_PRECIO"].toString(), QStringLiteral("Precio de lista"));
    EXPECT_DOUBLE_EQ(num(rows[1]["PRECIO"]), 80);
    EXPECT_DOUBLE_EQ(num(rows[1]["PRECIO_CON_IMPTO"]), 92.8);
    m_tx.execute(QStringLiteral("UPDATE PRECIOS_ARTICULOS SET PRECIO = 90 WHERE ARTICULO_ID = :A AND PRECIO_EMPRESA_ID = 43"),
                 {{QStringLiteral("A"), s_x}});
    rows = m_tx.query(sql, {{QStringLiteral("A"), s_x}});
    EXPECT_DOUBLE_EQ(num(rows[1]["PRECIO"]), 90);
    EXPECT_DOUBLE_EQ(num(rows[1]["PRECIO_CON_IMPTO"]), 104.4);
    EXPECT_TRUE(m_tx.query(sql, {{QStringLiteral("A"), s_z}}).empty()) << "no price, no row";
    // Called with two inputs, as the label templates do.
    EXPECT_EQ(m_tx.query(QStringLiteral("SELECT * FROM ORSP_VE_PRECIOS_ART(:A, 'N')"), {{QStringLiteral("A"), s_x}}).size(), 2u);
}

TEST_F(ErpProcedures, DiscountPoliciesInForce)
{
    struct Case {
        int client;
        int article;
        QDateTime when;
        double discount;
    };
    const std::vector<Case> cases{
        {s_client, s_x, at(2024, 3, 10), 8},   // the customer's own policy
        {1, s_x, at(2024, 3, 10), 3},          // the March policy for everybody
        {1, s_x, at(2024, 4, 10), 2},          // after March only the article's standing one
        {1, s_y, at(2024, 4, 10), 0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(num(one(QStringLiteral("SELECT DESCUENTO FROM GET_POLS_DSCTO_ARTCLI(:C, :A, :T)"),
                                 {{QStringLiteral("C"), c.client}, {QStringLiteral("A"), c.article},
                                  {QStringLiteral("T"), c.when}})["DESCUENTO"]),
                         c.discount)
            << c.client << " " << c.when.toString().toStdString();
    // The labels module's discount is the walk-in customer's of today.
    EXPECT_DOUBLE_EQ(num(one(QStringLiteral("SELECT DESCUENTO FROM QDETIQ_GET_DSCTO(:A)"), {{QStringLiteral("A"), s_x}})["DESCUENTO"]), 2);
}

TEST_F(ErpProcedures, GetExisArtSucursalByWarehouseOrBranch)
{
    struct Case {
        int warehouse;
        int branch;
        double stock;
    };
    const std::vector<Case> cases{
        {s_a, 0, 12},
        {s_a, s_north, 12},                       // a warehouse names itself
        {0, erp::kHeadOfficeBranchId, 16},        // A and B
        {0, s_north, 5},                          // C
        {0, 0, 21},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(num(one(QStringLiteral("SELECT EXISTENCIA FROM GET_EXIS_ART_SUCURSAL(:W, :A, :S)"),
                                 {{QStringLiteral("W"), c.warehouse}, {QStringLiteral("A"), s_x},
                                  {QStringLiteral("S"), c.branch}})["EXISTENCIA"]),
                         c.stock)
            << c.warehouse << "/" << c.branch;
}

} // namespace
