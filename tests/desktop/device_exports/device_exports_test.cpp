// The catalogue files of the capture devices, the capture text of the count grid and the
// seeding of the count table, on a real company database.
#include "desktop/inventory/capture_import.h"
#include "desktop/inventory/device_exports.h"

#include "exports_company.h"

#include "article_fixture.h"
#include "db/script.h"
#include "db/statement.h"
#include "erp/erp_schema.h"
#include "erp/module_metadata.h"
#include "firebird_env.h"
#include "text/cp1252.h"
#include "messages/messages.h"
#include "scripted_messages.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <future>
#include <thread>

#include <gtest/gtest.h>

using namespace inventory;
using testexports::addArticles;
using testexports::freshCompany;
using testexports::kScope;

namespace {

const QDateTime kNow(QDate(2026, 3, 14), QTime(9, 26, 53));

int tuplesOf(const QString &line)
{
    return line.isEmpty() ? 0 : int(line.count(QStringLiteral("'),('"))) + 1;
}

struct Exports : ::testing::Test {
    db::Attachment company = freshCompany();
    db::Transaction tr() { return company.startTransaction(); }
};

} // namespace

TEST(DeviceText, QuotesAreDoubledAndNothingElse)
{
    struct Case {
        QString in, out;
    } cases[] = {
        {"O'Brien", "O''Brien"},
        {QStringLiteral("‘Caja’"), "''Caja''"},
        {"a\"b&<c>", "a\"b&<c>"},
        {"''", "''''"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EscapeSqlQuotes(c.in), c.out) << c.in.toStdString();
}

TEST(DeviceText, Windows1252WithCrLfAfterEveryLine)
{
    EXPECT_EQ(deviceText({QStringLiteral("Año"), QString()}), QByteArray("A\xf1o\r\n\r\n"));
    EXPECT_EQ(deviceText({}), QByteArray());
}

TEST_F(Exports, AndroidArticlesInPagesOfAHundred)
{
    struct Case {
        int articles;
        std::vector<int> pages;
    } cases[] = {{0, {}}, {100, {100}}, {101, {100, 1}}, {250, {100, 100, 50}}};
    int made = 0;
    for (const Case &c : cases) {
        // Articles are added on top of the previous case's.
        db::Transaction t = company.startTransaction();
        t.execute("DELETE FROM CLAVES_ARTICULOS");
        t.execute("DELETE FROM ARTICULOS");
        t.commit();
        addArticles(company, c.articles);
        made = c.articles;
        const QStringList lines = androidArticleLines(tr(), kScope, false);
        std::vector<int> pages;
        for (const QString &l : lines) {
            EXPECT_TRUE(l.startsWith("VALUES('")) << l.left(20).toStdString();
            EXPECT_TRUE(l.endsWith("')")) << l.right(20).toStdString();
            pages.push_back(tuplesOf(l));
        }
        EXPECT_EQ(pages, c.pages) << c.articles;
        if (made > 0) {
            // Ordered by article: the first tuple of the last page is the article after the
            // full pages.
            const int first = (int(lines.size()) - 1) * kArticlePageSize + 1;
            EXPECT_TRUE(lines.last().startsWith(QStringLiteral("VALUES('%1',").arg(first))) << made;
        }
    }
}

TEST_F(Exports, AndroidTupleFields)
{
    db::runScript(company, QStringLiteral(R"(
        INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, ES_ALMACENABLE, SEGUIMIENTO, LINEA_ARTICULO_ID, UNIDAD_VENTA)
          VALUES (7, 'Llave 1/2'' inglesa', 'S', 'L', 1, 'PZA');
        INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID, CONTENIDO_EMPAQUE)
          VALUES (70, 'LL-12', 7, 19, 2.5);
        INSERT INTO LIBRES_ARTICULOS (ARTICULO_ID, ABC) VALUES (7, 'A');
        INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, ES_ALMACENABLE, SEGUIMIENTO, LINEA_ARTICULO_ID) VALUES (8, 'Sin clave', 'S', 'N', 2);
        COMMIT;)"));
    db::Transaction t = company.startTransaction();
    t.execute("UPDATE ARTICULOS SET NOMBRE = :N WHERE ARTICULO_ID = 8", {{"N", QStringLiteral("Sin ‘clave’")}});
    t.commit();
    const QStringList lines = androidArticleLines(tr(), kScope, false);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], QStringLiteral("VALUES('7','Llave 1/2'' inglesa','LL-12','Código de caja','Tornillería','PZA',"
                                       "'Ferretería','A','2.5','L'),"
                                       "('8','Sin ''clave''','','','Pinturas','','Ferretería','','1','N')"));
    // By line: only the scope's lines (none yet, then line 2).
    EXPECT_TRUE(androidArticleLines(tr(), kScope, true).isEmpty());
    db::runScript(company, "INSERT INTO QDARVELO_LINEAS (QDARVELO_LINEA_ID, LINEA_ID, ALMACEN_ID, SUCURSAL_ID) "
                           "VALUES (1, 2, 10, 1); COMMIT;");
    const QStringList byLine = androidArticleLines(tr(), kScope, true);
    ASSERT_EQ(byLine.size(), 1);
    EXPECT_TRUE(byLine[0].startsWith("VALUES('8',"));
    EXPECT_EQ(tuplesOf(byLine[0]), 1);
}

