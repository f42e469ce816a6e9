// The reconciliation of a serial-tracked article's serial numbers with its result: where a new
// serial goes, the refusals, "Aceptar" and cancel, the result grid's colours, and another
// workstation committing serials or holding the article while a reconciliation runs.
#include "desktop/inventory/serial_reconciliation.h"
#include "result_fixture.h"
#include "second_connection.h"

#include <gtest/gtest.h>

#include <future>

using namespace resulttest;
using inventory::ReconciledSerial;
using inventory::SerialReconciliation;
namespace texts = inventory::reconciliation_texts;

namespace {

db::Value dec(const char *v)
{
    return *text::Decimal::parse(QString::fromLatin1(v));
}

void setResult(Company &c, int rowId, const char *result)
{
    c.sql(QStringLiteral("UPDATE QDARVELO_INVENTARIO SET RESULTADO = %1, CALCULADO = 'S' WHERE ARVELO_ID = %2; COMMIT;")
              .arg(QString::fromLatin1(result))
              .arg(rowId));
}

// The result grid's row of a count row.
db::Row resultRow(Company &c, int rowId)
{
    const auto rows = c.rows(QStringLiteral("SELECT * FROM QDARVELO_RESULTADO_INVENTARIO(10, 'N', 1) WHERE ARVELO_ID = :ID"),
                             {{"ID", rowId}});
    return rows.empty() ? db::Row() : rows[0];
}

// The serial rows of the drill as committed: "serial/count row/count".
QStringList committedSerials(Company &c)
{
    QStringList out;
    for (const db::Row &r : c.rows(QStringLiteral(
             "SELECT SERIE, ARVELO_ID, CONTEO, CLAVE, DESCR FROM QDARVELO_INVENTARIO_DISC WHERE ARTICULO_ID = 1004 "
             "AND TIPO = 'S' ORDER BY ARVELO_ID, CONTEO, SERIE")))
        out << QStringLiteral("%1/%2/%3").arg(r[0].toString()).arg(r[1].toInt()).arg(r[2].toInt());
    return out;
}

QStringList listed(SerialReconciliation &r)
{
    QStringList out;
    for (const ReconciledSerial &s : r.serials())
        out << s.serial;
    return out;
}

// Two count rows of the drill: the first with result 2 (count 1) and serial S1, the second
// with result 1 in count 2 and no serial yet.
struct TwoRows {
    Company c;
    int first = c.countRow(Drill, QStringLiteral("TAL"), QStringLiteral("A"), dec("2"));
    int second = c.countRow(Drill, QStringLiteral("TAL"), QStringLiteral("B"), dec("4"), dec("1"));
    TwoRows()
    {
        setResult(c, first, "2");
        setResult(c, second, "1");
        c.serialRow(first, Drill, QStringLiteral("S1"), 1);
    }
};

} // namespace

