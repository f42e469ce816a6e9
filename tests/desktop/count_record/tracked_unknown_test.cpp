// The lots and serials of a count row and the assignment of unmatched keys, on a real company
// database.
#include "desktop/inventory/tracked_editing.h"
#include "desktop/inventory/unknown_keys.h"

#include "grid_company.h"

#include "db/db.h"

#include <gtest/gtest.h>

using admingrid::CountRow;
using admingrid::Desk;
using inventory::TrackedCountEditor;
using inventory::TrackedEntry;
using inventory::TrackedKind;
namespace texts = inventory::trackedTexts;

namespace {

db::Row gridRow(const Desk &desk, int rowId)
{
    return desk.one(QStringLiteral("SELECT A.ARVELO_ID, A.ARTICULO_ID, A.CLAVE, B.NOMBRE, A.CONTEO1, A.CONTEO2, A.CONTEO3 "
                                   "FROM QDARVELO_INVENTARIO A JOIN ARTICULOS B ON B.ARTICULO_ID = A.ARTICULO_ID "
                                   "WHERE A.ARVELO_ID = :ID"),
                    {{QStringLiteral("ID"), rowId}});
}

TrackedEntry lot(const QString &code, double quantity, QDate date = QDate(2027, 3, 1))
{
    TrackedEntry e;
    e.code = code;
    e.date = date;
    e.quantity = quantity;
    return e;
}

TrackedEntry serial(const QString &code)
{
    TrackedEntry e;
    e.code = code;
    return e;
}

class Tracked : public ::testing::Test {
protected:
    int lotRows() const
    {
        return desk.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO_DISC WHERE TIPO = 'L'"));
    }
    std::unique_ptr<TrackedCountEditor> editor(TrackedKind kind, int rowId) const
    {
        return std::make_unique<TrackedCountEditor>(desk.db, inventory::Scope{10, 1}, kind, gridRow(desk, rowId));
    }
    Desk desk;
};

// Lots of 4 and 6 make a count of 10; 4 and 5 do not, and the form stays open; cancel then
// undoes every row added while it was open.
TEST_F(Tracked, LotsMustAddUpToTheCount)
{
    const int row = desk.addCount({1002, QStringLiteral("PIN"), QStringLiteral("A1"), QString(), QStringLiteral("10")});
    {
        auto e = editor(TrackedKind::Lots, row);
        EXPECT_EQ(e->activeCount(), 1);
        TrackedEntry a = lot(QStringLiteral("L-1"), 4), b = lot(QStringLiteral("L-2"), 5);
        EXPECT_EQ(e->post(a), QString());
        EXPECT_EQ(e->post(b), QString());
        EXPECT_EQ(e->accept(), texts::lotsDoNotMatch);
        EXPECT_TRUE(e->isOpen());
        EXPECT_EQ(lotRows(), 0);   // nothing committed
        e->cancel();
    }
    EXPECT_EQ(lotRows(), 0);

    auto e = editor(TrackedKind::Lots, row);
    TrackedEntry a = lot(QStringLiteral("L-1"), 4), b = lot(QStringLiteral("L-2"), 6);
    ASSERT_EQ(e->post(a), QString());
    ASSERT_EQ(e->post(b), QString());
    EXPECT_EQ(e->entries().size(), 2u);
    EXPECT_EQ(e->accept(), QString());
    EXPECT_FALSE(e->isOpen());
    EXPECT_EQ(lotRows(), 2);
    EXPECT_EQ(desk.scalar(QStringLiteral("SELECT CAST(SUM(EXISTENCIA) AS INTEGER) FROM QDARVELO_INVENT_DISC_EXIST")), 10);

    // Changing only the date of a lot keeps its quantity; a lot deleted no longer counts.
    auto again = editor(TrackedKind::Lots, row);
    std::vector<TrackedEntry> list = again->entries();
    ASSERT_EQ(list.size(), 2u);
    list[0].date = QDate(2028, 1, 1);
    EXPECT_EQ(again->post(list[0]), QString());
    EXPECT_EQ(again->entries()[0].quantity, 4.0);
    again->remove(list[1].id);
    EXPECT_EQ(again->accept(), texts::lotsDoNotMatch);
}

TEST_F(Tracked, LotChecksBeforePosting)
{
    const int row = desk.addCount({1002, QStringLiteral("PIN"), QStringLiteral("A1"), QString(), QStringLiteral("10")});
    auto e = editor(TrackedKind::Lots, row);
    struct Case {
        TrackedEntry entry;
        QString refusal;
    };
    std::vector<Case> cases = {
        {lot(QString(), 1), texts::lotWithoutCode},
        {lot(QStringLiteral("L"), 1, QDate()), texts::lotWithoutDate},
        {lot(QStringLiteral("L"), 0.4), texts::lotWithoutQuantity},
        {lot(QStringLiteral("L"), 0.5), texts::lotWithoutQuantity},
        {lot(QStringLiteral("L"), 0.6), QString()},
        {lot(QStringLiteral("L"), 2), texts::lotRepeated},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.entry.code.toStdString() + " " + std::to_string(c.entry.quantity.value_or(-1)));
        EXPECT_EQ(e->post(c.entry), c.refusal);
    }
    TrackedEntry noQuantity = lot(QStringLiteral("M"), 1);
    noQuantity.quantity.reset();
    EXPECT_EQ(e->post(noQuantity), texts::lotWithoutQuantity);
    EXPECT_EQ(e->accept(), texts::lotsDoNotMatch);
    e->cancel();