TEST_F(Exports, AndroidWarehousesWithTheirDoorMode)
{
    db::runScript(company, "INSERT INTO QDARVELO_EVENTOS (EVENTO_ID, EVENTO, ES_PUERTA_ABIERTA, ALMACEN_ID, SUCURSAL_ID) "
                           "VALUES (1, 'Inicializa', 'S', 11, 1); COMMIT;");
    EXPECT_EQ(androidWarehousesLine(tr(), "SYSDBA", false),
              "<Almacenes><Almacen><Nombre>General</Nombre><ID>10</ID><Sucursal>1</Sucursal><SucursalID>Matriz"
              "</SucursalID><EsPuertaAbierta>N</EsPuertaAbierta></Almacen><Almacen><Nombre>Otro</Nombre><ID>11</ID>"
              "<Sucursal>1</Sucursal><SucursalID>Matriz</SucursalID><EsPuertaAbierta>S</EsPuertaAbierta></Almacen>"
              "</Almacenes>");
    db::runScript(company, "UPDATE ALMACENES SET OCULTO = 'S'; COMMIT;");
    EXPECT_EQ(androidWarehousesLine(tr(), "SYSDBA", false), "");
}

namespace {

struct XmlRow {
    QStringList names;
    QStringList values;
    QString value(const QString &n) const { return names.contains(n) ? values[names.indexOf(n)] : QStringLiteral("<none>"); }
};

std::vector<XmlRow> rowsOf(const QByteArray &xml)
{
    std::vector<XmlRow> rows;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == u"ROW") {
            XmlRow row;
            for (const QXmlStreamAttribute &a : r.attributes()) {
                row.names << a.name().toString();
                row.values << a.value().toString();
            }
            rows.push_back(row);
        }
    }
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return rows;
}

} // namespace

