// The inventory module's four procedures, installed through the module's script rows, on a
// small scope with known answers: entries, transfers and exits in a time window, a cancelled
// document left out, the by-line filter, and a warehouse whose branch has no parameters row.
#include "company_builder.h"
#include "erp_fixture.h"
#include "erp_test_support.h"

#include "db/db.h"
#include "erp/erp.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using erptest::at;

double num(const db::Value &v)
{
    return v.toDouble();
}

// Builds one shared company per suite and gives each test its own transaction. SetUpTestSuite
// writes and commits the warehouses, articles, movements, counts and parameters rows. SetUp opens
// m_tx and TearDown rolls it back, so whatever a test adds (scope lines, an inventory start event,
// extra documents) is gone before the next test. Every helper queries through m_tx, so it sees
// both the committed rows and the test's own.
class ModuleProcedures : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Allocated on the heap because it must outlive every test of the suite; TearDownTestSuite
        // deletes it and resets the pointer.
        s_f = new testenv::ErpFixture(testenv::makeErpFixture());
        // All setup rows go through this builder's transaction and become visible to the tests
        // only at the commit at the end of this method.
        erptest::CompanyBuilder b(s_f->company.startTransaction());
        s_a = b.warehouse(QStringLiteral("Almacén A"));
        s_b = b.warehouse(QStringLiteral("Almacén B"));
        s_north = b.branch(QStringLiteral("Sucursal Norte"));
        // C belongs to the north branch, unlike A and B, so the parameters test expects the north
        // branch to list only C and the head office to list A and B.
        s_c = b.warehouse(QStringLiteral("Almacén C"), s_north);
        // Built with the "T" kind, this branch is the one the parameters test expects to list
        // every warehouse, with no parameters row of its own.
        s_everything = b.branch(QStringLiteral("Sucursal Todo"), true, QStringLiteral("T"));
        s_g1 = b.group(QStringLiteral("Ferretería"));
        s_l1 = b.line(QStringLiteral("Tornillería"), s_g1);
        s_l2 = b.line(QStringLiteral("Clavos"), b.group(QStringLiteral("Construcción")));
        // X carries the last cost of 7.5 that values its differences (0.5 × 7.5 = 3.75), and it is
        // the only article given a tax and a list price. X and Z share line l1 of group g1, while
        // Y sits alone in line l2.
        s_x = b.article({.name = QStringLiteral("Tornillo X"), .lineId = s_l1, .abc = QStringLiteral("A"), .lastCost = 7.5});
        s_y = b.article({.name = QStringLiteral("Clavo Y"), .lineId = s_l2, .abc = QStringLiteral("B")});
        s_z = b.article({.name = QStringLiteral("Pija Z"), .lineId = s_l1, .abc = QStringLiteral("C")});
        // W and S are in line l1 but never appear in any comparison, not even when articles that
        // were not counted are included. So the procedures leave out an article built with status
        // "B" and one built as not storable.
        b.article({.name = QStringLiteral("Taquete W"), .lineId = s_l1, .status = QStringLiteral("B")});
        b.article({.name = QStringLiteral("Servicio S"), .lineId = s_l1, .storable = QStringLiteral("N")});
        b.key(s_x, QStringLiteral("X-1"));
        b.key(s_y, QStringLiteral("Y-1"));
        b.key(s_z, QStringLiteral("Z-1"));
        // With this tax, the list-price case with tax expects 58, where the same difference
        // without tax gives 50.
        b.tax(s_x, 1);
        // List price 100: a difference of 0.5 is valued at 50 when the comparison asks for this
        // price list instead of the last cost.
        b.price(s_x, erp::kListPriceList, 100);
        // Gives X a location row in A with P-01, the same text the count rows carry in LOCAL_VTG;
        // both procedures are expected to report P-01 for X.
        b.tx().execute(QStringLiteral("INSERT INTO NIVELES_ARTICULOS (NIVEL_ART_ID, ARTICULO_ID, ALMACEN_ID, LOCALIZACION) "
                                      "VALUES (-1, :A, :W, 'P-01')"),
                       {{QStringLiteral("A"), s_x}, {QStringLiteral("W"), s_a}});

        // X's stock in A follows from these movements: 10 in on 1 March, 3 out on 2 March (7
        // left), 2 sent to B on 3 March (5), the cancelled 100 ignored, 4 in on 5 March (9), and 3
        // back from B on 6 March (12). So the stock at 18:00 on 5 March is 9, and today's is 12.
        b.entry(s_a, at(2024, 3, 1, 10), s_x, 10, 5);                       // before the capture
        b.exit(s_a, at(2024, 3, 2, 11), s_x, 3);
        b.transfer(s_a, s_b, at(2024, 3, 3, 12), s_x, 2);
        // If this entry counted, r1's entries would be 107 instead of 7, and the average entry
        // cost would fall far below the expected 2.93.
        b.entry(s_a, at(2024, 3, 4, 9), s_x, 100, 1, /*cancelled*/ true);
        // The average-entry-cost case expects 2.93, which matches 0.5 × (10×5 + 4×8) / 14 ≈ 0.5 ×
        // 5.857 from the two non-cancelled purchases into A.
        b.entry(s_a, at(2024, 3, 5, 8), s_x, 4, 8);
        // Gives B enough X to send 3 back to A on 6 March. Being in B, it counts neither in A's
        // stock nor in A's average entry cost; including it would give 0.5 × 112 / 19 ≈ 2.95
        // instead of 2.93.
        b.entry(s_b, at(2024, 3, 5, 9), s_x, 5, 6);
        b.transfer(s_b, s_a, at(2024, 3, 6, 10), s_x, 3);
        // A pending order ('P', status 'N') in A for 2 units of X. Only the available-units basis
        // subtracts it, turning today's 12 into 10.
        const int order = b.insert(QStringLiteral("INSERT INTO DOCTOS_VE (DOCTO_VE_ID, TIPO_DOCTO, FOLIO, ALMACEN_ID, "
                                                  "ESTATUS) VALUES (-1, 'P', 'P1', :W, 'N')"),
                                   {{QStringLiteral("W"), s_a}}, "DOCTO_VE_ID");
        b.tx().execute(QStringLiteral("INSERT INTO DOCTOS_VE_DET (DOCTO_VE_DET_ID, DOCTO_VE_ID, ARTICULO_ID, UNIDADES) "
                                      "VALUES (-1, :D, :A, 2)"),
                       {{QStringLiteral("D"), order}, {QStringLiteral("A"), s_x}});

        // Every count row is written with CALCULADO 'S' and LOCAL_VTG 'P-01'. The capture date,
        // time and stamp all come from one QDateTime.
        const QString countRow = QStringLiteral(
            "INSERT INTO QDARVELO_INVENTARIO (ARVELO_ID, ARTICULO_ID, CLAVE, LOCALIZACION, CONTEO1, CONTEO2, RESULTADO, "
            "CALCULADO, ALMACEN_ID, SUCURSAL_ID, FECHA_CAPTURA, HORA_CAPTURA, FECHA_HORA_CAPTURA, LOCAL_VTG) "
            "VALUES (-1, :A, :K, :L, :C1, :C2, :R, 'S', :W, :S, :FC, :HC, :FHC, :LV)");
        // Inserts one count row in warehouse A and returns its ARVELO_ID; the branch defaults to
        // the head office. An invalid stamp writes null into all three capture columns, which is
        // how r2 gets no movement window. c1 and the result are stored as two-decimal values,
        // while c2 is passed as given so it can be null.
        auto count = [&](db::Value article, const QString &key, const QString &loc, double c1, db::Value c2, double result,
                         const QDateTime &stamp, int branch = erp::kHeadOfficeBranchId) {
            return b.insert(countRow,
                            {{QStringLiteral("A"), article}, {QStringLiteral("K"), key}, {QStringLiteral("L"), loc},
                             {QStringLiteral("C1"), db::Decimal::fromDouble(c1, 2)}, {QStringLiteral("C2"), c2},
                             {QStringLiteral("R"), db::Decimal::fromDouble(result, 2)}, {QStringLiteral("W"), s_a},
                             {QStringLiteral("S"), branch},
                             {QStringLiteral("FC"), stamp.isValid() ? db::Value(stamp.date()) : db::Value()},
                             {QStringLiteral("HC"), stamp.isValid() ? db::Value(stamp.time()) : db::Value()},
                             {QStringLiteral("FHC"), stamp.isValid() ? db::Value(stamp) : db::Value()},
                             {QStringLiteral("LV"), QStringLiteral("P-01")}},
                            "ARVELO_ID");
        };
        // r1 is 8 of X at A1, captured on 2 March at 10:00: after the first purchase and before
        // the 11:00 sale. So its window holds 4 + 3 in and 3 + 2 out.
        s_r1 = count(s_x, QStringLiteral("X-1"), QStringLiteral("A1"), 8, db::Value(), 8, at(2024, 3, 2, 10));
        // r2 is Y with counts 4 and 5.00 and result 5, but no stamp. Y has no stock, so count 1
        // gives a difference of 4 and count 2 a difference of 5.
        s_r2 = count(s_y, QStringLiteral("Y-1"), QStringLiteral("A2"), 4, db::Decimal(500, 2), 5, QDateTime());
        // r3 is 1.5 of X at B1, captured on 5 March at 12:00: after that day's 8:00 purchase. So
        // only the 6 March transfer from B falls in its window.
        s_r3 = count(s_x, QStringLiteral("X-1"), QStringLiteral("B1"), 1.5, db::Value(), 1.5, at(2024, 3, 5, 12));
        // A row whose key matched no article. The result leaves it out, and its 3 units appear in
        // no comparison.
        count(db::Value(), QStringLiteral("NOEXISTE"), QStringLiteral("A1"), 3, db::Value(), 0, at(2024, 3, 2, 10));
        // A count of 50 of X in A, but for branch 99. Neither the result nor the comparison
        // includes it; otherwise X's count would be 59.5 instead of 9.5.
        count(s_x, QStringLiteral("X-1"), QStringLiteral("A1"), 50, db::Value(), 50, at(2024, 3, 2, 10), 99);

        const QString params = QStringLiteral("INSERT INTO QDARVELO_PARAMETROS (PARAMETRO_ID, ALMACEN_ID, SUCURSAL_ID) "
                                              "VALUES (-1, :W, :S)");
        // A's row is for the head office, while B's and C's rows are for the north branch. So
        // under the head office, B is listed with a null PARAMETRO_ID.
        s_paramA = b.insert(params, {{QStringLiteral("W"), s_a}, {QStringLiteral("S"), erp::kHeadOfficeBranchId}}, "PARAMETRO_ID");
        b.insert(params, {{QStringLiteral("W"), s_b}, {QStringLiteral("S"), s_north}}, "PARAMETRO_ID");   // another branch's
        s_paramC = b.insert(params, {{QStringLiteral("W"), s_c}, {QStringLiteral("S"), s_north}}, "PARAMETRO_ID");
        // Commits the builder's transaction so the rows persist and every test's own transaction
        // sees them.
        db::Transaction(b.tx()).commit();
    }
    static void TearDownTestSuite()
    {
        delete s_f;
        s_f = nullptr;
    }
    // Each test reads and writes only through this transaction.
    void SetUp() override { m_tx = s_f->company.startTransaction(); }
    // Rolled back rather than committed, so the committed setup stays identical for every test.
    void TearDown() override { m_tx.rollbackIfActive(); }

    // Adds QDARVELO_LINEAS rows for warehouse A with the literal branch 1, the same branch that
    // result() passes. Each pair is a line id and its SELECCIONADO flag, and the rows last only
    // for the test's transaction.
    void scopeLines(std::initializer_list<std::pair<int, const char *>> lines)
    {
        for (const auto &[line, selected] : lines)
            m_tx.execute(QStringLiteral("INSERT INTO QDARVELO_LINEAS (QDARVELO_LINEA_ID, LINEA_ID, SELECCIONADO, ALMACEN_ID, "
                                        "SUCURSAL_ID) VALUES (-1, :L, :S, :W, 1)"),
                         {{QStringLiteral("L"), line}, {QStringLiteral("S"), selected}, {QStringLiteral("W"), s_a}});
    }

    // Records an 'Inicializa' event for A at the given time, with ES_PUERTA_ABIERTA set to door.
    // The open-door tests pass "S" at 2 March 9:00, and the comparison then adds the movements
    // since each article's first capture to the count.
    void startInventory(const char *door, const QDateTime &when)
    {
        m_tx.execute(QStringLiteral("INSERT INTO QDARVELO_EVENTOS (EVENTO_ID, EVENTO, DESCRIPCION, FECHA_HORA, USUARIO, "
                                    "USUARIO_ID, ES_PUERTA_ABIERTA, ALMACEN_ID, SUCURSAL_ID) VALUES (-1, 'Inicializa', "
                                    "'Inicializa tablas para iniciar con el inventario.', :T, 'SYSDBA', 0, :D, :W, 1)"),
                     {{QStringLiteral("T"), when}, {QStringLiteral("D"), door}, {QStringLiteral("W"), s_a}});
    }

    // Calls the result procedure for warehouse A and branch 1, passing byLine as V_POR_LINEA; the
    // by-line test uses "S" to filter by the scope's lines and "N" to take every row.
    std::vector<db::Row> result(const char *byLine)
    {
        return m_tx.query(QStringLiteral("SELECT * FROM QDARVELO_RESULTADO_INVENTARIO(:W, :P, 1)"),
                          {{QStringLiteral("W"), s_a}, {QStringLiteral("P"), byLine}});
    }

    // Inputs of both comparison procedures, defaulting to count "1", a cut-off of 5 March, basis
    // "E", articles "D", abc "T" (which lets both X's class A and Y's class B through), only
    // counted articles, and valuation at the last cost. Tests override one or two of them with
    // designated initializers.
    struct Comparison {
        const char *count = "1";
        QDate cutOff = QDate(2024, 3, 5);
        const char *basis = "E";
        const char *articles = "D";
        const char *abc = "T";
        const char *onlyDifferences = "N";
        const char *onlyCounted = "S";
        db::Value line{};
        db::Value group{};
        const char *lastCost = "S";
        int priceList = 0;
        const char *withTax = "N";
    };

    // Binds a Comparison to the 14 named placeholders that both procedures share. The cut-off is
    // sent as 18:00 of that day, and an invalid date is sent as null, which the available-units
    // cases use.
    db::Params comparisonParams(const Comparison &c) const
    {
        return {{QStringLiteral("C"), c.count},
                {QStringLiteral("F"), c.cutOff.isValid() ? db::Value(QDateTime(c.cutOff, QTime(18, 0))) : db::Value()},
                {QStringLiteral("E"), c.basis}, {QStringLiteral("A"), c.articles}, {QStringLiteral("ABC"), c.abc},
                {QStringLiteral("D"), c.onlyDifferences}, {QStringLiteral("R"), c.onlyCounted},
                {QStringLiteral("L"), c.line}, {QStringLiteral("G"), c.group}, {QStringLiteral("W"), s_a},
                {QStringLiteral("U"), c.lastCost}, {QStringLiteral("P"), c.priceList}, {QStringLiteral("I"), c.withTax},
                {QStringLiteral("S"), erp::kHeadOfficeBranchId}};
    }

    // Rows by article id.
    std::map<int, db::Row> comparison(const Comparison &c)
    {
        // emplace keeps the first row for an article id, so each procedure row is expected to be a
        // distinct article; the tests then check sizes or id sets.
        std::map<int, db::Row> rows;
        for (const db::Row &r : m_tx.query(QStringLiteral("SELECT * FROM QDARVELO_CONTEOS_VS_TEORICOS(:C, :F, :E, :A, :ABC, :D, "
                                                          ":R, :L, :G, :W, :U, :P, :I, :S)"),
                                           comparisonParams(c)))
            rows.emplace(r["ARTICULO_ID"].toInt(), r);
        return rows;
    }

    // The totals procedure is expected to return exactly one row. On an empty result an empty Row
    // is returned, so the caller's lookups never index an empty vector.
    db::Row totals(const Comparison &c)
    {
        const std::vector<db::Row> rows = m_tx.query(
            QStringLiteral("SELECT * FROM QDARVELO_CONTEOS_VS_TEORICOS_T(:C, :F, :E, :A, :ABC, :D, :R, :L, :G, :W, :U, :P, :I, :S)"),
            comparisonParams(c));
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a helper that
        // returns a value.
        EXPECT_EQ(rows.size(), 1u);
        return rows.empty() ? db::Row() : rows.front();
    }

    static testenv::ErpFixture *s_f;
    // Ids produced by the builder in SetUpTestSuite; tests compare against these rather than fixed
    // numbers.
    static int s_a, s_b, s_c, s_north, s_everything, s_g1, s_l1, s_l2, s_x, s_y, s_z, s_r1, s_r2, s_r3, s_paramA, s_paramC;
    db::Transaction m_tx;
};
testenv::ErpFixture *ModuleProcedures::s_f = nullptr;
int ModuleProcedures::s_a, ModuleProcedures::s_b, ModuleProcedures::s_c, ModuleProcedures::s_north,
    ModuleProcedures::s_everything, ModuleProcedures::s_g1, ModuleProcedures::s_l1, ModuleProcedures::s_l2,
    ModuleProcedures::s_x, ModuleProcedures::s_y, ModuleProcedures::s_z, ModuleProcedures::s_r1, ModuleProcedures::s_r2,
    ModuleProcedures::s_r3, ModuleProcedures::s_paramA, ModuleProcedures::s_paramC;

