// The result calculation on a real company database: closed door, the open-door window of
// each row, serials that follow the movements, questions, errors and the "CalcInv" event.
#include "result_fixture.h"

#include <gtest/gtest.h>

using namespace resulttest;
using inventory::CalculateResult;
using inventory::RunCalculation;
using text::Decimal;
using ui::MessageAnswer;

namespace {

QString result(Company &c, int rowId)
{
    const auto r = c.rows(QStringLiteral("SELECT RESULTADO FROM QDARVELO_INVENTARIO WHERE ARVELO_ID = :ID"),
                          {{"ID", rowId}});
    return r.empty() || r[0][0].isNull() ? QStringLiteral("null") : r[0][0].toString();
}

QStringList serials(Company &c, int rowId)
{
    QStringList out;
    for (const db::Row &r : c.rows(QStringLiteral(
             "SELECT SERIE || '/' || COALESCE(CONTEO, 0) FROM QDARVELO_INVENTARIO_DISC WHERE ARVELO_ID = :ID "
             "AND TIPO = 'S' ORDER BY SERIE"), {{"ID", rowId}}))
        out << r[0].toString();
    return out;
}

int events(Company &c, const QString &name)
{
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_EVENTOS WHERE EVENTO = :E"), {{"E", name}});
}

db::Value dec(const char *v)
{
    return *Decimal::parse(QString::fromLatin1(v));
}

} // namespace

TEST(ResultCalculation, ClosedDoorTakesTheLastRegisteredCount)
{
    Company c;
    c.start(QStringLiteral("N"), at(8));
    struct Case {
        db::Value c1, c2, c3;
        const char *expected;
    } cases[] = {
        {dec("10"), {}, dec("7"), "7.00"},
        {dec("10"), dec("12"), {}, "12.00"},
        {{}, {}, {}, "0.00"},
        {dec("5"), dec("0"), {}, "0.00"},          // a registered 0 is the last count
        {dec("4"), dec("9"), dec("-3"), "0.00"},   // never below zero
        {{}, dec("4.25"), {}, "4.25"},
    };
    std::vector<int> ids;
    for (const Case &k : cases)
        ids.push_back(c.countRow(Screw, QStringLiteral("T100"), QStringLiteral("L%1").arg(ids.size()), k.c1, k.c2, k.c3,
                                 at(10)));
    const int unmatched = c.countRow(0, QStringLiteral("NOEXISTE"), QStringLiteral("X"), dec("3"));

    ASSERT_TRUE(RunCalculation(c.context()));
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(result(c, ids[i]), QString::fromLatin1(cases[i].expected)) << "case " << i;
    EXPECT_EQ(result(c, unmatched), QStringLiteral("null"));
    EXPECT_EQ(c.texts(), QStringList{inventory::result_texts::mayTakeMinutes});
    db::Transaction tr = c.db.startTransaction();
    EXPECT_EQ(inventory::CountUncalculatedRows(tr, c.scope), 0);
    tr.commit();
    EXPECT_EQ(events(c, QStringLiteral("CalcInv")), 1);
}