    // The same code in count 2, once count 1 is closed, is another lot.
    desk.setClosed(true, false, false);
    desk.exec(QStringLiteral("UPDATE QDARVELO_INVENTARIO SET CONTEO2 = 3 WHERE ARVELO_ID = :ID"), {{QStringLiteral("ID"), row}});
    auto first = editor(TrackedKind::Lots, row);
    desk.setClosed(false, false, false);
    auto count1 = editor(TrackedKind::Lots, row);
    TrackedEntry one = lot(QStringLiteral("L"), 10);
    ASSERT_EQ(count1->post(one), QString());
    ASSERT_EQ(count1->accept(), QString());
    EXPECT_EQ(first->activeCount(), 2);
    EXPECT_EQ(first->countToMatch().toString(), QStringLiteral("3.00"));
    TrackedEntry two = lot(QStringLiteral("L"), 3);
    EXPECT_EQ(first->post(two), QString());
    EXPECT_EQ(first->accept(), QString());
    EXPECT_EQ(desk.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO_DISC WHERE SERIE = 'L' AND CONTEO = 2")), 1);
}

// A count of 3 takes three serial numbers; a repeated number is refused; a count of 2.6 is
// matched as 3 serials.
TEST_F(Tracked, SerialsMustMatchTheRoundedCount)
{
    const int row = desk.addCount({1003, QStringLiteral("TAL"), QStringLiteral("A1"), QString(), QStringLiteral("3")});
    auto e = editor(TrackedKind::Serials, row);
    TrackedEntry a = serial(QStringLiteral("S-1")), b = serial(QStringLiteral("S-2")), c = serial(QStringLiteral("S-3"));
    TrackedEntry repeated = serial(QStringLiteral("S-1")), empty = serial(QString());
    ASSERT_EQ(e->post(a), QString());
    ASSERT_EQ(e->post(b), QString());
    EXPECT_EQ(e->post(repeated), texts::serialRepeated);
    EXPECT_EQ(e->post(empty), texts::serialWithoutNumber);
    EXPECT_EQ(e->accept(), texts::serialsDoNotMatch);
    ASSERT_EQ(e->post(c), QString());
    EXPECT_EQ(e->accept(), QString());
    EXPECT_EQ(desk.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO_DISC WHERE TIPO = 'S' AND ARVELO_ID = :ID"),
                          {{QStringLiteral("ID"), row}}),
              3);

    desk.exec(QStringLiteral("UPDATE QDARVELO_INVENTARIO SET CONTEO1 = 2.6 WHERE ARVELO_ID = :ID"), {{QStringLiteral("ID"), row}});
    auto rounded = editor(TrackedKind::Serials, row);
    EXPECT_EQ(rounded->accept(), QString());
}