TEST_F(Exports, CatalogueXmlWithPresentationsAndEscapedValues)
{
    testenv::addTestArticles(company, QStringLiteral("Tornillo \"3/8\" & <tuerca> 'x'"));
    const QByteArray xml = catalogueXml(tr(), kScope, false, kNow, text::NumberFormat::invariant());
    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>")) << xml.left(80).constData();
    EXPECT_TRUE(xml.contains("<DATAPACKET Version=\"2.0\"><ROWDATA>"));
    const std::vector<XmlRow> rows = rowsOf(xml);
    QStringList keys;
    for (const XmlRow &r : rows)
        keys << r.value("CLAVE_ARTICULO");
    // Storable articles only (SERV is not), ordered by key.
    EXPECT_EQ(keys, QStringList({"CAJA12", "PAQ", "PIN", "T100", "T100-CB", "TAL"}));
    const QStringList order = {"CLAVE_ARTICULO", "ARTICULO_ID", "NOMBRE", "C1", "U1", "C2", "U2", "C3", "U3",
                               "C4", "U4", "C5", "U5", "EXISTENCIA", "SEGUIMIENTO"};
    EXPECT_EQ(rows[0].names, order);
    const XmlRow &box = rows[0];
    EXPECT_EQ(box.value("ARTICULO_ID"), "1003");
    EXPECT_EQ(box.value("C1"), "CAJA12");
    EXPECT_EQ(box.value("U1"), "12");
    EXPECT_EQ(box.value("C2"), "");
    EXPECT_EQ(box.value("U2"), "");
    EXPECT_EQ(box.value("C3"), "");
    EXPECT_EQ(box.value("EXISTENCIA"), "0");
    const XmlRow &screw = rows[3];
    EXPECT_EQ(screw.value("NOMBRE"), "Tornillo \"3/8\" & <tuerca> 'x'");
    EXPECT_EQ(screw.value("SEGUIMIENTO"), "N");
    EXPECT_EQ(rows[5].value("SEGUIMIENTO"), "S");
    EXPECT_TRUE(xml.contains("&amp; &lt;tuerca&gt;"));
}

TEST_F(Exports, PresentationNamingNoFreeColumnGivesAnEmptyQuantity)
{
    testenv::addTestArticles(company);
    db::runScript(company, "UPDATE QDARVELO_PRESENTACIONES SET DP_CANTIDAD = 'NOMBRE FROM ARTICULOS --' "
                           "WHERE PRESENTACION_ID = 1; COMMIT;");
    const std::vector<XmlRow> rows = rowsOf(catalogueXml(tr(), kScope, false, kNow, text::NumberFormat::invariant()));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].value("C1"), "CAJA12");
    EXPECT_EQ(rows[0].value("U1"), "");
}

TEST_F(Exports, ComparisonXmlFromTheGridsRows)
{
    testenv::addTestArticles(company);
    db::runScript(company, "UPDATE ARTICULOS SET LINEA_ARTICULO_ID = 1 WHERE ARTICULO_ID = 1006; "
                           "INSERT INTO QDARVELO_LINEAS (QDARVELO_LINEA_ID, LINEA_ID, ALMACEN_ID, SUCURSAL_ID) "
                           "VALUES (1, 1, 10, 1); COMMIT;");
    const std::vector<ComparisonExportRow> grid = {{"T100", db::Decimal(-250, 2)}, {"PAQ", db::Decimal(700, 2)}};
    const std::vector<XmlRow> all = rowsOf(comparisonXml(tr(), kScope, grid, false, text::NumberFormat::invariant()));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].value("CLAVE_ARTICULO"), "T100");
    EXPECT_EQ(all[0].value("ARTICULO_ID"), "1001");
    EXPECT_EQ(all[0].value("EXISTENCIA"), "-2.5");
    EXPECT_EQ(all[0].value("SEGUIMIENTO"), "<none>");
    EXPECT_EQ(all[1].value("C2"), "PAQ");
    EXPECT_EQ(all[1].value("U2"), "0");
    const std::vector<XmlRow> byLine = rowsOf(comparisonXml(tr(), kScope, grid, true, text::NumberFormat::invariant()));
    ASSERT_EQ(byLine.size(), 1u);
    EXPECT_EQ(byLine[0].value("CLAVE_ARTICULO"), "PAQ");
}

TEST_F(Exports, UnitechKeysOfStorableArticlesWithoutTracking)
{
    testenv::addTestArticles(company);
    EXPECT_EQ(unitechKeys(tr(), kScope, false), QStringList({"CAJA12", "PAQ", "T100", "T100-CB"}));
    EXPECT_TRUE(unitechKeys(tr(), kScope, true).isEmpty());
}