TEST(ResultCalculation, OpenDoorAddsAndSubtractsTheMovementsOfEachRowsWindow)
{
    Company c;
    struct Row {
        const char *location;
        db::Value c1, c2;
        QDateTime t1, t2;
        const char *expected;
    };
    struct Move {
        char nature;
        int warehouse, destination, branch;
        const char *cancelled;
        QDateTime when;
        std::vector<MovementLine> lines;
    };
    struct Case {
        const char *name;
        std::vector<Row> rows;
        std::vector<Move> moves;
    } cases[] = {
        {"8 + 5 - 2", {{"A", dec("8"), {}, at(10), {}, "11.00"}},
         {{'E', 10, 0, 1, "N", at(11), {{Screw, 'E', 5}}}, {'S', 10, 0, 1, "N", at(12), {{Screw, 'S', 2}}}}},
        {"an entry between two captures goes to the earlier row only",
         {{"A", dec("8"), {}, at(10), {}, "13.00"}, {"B", dec("3"), {}, at(12), {}, "3.00"}},
         {{'E', 10, 0, 1, "N", at(11), {{Screw, 'E', 5}}}}},
        {"an entry after the later capture goes to the later row only",
         {{"A", dec("8"), {}, at(10), {}, "8.00"}, {"B", dec("3"), {}, at(12), {}, "8.00"}},
         {{'E', 10, 0, 1, "N", at(13), {{Screw, 'E', 5}}}}},
        {"an entry exactly at the next capture goes to both rows",
         {{"A", dec("8"), {}, at(10), {}, "13.00"}, {"B", dec("3"), {}, at(12), {}, "8.00"}},
         {{'E', 10, 0, 1, "N", at(12), {{Screw, 'E', 5}}}}},
        {"a row without a capture stamp gets no adjustment", {{"A", dec("8"), {}, {}, {}, "8.00"}},
         {{'E', 10, 0, 1, "N", at(11), {{Screw, 'E', 5}}}}},
        {"cancelled documents of every set are left out, 'S' and 'C' alike", {{"A", dec("8"), {}, at(10), {}, "9.00"}},
         {{'E', 10, 0, 1, "S", at(11), {{Screw, 'E', 5}}},
          {'E', 10, 0, 1, "C", at(11), {{Screw, 'E', 6}}},
          {'S', 12, 10, 3, "S", at(11), {{Screw, 'S', 4}, {Screw, 'E', 4}}},
          {'S', 12, 10, 3, "C", at(11), {{Screw, 'S', 4}, {Screw, 'E', 4}}},
          {'S', 10, 0, 1, "S", at(11), {{Screw, 'S', 2}}},
          {'S', 10, 0, 1, "C", at(11), {{Screw, 'S', 3}}},
          {'E', 10, 0, 1, "N", at(11), {{Screw, 'E', 1}}}}},
        {"a transfer in from another branch adds, a transfer out subtracts",
         {{"A", dec("8"), {}, at(10), {}, "9.50"}},
         {{'S', 12, 10, 3, "N", at(11), {{Screw, 'S', 3.5}, {Screw, 'E', 3.5}}},
          {'S', 10, 11, 1, "N", at(11, 30), {{Screw, 'S', 2}, {Screw, 'E', 2}}}}},
        {"other warehouses, branches, articles, earlier and later times are left out",
         {{"A", dec("8"), {}, at(10), {}, "8.00"}},
         {{'E', 11, 0, 1, "N", at(11), {{Screw, 'E', 5}}},
          {'E', 10, 0, 3, "N", at(11), {{Screw, 'E', 5}}},
          {'E', 10, 0, 1, "N", at(11), {{Box, 'E', 5}}},
          {'E', 10, 0, 1, "N", at(9, 59, 59), {{Screw, 'E', 5}}},
          {'S', 10, 0, 1, "N", at(19), {{Screw, 'S', 5}}}}},
        {"a result below zero becomes zero", {{"A", dec("3"), {}, at(10), {}, "0.00"}},
         {{'S', 10, 0, 1, "N", at(11), {{Screw, 'S', 5}}}}},
        {"count 2 takes its own stamp and window",
         {{"A", dec("10"), dec("6"), at(9), at(10), "10.00"}, {"B", {}, dec("1"), {}, at(12), "1.00"}},
         {{'E', 10, 0, 1, "N", at(9, 30), {{Screw, 'E', 2}}},
          {'E', 10, 0, 1, "N", at(11), {{Screw, 'E', 4}}}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        c.clearInventory();
        c.start(QStringLiteral("S"), at(8));
        std::vector<int> ids;
        for (const Row &r : k.rows)
            ids.push_back(c.countRow(Screw, QStringLiteral("T100"), QString::fromLatin1(r.location), r.c1, r.c2, {},
                                     r.t1, r.t2));
        for (const Move &m : k.moves)
            c.movement(m.nature, m.warehouse, m.destination, m.branch, QString::fromLatin1(m.cancelled), m.when,
                       m.lines);
        ASSERT_TRUE(CalculateResult(c.context()));
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(result(c, ids[i]), QString::fromLatin1(k.rows[i].expected)) << "row " << k.rows[i].location;
        // A second run gives the same results.
        ASSERT_TRUE(CalculateResult(c.context()));
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(result(c, ids[i]), QString::fromLatin1(k.rows[i].expected)) << "second run, row " << i;
    }
}

TEST(ResultCalculation, OpenDoorSerialsFollowTheMovementsOnceAndCarryTheLastCount)
{
    Company c;
    c.start(QStringLiteral("S"), at(8));
    const int row = c.countRow(Drill, QStringLiteral("TAL"), QStringLiteral("A"), dec("2"), {}, {}, at(10));
    c.serialRow(row, Drill, QStringLiteral("S1"), 1);
    c.serialRow(row, Drill, QStringLiteral("S2"), 1);
    // Last count 2: what enters after its capture joins count 2.
    const int later = c.countRow(Drill, QStringLiteral("TAL"), QStringLiteral("B"), dec("1"), dec("1"), {}, at(9),
                                 at(11, 30));
    c.serialRow(later, Drill, QStringLiteral("S8"), 1);
    c.serialRow(later, Drill, QStringLiteral("S9"), 2);
    c.movement('E', 10, 0, 1, "N", at(11), {{Drill, 'E', 1, {QStringLiteral("S3")}}});
    c.movement('S', 10, 0, 1, "N", at(12), {{Drill, 'S', 1, {QStringLiteral("S1")}}});
    c.movement('E', 10, 0, 1, "N", at(13), {{Drill, 'E', 1, {QStringLiteral("S4")}}});
    c.movement('S', 10, 0, 1, "N", at(14), {{Drill, 'S', 1, {QStringLiteral("S4")}}});
    c.movement('E', 10, 0, 1, "S", at(15), {{Drill, 'E', 1, {QStringLiteral("S5")}}});   // cancelled

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(CalculateResult(c.context()));
        EXPECT_EQ(result(c, row), QStringLiteral("2.00"));
        EXPECT_EQ(serials(c, row), (QStringList{"S2/1", "S3/1"}));
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT UNIDADES_SERIES FROM QDARVELO_INVENTARIO WHERE ARVELO_ID = :ID"),
                           {{"ID", row}}), 2);
        // The exits of S1 and S4 after its capture leave this location too: 1 + 1 - 2.
        EXPECT_EQ(result(c, later), QStringLiteral("0.00"));
        EXPECT_EQ(serials(c, later), (QStringList{"S8/1", "S9/2"}));
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT UNIDADES_SERIES FROM QDARVELO_INVENTARIO WHERE ARVELO_ID = :ID"),
                           {{"ID", later}}), 1);
    }
    const auto added = c.rows(QStringLiteral(
        "SELECT CLAVE, DESCR, ESTATUS FROM QDARVELO_INVENTARIO_DISC WHERE SERIE = 'S3'"));
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0][0].toString(), QStringLiteral("TAL"));    // the key of role 17
    EXPECT_EQ(added[0][1].toString(), QStringLiteral("Taladro"));
    EXPECT_EQ(added[0][2].toString(), QStringLiteral("N"));
}