TEST(SerialReconciliation, ANewSerialGoesToTheFirstRowStillShortWithThatRowsLastCount)
{
    TwoRows t;
    Company &c = t.c;
    // Not counted: another count of the first row, an applied serial, another scope's serial.
    c.serialRow(t.first, Drill, QStringLiteral("OLD"), 2);
    c.sql(QStringLiteral("INSERT INTO QDARVELO_INVENTARIO_DISC (ARVELO_DIS_ID, ARTICULO_ID, CLAVE, SERIE, ESTATUS, "
                         "TIPO, ARVELO_ID, CONTEO, ALMACEN_ID, SUCURSAL_ID) VALUES (-1, 1004, 'TAL', 'APL', 'A', 'S', "
                         "%1, 1, 10, 1); INSERT INTO QDARVELO_INVENTARIO_DISC (ARVELO_DIS_ID, ARTICULO_ID, CLAVE, SERIE, "
                         "ESTATUS, TIPO, ARVELO_ID, CONTEO, ALMACEN_ID, SUCURSAL_ID) VALUES (-1, 1004, 'TAL', 'OTRO', "
                         "'N', 'S', %1, 1, 11, 1); COMMIT;")
              .arg(t.first));

    SerialReconciliation r(c.db, c.scope, resultRow(c, t.first));
    EXPECT_EQ(listed(r), QStringList{u"S1"_qs});
    EXPECT_EQ(r.summedResult(), text::Decimal(300, 2));
    EXPECT_EQ(r.countedSerials(), 1);

    ReconciledSerial a{0, QStringLiteral(" S2 ")};
    EXPECT_EQ(r.post(a), u"");
    EXPECT_NE(a.id, 0);
    EXPECT_EQ(a.serial, u"S2");
    ReconciledSerial b{0, QStringLiteral("S3")};
    EXPECT_EQ(r.post(b), u"");
    // Every row complete: refused before anything is written.
    ReconciledSerial d{0, QStringLiteral("S4")};
    EXPECT_EQ(r.post(d), texts::complete);
    EXPECT_EQ(d.id, 0);
    EXPECT_EQ(listed(r), (QStringList{u"S1"_qs, u"S2"_qs, u"S3"_qs}));
    EXPECT_EQ(r.accept(), u"");

    EXPECT_EQ(committedSerials(c),
              (QStringList{QStringLiteral("APL/%1/1").arg(t.first), QStringLiteral("OTRO/%1/1").arg(t.first),
                           QStringLiteral("S1/%1/1").arg(t.first), QStringLiteral("S2/%1/1").arg(t.first),
                           QStringLiteral("OLD/%1/2").arg(t.first), QStringLiteral("S3/%1/2").arg(t.second)}));
    const db::Row added = c.rows(QStringLiteral("SELECT CLAVE, DESCR, ESTATUS, SUCURSAL_ID FROM QDARVELO_INVENTARIO_DISC "
                                                "WHERE SERIE = 'S3'"))[0];
    EXPECT_EQ(added[0].toString(), u"TAL");
    EXPECT_EQ(added[1].toString(), u"Taladro");
    EXPECT_EQ(added[2].toString(), u"N");
    EXPECT_EQ(added[3].toInt(), 1);
}

TEST(SerialReconciliation, ARowWithMoreSerialsThanItsResultTakesNoMore)
{
    TwoRows t;
    Company &c = t.c;
    setResult(t.c, t.first, "1");   // S1 and S5 for a result of 1
    c.serialRow(t.first, Drill, QStringLiteral("S5"), 1);
    SerialReconciliation r(c.db, c.scope, resultRow(c, t.first));
    ReconciledSerial a{0, QStringLiteral("S2")};
    ASSERT_EQ(r.post(a), u"");
    EXPECT_EQ(r.accept(), texts::mismatch);   // 3 serials, 2 units
    r.remove(r.serials().front().id);
    EXPECT_EQ(r.accept(), u"");
    EXPECT_EQ(committedSerials(c), (QStringList{QStringLiteral("S5/%1/1").arg(t.first),
                                                QStringLiteral("S2/%1/2").arg(t.second)}));
}

TEST(SerialReconciliation, RefusedSerialsWriteNothing)
{
    struct Case {
        const char *what;
        int edit;               // 0: a new serial; 1: correct S1
        const char *serial;
        QString refusal;
    };
    const Case cases[] = {
        {"empty", 0, "   ", texts::withoutSerial},
        {"another row's serial", 0, "S9", texts::repeated},
        {"its own row's serial", 0, "S1", texts::repeated},
        {"corrected to empty", 1, "", texts::withoutSerial},
        {"corrected to itself", 1, "S1", QString()},
        {"corrected to another's", 1, "S9", texts::repeated},
    };
    for (const Case &k : cases) {
        TwoRows t;
        Company &c = t.c;
        c.serialRow(t.second, Drill, QStringLiteral("S9"), 2);
        const QStringList before = committedSerials(c);
        SerialReconciliation r(c.db, c.scope, resultRow(c, t.first));
        ReconciledSerial s{k.edit ? r.serials().front().id : 0, QString::fromLatin1(k.serial)};
        EXPECT_EQ(r.post(s), k.refusal) << k.what;
        EXPECT_EQ(r.countedSerials(), 2) << k.what;
        r.cancel();
        EXPECT_EQ(committedSerials(c), before) << k.what;
    }
    // The same number on another article is no repeat; a correction keeps its row.
    TwoRows t;
    Company &c = t.c;
    c.sql(QStringLiteral("INSERT INTO QDARVELO_INVENTARIO_DISC (ARVELO_DIS_ID, ARTICULO_ID, CLAVE, SERIE, ESTATUS, "
                         "TIPO, ARVELO_ID, CONTEO, ALMACEN_ID, SUCURSAL_ID) VALUES (-1, 1003, 'CAJA', 'S7', 'N', 'S', "
                         "%1, 1, 10, 1); COMMIT;")
              .arg(t.second));
    SerialReconciliation r(c.db, c.scope, resultRow(c, t.first));
    ReconciledSerial s{r.serials().front().id, QStringLiteral("S7")};
    EXPECT_EQ(r.post(s), u"");
    ReconciledSerial n{0, QStringLiteral("S1")};
    EXPECT_EQ(r.post(n), u"");   // S1 is free again
    EXPECT_EQ(listed(r), (QStringList{u"S7"_qs, u"S1"_qs}));
}

