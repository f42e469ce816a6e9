// From capture files to the ERP document on a demo company: a closed-door inventory, then an
// open-door one with ERP movements between its counts.
#include "desktop/inventory/capture_import.h"
#include "desktop/inventory/erp_document.h"
#include "desktop/inventory/result_calculation.h"

#include "erp_fixture.h"
#include "firebird_env.h"
#include "text/dates.h"
#include "scripted_messages.h"

#include <QFile>
#include <gtest/gtest.h>

#include <map>

using text::Decimal;

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

const QDateTime kStart(QDate(2026, 12, 10), QTime(8, 0));

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        testenv::ErpFixtureOptions options;
        options.demoData = true;
        options.demo.articles = 120;
        options.demo.branches = 0;
        options.demo.days = 5;
        options.demo.now = kStart.addDays(-1);
        erp = testenv::makeErpFixture(options);
        company = erp.company;
        scope = {erp.demo.warehouseIds.value(0), erp.demo.branchIds.value(0)};
        other = erp.demo.warehouseIds.value(1);
        ASSERT_NE(other, 0);
        folder = testenv::scratchFolder();
        policy.numbers = text::NumberFormat::invariant();
        for (const auto &a : erp.demoArticles(QStringLiteral("N"), 5))
            plain.push_back({a.id, a.key});
        const auto serials = erp.demoArticles(QStringLiteral("S"), 1);
        const auto lots = erp.demoArticles(QStringLiteral("L"), 1);
        ASSERT_EQ(serials.size(), 1u);
        ASSERT_EQ(lots.size(), 1u);
        serialArticle = {serials[0].id, serials[0].key};
        lotArticle = {lots[0].id, lots[0].key};
        ASSERT_EQ(plain.size(), 5u);
    }

    std::vector<db::Row> query(const QString &sql, const db::Params &params = {})
    {
        db::Transaction tr = company.startTransaction();
        auto rows = tr.query(sql, params);
        tr.commit();
        return rows;
    }
    void exec(const QString &sql, const db::Params &params = {})
    {
        db::Transaction tr = company.startTransaction();
        tr.execute(sql, params);
        tr.commit();
    }
    void event(const QString &name, const QDateTime &when, const QString &doorMode = {})
    {
        exec(QStringLiteral("INSERT INTO QDARVELO_EVENTOS (EVENTO_ID, EVENTO, DESCRIPCION, FECHA_HORA, USUARIO, USUARIO_ID, "
                            "ES_PUERTA_ABIERTA, ALMACEN_ID, SUCURSAL_ID) VALUES (-1, :E, :E, :T, 'SYSDBA', 0, :M, :A, :S)"),
             {{"E", name}, {"T", when}, {"M", doorMode.isEmpty() ? db::Value() : db::Value(doorMode)},
              {"A", scope.warehouseId}, {"S", scope.branchId}});
    }
    // Closes count n as the closing boxes do: its flag and its event.
    void close(int n, const QDateTime &when)
    {
        static const char *flags[] = {"CONTEO1_CERRADO", "CONTEO2_CERRADO", "CONTEO3_CERRADO"};
        exec(QStringLiteral("UPDATE QDARVELO_PARAMETROS SET %1 = 'S' WHERE ALMACEN_ID = :A AND SUCURSAL_ID = :S")
                 .arg(QString::fromLatin1(flags[n - 1])),
             {{"A", scope.warehouseId}, {"S", scope.branchId}});
        event(QStringLiteral("CerrarC%1").arg(n), when);
    }
    QString write(const QString &name, const QStringList &lines)
    {
        const QString path = folder + u'/' + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
        return path;
    }
    QString capture(const QString &key, const char *quantity, int count, const char *location, const QDateTime &when)
    {
        return inventory::captureLine(key, QString::fromLatin1(quantity), QString::number(count),
                                      QString::fromLatin1(location), QStringLiteral("R1"), text::formatDateTime(when));
    }
    void import(const QStringList &lines)
    {
        inventory::CaptureImporter importer(company, scope, policy, messages);
        ASSERT_TRUE(importer.importCaptureText(write(QStringLiteral("captura.txt"), lines)).committed)
            << messages.shown.back().text.toStdString();
    }
    inventory::ResultContext context(const QDateTime &now)
    {
        inventory::ResultContext c;
        c.company = company;
        c.scope = scope;
        c.userName = QStringLiteral("SYSDBA");
        c.messages = &messages;
        c.clock = [now] { return now; };
        c.numbers = text::NumberFormat::invariant();
        return c;
    }
    int movement(char nature, int warehouse, int destination, const QDateTime &when,
                 const std::vector<std::tuple<int, char, int>> &lines)
    {
        db::Transaction tr = company.startTransaction();
        db::Statement doc = tr.prepare(QStringLiteral(
            "INSERT INTO DOCTOS_IN (DOCTO_IN_ID, FECHA, ALMACEN_ID, ALMACEN_DESTINO_ID, SUCURSAL_ID, NATURALEZA_CONCEPTO, "
            "FECHA_HORA_CREACION, FECHA_HORA_ULT_MODIF) VALUES (-1, :F, :W, :D, :B, :N, :T, :T) RETURNING DOCTO_IN_ID"));
        doc.setParams({{"F", when.date()}, {"W", warehouse}, {"D", destination ? db::Value(destination) : db::Value()},
                       {"B", scope.branchId}, {"N", QString(QChar::fromLatin1(nature))}, {"T", when}});
        const int id = doc.execute()[0].toInt();
        for (const auto &[article, movement, units] : lines)
            tr.execute(QStringLiteral("INSERT INTO DOCTOS_IN_DET (DOCTO_IN_DET_ID, DOCTO_IN_ID, ARTICULO_ID, TIPO_MOVTO, "
                                      "UNIDADES) VALUES (-1, :D, :A, :M, :U)"),
                       {{"D", id}, {"A", article}, {"M", QString(QChar::fromLatin1(movement))}, {"U", units}});
        tr.commit();
        return id;
    }
    std::map<int, QString> documentRows(int documentId)
    {
        std::map<int, QString> out;
        for (const db::Row &r : query(QStringLiteral(
                 "SELECT ARTICULO_ID, UNIDADES FROM DOCTOS_ARVELO_DET WHERE DOCTO_ARVELO_ID = :D"), {{"D", documentId}}))
            out[r[0].toInt()] = r[1].toDecimal(2).toString();
        return out;
    }
    inventory::DocumentResult createDocument(const QDateTime &now)
    {
        inventory::DocumentRequest request;
        request.automaticFolio = true;
        request.date = now.date();
        request.description = QStringLiteral("Inventario físico");
        inventory::DocumentResult made;
        bool listShown = false;
        EXPECT_TRUE(inventory::CreateErpDocument(context(now), request,
                                                 [&](const inventory::DocumentCheck &check) { listShown = check.showList; }, &made))
            << messages.shown.back().text.toStdString();
        EXPECT_FALSE(listShown);
        return made;
    }

    struct Key {
        int id = 0;
        QString key;
    };
    testenv::ErpFixture erp;
    db::Attachment company;
    inventory::Scope scope;
    int other = 0;
    QString folder;
    inventory::RegistrationPolicy policy;
    ui::ScriptedMessages messages;
    std::vector<Key> plain;
    Key serialArticle, lotArticle;
};