TEST(ResultCalculation, AdjustSerialEntryAddsASerialOncePerCount)
{
    Company c;
    const int row = c.countRow(Drill, QStringLiteral("TAL"), QStringLiteral("A"), dec("1"), dec("2"));
    c.serialRow(row, Drill, QStringLiteral("S1"), 1);
    db::Transaction tr = c.db.startTransaction();
    inventory::AdjustSerialEntry(tr, c.scope, row, Drill, QStringLiteral("S1"), 2);
    inventory::AdjustSerialEntry(tr, c.scope, row, Drill, QStringLiteral("S1"), 2);
    inventory::AdjustSerialEntry(tr, c.scope, row, Drill, QStringLiteral("S1"), 1);
    tr.commit();
    EXPECT_EQ(serials(c, row), (QStringList{"S1/1", "S1/2"}));
}

TEST(ResultCalculation, DecliningEitherQuestionChangesNothing)
{
    Company c;
    c.start(QStringLiteral("N"), at(8));
    const int row = c.countRow(Screw, QStringLiteral("T100"), QStringLiteral("A"), dec("8"));
    c.sql(QStringLiteral("UPDATE QDARVELO_INVENTARIO SET RESULTADO = 99, CALCULADO = 'S'; COMMIT;"));
    const std::vector<std::vector<MessageAnswer>> answers = {{MessageAnswer::Cancel},
                                                             {MessageAnswer::Ok, MessageAnswer::No}};
    for (const auto &script : answers) {
        c.messages.shown.clear();
        for (MessageAnswer a : script)
            c.messages.answerNext(a);
        EXPECT_FALSE(RunCalculation(c.context()));
        EXPECT_EQ(result(c, row), QStringLiteral("99.00"));
        ASSERT_EQ(c.messages.shown.size(), script.size());
        EXPECT_EQ(c.messages.shown[0].text, inventory::result_texts::recalculate);
        EXPECT_EQ(c.messages.shown[0].buttons, ui::MessageButtons::OkCancel);
    }
    EXPECT_EQ(events(c, QStringLiteral("CalcInv")), 0);
}