TEST(SerialReconciliation, AcceptCommitsOnlyWhenTheNumbersAgreeAndCancelUndoesEverything)
{
    TwoRows t;
    Company &c = t.c;
    // One serial of three: refused, and the reconciliation stays open.
    {
        SerialReconciliation r(c.db, c.scope, resultRow(c, t.second));
        EXPECT_EQ(r.accept(), texts::mismatch);
        EXPECT_TRUE(r.isOpen());
        ReconciledSerial a{0, QStringLiteral("S2")};
        ReconciledSerial b{0, QStringLiteral("S3")};
        ASSERT_EQ(r.post(a), u"");
        ASSERT_EQ(r.post(b), u"");
        r.remove(r.serials().front().id);   // S1
        ASSERT_EQ(r.countedSerials(), 2);
        EXPECT_EQ(r.accept(), texts::mismatch);
        r.cancel();
    }
    EXPECT_EQ(committedSerials(c), QStringList{QStringLiteral("S1/%1/1").arg(t.first)});

    // Going away without accepting rolls back as well.
    {
        SerialReconciliation r(c.db, c.scope, resultRow(c, t.first));
        ReconciledSerial a{0, QStringLiteral("S2")};
        ASSERT_EQ(r.post(a), u"");
    }
    EXPECT_EQ(committedSerials(c), QStringList{QStringLiteral("S1/%1/1").arg(t.first)});

    // Serials that already equal the result commit at once; a result of 2.5 never agrees.
    setResult(c, t.second, "0");
    c.sql(QStringLiteral("UPDATE QDARVELO_INVENTARIO SET RESULTADO = 1 WHERE ARVELO_ID = %1; COMMIT;").arg(t.first));
    c.sql(QStringLiteral("DELETE FROM QDARVELO_INVENTARIO_DISC; COMMIT;"));
    c.serialRow(t.first, Drill, QStringLiteral("S1"), 1);
    {
        SerialReconciliation r(c.db, c.scope, resultRow(c, t.first));
        EXPECT_EQ(r.accept(), u"");
        EXPECT_FALSE(r.isOpen());
    }
    setResult(c, t.second, "1.5");
    SerialReconciliation r(c.db, c.scope, resultRow(c, t.first));
    ReconciledSerial a{0, QStringLiteral("S2")};
    ReconciledSerial b{0, QStringLiteral("S3")};
    ASSERT_EQ(r.post(a), u"");
    ASSERT_EQ(r.post(b), u"");   // 1 < 1.5: the row still takes one
    EXPECT_EQ(r.accept(), texts::mismatch);
}