TEST_F(Exports, SeedingTwiceAddsEachArticleOnce)
{
    addArticles(company, 5);
    db::runScript(company, "UPDATE ARTICULOS SET ESTATUS = 'B' WHERE ARTICULO_ID = 2; "
                           "UPDATE ARTICULOS SET ES_ALMACENABLE = 'N' WHERE ARTICULO_ID = 3; "
                           "UPDATE ARTICULOS SET LINEA_ARTICULO_ID = NULL WHERE ARTICULO_ID = 4; COMMIT;");
    {
        db::Transaction t = tr();
        EXPECT_EQ(seedCountRows(t, kScope, {false, false, kNow}), 2);
        t.commit();
    }
    {
        db::Transaction t = tr();
        EXPECT_EQ(seedCountRows(t, kScope, {false, false, kNow}), 0);
        t.commit();
    }
    const std::vector<db::Row> rows =
        tr().query("SELECT ARTICULO_ID, CLAVE, CONTEO1, CONTEO2, CONTEO3, CALCULADO, FECHA_HORA_CAPTURA, ARVELO_ID "
                   "FROM QDARVELO_INVENTARIO WHERE ALMACEN_ID = 10 AND SUCURSAL_ID = 1 ORDER BY ARTICULO_ID");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].toInt(), 1);
    EXPECT_EQ(rows[0][1].toString(), "K0001");
    EXPECT_EQ(rows[0][2].toDouble(), 0);
    EXPECT_FALSE(rows[0][2].isNull());
    EXPECT_TRUE(rows[0][3].isNull());
    EXPECT_TRUE(rows[0][4].isNull());
    EXPECT_EQ(rows[0][5].toString(), "N");
    EXPECT_EQ(rows[0][6].toDateTime(), kNow);
    EXPECT_GT(rows[0][7].toInt(), 0);
    EXPECT_EQ(rows[1][0].toInt(), 5);
    // Another scope is seeded on its own.
    db::Transaction t = tr();
    EXPECT_EQ(seedCountRows(t, {11, 1}, {false, false, kNow}), 2);
}

TEST_F(Exports, SeedingOnlyWithStockAndByLine)
{
    addArticles(company, 3);
    db::runScript(company, R"(
        UPDATE ARTICULOS SET LINEA_ARTICULO_ID = 2 WHERE ARTICULO_ID = 3;
        INSERT INTO CONCEPTOS_IN (CONCEPTO_IN_ID, NOMBRE, NOMBRE_ABREV, NATURALEZA, ES_TRASPASO) VALUES (90, 'Salida', 'SAL', 'S', 'N');
        COMMIT;)");
    const std::vector<db::Row> concepts = tr().query("SELECT FIRST 1 * FROM DOCTOS_IN");
    Q_UNUSED(concepts);
    // Article 2 gets negative stock (counts as stock) through an ERP exit.
    db::runScript(company, R"(
        INSERT INTO DOCTOS_IN (DOCTO_IN_ID, FOLIO, ALMACEN_ID, SUCURSAL_ID, NATURALEZA_CONCEPTO, CANCELADO, FECHA, CONCEPTO_IN_ID)
          VALUES (500, 'S1', 10, 1, 'S', 'N', DATE '2026-01-02', 90);
        INSERT INTO DOCTOS_IN_DET (DOCTO_IN_DET_ID, DOCTO_IN_ID, ARTICULO_ID, UNIDADES, TIPO_MOVTO) VALUES (501, 500, 2, 3, 'S');
        COMMIT;)");
    {
        db::Transaction t = tr();
        EXPECT_EQ(seedCountRows(t, kScope, {true, false, kNow}), 1);
        const db::Row r = t.queryOne("SELECT ARTICULO_ID FROM QDARVELO_INVENTARIO");
        EXPECT_EQ(r[0].toInt(), 2);
        t.rollback();
    }
    db::runScript(company, "INSERT INTO QDARVELO_LINEAS (QDARVELO_LINEA_ID, LINEA_ID, ALMACEN_ID, SUCURSAL_ID) "
                           "VALUES (1, 2, 10, 1); COMMIT;");
    db::Transaction t = tr();
    EXPECT_EQ(seedCountRows(t, kScope, {false, true, kNow}), 1);
    EXPECT_EQ(t.queryOne("SELECT ARTICULO_ID FROM QDARVELO_INVENTARIO")[0].toInt(), 3);
}

