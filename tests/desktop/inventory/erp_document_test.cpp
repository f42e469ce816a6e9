// The ERP inventory document on a real company database: folios, the send-to-zero and by-line
// rules, the lots and serials checks and breakdown, and the rollback of a failed document.
#include "desktop/inventory/erp_document.h"

#include "result_fixture.h"

#include <gtest/gtest.h>

#include <map>

using namespace resulttest;
using inventory::DocumentRequest;
using inventory::GenerateErpDocument;
using text::Decimal;
using ui::MessageAnswer;
namespace t = inventory::document_texts;

namespace {

db::Value dec(const char *v)
{
    return *Decimal::parse(QString::fromLatin1(v));
}

// Every count row calculated as its last count.
void calculated(Company &c)
{
    c.sql(QStringLiteral("UPDATE QDARVELO_INVENTARIO SET RESULTADO = MAXVALUE(COALESCE(CONTEO3, CONTEO2, CONTEO1, 0), 0), "
                         "CALCULADO = 'S'; COMMIT;"));
}

DocumentRequest automatic()
{
    DocumentRequest r;
    r.automaticFolio = true;
    r.date = QDate(2026, 12, 15);
    r.description = QStringLiteral("Inventario anual");
    return r;
}

DocumentRequest typed(const QString &folio)
{
    DocumentRequest r = automatic();
    r.automaticFolio = false;
    r.folio = folio;
    return r;
}

int consecutive(Company &c)
{
    return c.scalar(QStringLiteral("SELECT CONSECUTIVO FROM FOLIOS_VENTAS WHERE FOLIO_VENTAS_ID = 1"));
}

// Article -> units of a document's rows.
std::map<int, QString> documentRows(Company &c, int documentId, bool zero)
{
    std::map<int, QString> out;
    for (const db::Row &r : c.rows(QStringLiteral(
             "SELECT D.ARTICULO_ID, D.UNIDADES FROM DOCTOS_ARVELO_DET D WHERE D.DOCTO_ARVELO_ID = :D "
             "AND (D.UNIDADES = 0 AND NOT EXISTS (SELECT 1 FROM QDARVELO_INVENTARIO I WHERE I.ARTICULO_ID = D.ARTICULO_ID)) = :Z"),
             {{"D", documentId}, {"Z", zero}}))
        out[r[0].toInt()] = r[1].toDecimal(2).toString();
    return out;
}

} // namespace

TEST(ErpDocument, FolioTexts)
{
    struct {
        const char *series;
        qint64 consecutive;
        const char *folio;
    } series[] = {
        {"A", 123, "A00000123"},  {"", 123, "000000123"},       {"@", 123, "000000123"},
        {"ABC", 999999, "ABC999999"}, {"ABC", 1000000, ""},    {"ABCD", 1, ""},
        {"", 999999999, "999999999"}, {"", 1000000000, ""},    {"A", 100000000, ""},
    };
    for (const auto &k : series)
        EXPECT_EQ(inventory::folioFromSeries(QString::fromLatin1(k.series), k.consecutive), QString::fromLatin1(k.folio))
            << k.series << " " << k.consecutive;
    struct {
        const char *text;
        const char *folio;
    } typedFolios[] = {{"45", "000000045"}, {"000000045", "000000045"}, {"0", "000000000"}, {"", ""},
                       {"4a", ""},          {"-45", ""},                {"1234567890", ""}, {" 45 ", "000000045"}};
    for (const auto &k : typedFolios)
        EXPECT_EQ(inventory::typedFolio(QString::fromLatin1(k.text)), QString::fromLatin1(k.folio)) << k.text;
}