TEST_F(ModuleProcedures, ResultCarriesTheMovementsSinceEachRowsCapture)
{
    std::map<int, db::Row> byRow;
    // Keyed by ARVELO_ID, because X has two count rows and each has its own movement window.
    for (const db::Row &r : result("N"))
        byRow.emplace(r["ARVELO_ID"].toInt(), r);
    // Neither the row without article nor the other branch's row of the same warehouse.
    ASSERT_EQ(byRow.size(), 3u);

    // Key, name, line and location come from the article's catalogue rows, while counts and
    // capture fields come from r1 itself.
    const db::Row &r1 = byRow.at(s_r1);
    // Since 2 March 10:00: in, a purchase of 4 and a transfer of 3 from B (the cancelled purchase
    // of 100 left out); out, a sale of 3 and a transfer of 2 to B; the first purchase was before.
    EXPECT_DOUBLE_EQ(num(r1["ENTRADAS"]), 7);
    EXPECT_DOUBLE_EQ(num(r1["SALIDAS"]), 5);
    EXPECT_EQ(r1["CLAVE"].toString(), QStringLiteral("X-1"));
    EXPECT_EQ(r1["NOMBRE"].toString(), QStringLiteral("Tornillo X"));
    EXPECT_EQ(r1["LINEA"].toString(), QStringLiteral("Tornillería"));
    // The sales unit and tracking were not set in the setup above, yet PZA and N are expected.
    EXPECT_EQ(r1["UNIDAD_VENTA"].toString(), QStringLiteral("PZA"));
    EXPECT_EQ(r1["SEGUIMIENTO"].toString(), QStringLiteral("N"));
    EXPECT_EQ(r1["LOCALIZACION_VTG"].toString(), QStringLiteral("P-01"));
    EXPECT_EQ(r1["FECHA_CAPTURA"].toDate(), QDate(2024, 3, 2));
    EXPECT_EQ(r1["HORA_CAPTURA"].toTime(), QTime(10, 0));
    EXPECT_DOUBLE_EQ(num(r1["CONTEO1"]), 8);
    // The second count stays null, not zero, because it was never entered.
    EXPECT_TRUE(r1["CONTEO2"].isNull());
    EXPECT_DOUBLE_EQ(num(r1["RESULTADO"]), 8);
    EXPECT_EQ(r1["ARTICULO_ID"].toInt(), s_x);

    const db::Row &r3 = byRow.at(s_r3);   // captured on 5 March at noon: only the transfer from B
    EXPECT_DOUBLE_EQ(num(r3["ENTRADAS"]), 3);
    EXPECT_DOUBLE_EQ(num(r3["SALIDAS"]), 0);

    const db::Row &r2 = byRow.at(s_r2);   // no capture stamp: no window
    EXPECT_DOUBLE_EQ(num(r2["ENTRADAS"]), 0);
    EXPECT_DOUBLE_EQ(num(r2["SALIDAS"]), 0);
    EXPECT_DOUBLE_EQ(num(r2["CONTEO2"]), 5);
}