TEST(ResultCalculation, ASerialErrorRollsBackTheWholeRunAndRecordsNoEvent)
{
    Company c;
    c.sql(QStringLiteral(R"(
        CREATE EXCEPTION E_SERIE_MALA 'serie rechazada';
        COMMIT;
        SET TERM ^ ;
        CREATE TRIGGER T_SERIE_MALA_ALTA FOR QDARVELO_INVENTARIO_DISC BEFORE INSERT AS
        BEGIN IF (NEW.SERIE = 'MALA') THEN EXCEPTION E_SERIE_MALA; END^
        CREATE TRIGGER T_SERIE_MALA_BAJA FOR QDARVELO_INVENTARIO_DISC BEFORE DELETE AS
        BEGIN IF (OLD.SERIE = 'MALA') THEN EXCEPTION E_SERIE_MALA; END^
        SET TERM ; ^
        COMMIT;)"));
    struct Case {
        char movement;
        QString message;
    } cases[] = {{'E', QStringLiteral("Error al ajustar la entrada de la serie (MALA): ")},
                 {'S', QStringLiteral("Error al ajustar la salida de la serie (MALA): ")}};
    for (const Case &k : cases) {
        c.clearInventory();
        c.messages.shown.clear();
        c.start(QStringLiteral("S"), at(8));
        const int screw = c.countRow(Screw, QStringLiteral("T100"), QStringLiteral("A"), dec("8"), {}, {}, at(10));
        const int drill = c.countRow(Drill, QStringLiteral("TAL"), QStringLiteral("A"), dec("1"), {}, {}, at(10));
        if (k.movement == 'S') {
            c.sql(QStringLiteral("ALTER TRIGGER T_SERIE_MALA_ALTA INACTIVE; COMMIT;"));
            c.serialRow(drill, Drill, QStringLiteral("MALA"), 1);
            c.sql(QStringLiteral("ALTER TRIGGER T_SERIE_MALA_ALTA ACTIVE; COMMIT;"));
        }
        c.movement('E', 10, 0, 1, "N", at(11), {{Screw, 'E', 5}});
        c.movement(k.movement == 'E' ? 'E' : 'S', 10, 0, 1, "N", at(11),
                   {{Drill, k.movement, 1, {QStringLiteral("MALA")}}});

        EXPECT_FALSE(RunCalculation(c.context()));
        EXPECT_EQ(result(c, screw), QStringLiteral("null"));
        EXPECT_EQ(result(c, drill), QStringLiteral("null"));
        ASSERT_EQ(c.messages.shown.size(), 2u);
        EXPECT_TRUE(c.messages.shown[1].text.startsWith(k.message)) << c.messages.shown[1].text.toStdString();
        EXPECT_TRUE(c.messages.shown[1].text.contains(QStringLiteral("serie rechazada")));
        EXPECT_EQ(events(c, QStringLiteral("CalcInv")), 0);
    }
}

TEST(ResultCalculation, UncalculatedRowsAreEveryRowWithAnArticleNotMarkedS)
{
    Company c;
    c.countRow(Screw, QStringLiteral("T100"), QStringLiteral("A"), dec("1"));
    c.countRow(Screw, QStringLiteral("T100"), QStringLiteral("B"), dec("1"));
    c.countRow(Screw, QStringLiteral("T100"), QStringLiteral("C"), dec("1"));
    c.countRow(Screw, QStringLiteral("T100"), QStringLiteral("D"), dec("1"));
    c.countRow(0, QStringLiteral("NOEXISTE"), QStringLiteral("E"), dec("1"));
    c.sql(QStringLiteral("UPDATE QDARVELO_INVENTARIO SET CALCULADO = 'N' WHERE LOCALIZACION = 'B';"
                         "UPDATE QDARVELO_INVENTARIO SET CALCULADO = '' WHERE LOCALIZACION = 'C';"
                         "UPDATE QDARVELO_INVENTARIO SET CALCULADO = 'S' WHERE LOCALIZACION = 'D'; COMMIT;"));
    db::Transaction tr = c.db.startTransaction();
    EXPECT_EQ(inventory::CountUncalculatedRows(tr, c.scope), 3);
    EXPECT_EQ(inventory::CountUncalculatedRows(tr, {10, 2}), 0);
    tr.commit();
}

TEST(ResultCalculation, LineSelectionIsClearedForTheScopeOnly)
{
    Company c;
    c.sql(QStringLiteral(R"(
        INSERT INTO QDARVELO_LINEAS (QDARVELO_LINEA_ID, LINEA_ID, SELECCIONADO, ALMACEN_ID, SUCURSAL_ID) VALUES (1, 5, 'S', 10, 1);
        INSERT INTO QDARVELO_LINEAS (QDARVELO_LINEA_ID, LINEA_ID, SELECCIONADO, ALMACEN_ID, SUCURSAL_ID) VALUES (2, 7, 'S', 10, 1);
        INSERT INTO QDARVELO_LINEAS (QDARVELO_LINEA_ID, LINEA_ID, SELECCIONADO, ALMACEN_ID, SUCURSAL_ID) VALUES (3, 5, 'S', 10, 2);
        COMMIT;)"));
    db::Transaction tr = c.db.startTransaction();
    inventory::ClearLineSelection(tr, c.scope);
    tr.commit();
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_LINEAS WHERE SELECCIONADO = 'S'")), 1);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT QDARVELO_LINEA_ID FROM QDARVELO_LINEAS WHERE SELECCIONADO = 'S'")), 3);
}