namespace {

db::Row gridRow(const QString &key, const db::Value &c1, const db::Value &c2, const db::Value &c3)
{
    auto columns = std::make_shared<db::Columns>();
    columns->names = {"CLAVE", "CONTEO1", "CONTEO2", "CONTEO3", "LOCALIZACION", "RESPONSABLE",
                      "FECHA_CAPTURA", "HORA_CAPTURA", "FECHA_CAPTURA2", "HORA_CAPTURA2",
                      "FECHA_CAPTURA3", "HORA_CAPTURA3"};
    return db::Row(columns, {key, c1, c2, c3, "A1", "R1", QDate(2026, 3, 1), QTime(8, 0, 0), QDate(2026, 3, 2),
                             QTime(9, 30, 5), QDate(2026, 3, 3), QTime(10, 0, 0)});
}

} // namespace

TEST(InventoryExport, CountsAboveHalfAreWritten)
{
    const std::vector<db::Row> rows = {
        gridRow("T100", db::Decimal(50, 2), db::Decimal(300, 2), db::Value()),
        gridRow("PAQ", db::Decimal(150, 2), db::Decimal(0, 2), db::Decimal(51, 2)),
        gridRow("X", db::Decimal(-400, 2), db::Decimal(49, 2), db::Decimal(0, 2)),
    };
    EXPECT_EQ(inventoryExportLines(rows, false, text::NumberFormat::invariant()),
              QStringList({"T100,3,2,A1,R1,01/03/2026 08:00:00", "PAQ,1.5,1,A1,R1,01/03/2026 08:00:00",
                           "PAQ,0.51,3,A1,R1,01/03/2026 08:00:00"}));
    // Open door: counts 2 and 3 carry their own capture time; "," never separates decimals.
    EXPECT_EQ(inventoryExportLines(rows, true, text::NumberFormat{u',', u'.'}),
              QStringList({"T100,3,2,A1,R1,02/03/2026 09:30:05", "PAQ,1.5,1,A1,R1,01/03/2026 08:00:00",
                           "PAQ,0.51,3,A1,R1,03/03/2026 10:00:00"}));
}

TEST_F(Exports, ExportedCaptureTextImportsBackToTheSameCounts)
{
    testenv::addTestArticles(company);
    db::runScript(company, R"(
        INSERT INTO QDARVELO_INVENTARIO (ARVELO_ID, ARTICULO_ID, CLAVE, CONTEO1, CONTEO2, CALCULADO, LOCALIZACION, RESPONSABLE,
          ALMACEN_ID, SUCURSAL_ID, FECHA_CAPTURA, HORA_CAPTURA)
          VALUES (-1, 1001, 'T100', 4, 6.5, 'N', 'P1', 'JL', 11, 1, DATE '2026-03-01', TIME '08:15:00');
        INSERT INTO QDARVELO_INVENTARIO (ARVELO_ID, ARTICULO_ID, CLAVE, CONTEO1, CALCULADO, LOCALIZACION, RESPONSABLE,
          ALMACEN_ID, SUCURSAL_ID, FECHA_CAPTURA, HORA_CAPTURA)
          VALUES (-1, 1006, 'PAQ', 2, 'N', 'P2', 'JL', 11, 1, DATE '2026-03-01', TIME '08:20:00');
        COMMIT;)");
    const std::vector<db::Row> grid = tr().query(
        "SELECT * FROM QDARVELO_INVENTARIO WHERE ALMACEN_ID = 11 AND SUCURSAL_ID = 1 ORDER BY ARTICULO_ID");
    const QString path = testenv::scratchFolder() + "/archivo.txt";
    QString error;
    ASSERT_TRUE(writeDeviceFile(path, deviceText(inventoryExportLines(grid, false, text::NumberFormat::invariant())), &error))
        << error.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("T100,4,1,P1,JL,01/03/2026 08:15:00\r\nT100,6.5,2,P1,JL,01/03/2026 08:15:00\r\n"
                                      "PAQ,2,1,P2,JL,01/03/2026 08:20:00\r\n"));

    ui::ScriptedMessages messages;
    RegistrationPolicy policy;
    policy.numbers = text::NumberFormat::invariant();
    const ImportResult result = CaptureImporter(company, kScope, policy, messages).importCaptureText(path);
    EXPECT_TRUE(result.committed);
    EXPECT_EQ(result.registered, 3);
    const std::vector<db::Row> back = tr().query(
        "SELECT CLAVE, CONTEO1, CONTEO2, LOCALIZACION, RESPONSABLE FROM QDARVELO_INVENTARIO "
        "WHERE ALMACEN_ID = 10 AND SUCURSAL_ID = 1 ORDER BY ARTICULO_ID");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0][0].toString(), "T100");
    EXPECT_EQ(back[0][1].toDouble(), 4);
    EXPECT_EQ(back[0][2].toDouble(), 6.5);
    EXPECT_EQ(back[0][3].toString(), "P1");
    EXPECT_EQ(back[1][0].toString(), "PAQ");
    EXPECT_EQ(back[1][1].toDouble(), 2);   // the pack key is not rescaled: factor 0
}