TEST_F(ModuleProcedures, ResultByLineKeepsTheScopesLines)
{
    auto articles = [&](const char *byLine) {
        // A multiset, because X appears once per count row.
        std::multiset<int> ids;
        for (const db::Row &r : result(byLine))
            ids.insert(r["ARTICULO_ID"].toInt());
        return ids;
    };
    EXPECT_EQ(articles("S"), (std::multiset<int>{s_x, s_x, s_y})) << "a scope without lines is not filtered";
    // With only l1 in the scope and not selected, "S" keeps that line's articles, which are X's
    // two rows. "N" still returns all three rows.
    scopeLines({{s_l1, "N"}});
    EXPECT_EQ(articles("S"), (std::multiset<int>{s_x, s_x}));
    EXPECT_EQ(articles("N"), (std::multiset<int>{s_x, s_x, s_y}));
    // Once l2 is selected, only the selected line's article Y is kept, even though l1 is still in
    // the scope.
    scopeLines({{s_l2, "S"}});
    EXPECT_EQ(articles("S"), (std::multiset<int>{s_y})) << "the lines selected for the document";
}

TEST_F(ModuleProcedures, WarehouseParametersOfABranch)
{
    // Pairs of warehouse id and PARAMETRO_ID, in the order the procedure returns them; NOMBRE is
    // selected but not compared.
    auto listOf = [&](int branch) {
        std::vector<std::pair<int, db::Value>> rows;
        for (const db::Row &r : m_tx.query(QStringLiteral("SELECT NOMBRE, ALMACEN_ID, PARAMETRO_ID FROM QDARVELO_ALMACEN_PARAM(:S)"),
                                           {{QStringLiteral("S"), branch}}))
            rows.emplace_back(r["ALMACEN_ID"].toInt(), r["PARAMETRO_ID"]);
        return rows;
    };
    // B has a parameters row, but of another branch.
    std::vector<std::pair<int, db::Value>> head = listOf(erp::kHeadOfficeBranchId);
    // The head office lists A then B, not C, which belongs to the north branch.
    ASSERT_EQ(head.size(), 2u);
    EXPECT_EQ(head[0].first, s_a);
    EXPECT_EQ(head[0].second.toInt(), s_paramA);
    EXPECT_EQ(head[1].first, s_b);
    EXPECT_TRUE(head[1].second.isNull());
    EXPECT_EQ(listOf(0), head) << "branch 0 is the head office";

    // The north branch lists only its own warehouse C, together with C's parameters row.
    std::vector<std::pair<int, db::Value>> north = listOf(s_north);
    ASSERT_EQ(north.size(), 1u);
    EXPECT_EQ(north[0].first, s_c);
    EXPECT_EQ(north[0].second.toInt(), s_paramC);

    // A catalogue of kind 'T' takes every warehouse; this branch has no parameters row at all.
    const std::vector<std::pair<int, db::Value>> all = listOf(s_everything);
    EXPECT_EQ(all.size(), 4u);   // A, B, C and the goods-in-transit warehouse
    for (const auto &[warehouse, parameter] : all)
        EXPECT_TRUE(parameter.isNull()) << warehouse;
}

