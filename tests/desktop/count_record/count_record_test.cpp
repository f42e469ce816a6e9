// The count record typed at the desk and the article lookups, on a real company database.
#include "desktop/inventory/article_lookup.h"
#include "desktop/inventory/count_record.h"

#include "grid_company.h"

#include "db/db.h"

#include <gtest/gtest.h>

using admingrid::CountRow;
using admingrid::Desk;
using inventory::CountRecord;
using inventory::RecordInput;
using inventory::RecordSaveResult;
namespace texts = inventory::recordTexts;

namespace {

class Record : public ::testing::Test {
protected:
    inventory::Scope scope{10, 1};

    std::unique_ptr<CountRecord> newRecord() const
    {
        auto r = std::make_unique<CountRecord>(desk.db, scope);
        r->prepareNew();
        return r;
    }
    static RecordInput input(int articleId, const QString &key, const QString &location, const QString &responsible,
                             std::optional<double> shown, bool purchase = false)
    {
        RecordInput in;
        in.articleId = articleId;
        in.key = key;
        in.location = location;
        in.responsible = responsible;
        in.shown = shown;
        in.purchaseUnit = purchase;
        return in;
    }
    int rows() const { return desk.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO")); }
    QString count(int rowId, const char *column) const
    {
        // Test code: the column comes from the test itself.
        const db::Row r = desk.one(QStringLiteral("SELECT %1 FROM QDARVELO_INVENTARIO WHERE ARVELO_ID = :ID")
                                       .arg(QString::fromLatin1(column)),
                                   {{QStringLiteral("ID"), rowId}});
        return r.isValid() ? r[0].toString() : QStringLiteral("<no row>");
    }

    Desk desk;
};

// The quantity goes to the row of the same article, location and responsible, whatever the
// case of their letters and with a null stored as an empty text; any other location or
// responsible makes a new row.
TEST_F(Record, NewRecordMergesIntoTheRowOfTheSameArticleLocationAndResponsible)
{
    const int upper = desk.addCount({1001, QStringLiteral("T100"), QStringLiteral("A1"), QStringLiteral("JP"), QStringLiteral("5")});
    desk.exec(QStringLiteral("INSERT INTO QDARVELO_INVENTARIO (ARVELO_ID, ARTICULO_ID, CLAVE, CONTEO1, ALMACEN_ID, "
                             "SUCURSAL_ID) VALUES (900, 1004, 'CAJA', 2, 10, 1)"));
    struct Case {
        int article;
        QString key, location, responsible;
        int mergedInto;   // 0: a new row
    };
    const Case cases[] = {
        {1001, QStringLiteral("T100"), QStringLiteral("a1"), QStringLiteral("jp"), upper},
        {1001, QStringLiteral("T100"), QStringLiteral("A1"), QStringLiteral("JQ"), 0},
        {1001, QStringLiteral("T100"), QStringLiteral("A2"), QStringLiteral("JP"), 0},
        {1004, QStringLiteral("CAJA"), QString(), QString(), 900},
        {1004, QStringLiteral("CAJA"), QStringLiteral("B"), QString(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.location.toStdString() + "/" + c.responsible.toStdString());
        const int before = rows();
        auto record = newRecord();
        const RecordSaveResult r = record->save(input(c.article, c.key, c.location, c.responsible, 3));
        ASSERT_TRUE(r.saved) << r.refusal.toStdString();
        EXPECT_EQ(r.merged, c.mergedInto != 0);
        if (c.mergedInto) {
            EXPECT_EQ(r.rowId, c.mergedInto);
            EXPECT_EQ(rows(), before);
        } else {
            EXPECT_EQ(rows(), before + 1);
            EXPECT_EQ(count(r.rowId, "CONTEO1"), QStringLiteral("3.00"));
            EXPECT_EQ(count(r.rowId, "CALCULADO"), QStringLiteral("N"));
        }
    }
    EXPECT_EQ(count(upper, "CONTEO1"), QStringLiteral("8.00"));
    EXPECT_EQ(count(upper, "LOCALIZACION"), QStringLiteral("A1"));
    EXPECT_EQ(count(900, "CONTEO1"), QStringLiteral("5.00"));
}

// Open door during count 2: a merge stamps the suffix-2 columns with the server's time when
// they are empty and keeps them afterwards; a closed-door new row in count 2 is stamped in
// the unsuffixed columns.
TEST_F(Record, StampsFollowTheDoorModeAndTheOpenCount)
{
    desk.startInventory(QStringLiteral("S"));
    desk.setClosed(true, false, false);
    const int row = desk.addCount({1001, QStringLiteral("T100"), QStringLiteral("A1"), QStringLiteral("JP"), QStringLiteral("5")});
    auto first = newRecord();
    EXPECT_EQ(first->doorMode(), QStringLiteral("S"));
    EXPECT_EQ(first->openCount(), 2);
    ASSERT_TRUE(first->save(input(1001, QStringLiteral("T100"), QStringLiteral("A1"), QStringLiteral("JP"), 2)).saved);
    EXPECT_EQ(count(row, "CONTEO2"), QStringLiteral("2.00"));
    EXPECT_EQ(count(row, "CONTEO1"), QStringLiteral("5.00"));
    const QString stamp = count(row, "FECHA_HORA_CAPTURA2");
    ASSERT_FALSE(stamp.isEmpty());
    EXPECT_FALSE(count(row, "FECHA_CAPTURA2").isEmpty());
    EXPECT_FALSE(count(row, "HORA_CAPTURA2").isEmpty());
    const QDateTime server = desk.one(QStringLiteral("SELECT CURRENT_TIMESTAMP FROM RDB$DATABASE"))[0].toDateTime();
    EXPECT_LE(std::abs(QDateTime::fromString(stamp, QStringLiteral("dd/MM/yyyy HH:mm:ss")).secsTo(server)), 5);

    desk.exec(QStringLiteral("UPDATE QDARVELO_INVENTARIO SET FECHA_HORA_CAPTURA2 = '2020-01-02 03:04:05' WHERE ARVELO_ID = :ID"),
              {{QStringLiteral("ID"), row}});
    auto second = newRecord();
    ASSERT_TRUE(second->save(input(1001, QStringLiteral("T100"), QStringLiteral("A1"), QStringLiteral("JP"), 1)).saved);
    EXPECT_EQ(count(row, "CONTEO2"), QStringLiteral("3.00"));
    EXPECT_EQ(count(row, "FECHA_HORA_CAPTURA2"), QStringLiteral("02/01/2020 03:04:05"));

    // A new row in the open-door count 2 carries its stamp in the suffix-2 columns only.
    auto fresh = newRecord();
    const RecordSaveResult r = fresh->save(input(1004, QStringLiteral("CAJA"), QStringLiteral("B1"), QString(), 4));
    ASSERT_TRUE(r.saved);
    EXPECT_FALSE(count(r.rowId, "FECHA_HORA_CAPTURA2").isEmpty());
    EXPECT_TRUE(count(r.rowId, "FECHA_HORA_CAPTURA").isEmpty());
}

TEST_F(Record, ClosedDoorNewRowInCountTwoIsStampedUnsuffixed)
{
    desk.startInventory(QStringLiteral("N"));
    desk.setClosed(true, false, false);
    auto record = newRecord();
    const inventory::ServerStamp stamp = record->draft().stamp;
    ASSERT_TRUE(stamp.dateTime.isValid());
    const RecordSaveResult r = record->save(input(1004, QStringLiteral("CAJA"), QStringLiteral("B1"), QStringLiteral("R"), 4));
    ASSERT_TRUE(r.saved);
    EXPECT_EQ(count(r.rowId, "CONTEO2"), QStringLiteral("4.00"));
    EXPECT_TRUE(count(r.rowId, "CONTEO1").isEmpty());
    EXPECT_EQ(count(r.rowId, "FECHA_HORA_CAPTURA"), stamp.dateTime.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    EXPECT_EQ(count(r.rowId, "FECHA_CAPTURA"), stamp.date.toString(QStringLiteral("dd/MM/yyyy")));
    EXPECT_EQ(count(r.rowId, "HORA_CAPTURA"), stamp.time.toString(QStringLiteral("HH:mm:ss")));
    EXPECT_TRUE(count(r.rowId, "FECHA_HORA_CAPTURA2").isEmpty());
}

// Purchase factor 12: 3 purchase units are stored as 36 sale units on a new row and added as
// 36 on a merge; the message names the sale unit.
TEST_F(Record, PurchaseUnitsAreStoredInSaleUnits)
{
    desk.exec(QStringLiteral("UPDATE ARTICULOS SET CONTENIDO_UNIDAD_COMPRA = 12, UNIDAD_COMPRA = 'CJA' WHERE ARTICULO_ID = 1001"));
    auto record = newRecord();
    const RecordSaveResult r = record->save(input(1001, QStringLiteral("T100"), QStringLiteral("A1"), QString(), 3, true));
    ASSERT_TRUE(r.saved);
    EXPECT_EQ(count(r.rowId, "CONTEO1"), QStringLiteral("36.00"));
    ASSERT_TRUE(r.converted.has_value());
    EXPECT_EQ(texts::registered(*r.converted, QStringLiteral("PZA"), text::NumberFormat::invariant()),
              QStringLiteral("Se registraron 36 unidades en PZA."));
    EXPECT_EQ(texts::registered(2.5, QStringLiteral("KG"), {u',', u'.'}), QStringLiteral("Se registraron 2,5 unidades en KG."));

    auto merge = newRecord();
    const RecordSaveResult m = merge->save(input(1001, QStringLiteral("T100"), QStringLiteral("A1"), QString(), 3, true));
    ASSERT_TRUE(m.merged);
    EXPECT_EQ(count(r.rowId, "CONTEO1"), QStringLiteral("72.00"));
    // Shown in sale units nothing is converted.
    auto sale = newRecord();
    ASSERT_TRUE(sale->save(input(1001, QStringLiteral("T100"), QStringLiteral("A1"), QString(), 3, false)).saved);
    EXPECT_EQ(count(r.rowId, "CONTEO1"), QStringLiteral("75.00"));
}

// The presentation of the key's role in the scope gives the units per scanned key; without
// one, or with 0 in its column, a key counts 1.
TEST_F(Record, PresentationFactorOfTheKey)
{
    desk.exec(QStringLiteral("INSERT INTO QDARVELO_PRESENTACIONES (PRESENTACION_ID, NOMBRE, ROL_CLAVE_ART_ID, DP_CANTIDAD, "
                             "ALMACEN_ID, SUCURSAL_ID) VALUES (1, 'Caja', 19, 'PIEZAS_CAJA', 10, 1)"));
    desk.exec(QStringLiteral("INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) "
                             "VALUES (20, 'T100-CJ', 1001, 19)"));
    desk.exec(QStringLiteral("INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) "
                             "VALUES (21, 'CAJA-CJ', 1004, 19)"));
    desk.exec(QStringLiteral("UPDATE LIBRES_ARTICULOS SET PIEZAS_CAJA = 12 WHERE ARTICULO_ID = 1001"));
    desk.exec(QStringLiteral("UPDATE LIBRES_ARTICULOS SET PIEZAS_CAJA = 0 WHERE ARTICULO_ID = 1004"));
    auto record = newRecord();
    EXPECT_EQ(record->presentationFactor(QStringLiteral("T100-CJ"), 1001), 12);
    EXPECT_EQ(record->presentationFactor(QStringLiteral("T100"), 1001), 1);
    EXPECT_EQ(record->presentationFactor(QStringLiteral("CAJA-CJ"), 1004), 1);
    const std::optional<inventory::RecordArticle> a = record->articleByKey(QStringLiteral("T100-CJ"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->id, 1001);
    EXPECT_EQ(a->key, QStringLiteral("T100-CJ"));
    EXPECT_EQ(a->name, QStringLiteral("Tornillo 3/8"));
    EXPECT_FALSE(record->articleByKey(QStringLiteral("t100")));
}

// "Modificar" replaces the open count of its own row: unchanged it keeps the row as it was
// (also through the purchase unit), a changed location moves the row without copying its
// quantity into the row of that location already there (another responsible's).
TEST_F(Record, ModifyReplacesTheOpenCountOfItsOwnRow)
{
    desk.exec(QStringLiteral("UPDATE ARTICULOS SET CONTENIDO_UNIDAD_COMPRA = 3, UNIDAD_COMPRA = 'TER' WHERE ARTICULO_ID = 1001"));
    const int row = desk.addCount({1001, QStringLiteral("T100"), QStringLiteral("A1"), QStringLiteral("JP"), QStringLiteral("10")});
    const int other = desk.addCount({1001, QStringLiteral("T100"), QStringLiteral("B2"), QStringLiteral("JQ"), QStringLiteral("6")});

    CountRecord record(desk.db, scope);
    ASSERT_TRUE(record.prepareEdit(row));
    EXPECT_EQ(record.draft().counts[0]->toString(), QStringLiteral("10.00"));
    ASSERT_TRUE(record.save(input(1001, QStringLiteral("T100"), QStringLiteral("A1"), QStringLiteral("JP"), 10)).saved);
    EXPECT_EQ(count(row, "CONTEO1"), QStringLiteral("10.00"));

    ASSERT_TRUE(record.prepareEdit(row));
    ASSERT_TRUE(record.save(input(1001, QStringLiteral("T100"), QStringLiteral("A1"), QStringLiteral("JP"), 10.0 / 3, true)).saved);
    EXPECT_EQ(count(row, "CONTEO1"), QStringLiteral("10.00"));

    ASSERT_TRUE(record.prepareEdit(row));
    const RecordSaveResult moved = record.save(input(1001, QStringLiteral("T100"), QStringLiteral("B2"), QStringLiteral("JP"), 4));
    ASSERT_TRUE(moved.saved);
    EXPECT_FALSE(moved.merged);
    EXPECT_EQ(count(row, "LOCALIZACION"), QStringLiteral("B2"));
    EXPECT_EQ(count(row, "CONTEO1"), QStringLiteral("4.00"));
    EXPECT_EQ(count(other, "CONTEO1"), QStringLiteral("6.00"));
    EXPECT_EQ(rows(), 2);
}

// "Modificar" writes only while the row holds what the record read: a change committed by
// another workstation in between refuses the save and keeps that change.
TEST_F(Record, ModifyRefusesARowChangedMeanwhile)
{
    const int row = desk.addCount({1001, QStringLiteral("T100"), QStringLiteral("A1"), QStringLiteral("JP"), QStringLiteral("10")});
    CountRecord record(desk.db, scope);
    ASSERT_TRUE(record.prepareEdit(row));
    desk.exec(QStringLiteral("UPDATE QDARVELO_INVENTARIO SET CONTEO1 = 11 WHERE ARVELO_ID = :ID"), {{QStringLiteral("ID"), row}});
    const RecordSaveResult r = record.save(input(1001, QStringLiteral("T100"), QStringLiteral("A1"), QStringLiteral("JP"), 3));
    EXPECT_FALSE(r.saved);
    EXPECT_TRUE(r.rolledBack);
    EXPECT_EQ(r.refusal, texts::rowChanged);
    EXPECT_EQ(count(row, "CONTEO1"), QStringLiteral("11.00"));

    desk.exec(QStringLiteral("DELETE FROM QDARVELO_INVENTARIO WHERE ARVELO_ID = :ID"), {{QStringLiteral("ID"), row}});
    EXPECT_FALSE(record.prepareEdit(row));
}

// Refusals before anything is written: every count closed, a negative count, a count that is
// not a number; a withdrawn article is refused and rolls the record back.
TEST_F(Record, RefusedSavesWriteNothing)
{
    auto record = newRecord();
    const RecordSaveResult negative = record->save(input(1001, QStringLiteral("T100"), QStringLiteral("A1"), QString(), -1));
    EXPECT_EQ(negative.refusal, QStringLiteral("La unidades de Conteo1 no pueden ser negativas."));
    EXPECT_FALSE(negative.rolledBack);
    EXPECT_TRUE(record->isOpen());
    EXPECT_EQ(record->save(input(1001, QStringLiteral("T100"), QStringLiteral("A1"), QString(), std::nullopt)).refusal,
              QStringLiteral("Indique la cantidad del conteo."));
    EXPECT_EQ(rows(), 0);

    desk.exec(QStringLiteral("UPDATE ARTICULOS SET ESTATUS = 'B' WHERE ARTICULO_ID = 1004"));
    const RecordSaveResult withdrawn = record->save(input(1004, QStringLiteral("CAJA"), QStringLiteral("A1"), QString(), 1));
    EXPECT_EQ(withdrawn.refusal, QStringLiteral("El artículo no puede agregarse porque está dado de baja."));
    EXPECT_TRUE(withdrawn.rolledBack);
    EXPECT_FALSE(record->isOpen());

    desk.setClosed(true, true, true);
    auto closed = newRecord();
    EXPECT_EQ(closed->openCount(), 0);
    EXPECT_EQ(closed->save(input(1001, QStringLiteral("T100"), QStringLiteral("A1"), QString(), 1)).refusal,
              QStringLiteral("Este Conteo ya fue cerrado. No es posible cambiar el valor."));
    EXPECT_EQ(rows(), 0);
}

// F12's ERP location belongs to the record's transaction: cancel undoes the new row of
// NIVELES_ARTICULOS, a save keeps it; an existing row is updated.
TEST_F(Record, ErpLocationIsWrittenWithTheSave)
{
    const QString levels = QStringLiteral("SELECT COUNT(*) FROM NIVELES_ARTICULOS WHERE ARTICULO_ID = 1004 AND ALMACEN_ID = 10");
    auto record = newRecord();
    record->writeErpLocation(1004, QStringLiteral("PASILLO-1"));
    EXPECT_EQ(record->erpLocation(1004), QStringLiteral("PASILLO-1"));
    record->cancel();
    EXPECT_EQ(desk.scalar(levels), 0);

    record->prepareNew();
    record->writeErpLocation(1004, QStringLiteral("PASILLO-1"));
    const RecordSaveResult r = record->save(input(1004, QStringLiteral("CAJA"), QStringLiteral("A1"), QString(), 1));
    ASSERT_TRUE(r.saved);
    EXPECT_EQ(desk.scalar(levels), 1);
    const db::Row level = desk.one(QStringLiteral("SELECT LOCALIZACION, INVENTARIO_MAXIMO, PUNTO_REORDEN, INVENTARIO_MINIMO "
                                                  "FROM NIVELES_ARTICULOS WHERE ARTICULO_ID = 1004"));
    EXPECT_EQ(level[0].toString(), QStringLiteral("PASILLO-1"));
    EXPECT_EQ(level[1].toDouble() + level[2].toDouble() + level[3].toDouble(), 0);
    EXPECT_EQ(count(r.rowId, "LOCAL_VTG"), QStringLiteral("PASILLO-1"));

    record->prepareNew();
    record->writeErpLocation(1004, QStringLiteral("PASILLO-2"));
    ASSERT_TRUE(record->save(input(1004, QStringLiteral("CAJA"), QStringLiteral("A1"), QString(), 1)).saved);
    EXPECT_EQ(desk.scalar(levels), 1);
    EXPECT_EQ(count(r.rowId, "LOCAL_VTG"), QStringLiteral("PASILLO-2"));
}

// The lookups filter in the database: anywhere in the name or key, any case, accents
// included; names in order of name with their main key, keys once per key; an empty text
// finds nothing; the countable filter keeps storable untracked articles with a key.
TEST(ArticleLookups, FindAnywhereWhateverTheCase)
{
    Desk desk;
    desk.exec(QStringLiteral("INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, UNIDAD_VENTA) VALUES (1010, 'Codo de cañería Ángulo', 'PZA')"));
    desk.exec(QStringLiteral("INSERT INTO ARTICULOS (ARTICULO_ID, NOMBRE, UNIDAD_VENTA) VALUES (1011, 'Cañería sin clave', 'PZA')"));
    desk.exec(QStringLiteral("INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) "
                             "VALUES (30, 'CÑ-01', 1010, 18)"));
    desk.exec(QStringLiteral("INSERT INTO CLAVES_ARTICULOS (CLAVE_ARTICULO_ID, CLAVE_ARTICULO, ARTICULO_ID, ROL_CLAVE_ART_ID) "
                             "VALUES (31, 'CÑ-00', 1010, 17)"));
    using inventory::ArticleLookup;
    using inventory::ArticleLookupKind;
    const ArticleLookup byName(desk.company.IBDatabase1, ArticleLookupKind::ByName);
    const ArticleLookup byKey(desk.company.IBDatabase1, ArticleLookupKind::ByKey);

    auto names = [](const std::vector<inventory::FoundArticle> &rows) {
        QStringList n;
        for (const auto &r : rows)
            n << r.name + u'|' + r.key;
        return n.join(u';');
    };
    EXPECT_EQ(names(byName.search(QStringLiteral("CAÑERÍA"))),
              QStringLiteral("Cañería sin clave|;Codo de cañería Ángulo|CÑ-00"));
    EXPECT_EQ(names(byName.search(QStringLiteral("ángulo"))), QStringLiteral("Codo de cañería Ángulo|CÑ-00"));
    EXPECT_EQ(names(byName.search(QStringLiteral("o 3/"))), QStringLiteral("Tornillo 3/8|T100"));
    EXPECT_TRUE(byName.search(QString()).empty());
    EXPECT_EQ(names(byKey.search(QStringLiteral("cñ"))),
              QStringLiteral("Codo de cañería Ángulo|CÑ-00;Codo de cañería Ángulo|CÑ-01"));
    EXPECT_EQ(byKey.search(QStringLiteral("cñ-01")).front().articleId, 1010);
    EXPECT_EQ(names(ArticleLookup(desk.company.IBDatabase1, ArticleLookupKind::ByName, false, 1).search(QStringLiteral("a"))),
              QStringLiteral("Caja|CAJA"));

    const ArticleLookup countableNames(desk.company.IBDatabase1, ArticleLookupKind::ByName, true);
    const ArticleLookup countableKeys(desk.company.IBDatabase1, ArticleLookupKind::ByKey, true);
    EXPECT_EQ(names(countableNames.search(QStringLiteral("%"))),
              QStringLiteral("Caja|CAJA;Codo de cañería Ángulo|CÑ-00;Tornillo 3/8|T100"));
    EXPECT_EQ(names(countableKeys.search(QStringLiteral("T"))), QStringLiteral("Tornillo 3/8|T100"));
}

} // namespace
