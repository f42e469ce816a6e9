// The result rules while another workstation or a phone writes the same scope: a second
// connection changes a count row at the exact step, and the rule must take what it wrote.
#include "desktop/inventory/erp_document.h"
#include "result_fixture.h"
#include "second_connection.h"

#include <gtest/gtest.h>

#include <future>

using namespace resulttest;
using text::Decimal;

namespace {

db::Value dec(const char *v)
{
    return *Decimal::parse(QString::fromLatin1(v));
}

QString resultOf(Company &c, int rowId)
{
    const auto r = c.rows(QStringLiteral("SELECT RESULTADO, CALCULADO FROM QDARVELO_INVENTARIO WHERE ARVELO_ID = :ID"),
                          {{"ID", rowId}});
    return r.empty() ? QStringLiteral("none") : r[0][0].toString() + u'/' + r[0][1].toString();
}

} // namespace

TEST(ConcurrentWriters, OpenDoorCalculationTakesACaptureCommittedWhileItWrites)
{
    Company c;
    c.start(QStringLiteral("S"), at(8));
    const int screw = c.countRow(Screw, QStringLiteral("T100"), QStringLiteral("A"), dec("5"), {}, {}, at(10));
    const int box = c.countRow(Box, QStringLiteral("CAJA"), QStringLiteral("A"), dec("2"), {}, {}, at(10));
    c.movement('E', 10, 0, 1, "N", at(11), {{Screw, 'E', 3}});

    // A phone adds 4 to the screw's row and has not committed yet.
    db::Attachment phone = db::Attachment::attach(c.erp.companyParams);
    db::Transaction capture = phone.startTransaction();
    capture.execute(QStringLiteral("UPDATE QDARVELO_INVENTARIO SET CONTEO1 = CONTEO1 + 4, CALCULADO = 'N' "
                                   "WHERE ARVELO_ID = :ID"), {{"ID", screw}});

    // The desk calculates on its own connection; it read the rows and waits on the screw's.
    db::Attachment desk = db::Attachment::attach(c.erp.companyParams);
    inventory::ResultContext context = c.context();
    context.company = desk;
    c.messages.answerNext(ui::MessageAnswer::Yes);
    const int deskId = testenv::connectionId(desk);
    auto calculation = std::async(std::launch::async, [&] { return inventory::CalculateResult(context); });
    const testenv::ReleaseOnExit release(capture);
    ASSERT_TRUE(testenv::waitForStatement(phone, deskId, QStringLiteral("UPDATE QDARVELO_INVENTARIO SET RESULTADO")));
    capture.commit();
    ASSERT_TRUE(calculation.get()) << c.texts().join(u'|').toStdString();

    // 5 + 4 counted, 3 entered after the capture.
    EXPECT_EQ(resultOf(c, screw), QStringLiteral("12.00/S"));
    EXPECT_EQ(resultOf(c, box), QStringLiteral("2.00/S"));
}

namespace {

void calculatedAll(Company &c)
{
    c.sql(QStringLiteral("UPDATE QDARVELO_INVENTARIO SET RESULTADO = MAXVALUE(COALESCE(CONTEO3, CONTEO2, CONTEO1, 0), 0), "
                         "CALCULADO = 'S'; COMMIT;"));
}

inventory::DocumentRequest automaticFolio()
{
    inventory::DocumentRequest r;
    r.automaticFolio = true;
    r.date = QDate(2026, 12, 15);
    r.description = QStringLiteral("Inventario anual");
    return r;
}

} // namespace

TEST(ConcurrentWriters, TheDocumentRepeatsItsChecksOnWhatItIsMadeFrom)
{
    // Between the checks and the document, a phone (on its own connection) commits what the
    // checks would have refused: the document stops with the check's message, writes nothing
    // and leaves the folio series as it was.
    struct Case {
        const char *what;
        QString change;
        QString message;
    };
    const Case cases[] = {
        {"a capture not calculated yet",
         QStringLiteral("UPDATE QDARVELO_INVENTARIO SET CONTEO1 = CONTEO1 + 1, CALCULADO = 'N' WHERE ARTICULO_ID = 1001"),
         inventory::document_texts::uncalculated},
        {"a serial of the last count gone",
         QStringLiteral("DELETE FROM QDARVELO_INVENTARIO_DISC WHERE SERIE = 'S2'"),
         inventory::document_texts::trackedProblem},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        Company c;
        c.start(QStringLiteral("N"), at(8));
        c.setParameters(QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("N"));
        c.countRow(Screw, QStringLiteral("T100"), QStringLiteral("A"), dec("3"));
        const int drill = c.countRow(Drill, QStringLiteral("TAL"), QStringLiteral("A"), dec("2"));
        c.serialRow(drill, Drill, QStringLiteral("S1"), 1);
        c.serialRow(drill, Drill, QStringLiteral("S2"), 1);
        calculatedAll(c);
        const int series = c.scalar(QStringLiteral("SELECT CONSECUTIVO FROM FOLIOS_VENTAS WHERE FOLIO_VENTAS_ID = 1"));

        db::Attachment phone = db::Attachment::attach(c.erp.companyParams);
        bool passed = false;
        const bool made = inventory::CreateErpDocument(c.context(), automaticFolio(),
                                                       [&](const inventory::DocumentCheck &check) {
            passed = check.passed;
            db::Transaction tr = phone.startTransaction();
            tr.execute(k.change);
            tr.commit();
        });
        EXPECT_TRUE(passed);
        EXPECT_FALSE(made);
        EXPECT_EQ(c.texts().last(), k.message);
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM DOCTOS_ARVELO")), 0);
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM DOCTOS_ARVELO_DET")), 0);
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT CONSECUTIVO FROM FOLIOS_VENTAS WHERE FOLIO_VENTAS_ID = 1")), series);
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_EVENTOS WHERE EVENTO = 'GenDocto'")), 0);
    }
}