TEST_F(ModuleProcedures, ComparisonOfCountsWithTheTheoreticalStock)
{
    const std::map<int, db::Row> rows = comparison({});
    // Only X and Y: Z has no count row, and articles that were not counted are left out by
    // default.
    ASSERT_EQ(rows.size(), 2u);
    const db::Row &x = rows.at(s_x);
    EXPECT_DOUBLE_EQ(num(x["CONTEO"]), 9.5);        // 8 at A1 and 1.5 at B1
    EXPECT_DOUBLE_EQ(num(x["EXISTENCIA"]), 9);      // at the end of 5 March
    EXPECT_DOUBLE_EQ(num(x["DIF"]), 0.5);
    EXPECT_DOUBLE_EQ(num(x["COSTO_DIFERENCIA"]), 3.75);   // at the last cost 7.5
    // Without an open-door event, RESULTADO1 equals the count and no movements are added.
    EXPECT_DOUBLE_EQ(num(x["RESULTADO1"]), 9.5);
    EXPECT_DOUBLE_EQ(num(x["ENTRADAS"]), 0);
    EXPECT_EQ(x["CLAVE_ARTICULO"].toString(), QStringLiteral("X-1"));
    EXPECT_EQ(x["LOCAL_VTG"].toString(), QStringLiteral("P-01"));
    EXPECT_EQ(x["LINEA"].toString(), QStringLiteral("Tornillería"));
    EXPECT_EQ(x["UNIDAD_VENTA"].toString(), QStringLiteral("PZA"));
    EXPECT_EQ(x["MOSTRAR_SN"].toString(), QStringLiteral("S"));
    EXPECT_EQ(x["ES_LINEA_SEL"].toString(), QStringLiteral("N"));
    // Y: counted 4, no stock, so a difference of 4.
    EXPECT_DOUBLE_EQ(num(rows.at(s_y)["DIF"]), 4);
}