TEST(ErpDocument, TheSeriesAdvancesOnlyWithACreatedDocument)
{
    Company c;
    c.start(QStringLiteral("N"), at(8));
    c.countRow(Screw, QStringLiteral("T100"), QStringLiteral("A"), dec("3"));
    calculated(c);
    c.sql(QStringLiteral("ALTER TABLE FOLIOS_VENTAS ALTER COLUMN SERIE TYPE VARCHAR(10); COMMIT;"));
    c.sql(QStringLiteral("INSERT INTO DOCTOS_ARVELO (DOCTO_ARVELO_ID, ALMACEN_ID, FOLIO, FECHA) VALUES (1, 10, 'A00000007', "
                         "'2026-12-01'); INSERT INTO DOCTOS_ARVELO (DOCTO_ARVELO_ID, ALMACEN_ID, FOLIO, FECHA) "
                         "VALUES (2, 10, '000000046', '2026-12-01'); COMMIT;"));
    struct Case {
        const char *series;
        int consecutive;
        const char *typedText;   // nullptr: automatic folio
        const char *folio;       // "" refused
        int after;
    } cases[] = {
        {"A", 123, nullptr, "A00000123", 124},
        {"", 123, nullptr, "000000123", 124},
        {"@", 123, nullptr, "000000123", 124},
        {"A", 99999999, nullptr, "A99999999", 100000000},
        {"ABCD", 5, nullptr, "", 5},
        {"", 1000000000, nullptr, "", 1000000000},
        {"A", 7, nullptr, "", 7},                  // the next folio exists already
        {"A", 8, "45", "000000045", 8},
        {"A", 8, "46", "", 8},                     // typed folio that exists
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.series) + " " + std::to_string(k.consecutive) + " " + (k.typedText ? k.typedText : "auto"));
        c.sql(QStringLiteral("DELETE FROM DOCTOS_ARVELO WHERE DOCTO_ARVELO_ID > 2; COMMIT;"));
        {
            db::Transaction tr = c.db.startTransaction();
            tr.execute(QStringLiteral("UPDATE FOLIOS_VENTAS SET SERIE = :S, CONSECUTIVO = :C"),
                       {{"S", QString::fromLatin1(k.series)}, {"C", k.consecutive}});
            tr.commit();
        }
        c.messages.shown.clear();
        const inventory::DocumentResult made =
            GenerateErpDocument(c.context(), k.typedText ? typed(QString::fromLatin1(k.typedText)) : automatic());
        const QString expected = QString::fromLatin1(k.folio);
        EXPECT_EQ(made.created, !expected.isEmpty());
        EXPECT_EQ(made.folio, expected);
        EXPECT_EQ(consecutive(c), k.after);
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM DOCTOS_ARVELO")), expected.isEmpty() ? 2 : 3);
        if (!expected.isEmpty()) {
            EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM DOCTOS_ARVELO WHERE FOLIO = :F"), {{"F", expected}}), 1);
        }
        ASSERT_FALSE(c.messages.shown.empty());
        EXPECT_EQ(c.messages.shown.back().text,
                  expected.isEmpty() ? t::invalidFolio
                                     : t::created.arg(1).arg(0).arg(1));
    }
}

TEST(ErpDocument, TheHeaderAndRowsCarryThePanelAndTheSummedResults)
{
    Company c;
    c.start(QStringLiteral("N"), at(8));
    c.countRow(Screw, QString(), QStringLiteral("A"), dec("3"));        // no key: the article's first
    c.countRow(Screw, QStringLiteral("T100-CB"), QStringLiteral("B"), dec("4"));
    c.countRow(Box, QStringLiteral("CAJA"), QStringLiteral("A"), dec("5"), dec("0"));
    calculated(c);
    const inventory::DocumentResult made = GenerateErpDocument(c.context(), automatic());
    ASSERT_TRUE(made.created);
    const auto header = c.rows(QStringLiteral(
        "SELECT ALMACEN_ID, SUCURSAL_ID, FOLIO, FECHA, CANCELADO, APLICADO, DESCRIPCION, USUARIO_CREADOR, "
        "USUARIO_ULT_MODIF, FECHA_HORA_CREACION, FECHA_HORA_ULT_MODIF FROM DOCTOS_ARVELO WHERE DOCTO_ARVELO_ID = :D"),
        {{"D", made.documentId}});
    ASSERT_EQ(header.size(), 1u);
    const db::Row &h = header[0];
    EXPECT_EQ(h[0].toInt(), 10);
    EXPECT_EQ(h[1].toInt(), 1);
    EXPECT_EQ(h[2].toString(), QStringLiteral("A00000001"));
    EXPECT_EQ(h[3].toDate(), QDate(2026, 12, 15));
    EXPECT_EQ(h[4].toString(), QStringLiteral("N"));
    EXPECT_EQ(h[5].toString(), QStringLiteral("N"));
    EXPECT_EQ(h[6].toString(), QStringLiteral("Inventario anual"));
    EXPECT_EQ(h[7].toString(), QStringLiteral("SUPERVISOR"));
    EXPECT_EQ(h[8].toString(), QStringLiteral("SUPERVISOR"));
    EXPECT_EQ(h[9].toDateTime(), at(18));
    EXPECT_EQ(h[10].toDateTime(), at(18));
    const auto lines = c.rows(QStringLiteral(
        "SELECT ARTICULO_ID, CLAVE_ARTICULO, UNIDADES FROM DOCTOS_ARVELO_DET WHERE DOCTO_ARVELO_ID = :D ORDER BY ARTICULO_ID"),
        {{"D", made.documentId}});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0][1].toString(), QStringLiteral("T100"));
    EXPECT_EQ(lines[0][2].toDecimal(2), Decimal(700, 2));
    EXPECT_EQ(lines[1][1].toString(), QStringLiteral("CAJA"));
    EXPECT_EQ(lines[1][2].toDecimal(2), Decimal(0, 2));   // counted with 0: a counted row, not a zero row
    EXPECT_EQ(c.texts().back(), t::created.arg(2).arg(0).arg(2));
}

