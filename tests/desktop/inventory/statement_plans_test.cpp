// The plans of the statements that the result calculation, the ERP document and a phone's count
// registration run once per row: an ORDER BY that the engine serves by walking a primary key
// reads the whole table per row (seconds per thousand rows on a real company), so none may.
#include "desktop/inventory/erp_document.h"
#include "inventory/count_registration.h"
#include "result_fixture.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace resulttest;

namespace {

db::Value dec(const char *v)
{
    return *text::Decimal::parse(QString::fromLatin1(v));
}

constexpr int kPerRow = 3;

bool walksPrimaryKey(const QString &plan)
{
    static const QRegularExpression navigation(QStringLiteral("\\bORDER\\s+PK_\\w+"));
    return navigation.match(plan).hasMatch();
}

} // namespace

TEST(StatementPlans, TheWalkOfAPrimaryKeyIsSeenInAPlan)
{
    Company c;
    db::Transaction tr = c.db.startTransaction();
    EXPECT_TRUE(walksPrimaryKey(tr.prepare(QStringLiteral(
        "SELECT FIRST 1 CLAVE_ARTICULO FROM CLAVES_ARTICULOS WHERE ARTICULO_ID = :A ORDER BY CLAVE_ARTICULO_ID")).plan()));
    EXPECT_FALSE(walksPrimaryKey(tr.prepare(QStringLiteral(
        "SELECT FIRST 1 CLAVE_ARTICULO FROM CLAVES_ARTICULOS WHERE ARTICULO_ID = :A "
        "ORDER BY ARTICULO_ID, CLAVE_ARTICULO_ID")).plan()));
    tr.rollback();
}

TEST(StatementPlans, NoPerRowStatementOfTheHotPathsWalksAPrimaryKey)
{
    Company c;
    c.setParameters(QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("S"));   // zero rows, tracked too
    c.start(QStringLiteral("S"), at(8));
    c.countRow(Screw, QStringLiteral("T100"), QStringLiteral("A"), dec("3"), {}, {}, at(10));
    c.countRow(Box, QStringLiteral("CAJA"), QStringLiteral("A"), dec("0"), {}, {}, at(10));
    c.movement('E', 10, 0, 1, QStringLiteral("N"), at(11), {{Screw, 'E', 5}});

    db::PlanWatch watch;
    {
        db::Transaction tr = c.db.startTransaction();
        inventory::CountRegistrar phone(tr, c.scope, inventory::phonePolicy(QStringLiteral("SUPERVISOR")));
        inventory::Capture capture;
        capture.key = QStringLiteral("T100");
        capture.quantity = QStringLiteral("2");
        capture.count = QStringLiteral("1");
        capture.location = QStringLiteral("B");
        capture.responsible = QStringLiteral("R1");
        capture.capturedAt = QStringLiteral("15/12/2026 10:30:00");
        ASSERT_TRUE(phone.registerCount(capture).registered());
        for (const char *key : {"CAJA", "PAQ"}) {
            capture.key = QString::fromLatin1(key);
            ASSERT_TRUE(phone.registerCount(capture).registered());
        }
        tr.commit();
    }
    ASSERT_TRUE(inventory::CalculateResult(c.context()));
    inventory::DocumentRequest request;
    request.automaticFolio = true;
    request.date = QDate(2026, 12, 15);
    request.description = QStringLiteral("Inventario anual");
    ASSERT_TRUE(inventory::GenerateErpDocument(c.context(), request).created);

    bool firstKeySeen = false;
    for (const db::PlanWatch::Entry &e : watch.entries()) {
        if (e.sql.contains(QStringLiteral("FROM CLAVES_ARTICULOS WHERE ARTICULO_ID")) && e.runs >= kPerRow)
            firstKeySeen = true;
        // Every per-row statement runs at least three times here (three captures, four count
        // rows, five articles at zero); one of the whole work runs once or twice (the checks
        // and the document) and may read its set in one walk of a key.
        // The branch's folio series row is read by each run of the document's checks and by
        // the writer: a whole-work statement on a table of a few rows.
        if (e.runs >= kPerRow && !e.sql.contains(QStringLiteral("FROM FOLIOS_VENTAS")))
            EXPECT_FALSE(walksPrimaryKey(e.plan)) << e.sql.toStdString() << "\n" << e.plan.toStdString();
    }
    EXPECT_TRUE(firstKeySeen);
}