TEST_F(ModuleProcedures, ComparisonSelectors)
{
    // Puts l2, not selected, in the scope. The "S" articles selector then picks Y, and Y's
    // ES_LINEA_SEL turns "S", unlike X's "N" in the default test.
    scopeLines({{s_l2, "N"}});
    struct Case {
        const char *what;
        Comparison c;
        std::set<int> articles;
    };
    // Each case changes one or two selectors from the defaults and lists the article ids expected
    // to come back.
    const std::vector<Case> cases{
        {"before any comparison", {.articles = "X"}, {}},
        {"an unknown count", {.count = "Q"}, {}},
        {"one line", {.articles = "L", .line = s_l2}, {s_y}},
        {"one group", {.articles = "G", .group = s_g1}, {s_x}},
        {"the scope's lines", {.articles = "S"}, {s_y}},
        {"class A", {.abc = "A"}, {s_x}},
        {"class B", {.abc = "B"}, {s_y}},
        {"also the articles not counted", {.onlyCounted = "N"}, {s_x, s_y, s_z}},
        {"only with a difference", {.onlyDifferences = "S", .onlyCounted = "N"}, {s_x, s_y}},
    };
    // EXPECT rather than ASSERT, so every failing case is reported, labelled by its text.
    for (const Case &c : cases) {
        std::set<int> ids;
        for (const auto &[id, row] : comparison(c.c))
            ids.insert(id);
        EXPECT_EQ(ids, c.articles) << c.what;
    }
    EXPECT_EQ(comparison({})[s_y]["ES_LINEA_SEL"].toString(), QStringLiteral("S"));
}