TEST(ErpDocument, SendToZeroTrackedByLineAndSelection)
{
    Company c;
    c.start(QStringLiteral("N"), at(8));
    c.countRow(Screw, QStringLiteral("T100"), QStringLiteral("A"), dec("3"));   // line 5
    c.countRow(Screw, QStringLiteral("T100"), QStringLiteral("B"), dec("4"));
    c.countRow(Box, QStringLiteral("CAJA"), QStringLiteral("A"), dec("0"));     // line 7
    calculated(c);
    struct Case {
        const char *name;
        const char *discretos, *byLine, *zero;
        std::vector<int> lines;      // the scope's lines
        std::vector<int> selected;
        std::map<int, QString> counted;
        std::vector<int> atZero;
    } cases[] = {
        {"no zero rows", "N", "N", "N", {}, {}, {{Screw, "7.00"}, {Box, "0.00"}}, {}},
        {"zero rows of untracked storable articles", "N", "N", "S", {}, {}, {{Screw, "7.00"}, {Box, "0.00"}},
         {Pack, Washer, Nut}},
        {"with lots and serials, tracked ones too", "S", "N", "S", {}, {}, {{Screw, "7.00"}, {Box, "0.00"}},
         {Drill, Paint, Pack, Washer, Nut}},
        {"by line, none selected: every line of the scope", "N", "S", "S", {5, 7}, {},
         {{Screw, "7.00"}, {Box, "0.00"}}, {Washer, Nut}},
        {"by line with lots and serials", "S", "S", "S", {5, 7}, {}, {{Screw, "7.00"}, {Box, "0.00"}},
         {Drill, Paint, Washer, Nut}},
        {"by line, line 7 selected", "N", "S", "S", {5, 7}, {7}, {{Box, "0.00"}}, {Nut}},
        {"by line, line 7 selected, tracked", "S", "S", "S", {5, 7}, {7}, {{Box, "0.00"}}, {Drill, Nut}},
        {"by line, line 5 selected, no zero rows", "N", "S", "N", {5, 7}, {5}, {{Screw, "7.00"}}, {}},
        {"by line without lines: no restriction", "N", "S", "S", {}, {}, {{Screw, "7.00"}, {Box, "0.00"}},
         {Pack, Washer, Nut}},
        {"not by line: the selection does not matter", "N", "N", "S", {5, 7}, {7},
         {{Screw, "7.00"}, {Box, "0.00"}}, {Pack, Washer, Nut}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        c.setParameters(QString::fromLatin1(k.discretos), QString::fromLatin1(k.byLine), QString::fromLatin1(k.zero));
        c.sql(QStringLiteral("DELETE FROM QDARVELO_LINEAS; COMMIT;"));
        int id = 1;
        for (int line : k.lines) {
            const bool selected = std::find(k.selected.begin(), k.selected.end(), line) != k.selected.end();
            db::Transaction tr = c.db.startTransaction();
            tr.execute(QStringLiteral("INSERT INTO QDARVELO_LINEAS (QDARVELO_LINEA_ID, LINEA_ID, SELECCIONADO, "
                                      "ALMACEN_ID, SUCURSAL_ID) VALUES (:I, :L, :S, 10, 1)"),
                       {{"I", id++}, {"L", line}, {"S", selected ? "S" : "N"}});
            tr.commit();
        }
        c.messages.shown.clear();
        const inventory::DocumentResult made = GenerateErpDocument(c.context(), automatic());
        ASSERT_TRUE(made.created);
        EXPECT_EQ(documentRows(c, made.documentId, false), k.counted);
        std::map<int, QString> zero;
        for (int a : k.atZero)
            zero[a] = QStringLiteral("0.00");
        EXPECT_EQ(documentRows(c, made.documentId, true), zero);
        EXPECT_EQ(made.withStock, int(k.counted.size()));
        EXPECT_EQ(made.atZero, int(k.atZero.size()));
        EXPECT_EQ(c.texts().back(),
                  t::created.arg(k.counted.size()).arg(k.atZero.size()).arg(k.counted.size() + k.atZero.size()));
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_LINEAS WHERE SELECCIONADO = 'S'")), 0);
    }
    // Zero rows carry the article's first key.
    EXPECT_EQ(c.rows(QStringLiteral("SELECT FIRST 1 CLAVE_ARTICULO FROM DOCTOS_ARVELO_DET WHERE ARTICULO_ID = :A"),
                     {{"A", int(Nut)}})[0][0].toString(), QStringLiteral("TUE"));
}

TEST(ErpDocument, TheChecksListLotsSerialsAndArticlesThatCannotGo)
{
    struct Case {
        const char *name;
        const char *discretos;
        std::function<void(Company &, int *row)> setUp;
        QString message;         // "" passes
        QStringList memo;
        bool listsRow;
    };
    const QDate expiry1(2027, 12, 31), expiry2(2027, 6, 30);
    const std::vector<Case> cases = {
        {"serials agree", "S",
         [](Company &c, int *row) {
             *row = c.countRow(Drill, "TAL", "A", dec("3"));
             for (const char *s : {"S1", "S2", "S3"})
                 c.serialRow(*row, Drill, s, 1);
         },
         {}, {}, false},
        {"a serial is missing", "S",
         [](Company &c, int *row) {
             *row = c.countRow(Drill, "TAL", "A", dec("3"));
             c.serialRow(*row, Drill, "S1", 1);
             c.serialRow(*row, Drill, "S2", 1);
         },
         t::trackedProblem,
         {t::serialMismatch, "    1  TAL  Taladro", "        1    S1", "        1    S2"}, true},
        {"a serial article with a fraction", "S",
         [](Company &c, int *row) {
             *row = c.countRow(Drill, "TAL", "A", dec("2.5"));
             c.serialRow(*row, Drill, "S1", 1);
             c.serialRow(*row, Drill, "S2", 1);
         },
         t::trackedProblem, {t::serialNotWhole + "TAL  Taladro"}, false},
        {"serials of an earlier count do not count", "S",
         [](Company &c, int *row) {
             *row = c.countRow(Drill, "TAL", "A", dec("2"), dec("2"));
             c.serialRow(*row, Drill, "S1", 1);
             c.serialRow(*row, Drill, "S2", 1);
         },
         t::trackedProblem, {t::serialMismatch, "    2  TAL  Taladro"}, true},
        {"lots agree", "S",
         [&](Company &c, int *row) {
             *row = c.countRow(Paint, "PIN", "A", dec("10"));
             c.lotRow(*row, Paint, "L1", 4, expiry1, 1);
             c.lotRow(*row, Paint, "L2", 6.0005, expiry2, 1);
         },
         {}, {}, false},
        {"lots disagree", "S",
         [&](Company &c, int *row) {
             *row = c.countRow(Paint, "PIN", "A", dec("10"));
             c.lotRow(*row, Paint, "L1", 4, expiry1, 1);
             c.lotRow(*row, Paint, "L2", 5.5, expiry2, 1);
         },
         t::trackedProblem,
         {t::lotMismatch, "    0.5  PIN  Pintura", "        4    L1  31/12/2027", "        5.5    L2  30/06/2027"}, true},
        {"tracked articles without lots and serials", "N",
         [](Company &c, int *row) { *row = c.countRow(Drill, "TAL", "A", dec("1")); },
         t::trackedProblem, {t::tracked + "TAL  Taladro"}, false},
        {"an article that is not storable", "N",
         [](Company &c, int *row) { *row = c.countRow(Freight, "SERV", "A", dec("5")); },
         t::notStorableProblem, {t::notStorable + "SERV  Servicio de flete", "    5    NORMAL"}, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Company c;
        c.setParameters(QString::fromLatin1(k.discretos), QStringLiteral("N"), QStringLiteral("N"));
        int row = 0;
        k.setUp(c, &row);
        calculated(c);
        const inventory::DocumentCheck check = inventory::CheckErpDocument(c.context(), automatic());
        EXPECT_EQ(check.passed, k.message.isEmpty());
        EXPECT_EQ(check.showList, !k.message.isEmpty());
        EXPECT_EQ(check.memo, k.memo);
        EXPECT_EQ(check.rowsToDelete, k.listsRow ? QList<int>{row} : QList<int>{});
        EXPECT_EQ(c.texts(), k.message.isEmpty() ? QStringList{} : QStringList{k.message});
        if (check.passed) {
            EXPECT_EQ(check.folio, QStringLiteral("A00000001"));
        }
        EXPECT_EQ(consecutive(c), 1);   // the check only looks at the series
    }
}

TEST(ErpDocument, TheChecksRefuseDiscontinuedUncalculatedAndAnEmptyTypedFolio)
{
    struct Case {
        const char *name;
        std::function<void(Company &)> setUp;
        DocumentRequest request;
        QString message;
    };
    const std::vector<Case> cases = {
        {"discontinued", [](Company &c) { c.sql("UPDATE ARTICULOS SET ESTATUS = 'B' WHERE ARTICULO_ID IN (1001, 1003); COMMIT;"); },
         automatic(), t::discontinued + "\rCAJA\rT100"},
        {"uncalculated", [](Company &c) { c.sql("UPDATE QDARVELO_INVENTARIO SET CALCULADO = NULL WHERE CLAVE = 'CAJA'; COMMIT;"); },
         automatic(), t::uncalculated},
        {"empty typed folio", [](Company &) {}, typed(QStringLiteral("  ")), t::typeFolio},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        Company c;
        c.countRow(Screw, "T100", "A", dec("3"));
        c.countRow(Box, "CAJA", "A", dec("2"));
        calculated(c);
        k.setUp(c);
        const inventory::DocumentCheck check = inventory::CheckErpDocument(c.context(), k.request);
        EXPECT_FALSE(check.passed);
        EXPECT_FALSE(check.showList);
        EXPECT_EQ(c.texts(), QStringList{k.message});
    }
}

TEST(ErpDocument, LotsAndSerialsAreBrokenDownPerCountRowWithItsOwnLastCount)
{
    Company c;
    c.start(QStringLiteral("N"), at(8));
    c.sql(QStringLiteral(
        "INSERT INTO ARTICULOS_DISCRETOS (ART_DISCRETO_ID, CLAVE, ARTICULO_ID, TIPO, FECHA) VALUES (900, 'L1', 1005, 'L', '2025-01-01');"
        "INSERT INTO ARTICULOS_DISCRETOS (ART_DISCRETO_ID, CLAVE, ARTICULO_ID, TIPO) VALUES (901, 'S1', 1004, 'S'); COMMIT;"));
    const int a = c.countRow(Paint, "PIN", "A", dec("5"), dec("4"));       // last count 2
    c.lotRow(a, Paint, "L1", 5, QDate(2029, 1, 1), 1);                      // count 1: not part of the result
    c.lotRow(a, Paint, "L1", 4, QDate(2027, 12, 31), 2);
    const int b = c.countRow(Paint, "PIN", "B", dec("8"));                  // last count 1
    c.lotRow(b, Paint, "L1", 3, QDate(2028, 6, 30), 1);
    c.lotRow(b, Paint, "L2", 5, QDate(2027, 1, 31), 1);
    const int d = c.countRow(Drill, "TAL", "A", dec("3"));
    for (const char *s : {"S1", "S2", "S3"})
        c.serialRow(d, Drill, s, 1);
    calculated(c);

    ASSERT_TRUE(inventory::CheckErpDocument(c.context(), automatic()).passed);
    const inventory::DocumentResult made = GenerateErpDocument(c.context(), automatic());
    ASSERT_TRUE(made.created);
    EXPECT_EQ(documentRows(c, made.documentId, false), (std::map<int, QString>{{Drill, "3.00"}, {Paint, "12.00"}}));
    const auto breakdown = c.rows(QStringLiteral(
        "SELECT AD.CLAVE, AD.TIPO, AD.FECHA, G.UNIDADES, AD.ART_DISCRETO_ID FROM DESGLOSE_EN_DISCRETOS_ARVELO G "
        "JOIN DOCTOS_ARVELO_DET D ON D.DOCTO_ARVELO_DET_ID = G.DOCTO_ARVELO_DET_ID "
        "JOIN ARTICULOS_DISCRETOS AD ON AD.ART_DISCRETO_ID = G.ART_DISCRETO_ID "
        "WHERE D.DOCTO_ARVELO_ID = :D ORDER BY AD.CLAVE"), {{"D", made.documentId}});
    QStringList seen;
    for (const db::Row &r : breakdown)
        seen << QStringLiteral("%1 %2 %3 %4").arg(r[0].toString(), r[1].toString(), r[2].toString(),
                                                  text::formatShortest(r[3].toDouble()));
    EXPECT_EQ(seen, (QStringList{"L1 L 30/06/2028 7", "L2 L 31/01/2027 5", "S1 S  1", "S2 S  1", "S3 S  1"}));
    EXPECT_EQ(breakdown[0][4].toInt(), 900);   // existing records are reused
    EXPECT_EQ(breakdown[2][4].toInt(), 901);
}

TEST(ErpDocument, AnErrorInTheMiddleRollsBackEverything)
{
    Company c;
    c.start(QStringLiteral("N"), at(8));
    c.setParameters(QStringLiteral("S"), QStringLiteral("S"), QStringLiteral("S"));
    c.sql(QStringLiteral(R"(
        INSERT INTO QDARVELO_LINEAS (QDARVELO_LINEA_ID, LINEA_ID, SELECCIONADO, ALMACEN_ID, SUCURSAL_ID) VALUES (1, 5, 'S', 10, 1);
        INSERT INTO QDARVELO_LINEAS (QDARVELO_LINEA_ID, LINEA_ID, SELECCIONADO, ALMACEN_ID, SUCURSAL_ID) VALUES (2, 7, 'S', 10, 1);
        CREATE EXCEPTION E_RENGLON_MALO 'renglon rechazado';
        COMMIT;
        SET TERM ^ ;
        CREATE TRIGGER T_RENGLON_MALO FOR DOCTOS_ARVELO_DET BEFORE INSERT AS
        BEGIN IF (NEW.ARTICULO_ID = 1005) THEN EXCEPTION E_RENGLON_MALO; END^
        SET TERM ; ^
        COMMIT;)"));
    c.countRow(Screw, "T100", "A", dec("3"));
    const int drill = c.countRow(Drill, "TAL", "A", dec("1"));
    c.serialRow(drill, Drill, "S7", 1);
    const int paint = c.countRow(Paint, "PIN", "A", dec("2"));
    c.lotRow(paint, Paint, "L9", 2, QDate(2027, 1, 1), 1);
    calculated(c);
    const int discretes = c.scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICULOS_DISCRETOS"));

    bool listShown = false;
    EXPECT_FALSE(inventory::CreateErpDocument(c.context(), automatic(),
                                              [&](const inventory::DocumentCheck &check) { listShown = check.showList; }));
    EXPECT_FALSE(listShown);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM DOCTOS_ARVELO")), 0);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM DOCTOS_ARVELO_DET")), 0);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM DESGLOSE_EN_DISCRETOS_ARVELO")), 0);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM ARTICULOS_DISCRETOS")), discretes);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_LINEAS WHERE SELECCIONADO = 'S'")), 2);
    EXPECT_EQ(consecutive(c), 1);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_EVENTOS WHERE EVENTO = 'GenDocto'")), 0);
    const ui::Message &last = c.messages.shown.back();
    EXPECT_EQ(last.kind, ui::MessageKind::Error);
    EXPECT_TRUE(last.text.startsWith(t::failed)) << last.text.toStdString();
    EXPECT_TRUE(last.text.contains(QStringLiteral("renglon rechazado")));
    EXPECT_TRUE(last.text.endsWith(QStringLiteral(" ARTID 1005")));
}