// A serial number that another workstation committed while this form was open is refused
// as repeated.
TEST_F(Tracked, SerialCommittedElsewhereIsRepeated)
{
    const int row = desk.addCount({1003, QStringLiteral("TAL"), QStringLiteral("A1"), QString(), QStringLiteral("1")});
    auto mine = editor(TrackedKind::Serials, row);
    auto other = editor(TrackedKind::Serials, row);
    TrackedEntry theirs = serial(QStringLiteral("S-9"));
    ASSERT_EQ(other->post(theirs), QString());
    ASSERT_EQ(other->accept(), QString());
    TrackedEntry same = serial(QStringLiteral("S-9"));
    EXPECT_EQ(mine->post(same), texts::serialRepeated);
}

TEST_F(Tracked, EveryCountClosedChangesNothing)
{
    const int row = desk.addCount({1003, QStringLiteral("TAL"), QStringLiteral("A1"), QString(), QStringLiteral("1")});
    desk.setClosed(true, true, true);
    auto e = editor(TrackedKind::Serials, row);
    EXPECT_EQ(e->activeCount(), 0);
    TrackedEntry s = serial(QStringLiteral("S-1"));
    EXPECT_EQ(e->post(s), texts::countClosed);
}

// ---- unmatched keys --------------------------------------------------------------------