TEST(SerialReconciliation, SerialsCommittedByAnotherWorkstationCountAtEachStep)
{
    TwoRows t;
    Company &c = t.c;
    db::Attachment other = db::Attachment::attach(c.erp.companyParams);
    SerialReconciliation r(c.db, c.scope, resultRow(c, t.first));
    ASSERT_EQ(listed(r), QStringList{u"S1"_qs});

    // Another desk completes the first row after the list was read: the new serial goes on.
    db::Transaction tr = other.startTransaction();
    tr.execute(QStringLiteral("INSERT INTO QDARVELO_INVENTARIO_DISC (ARVELO_DIS_ID, ARTICULO_ID, CLAVE, SERIE, ESTATUS, "
                              "TIPO, ARVELO_ID, CONTEO, ALMACEN_ID, SUCURSAL_ID) VALUES (-1, 1004, 'TAL', 'X1', 'N', "
                              "'S', :ROW, 1, 10, 1)"),
               {{"ROW", t.first}});
    tr.commit();
    ReconciledSerial a{0, QStringLiteral("S2")};
    ASSERT_EQ(r.post(a), u"");
    // Three serials for a result of three: the other desk's one counts.
    EXPECT_EQ(r.countedSerials(), 3);
    r.cancel();
    EXPECT_EQ(committedSerials(c), (QStringList{QStringLiteral("S1/%1/1").arg(t.first),
                                                QStringLiteral("X1/%1/1").arg(t.first)}));

    // A serial committed elsewhere between the last change and "Aceptar" is refused there.
    SerialReconciliation again(c.db, c.scope, resultRow(c, t.first));
    ReconciledSerial b{0, QStringLiteral("S2")};
    ASSERT_EQ(again.post(b), u"");   // 3 of 3
    tr = other.startTransaction();
    tr.execute(QStringLiteral("INSERT INTO QDARVELO_INVENTARIO_DISC (ARVELO_DIS_ID, ARTICULO_ID, CLAVE, SERIE, ESTATUS, "
                              "TIPO, ARVELO_ID, CONTEO, ALMACEN_ID, SUCURSAL_ID) VALUES (-1, 1004, 'TAL', 'X2', 'N', "
                              "'S', :ROW, 2, 10, 1)"),
               {{"ROW", t.second}});
    tr.commit();
    EXPECT_EQ(again.accept(), texts::mismatch);
}

TEST(SerialReconciliation, ASecondReconciliationOfTheArticleWaitsAndSeesTheFirstOnesSerials)
{
    TwoRows t;
    Company &c = t.c;
    setResult(c, t.second, "0");   // one serial is missing in all
    SerialReconciliation first(c.db, c.scope, resultRow(c, t.first));
    ReconciledSerial a{0, QStringLiteral("S2")};
    ASSERT_EQ(first.post(a), u"");

    db::Attachment other = db::Attachment::attach(c.erp.companyParams);
    SerialReconciliation second(other, c.scope, resultRow(c, t.first));
    ASSERT_EQ(second.countedSerials(), 1);   // the first one's serial is not committed
    ReconciledSerial b{0, QStringLiteral("S3")};
    auto posting = std::async(std::launch::async, [&] { return second.post(b); });
    ASSERT_TRUE(testenv::waitForStatement(c.db, testenv::connectionId(other),
                                          QStringLiteral("SELECT I.ARVELO_ID FROM QDARVELO_INVENTARIO I")));
    EXPECT_EQ(first.accept(), u"");
    EXPECT_EQ(posting.get(), texts::complete);
    EXPECT_EQ(second.accept(), u"");
    EXPECT_EQ(committedSerials(c), (QStringList{QStringLiteral("S1/%1/1").arg(t.first),
                                                QStringLiteral("S2/%1/1").arg(t.first)}));
}

TEST(SerialReconciliation, ResultRowsToColourAreTheTrackedRowsWhoseSerialsDiffer)
{
    Company c;
    const int complete = c.countRow(Drill, QStringLiteral("TAL"), QStringLiteral("A"), dec("1"));
    const int shortOne = c.countRow(Drill, QStringLiteral("TAL"), QStringLiteral("B"), dec("2"));
    const int zero = c.countRow(Drill, QStringLiteral("TAL"), QStringLiteral("C"), dec("0"));
    const int otherCount = c.countRow(Drill, QStringLiteral("TAL"), QStringLiteral("D"), dec("1"), dec("1"));
    const int untracked = c.countRow(Screw, QStringLiteral("T100"), QStringLiteral("A"), dec("3"));
    for (int row : {complete, shortOne, otherCount})
        setResult(c, row, "1");
    setResult(c, shortOne, "2");
    setResult(c, zero, "0");
    setResult(c, untracked, "3");
    c.serialRow(complete, Drill, QStringLiteral("S1"), 1);
    c.serialRow(shortOne, Drill, QStringLiteral("S2"), 1);
    c.serialRow(otherCount, Drill, QStringLiteral("S3"), 1);   // its last count is 2
    db::Transaction tr = c.db.startTransaction();
    EXPECT_EQ(inventory::unreconciledResultRows(tr, c.scope, QStringLiteral("S")), (QSet<int>{shortOne, otherCount}));
    EXPECT_TRUE(inventory::unreconciledResultRows(tr, c.scope, QStringLiteral("N")).isEmpty());
    EXPECT_TRUE(inventory::unreconciledResultRows(tr, {11, 1}, QStringLiteral("S")).isEmpty());
}