TEST_F(EndToEnd, ClosedDoorFromCaptureFilesToTheErpDocument)
{
    event(QStringLiteral("Inicializa"), kStart, QStringLiteral("N"));
    const QDateTime t = kStart.addSecs(600);
    const auto &p = plain;
    import({
        capture(p[0].key, "10", 1, "A1", t), capture(p[0].key, "4", 1, "A2", t),       // 14 over two locations
        capture(p[1].key, "7", 1, "A1", t), capture(p[1].key, "9", 2, "A1", t),        // count 2: 9
        capture(p[2].key, "5", 1, "A1", t), capture(p[2].key, "6", 2, "A1", t),
        capture(p[2].key, "0", 3, "A1", t),                                            // count 3: 0
        capture(p[3].key, "2.5", 1, "A1", t), capture(p[3].key, "1.25", 1, "A1", t),   // captures add: 3.75
        capture(serialArticle.key, "3", 1, "A1", t), capture(serialArticle.key, "2", 3, "A1", t),
        capture(lotArticle.key, "10", 1, "A1", t),
    });
    inventory::CaptureImporter importer(company, scope, policy, messages);
    ASSERT_TRUE(importer.importSerialsFile(write(QStringLiteral("series.txt"),
        {serialArticle.key + QStringLiteral(",SER-1"), serialArticle.key + QStringLiteral(",SER-2")})).committed);
    ASSERT_TRUE(importer.importLotsFile(write(QStringLiteral("lotes.txt"),
        {lotArticle.key + QStringLiteral(",LOTE-A,31/12/2027,4"),
         lotArticle.key + QStringLiteral(",LOTE-B,30/06/2028,6")})).committed);
    for (int n = 1; n <= 3; ++n)
        close(n, kStart.addSecs(3600 * n));

    const QDateTime now = kStart.addSecs(5 * 3600);
    ASSERT_TRUE(inventory::RunCalculation(context(now)));
    db::Transaction tr = company.startTransaction();
    EXPECT_EQ(inventory::CountUncalculatedRows(tr, scope), 0);
    tr.commit();

    const inventory::DocumentResult made = createDocument(now);
    ASSERT_TRUE(made.created);
    EXPECT_EQ(made.folio, QStringLiteral("000000001"));   // the head office's series "@"
    EXPECT_EQ(documentRows(made.documentId),
              (std::map<int, QString>{{p[0].id, "14.00"}, {p[1].id, "9.00"}, {p[2].id, "0.00"}, {p[3].id, "3.75"},
                                      {serialArticle.id, "2.00"}, {lotArticle.id, "10.00"}}));
    QStringList breakdown;
    for (const db::Row &r : query(QStringLiteral(
             "SELECT AD.CLAVE, G.UNIDADES FROM DESGLOSE_EN_DISCRETOS_ARVELO G "
             "JOIN DOCTOS_ARVELO_DET D ON D.DOCTO_ARVELO_DET_ID = G.DOCTO_ARVELO_DET_ID "
             "JOIN ARTICULOS_DISCRETOS AD ON AD.ART_DISCRETO_ID = G.ART_DISCRETO_ID "
             "WHERE D.DOCTO_ARVELO_ID = :D ORDER BY AD.CLAVE"), {{"D", made.documentId}}))
        breakdown << r[0].toString() + u' ' + QString::number(r[1].toDouble());
    EXPECT_EQ(breakdown, (QStringList{"LOTE-A 4", "LOTE-B 6", "SER-1 1", "SER-2 1"}));
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM QDARVELO_EVENTOS WHERE EVENTO IN ('CalcInv', 'GenDocto') "
                                   "AND ALMACEN_ID = :A"), {{"A", scope.warehouseId}})[0][0].toInt(), 2);
    EXPECT_EQ(messages.shown.back().text, inventory::document_texts::created.arg(6).arg(0).arg(6));
}