TEST(ErpDocument, TheButtonRecordsItsEventOnceAndShowsTheListOnProblems)
{
    Company c;
    c.start(QStringLiteral("N"), at(8));
    const int drill = c.countRow(Drill, "TAL", "A", dec("2"));
    c.serialRow(drill, Drill, "S1", 1);
    calculated(c);
    inventory::DocumentCheck shown;
    auto showList = [&](const inventory::DocumentCheck &check) {
        if (check.showList)
            shown = check;
    };
    EXPECT_FALSE(inventory::CreateErpDocument(c.context(), automatic(), showList));
    EXPECT_EQ(shown.rowsToDelete, QList<int>{drill});
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM DOCTOS_ARVELO")), 0);

    c.serialRow(drill, Drill, "S2", 1);
    inventory::DocumentResult made;
    EXPECT_TRUE(inventory::CreateErpDocument(c.context(), automatic(), showList, &made));
    EXPECT_EQ(made.folio, QStringLiteral("A00000001"));
    c.now = c.now.addSecs(60);
    EXPECT_TRUE(inventory::CreateErpDocument(c.context(), automatic(), showList, &made));
    EXPECT_EQ(made.folio, QStringLiteral("A00000002"));
    const auto events = c.rows(QStringLiteral(
        "SELECT FECHA_HORA, DESCRIPCION FROM QDARVELO_EVENTOS WHERE EVENTO = 'GenDocto'"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0][0].toDateTime(), at(18));
    EXPECT_EQ(events[0][1].toString(), QStringLiteral("Se generó el documento  en Ventrago."));

    // Cancelling the first question writes nothing.
    c.messages.answerNext(MessageAnswer::Cancel);
    EXPECT_FALSE(inventory::CreateErpDocument(c.context(), automatic(), showList, &made));
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM DOCTOS_ARVELO")), 2);
    EXPECT_EQ(consecutive(c), 3);
}