TEST_F(Exports, KeysWithCharactersTheXmlCannotCarry)
{
    testenv::addTestArticles(company, QStringLiteral("Tornillo ¼ acero"));
    EXPECT_TRUE(incompatibleKeys(tr()).empty());
    db::Transaction t = tr();
    t.execute("UPDATE ARTICULOS SET NOMBRE = :N WHERE ARTICULO_ID = 1003", {{"N", QStringLiteral("Caja de 12°")}});
    t.execute("UPDATE CLAVES_ARTICULOS SET CLAVE_ARTICULO = :K WHERE CLAVE_ARTICULO_ID = 6", {{"K", QStringLiteral("PAÑ")}});
    t.commit();
    const std::vector<KeyAndName> bad = incompatibleKeys(tr());
    ASSERT_EQ(bad.size(), 2u);
    EXPECT_EQ(bad[0].key, "CAJA12");
    EXPECT_EQ(bad[0].name, QStringLiteral("Caja de 12°"));
    EXPECT_EQ(bad[1].key, QStringLiteral("PAÑ"));
    for (const QString &s : {QStringLiteral("é"), QStringLiteral("Ü"), QStringLiteral("´"), QStringLiteral("'"),
                             QStringLiteral("ñ")})
        EXPECT_TRUE(hasXmlIncompatibleCharacter("a" + s)) << s.toStdString();
    for (const QString &s : {QStringLiteral("è"), QStringLiteral("ç"), QStringLiteral("\""), QStringLiteral("&")})
        EXPECT_FALSE(hasXmlIncompatibleCharacter("a" + s)) << s.toStdString();
}

TEST_F(Exports, SeedingsOfOneScopeFromTwoWorkstationsAddEachArticleOnce)
{
    QString path;
    db::Attachment first = freshCompany(&path);
    addArticles(first, 20);
    db::Attachment second = db::Attachment::attach(testenv::embedded(path));
    // The first workstation has seeded and not yet committed.
    db::Transaction a = first.startTransaction();
    EXPECT_EQ(seedCountRows(a, kScope, {false, false, kNow}), 20);
    // The second one starts its seeding now and waits for the first one's turn to end.
    std::promise<int> secondAdded;
    std::thread other([&] {
        try {
            db::Transaction b = second.startTransaction();
            const int added = seedCountRows(b, kScope, {false, false, kNow});
            b.commit();
            secondAdded.set_value(added);
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what();
            secondAdded.set_value(-1);
        }
    });
    std::future<int> result = secondAdded.get_future();
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    a.commit();
    other.join();
    EXPECT_EQ(result.get(), 0);
    EXPECT_EQ(first.startTransaction().queryOne("SELECT COUNT(*) FROM QDARVELO_INVENTARIO")[0].toInt(), 20);
}