TEST_F(EndToEnd, OpenDoorWithErpMovementsBetweenTheCounts)
{
    event(QStringLiteral("Inicializa"), kStart, QStringLiteral("S"));
    auto minutes = [](int m) { return kStart.addSecs(60 * m); };
    const auto &p = plain;
    import({capture(p[0].key, "10", 1, "A1", minutes(10)), capture(p[1].key, "20", 1, "A1", minutes(10)),
            capture(p[2].key, "30", 1, "A1", minutes(10)), capture(p[3].key, "40", 1, "A1", minutes(10)),
            capture(p[4].key, "50", 1, "A1", minutes(10))});
    movement('E', scope.warehouseId, 0, minutes(20), {{p[0].id, 'E', 5}});               // before p0's count 2
    movement('S', scope.warehouseId, 0, minutes(20), {{p[1].id, 'S', 2}});
    movement('S', other, scope.warehouseId, minutes(20), {{p[2].id, 'S', 3}, {p[2].id, 'E', 3}});   // transfer in
    movement('E', other, 0, minutes(20), {{p[4].id, 'E', 100}});                          // another warehouse
    close(1, minutes(30));
    import({capture(p[0].key, "12", 2, "A1", minutes(40)), capture(p[3].key, "41", 2, "A1", minutes(40))});
    movement('E', scope.warehouseId, 0, minutes(50), {{p[0].id, 'E', 7}});
    movement('S', scope.warehouseId, other, minutes(50), {{p[3].id, 'S', 1}, {p[3].id, 'E', 1}});   // transfer out
    close(2, minutes(60));
    import({capture(p[1].key, "17", 3, "A1", minutes(70))});
    movement('S', scope.warehouseId, 0, minutes(80), {{p[1].id, 'S', 1}});
    close(3, minutes(90));

    const QDateTime now = minutes(120);
    ASSERT_TRUE(inventory::RunCalculation(context(now)));
    // A movement after the calculation: the document recalculates first and carries it.
    movement('S', scope.warehouseId, 0, minutes(110), {{p[4].id, 'S', 4}});
    const inventory::DocumentResult made = createDocument(now);
    ASSERT_TRUE(made.created);
    EXPECT_EQ(documentRows(made.documentId),
              (std::map<int, QString>{{p[0].id, "19.00"},     // count 2 (12) + 7 after it
                                      {p[1].id, "16.00"},     // count 3 (17) - 1 after it
                                      {p[2].id, "33.00"},     // count 1 (30) + 3 transferred in
                                      {p[3].id, "40.00"},     // count 2 (41) - 1 transferred out
                                      {p[4].id, "46.00"}}));  // count 1 (50) - 4
}

} // namespace