TEST(ErpDocument, OpenDoorRecalculatesFirstAndStopsWhenThatDoesNotComplete)
{
    Company c;
    c.start(QStringLiteral("S"), at(8));
    c.countRow(Screw, "T100", "A", dec("8"), {}, {}, at(10));
    calculated(c);
    c.movement('E', 10, 0, 1, "N", at(11), {{Screw, 'E', 5}});

    // Declining the calculation's question stops the document before anything is written.
    c.messages.answerNext(MessageAnswer::Ok);
    c.messages.answerNext(MessageAnswer::No);
    EXPECT_FALSE(GenerateErpDocument(c.context(), automatic()).created);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM DOCTOS_ARVELO")), 0);
    EXPECT_EQ(consecutive(c), 1);

    const inventory::DocumentResult made = GenerateErpDocument(c.context(), automatic());
    ASSERT_TRUE(made.created);
    EXPECT_EQ(documentRows(c, made.documentId, false), (std::map<int, QString>{{Screw, "13.00"}}));
    EXPECT_EQ(c.texts().mid(2), (QStringList{t::beforeDocument, inventory::result_texts::mayTakeMinutes,
                                              t::created.arg(1).arg(0).arg(1)}));
}

TEST(ErpDocument, ThePanelShowsTheScopesSettings)
{
    Company c;
    c.sql(QStringLiteral(
        "INSERT INTO QDARVELO_LINEAS (QDARVELO_LINEA_ID, LINEA_ID, SELECCIONADO, ALMACEN_ID, SUCURSAL_ID) VALUES (1, 7, 'N', 11, 1);"
        "INSERT INTO QDARVELO_LINEAS (QDARVELO_LINEA_ID, LINEA_ID, SELECCIONADO, ALMACEN_ID, SUCURSAL_ID) VALUES (2, 5, 'S', 11, 1);"
        "COMMIT;"));
    db::Transaction tr = c.db.startTransaction();
    const auto head = inventory::PrepareDocumentPanel(tr, {11, 1}, true);
    EXPECT_TRUE(head.automaticFolio);
    EXPECT_EQ(head.warehouseName, QStringLiteral("Devoluciones"));
    ASSERT_EQ(head.warehouses.size(), 2u);   // the branch's catalogue, by name
    EXPECT_EQ(head.warehouses[0].second, QStringLiteral("Devoluciones"));
    EXPECT_TRUE(head.sendToZero);
    EXPECT_TRUE(head.byLine);
    ASSERT_EQ(head.lines.size(), 2u);
    EXPECT_EQ(head.lines[0][2].toString(), QStringLiteral("Ferretería"));
    const auto other = inventory::PrepareDocumentPanel(tr, {12, 3}, false);
    EXPECT_FALSE(other.automaticFolio);
    EXPECT_EQ(other.warehouses.size(), 4u);   // every warehouse
    EXPECT_EQ(other.warehouseName, QStringLiteral("Norte"));
    EXPECT_FALSE(other.sendToZero);
    tr.commit();
}