TEST(ResultCalculation, TheResultTabFollowsTheScopesByLineSetting)
{
    Company c;
    c.start(QStringLiteral("N"), at(8));
    c.countRow(Screw, QStringLiteral("T100"), QStringLiteral("A"), dec("1"));
    c.countRow(Box, QStringLiteral("CAJA"), QStringLiteral("A"), dec("2"));
    c.sql(QStringLiteral(
        "INSERT INTO QDARVELO_LINEAS (QDARVELO_LINEA_ID, LINEA_ID, SELECCIONADO, ALMACEN_ID, SUCURSAL_ID) "
        "VALUES (1, 7, 'N', 10, 1); COMMIT;"));
    for (const auto &[byLine, expected] : {std::pair{"N", 2u}, std::pair{"S", 1u}}) {
        c.setParameters(QStringLiteral("S"), QString::fromLatin1(byLine), QStringLiteral("N"));
        db::Transaction tr = c.db.startTransaction();
        const inventory::ResultTabData tab = inventory::TabSheet2Show(tr, c.scope);
        tr.commit();
        EXPECT_EQ(tab.discretos, QStringLiteral("S"));
        EXPECT_EQ(tab.mode, QStringLiteral("N"));
        EXPECT_EQ(tab.rows.size(), expected) << byLine;
    }
}

TEST(ResultCalculation, AnEventIsWrittenOncePerScopeWithItsFirstTime)
{
    Company c;
    inventory::ResultContext context = c.context();
    inventory::recordInventoryEvent(context, QStringLiteral("CalcInv"), inventory::result_texts::calcInvDescription);
    c.now = c.now.addSecs(3600);
    inventory::recordInventoryEvent(context, QStringLiteral("CalcInv"), inventory::result_texts::calcInvDescription);
    context.scope = {11, 1};
    inventory::recordInventoryEvent(context, QStringLiteral("CalcInv"), inventory::result_texts::calcInvDescription);
    const auto rows = c.rows(QStringLiteral(
        "SELECT FECHA_HORA, USUARIO, USUARIO_ID, DESCRIPCION FROM QDARVELO_EVENTOS WHERE EVENTO = 'CalcInv' "
        "AND ALMACEN_ID = 10"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toDateTime(), at(18));
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("SUPERVISOR"));
    EXPECT_EQ(rows[0][2].toInt(), 0);
    EXPECT_EQ(rows[0][3].toString(), QStringLiteral("Se realizó el cálculo del inventario físico."));
    EXPECT_EQ(events(c, QStringLiteral("CalcInv")), 2);
}