TEST_F(ModuleProcedures, ComparisonCountsAndValuations)
{
    struct Case {
        const char *what;
        Comparison c;
        double dif;
        double cost;
    };
    // The counted X is 9.5 and its stock 9, except where noted. Count 2 of X is null: 0 − 9 = −9,
    // and −9 × 7.5 = −67.5. The calculated result is 8 + 1.5 = 9.5. At the list price, 0.5 × 100 =
    // 50. The average entry cost gives 2.93. Available units give 9.5 − 10 = −0.5, and −0.5 × 7.5
    // = −3.75.
    const std::vector<Case> cases{
        {"count 2 of X is empty", {.count = "2"}, -9, -67.5},
        {"the calculated result", {.count = "R"}, 0.5, 3.75},
        {"at the list price", {.lastCost = "N", .priceList = erp::kListPriceList}, 0.5, 50},
        {"at the list price with tax", {.lastCost = "N", .priceList = erp::kListPriceList, .withTax = "S"}, 0.5, 58},
        {"at the average entry cost", {.lastCost = "N"}, 0.5, 2.93},
        // Today's stock of A is 12, less the pending order of 2.
        {"available units", {.cutOff = QDate(), .basis = "D"}, -0.5, -3.75},
    };
    for (const Case &c : cases) {
        const std::map<int, db::Row> rows = comparison(c.c);
        // Stops the test before rows.at would throw for a missing X.
        ASSERT_TRUE(rows.count(s_x)) << c.what;
        EXPECT_DOUBLE_EQ(num(rows.at(s_x)["DIF"]), c.dif) << c.what;
        EXPECT_DOUBLE_EQ(num(rows.at(s_x)["COSTO_DIFERENCIA"]), c.cost) << c.what;
    }
}