class Unknown : public ::testing::Test {
protected:
    int addUnknown(const QString &key, std::optional<int> c1, std::optional<int> c2, std::optional<int> c3,
                   const QString &stamp1 = QStringLiteral("2026-12-01 10:00:00"),
                   const QString &stamp2 = QString(), const QString &stamp3 = QString()) const
    {
        auto v = [](std::optional<int> c) { return c ? db::Value(*c) : db::Value(); };
        auto t = [](const QString &s) { return s.isEmpty() ? db::Value() : db::Value(QDateTime::fromString(s, Qt::ISODate)); };
        db::Transaction tr = desk.db.startTransaction();
        db::Statement st = tr.prepare(QStringLiteral(
            "INSERT INTO QDARVELO_INEXISTENTES (INEX_ID, CLAVE, LOCALIZACION, RESPONSABLE, DESCR, CONTEO1, CONTEO2, CONTEO3, "
            "FECHA_HORA_CAPTURA, FECHA_CAPTURA, HORA_CAPTURA, FECHA_HORA_CAPTURA2, FECHA_HORA_CAPTURA3, ALMACEN_ID, SUCURSAL_ID) "
            "VALUES (-1, :CLAVE, 'A1', 'JP', 'Artículo no registrado.', :C1, :C2, :C3, :T1, CAST(:T1 AS DATE), "
            "CAST(:T1 AS TIME), :T2, :T3, 10, 1) RETURNING INEX_ID"));
        st.setParams({{QStringLiteral("CLAVE"), key}, {QStringLiteral("C1"), v(c1)}, {QStringLiteral("C2"), v(c2)},
             {QStringLiteral("C3"), v(c3)}, {QStringLiteral("T1"), t(stamp1)}, {QStringLiteral("T2"), t(stamp2)},
             {QStringLiteral("T3"), t(stamp3)}});
        const int id = st.execute()[0].toInt();
        tr.commit();
        return id;
    }
    inventory::AssignmentResult assign(int id, const QString &key) const
    {
        inventory::RegistrationPolicy policy = inventory::deskPolicy();
        policy.numbers = text::NumberFormat::invariant();
        return inventory::UnknownKeyAssigner(desk.db, {10, 1}, policy).assign(id, key);
    }
    int unknownRows() const { return desk.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INEXISTENTES")); }
    Desk desk;
};

// Counts 5, none and 3 register two captures under the article's key; count 2 stays empty and
// the unmatched row goes.
TEST_F(Unknown, EachCountOfTheRowIsRegistered)
{
    desk.startInventory(QStringLiteral("N"));
    const int id = addUnknown(QStringLiteral("X-1"), 5, std::nullopt, 3);
    const inventory::AssignmentResult r = assign(id, QStringLiteral("T100"));
    ASSERT_TRUE(r.assigned) << r.refusal.toStdString();
    EXPECT_EQ(r.registered, 2);
    EXPECT_EQ(unknownRows(), 0);
    const db::Row row = desk.one(QStringLiteral("SELECT CONTEO1, CONTEO2, CONTEO3, LOCALIZACION, RESPONSABLE, CLAVE, "
                                                "FECHA_HORA_CAPTURA FROM QDARVELO_INVENTARIO WHERE ARTICULO_ID = 1001"));
    ASSERT_TRUE(row.isValid());
    EXPECT_EQ(row[0].toString(), QStringLiteral("5.00"));
    EXPECT_TRUE(row[1].isNull());
    EXPECT_EQ(row[2].toString(), QStringLiteral("3.00"));
    EXPECT_EQ(row[3].toString(), QStringLiteral("A1"));
    EXPECT_EQ(row[4].toString(), QStringLiteral("JP"));
    EXPECT_EQ(row[5].toString(), QStringLiteral("T100"));
    EXPECT_EQ(row[6].toString(), QStringLiteral("01/12/2026 10:00:00"));
}

TEST_F(Unknown, AddsToTheCountRowAlreadyThere)
{
    desk.startInventory(QStringLiteral("N"));
    const int existing = desk.addCount({1001, QStringLiteral("T100"), QStringLiteral("A1"), QStringLiteral("ZZ"), QStringLiteral("2")});
    const int id = addUnknown(QStringLiteral("X-1"), 5, std::nullopt, std::nullopt);
    ASSERT_TRUE(assign(id, QStringLiteral("T100")).assigned);
    EXPECT_EQ(desk.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO")), 1);
    EXPECT_EQ(desk.one(QStringLiteral("SELECT CONTEO1 FROM QDARVELO_INVENTARIO WHERE ARVELO_ID = :ID"),
                       {{QStringLiteral("ID"), existing}})[0].toString(),
              QStringLiteral("7.00"));
}

// Open door with count 1 current: the count 3 of the row is refused, so nothing is registered
// and the unmatched row stays.
TEST_F(Unknown, ARefusedCountRollsEverythingBack)
{
    desk.startInventory(QStringLiteral("S"));
    const QString after = QDateTime::currentDateTime().toString(Qt::ISODate);
    const int id = addUnknown(QStringLiteral("X-1"), 5, std::nullopt, 3, after, QString(), after);
    const inventory::AssignmentResult r = assign(id, QStringLiteral("T100"));
    EXPECT_FALSE(r.assigned);
    EXPECT_EQ(r.refusal, QStringLiteral("El artículo pertenece a un conteo distinto al conteo actual."));
    EXPECT_EQ(unknownRows(), 1);
    EXPECT_EQ(desk.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_INVENTARIO")), 0);
    // Assigned twice, the second finds the row gone.
    const int other = addUnknown(QStringLiteral("X-2"), 1, std::nullopt, std::nullopt, after);
    ASSERT_TRUE(assign(other, QStringLiteral("T100")).assigned);
    EXPECT_EQ(assign(other, QStringLiteral("T100")).refusal, inventory::unknownTexts::rowGone);
}

// Each count goes with its own stamp: in an open-door count 2, the count-2 capture time (after
// the close of count 1) passes where the first stamp (before the start) would be refused.
TEST_F(Unknown, EachCountCarriesItsOwnStamp)
{
    desk.startInventory(QStringLiteral("S"));
    desk.exec(QStringLiteral("INSERT INTO QDARVELO_EVENTOS (EVENTO_ID, EVENTO, FECHA_HORA, ALMACEN_ID, SUCURSAL_ID) "
                             "VALUES (-1, 'CerrarC1', CURRENT_TIMESTAMP - 0.5, 10, 1)"));
    const QString own = QDateTime::currentDateTime().addSecs(-3600).toString(Qt::ISODate);
    const int id = addUnknown(QStringLiteral("X-1"), std::nullopt, 4, std::nullopt, QStringLiteral("2020-01-01T08:00:00"), own);
    const inventory::AssignmentResult r = assign(id, QStringLiteral("T100"));
    ASSERT_TRUE(r.assigned) << r.refusal.toStdString();
    const db::Row row = desk.one(QStringLiteral("SELECT CONTEO2, FECHA_HORA_CAPTURA2 FROM QDARVELO_INVENTARIO"));
    EXPECT_EQ(row[0].toString(), QStringLiteral("4.00"));
    EXPECT_EQ(row[1].toDateTime(), QDateTime::fromString(own, Qt::ISODate));
}

} // namespace