TEST_F(ModuleProcedures, OpenDoorComparisonCarriesTheCountForward)
{
    startInventory("S", at(2024, 3, 2, 9));
    // A cut-off of 6 March, so X's stock includes the transfer back from B and reaches 12.
    std::map<int, db::Row> rows = comparison({.cutOff = QDate(2024, 3, 6)});
    const db::Row &x = rows.at(s_x);
    // From the article's first capture of count 1 (2 March 10:00): 7 in, 5 out.
    EXPECT_DOUBLE_EQ(num(x["ENTRADAS"]), 7);
    EXPECT_DOUBLE_EQ(num(x["SALIDAS"]), 5);
    // 9.5 counted + 7 in − 5 out = 11.5, compared with the stock of 12, so −0.5.
    EXPECT_DOUBLE_EQ(num(x["RESULTADO1"]), 11.5);
    EXPECT_DOUBLE_EQ(num(x["EXISTENCIA"]), 12);
    EXPECT_DOUBLE_EQ(num(x["DIF"]), -0.5);
    EXPECT_DOUBLE_EQ(num(rows.at(s_y)["ENTRADAS"]), 0) << "no movement of Y since the start";
    // The calculated result already holds the movements.
    rows = comparison({.count = "R", .cutOff = QDate(2024, 3, 6)});
    EXPECT_DOUBLE_EQ(num(rows.at(s_x)["RESULTADO1"]), 9.5);
    EXPECT_DOUBLE_EQ(num(rows.at(s_x)["ENTRADAS"]), 0);
}

TEST_F(ModuleProcedures, ComparisonAndResultReadOnlyTheirArticlesOwnDocuments)
{
    // Open door on the available units: every per-article read of the comparison runs (stock,
    // pending orders, movements since the capture), and the result reads the movements since
    // each row's capture. Forty documents and forty pending orders of Z, which is not counted,
    // change no row and are never read: a walk of the warehouse's documents per article or
    // per row makes both quadratic in a large warehouse.
    startInventory("S", at(2024, 3, 2, 9));
    // This builder writes through the test's transaction, so the 40 extra documents are rolled
    // back at TearDown.
    erptest::CompanyBuilder b(m_tx);
    for (int i = 0; i < 40; ++i) {
        // Each entry is 1 unit of Z at cost 1, on 2 to 6 March (2 + i % 5) at 11:00. They fall
        // inside every window of this test, so only a read keyed by article keeps them out.
        b.entry(s_a, at(2024, 3, 2 + i % 5, 11), s_z, 1, 1);
        // Distinct folios PZ0 to PZ39, each a pending order of 1 unit of Z in A.
        const int order = b.insert(QStringLiteral("INSERT INTO DOCTOS_VE (DOCTO_VE_ID, TIPO_DOCTO, FOLIO, ALMACEN_ID, "
                                                  "ESTATUS) VALUES (-1, 'P', :F, :W, 'N')"),
                                   {{QStringLiteral("F"), QStringLiteral("PZ%1").arg(i)}, {QStringLiteral("W"), s_a}},
                                   "DOCTO_VE_ID");
        m_tx.execute(QStringLiteral("INSERT INTO DOCTOS_VE_DET (DOCTO_VE_DET_ID, DOCTO_VE_ID, ARTICULO_ID, UNIDADES) "
                                    "VALUES (-1, :D, :A, 1)"),
                     {{QStringLiteral("D"), order}, {QStringLiteral("A"), s_z}});
    }
    // Sums the detail lines of the given articles. It queries only the detail tables, so the
    // header-table counters stay unchanged whichever side of EXPECT_LE is evaluated first.
    auto linesOf = [&](const char *table, std::initializer_list<int> articles) {
        int n = 0;
        for (int article : articles)
            n += m_tx.queryOne(QStringLiteral("SELECT COUNT(*) AS N FROM ") + QLatin1String(table) +
                                   QStringLiteral(" WHERE ARTICULO_ID = :A"),
                               {{QStringLiteral("A"), article}})["N"]
                     .toInt();
        return n;
    };
    // Records read from the named table on the company attachment. The tests compare the
    // difference around a call, not the absolute value.
    auto read = [&](const char *table) { return erptest::recordsRead(s_f->company, QLatin1String(table)); };

    std::int64_t documents = read("DOCTOS_IN");
    const std::int64_t orders = read("DOCTOS_VE");
    // Available units with a null cut-off, on top of the open-door event: the basis that also
    // reads pending orders.
    const std::map<int, db::Row> rows = comparison({.cutOff = QDate(), .basis = "D"});
    ASSERT_EQ(rows.size(), 2u);
    const db::Row &x = rows.at(s_x);
    // 9.5 counted, 7 in and 5 out since the first capture; today's 12 less the order of 2.
    EXPECT_DOUBLE_EQ(num(x["RESULTADO1"]), 11.5);
    // Today's 12 less the order of 2. Z's 40 orders do not touch X.
    EXPECT_DOUBLE_EQ(num(x["EXISTENCIA"]), 10);
    // 11.5 − 10 = 1.5.
    EXPECT_DOUBLE_EQ(num(x["DIF"]), 1.5);
    // Each movement line of X and Y finds its document once for the stock and once for the
    // movements; each of their order lines finds its order once.
    EXPECT_LE(read("DOCTOS_IN") - documents, 2 * linesOf("DOCTOS_IN_DET", {s_x, s_y}));
    EXPECT_LE(read("DOCTOS_VE") - orders, linesOf("DOCTOS_VE_DET", {s_x, s_y}));

    // The result: the two stamped rows are of X; each reads X's lines once.
    documents = read("DOCTOS_IN");
    std::map<int, db::Row> byRow;
    for (const db::Row &r : result("N"))
        byRow.emplace(r["ARVELO_ID"].toInt(), r);
    ASSERT_EQ(byRow.size(), 3u);
    EXPECT_DOUBLE_EQ(num(byRow.at(s_r1)["ENTRADAS"]), 7);
    EXPECT_DOUBLE_EQ(num(byRow.at(s_r3)["ENTRADAS"]), 3);
    // Only X's lines bound the reads, because r2 has no stamp and so no movement window.
    EXPECT_LE(read("DOCTOS_IN") - documents, 2 * linesOf("DOCTOS_IN_DET", {s_x}));
}

TEST_F(ModuleProcedures, ComparisonTotals)
{
    db::Row t = totals({});
    // MTOTAL_SOBRANTES is X's 3.75 alone; no cost is set for Y in the setup.
    EXPECT_DOUBLE_EQ(num(t["TOTAL_SOBRANTES"]), 4.5);     // X 0.5 and Y 4
    EXPECT_DOUBLE_EQ(num(t["TOTAL_FALTANTES"]), 0);
    EXPECT_DOUBLE_EQ(num(t["TOTAL_DIFERENCIAS"]), 4.5);
    EXPECT_DOUBLE_EQ(num(t["MTOTAL_SOBRANTES"]), 3.75);
    // With count 2, X is short by 9 and Y over by 5; −9 + 5 = −4.
    t = totals({.count = "2"});
    EXPECT_DOUBLE_EQ(num(t["TOTAL_SOBRANTES"]), 5);       // Y
    EXPECT_DOUBLE_EQ(num(t["TOTAL_FALTANTES"]), -9);      // X, as a negative sum
    EXPECT_DOUBLE_EQ(num(t["TOTAL_DIFERENCIAS"]), -4);
    EXPECT_DOUBLE_EQ(num(t["MTOTAL_FALTANTES"]), -67.5);
    // The money total is X's −67.5 alone, with nothing added for Y.
    EXPECT_DOUBLE_EQ(num(t["MTOTAL_DIFERENCIAS"]), -67.5);
    // Articles "X" selects no rows, and the totals come back as zero.
    t = totals({.articles = "X"});
    EXPECT_DOUBLE_EQ(num(t["TOTAL_DIFERENCIAS"]), 0);
    EXPECT_DOUBLE_EQ(num(t["MTOTAL_DIFERENCIAS"]), 0);
}

} // namespace
