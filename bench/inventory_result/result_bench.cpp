// The result calculation (closed and open door) and the ERP document for 100,000 count rows,
// each beside the floor measured in the same run: the same reads and writes issued as plain
// prepared statements in one transaction. Embedded engine, databases under /tmp.
//
//   bench_inventory_result [count rows] [folder]
#include "db/db.h"
#include "erp/erp.h"
#include "desktop/inventory/erp_document.h"
#include "desktop/inventory/result_calculation.h"
#include "scripted_messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace {

using text::Decimal;

void exec(const db::Attachment &company, const QString &sql, const db::Params &params = {})
{
    db::Transaction tr = company.startTransaction();
    tr.execute(sql, params);
    tr.commit();
}

QDateTime wholeSeconds(const QDateTime &t)
{
    return t.isValid() ? QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second())) : t;
}

const QString kMovementLines = QStringLiteral(
    "L.ARTICULO_ID = :ARTICULO_ID AND EXISTS (SELECT 1 FROM DOCTOS_IN D WHERE D.DOCTO_IN_ID = L.DOCTO_IN_ID "
    "AND D.FECHA_HORA_ULT_MODIF BETWEEN :DESDE AND :HASTA AND COALESCE(D.CANCELADO, 'N') NOT IN ('S', 'C') "
    "AND ((L.TIPO_MOVTO = 'E' AND ((D.NATURALEZA_CONCEPTO = 'E' AND D.ALMACEN_ID = :ALMACEN_ID "
    "AND D.SUCURSAL_ID = :SUCURSAL_ID) OR (D.NATURALEZA_CONCEPTO = 'S' AND D.ALMACEN_DESTINO_ID = :ALMACEN_ID))) "
    "OR (L.TIPO_MOVTO = 'S' AND D.NATURALEZA_CONCEPTO = 'S' AND D.ALMACEN_ID = :ALMACEN_ID "
    "AND D.SUCURSAL_ID = :SUCURSAL_ID))) ");

// The floor of the closed-door calculation: its one update.
double closedFloor(const db::Attachment &company, const inventory::Scope &scope)
{
    QElapsedTimer t;
    t.start();
    db::Transaction tr = company.startTransaction();
    {
        db::Statement st = tr.prepare(QStringLiteral(
            "UPDATE QDARVELO_INVENTARIO SET RESULTADO = MAXVALUE(COALESCE(CONTEO3, CONTEO2, CONTEO1, 0), 0), "
            "CALCULADO = 'S' WHERE ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID AND ARTICULO_ID IS NOT NULL"));
        st.setParams(inventory::scopeParams(scope));
        st.execute();
    }
    tr.commit();
    return t.nsecsElapsed() / 1e9;
}

// The floor of the open-door calculation: the rows, per row its movement sums (and for a
// serial article the serial lines of the window and the count of its serial rows), and the
// update of the row.
double openFloor(const db::Attachment &company, const inventory::Scope &scope, const QDateTime &now)
{
    QElapsedTimer t;
    t.start();
    db::Transaction tr = company.startTransaction();
    const std::vector<db::Row> rows = tr.query(QStringLiteral(
        "SELECT I.ARVELO_ID, I.ARTICULO_ID, I.CONTEO1, I.CONTEO2, I.CONTEO3, I.FECHA_HORA_CAPTURA, "
        "I.FECHA_HORA_CAPTURA2, I.FECHA_HORA_CAPTURA3, A.SEGUIMIENTO FROM QDARVELO_INVENTARIO I "
        "LEFT JOIN ARTICULOS A ON A.ARTICULO_ID = I.ARTICULO_ID WHERE I.ALMACEN_ID = :ALMACEN_ID "
        "AND I.SUCURSAL_ID = :SUCURSAL_ID AND I.ARTICULO_ID IS NOT NULL ORDER BY I.ARVELO_ID"), inventory::scopeParams(scope));
    std::unordered_map<int, std::vector<QDateTime>> stamps;
    for (const db::Row &r : rows)
        stamps[r[1].toInt()].push_back(wholeSeconds(r[5].toDateTime()));
    for (auto &[k, v] : stamps)
        std::sort(v.begin(), v.end());
    db::Statement sums = tr.prepare(QStringLiteral(
        "SELECT CAST(COALESCE(SUM(IIF(L.TIPO_MOVTO = 'E', L.UNIDADES, 0)), 0) AS NUMERIC(18,5)), "
        "CAST(COALESCE(SUM(IIF(L.TIPO_MOVTO = 'S', L.UNIDADES, 0)), 0) AS NUMERIC(18,5)) FROM DOCTOS_IN_DET L WHERE ") +
        kMovementLines);
    db::Statement serials = tr.prepare(QStringLiteral(
        "SELECT L.TIPO_MOVTO, AD.CLAVE, (SELECT D.FECHA_HORA_ULT_MODIF FROM DOCTOS_IN D WHERE D.DOCTO_IN_ID = "
        "L.DOCTO_IN_ID), L.DOCTO_IN_DET_ID FROM DOCTOS_IN_DET L LEFT JOIN DESGLOSE_EN_DISCRETOS G "
        "ON G.DOCTO_IN_DET_ID = L.DOCTO_IN_DET_ID LEFT JOIN ARTICULOS_DISCRETOS AD ON AD.ART_DISCRETO_ID = "
        "G.ART_DISCRETO_ID WHERE AD.CLAVE IS NOT NULL AND ") + kMovementLines + QStringLiteral("ORDER BY 3, 4, 2"));
    db::Statement count = tr.prepare(QStringLiteral(
        "SELECT COUNT(*) FROM QDARVELO_INVENTARIO_DISC WHERE ARVELO_ID = :ARVELO_ID AND ARTICULO_ID = :ARTICULO_ID "
        "AND TIPO = 'S' AND CONTEO = :CONTEO AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"));
    db::Statement update = tr.prepare(QStringLiteral(
        "UPDATE QDARVELO_INVENTARIO SET RESULTADO = :R, CALCULADO = 'S' WHERE ARVELO_ID = :ID "
        "AND ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"));
    for (db::Statement *st : {&sums, &serials, &count, &update}) {
        st->set(QStringLiteral("ALMACEN_ID"), scope.warehouseId);
        st->set(QStringLiteral("SUCURSAL_ID"), scope.branchId);
    }
    for (const db::Row &r : rows) {
        const int article = r[1].toInt();
        const QDateTime from = wholeSeconds(r[5].toDateTime());
        const auto &list = stamps[article];
        const auto next = std::upper_bound(list.begin(), list.end(), from);
        const QDateTime to = next == list.end() ? now : *next;
        Decimal value = r[2].toDecimal(2);
        for (db::Statement *st : {&sums, &serials}) {
            if (st == &serials && r[8].toString() != u"S")
                continue;
            st->set(QStringLiteral("ARTICULO_ID"), article);
            st->set(QStringLiteral("DESDE"), from);
            st->set(QStringLiteral("HASTA"), to);
            st->open();
            if (st == &sums && st->fetch())
                value = std::max(value + st->row()[0].toDecimal(5) - st->row()[1].toDecimal(5), Decimal(0, 2));
            else
                st->fetchAll();
            st->close();
        }
        if (r[8].toString() == u"S") {
            count.set(QStringLiteral("ARVELO_ID"), r[0].toInt());
            count.set(QStringLiteral("ARTICULO_ID"), article);
            count.set(QStringLiteral("CONTEO"), 1);
            count.open();
            count.fetch();
            count.close();
        }
        update.set(QStringLiteral("R"), value.rescaled(2));
        update.set(QStringLiteral("ID"), r[0].toInt());
        update.execute();
    }
    tr.commit();
    return t.nsecsElapsed() / 1e9;
}

// The floor of the document: the rows by article, a header, per article an id and its row,
// the lots and serials of tracked articles with their records and breakdown, the zero rows and
// the line selection, with the series read and advanced.
double documentFloor(const db::Attachment &company, const inventory::Scope &scope, const QString &folio)
{
    QElapsedTimer t;
    t.start();
    db::Transaction tr = company.startTransaction();
    tr.query(QStringLiteral("SELECT CONSEC FROM GET_SIGFOL_VE('IN', 'I', '@', 0)"));
    tr.query(QStringLiteral("SELECT CONSEC FROM GET_SIGFOL_VE('IN', 'I', '@', 100)"));
    db::Statement header = tr.prepare(QStringLiteral(
        "INSERT INTO DOCTOS_ARVELO (DOCTO_ARVELO_ID, ALMACEN_ID, SUCURSAL_ID, FOLIO, FECHA, CANCELADO, APLICADO, "
        "DESCRIPCION, USUARIO_CREADOR, FECHA_HORA_CREACION, USUARIO_ULT_MODIF, FECHA_HORA_ULT_MODIF) VALUES (-1, "
        ":ALMACEN_ID, :SUCURSAL_ID, :F, CURRENT_DATE, 'N', 'N', 'piso', 'SYSDBA', CURRENT_TIMESTAMP, 'SYSDBA', "
        "CURRENT_TIMESTAMP) RETURNING DOCTO_ARVELO_ID"));
    header.setParams(inventory::scopeParams(scope));
    header.set(QStringLiteral("F"), folio);
    const int doc = header.execute()[0].toInt();
    db::Statement gen = tr.prepare(QStringLiteral("EXECUTE PROCEDURE GEN_DOCTO_ID"));
    db::Statement line = tr.prepare(QStringLiteral(
        "INSERT INTO DOCTOS_ARVELO_DET (DOCTO_ARVELO_DET_ID, DOCTO_ARVELO_ID, CLAVE_ARTICULO, ARTICULO_ID, UNIDADES) "
        "VALUES (:ID, :D, :C, :A, :U)"));
    const QString last = inventory::kLastCountSql;
    db::Statement lots = tr.prepare(QStringLiteral(
        "SELECT D.SERIE, MAX(D.FECHA), CAST(SUM(E.EXISTENCIA) AS NUMERIC(18,5)) FROM QDARVELO_INVENTARIO I "
        "JOIN QDARVELO_INVENTARIO_DISC D ON D.ARVELO_ID = I.ARVELO_ID AND D.ARTICULO_ID = I.ARTICULO_ID "
        "AND D.ALMACEN_ID = I.ALMACEN_ID AND D.SUCURSAL_ID = I.SUCURSAL_ID "
        "JOIN QDARVELO_INVENT_DISC_EXIST E ON E.ARVELO_DIS_ID = D.ARVELO_DIS_ID AND E.ALMACEN_ID = D.ALMACEN_ID "
        "AND E.SUCURSAL_ID = D.SUCURSAL_ID WHERE I.ARTICULO_ID = :ARTICULO_ID AND I.ALMACEN_ID = :ALMACEN_ID "
        "AND I.SUCURSAL_ID = :SUCURSAL_ID AND D.TIPO = 'L' AND D.ESTATUS = 'N' AND D.CONTEO = ") + last +
        QStringLiteral(" GROUP BY D.SERIE ORDER BY D.SERIE"));
    db::Statement serials = tr.prepare(QStringLiteral(
        "SELECT D.SERIE FROM QDARVELO_INVENTARIO I JOIN QDARVELO_INVENTARIO_DISC D ON D.ARVELO_ID = I.ARVELO_ID "
        "AND D.ARTICULO_ID = I.ARTICULO_ID AND D.ALMACEN_ID = I.ALMACEN_ID AND D.SUCURSAL_ID = I.SUCURSAL_ID "
        "WHERE I.ARTICULO_ID = :ARTICULO_ID AND I.ALMACEN_ID = :ALMACEN_ID AND I.SUCURSAL_ID = :SUCURSAL_ID "
        "AND D.TIPO = 'S' AND D.ESTATUS = 'N' AND D.CONTEO = ") + last + QStringLiteral(" ORDER BY I.ARVELO_ID, D.ARVELO_DIS_ID"));
    db::Statement find = tr.prepare(QStringLiteral(
        "SELECT ART_DISCRETO_ID FROM ARTICULOS_DISCRETOS WHERE ARTICULO_ID = :A AND CLAVE = :C"));
    db::Statement insertDiscrete = tr.prepare(QStringLiteral(
        "INSERT INTO ARTICULOS_DISCRETOS (ART_DISCRETO_ID, CLAVE, ARTICULO_ID, TIPO, FECHA) VALUES (:ID, :C, :A, :T, :F)"));
    db::Statement expiry = tr.prepare(QStringLiteral("UPDATE ARTICULOS_DISCRETOS SET FECHA = :F WHERE ART_DISCRETO_ID = :ID"));
    db::Statement breakdown = tr.prepare(QStringLiteral(
        "INSERT INTO DESGLOSE_EN_DISCRETOS_ARVELO (DESGL_DISCRETO_ARVELO_ID, DOCTO_ARVELO_DET_ID, ART_DISCRETO_ID, "
        "UNIDADES) VALUES (-1, :L, :D, :U)"));
    db::Statement firstKey = tr.prepare(QStringLiteral(
        "SELECT FIRST 1 CLAVE_ARTICULO FROM CLAVES_ARTICULOS WHERE ARTICULO_ID = :A ORDER BY ARTICULO_ID, CLAVE_ARTICULO_ID"));
    for (db::Statement *st : {&lots, &serials}) {
        st->set(QStringLiteral("ALMACEN_ID"), scope.warehouseId);
        st->set(QStringLiteral("SUCURSAL_ID"), scope.branchId);
    }
    auto discrete = [&](int article, const QString &code, const char *type, const db::Value &date) {
        find.set(QStringLiteral("A"), article);
        find.set(QStringLiteral("C"), code);
        find.open();
        int id = find.fetch() ? find.row()[0].toInt() : 0;
        find.close();
        if (id && !date.isNull()) {
            expiry.setParams({{QStringLiteral("F"), date}, {QStringLiteral("ID"), id}});
            expiry.execute();
        } else if (!id) {
            id = gen.execute()[0].toInt();
            insertDiscrete.setParams({{QStringLiteral("ID"), id}, {QStringLiteral("C"), code}, {QStringLiteral("A"), article},
                                      {QStringLiteral("T"), type}, {QStringLiteral("F"), date}});
            insertDiscrete.execute();
        }
        return id;
    };

    db::Statement rows = tr.prepare(QStringLiteral(
        "SELECT I.ARTICULO_ID, I.CLAVE, I.RESULTADO, A.SEGUIMIENTO FROM QDARVELO_INVENTARIO I "
        "JOIN ARTICULOS A ON A.ARTICULO_ID = I.ARTICULO_ID WHERE I.ALMACEN_ID = :ALMACEN_ID "
        "AND I.SUCURSAL_ID = :SUCURSAL_ID ORDER BY I.ARTICULO_ID, I.ARVELO_ID"));
    rows.setParams(inventory::scopeParams(scope));
    struct Article {
        int id;
        QString key;
        QString tracking;
        Decimal units;
    };
    std::vector<Article> articles;
    rows.open();
    while (rows.fetch()) {
        const db::Row &r = rows.row();
        if (articles.empty() || articles.back().id != r[0].toInt())
            articles.push_back({r[0].toInt(), r[1].toString(), r[3].toString(), Decimal(0, 2)});
        articles.back().units += r[2].toDecimal(2);
    }
    rows.close();
    for (const Article &a : articles) {
        const int id = gen.execute()[0].toInt();
        line.setParams({{QStringLiteral("ID"), id}, {QStringLiteral("D"), doc}, {QStringLiteral("C"), a.key},
                        {QStringLiteral("A"), a.id}, {QStringLiteral("U"), a.units}});
        line.execute();
        if (a.tracking == u"L" || a.tracking == u"S") {
            db::Statement &st = a.tracking == u"L" ? lots : serials;
            st.set(QStringLiteral("ARTICULO_ID"), a.id);
            st.open();
            for (const db::Row &r : st.fetchAll()) {
                const bool lot = a.tracking == u"L";
                const int d = discrete(a.id, r[0].toString(), lot ? "L" : "S", lot ? r[1] : db::Value());
                breakdown.setParams({{QStringLiteral("L"), id}, {QStringLiteral("D"), d},
                                     {QStringLiteral("U"), lot ? r[2].toDecimal(5).toDouble() : 1.0}});
                breakdown.execute();
            }
        }
    }
    const std::vector<db::Row> zero = tr.query(QStringLiteral(
        "SELECT A.ARTICULO_ID FROM ARTICULOS A WHERE A.ES_ALMACENABLE = 'S' AND NOT EXISTS (SELECT 1 FROM "
        "QDARVELO_INVENTARIO I WHERE I.ARTICULO_ID = A.ARTICULO_ID AND I.ALMACEN_ID = :ALMACEN_ID "
        "AND I.SUCURSAL_ID = :SUCURSAL_ID) ORDER BY A.ARTICULO_ID"), inventory::scopeParams(scope));
    for (const db::Row &z : zero) {
        firstKey.set(QStringLiteral("A"), z[0].toInt());
        firstKey.open();
        const QString key = firstKey.fetch() ? firstKey.row()[0].toString() : QString();
        firstKey.close();
        line.setParams({{QStringLiteral("ID"), -1}, {QStringLiteral("D"), doc}, {QStringLiteral("C"), key},
                        {QStringLiteral("A"), z[0].toInt()}, {QStringLiteral("U"), Decimal(0, 2)}});
        line.execute();
    }
    tr.execute(QStringLiteral("UPDATE QDARVELO_LINEAS SET SELECCIONADO = 'N' WHERE ALMACEN_ID = :ALMACEN_ID "
                              "AND SUCURSAL_ID = :SUCURSAL_ID"), inventory::scopeParams(scope));
    tr.commit();
    return t.nsecsElapsed() / 1e9;
}

int scalar(const db::Attachment &company, const QString &sql)
{
    db::Transaction tr = company.startTransaction();
    const int v = tr.queryOne(sql)[0].toInt();
    tr.commit();
    return v;
}



void report(const char *what, double rule, double floor, int rows)
{
    std::printf("%-28s %7.2f s (%8.0f rows/s)   floor %7.2f s   ratio %.2fx\n", what, rule, rows / rule, floor,
                rule / floor);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int countRows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath() + QStringLiteral("/vi-result-bench");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/company.fdb");
    QFile::remove(path);

    // A company with as many articles as count rows; nine in ten are counted, one in nine of
    // those at a second location, so the document also writes zero rows.
    QElapsedTimer t;
    t.start();
    const QDateTime now(QDate(2026, 12, 15), QTime(18, 0));
    db::Attachment company = erp::createCompanyDatabase(db::embeddedSysdba(path));
    erp::applyScriptRows(company, erp::moduleScripts());
    erp::DemoOptions options;
    options.articles = countRows;
    options.branches = 0;
    options.warehousesPerBranch = 1;
    options.days = 4;
    options.now = now;
    options.pictures = 0;
    const erp::DemoSummary summary = erp::DemoGenerator(options).fill(company);
    const inventory::Scope scope{summary.warehouseIds.value(0), summary.branchIds.value(0)};
    std::printf("company of %d articles (%d stock lines) made in %.1f s\n", summary.articles, summary.stockLines,
                t.nsecsElapsed() / 1e9);

    t.restart();
    {
        db::Transaction tr = company.startTransaction();
        const std::vector<db::Row> articles = tr.query(QStringLiteral(
            "SELECT A.ARTICULO_ID, A.SEGUIMIENTO, (SELECT FIRST 1 C.CLAVE_ARTICULO FROM CLAVES_ARTICULOS C "
            "WHERE C.ARTICULO_ID = A.ARTICULO_ID ORDER BY C.ARTICULO_ID, C.CLAVE_ARTICULO_ID) FROM ARTICULOS A "
            "WHERE A.ES_ALMACENABLE = 'S' AND A.ESTATUS = 'A' ORDER BY A.ARTICULO_ID"));
        db::Statement row = tr.prepare(QStringLiteral(
            "INSERT INTO QDARVELO_INVENTARIO (ARVELO_ID, ARTICULO_ID, CLAVE, CONTEO1, LOCALIZACION, RESPONSABLE, "
            "ALMACEN_ID, SUCURSAL_ID, FECHA_CAPTURA, HORA_CAPTURA, FECHA_HORA_CAPTURA, CALCULADO) VALUES (:ID, :A, :C, "
            ":Q, :L, 'R1', :ALMACEN_ID, :SUCURSAL_ID, :FD, :HD, :TS, 'N')"));
        row.setParams(inventory::scopeParams(scope));
        db::Statement disc = tr.prepare(QStringLiteral(
            "INSERT INTO QDARVELO_INVENTARIO_DISC (ARVELO_DIS_ID, ARTICULO_ID, CLAVE, SERIE, ESTATUS, TIPO, FECHA, "
            "ARVELO_ID, CONTEO, ALMACEN_ID, SUCURSAL_ID) VALUES (:ID, :A, :C, :S, 'N', :T, :F, :R, 1, :ALMACEN_ID, "
            ":SUCURSAL_ID)"));
        disc.setParams(inventory::scopeParams(scope));
        db::Statement exist = tr.prepare(QStringLiteral(
            "INSERT INTO QDARVELO_INVENT_DISC_EXIST (DISC_EXIS_ID, ARVELO_DIS_ID, EXISTENCIA, ALMACEN_ID, SUCURSAL_ID) "
            "VALUES (-1, :ID, :Q, :ALMACEN_ID, :SUCURSAL_ID)"));
        exist.setParams(inventory::scopeParams(scope));
        QRandomGenerator rng(11);
        const int counted = std::min<int>(int(articles.size()), countRows * 9 / 10);
        int id = 1, discId = 1;
        for (int i = 0; i < countRows; ++i) {
            // The rows past the counted articles are a second location of one of them each:
            // one article, location and responsible make one count row.
            const db::Row &a = articles[size_t(i < counted ? i : (i - counted) % counted)];
            const QString tracking = a[1].toString();
            const int q = tracking == u"S" ? 2 : int(rng.bounded(1, 40));
            const QDateTime at = now.addSecs(-qint64(rng.bounded(2 * 24 * 3600)));
            const int rowId = id++;
            row.setParams({{QStringLiteral("ID"), rowId}, {QStringLiteral("A"), a[0]}, {QStringLiteral("C"), a[2]},
                           {QStringLiteral("Q"), Decimal(q * 100, 2)}, {QStringLiteral("L"), i < counted ? "A1" : "A2"},
                           {QStringLiteral("FD"), at.date()}, {QStringLiteral("HD"), at.time()}, {QStringLiteral("TS"), at}});
            row.execute();
            const int pieces = tracking == u"S" ? q : tracking == u"L" ? 1 : 0;
            for (int k = 0; k < pieces; ++k) {
                const int d = 5000000 + discId++;
                disc.setParams({{QStringLiteral("ID"), d}, {QStringLiteral("A"), a[0]}, {QStringLiteral("C"), a[2]},
                                {QStringLiteral("S"), QStringLiteral("B%1").arg(d)}, {QStringLiteral("T"), tracking},
                                {QStringLiteral("F"), tracking == u"L" ? db::Value(QDate(2028, 1, 1)) : db::Value()},
                                {QStringLiteral("R"), rowId}});
                disc.execute();
                if (tracking == u"L") {
                    exist.setParams({{QStringLiteral("ID"), d}, {QStringLiteral("Q"), double(q)}});
                    exist.execute();
                }
            }
        }
        tr.execute(QStringLiteral("UPDATE QDARVELO_PARAMETROS SET DISCRETOS = 'S', POR_LINEA = 'N', ENVIAR_A_CERO = 'S' "
                                  "WHERE ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"), inventory::scopeParams(scope));
        tr.commit();
    }
    std::printf("%d count rows made in %.1f s\n", countRows, t.nsecsElapsed() / 1e9);

    company.detach();

    // Each side runs the same sequence (closed-door calculation, open-door calculation, the
    // document) on its own fresh copy of the company, so both start every step from the same
    // state: updating the same rows again and again in one file would time the engine's
    // garbage collection of the earlier runs instead. Two rounds, the first side alternating;
    // each step keeps its better time (the machine may be shared).
    struct Times {
        double closed = 1e9, open = 1e9, document = 1e9;
    };
    Times rule, floor;
    int lines = 0, pieces = 0;
    ui::ScriptedMessages quiet;
    auto copy = [&](const QString &name) {
        const QString target = folder + u'/' + name;
        QFile::remove(target);
        QFile::copy(path, target);
        return db::Attachment::attach(db::embeddedSysdba(target));
    };
    auto event = [&](const db::Attachment &db, const char *mode) {
        exec(db, QStringLiteral("DELETE FROM QDARVELO_EVENTOS"));
        exec(db, QStringLiteral("INSERT INTO QDARVELO_EVENTOS (EVENTO_ID, EVENTO, FECHA_HORA, ES_PUERTA_ABIERTA, "
                                "ALMACEN_ID, SUCURSAL_ID) VALUES (-1, 'Inicializa', :T, :M, :ALMACEN_ID, :SUCURSAL_ID)"),
             {{QStringLiteral("T"), now.addDays(-3)}, {QStringLiteral("M"), mode}, inventory::scopeParams(scope)[0],
              inventory::scopeParams(scope)[1]});
    };
    auto timed = [&](auto &&f) {
        QElapsedTimer e;
        e.start();
        if (!f())
            std::fprintf(stderr, "failed: %s\n", quiet.shown.empty() ? "" : qPrintable(quiet.shown.back().text));
        return e.nsecsElapsed() / 1e9;
    };
    auto runRule = [&] {
        db::Attachment db = copy(QStringLiteral("rule.fdb"));
        inventory::ResultContext context;
        context.company = db;
        context.scope = scope;
        context.userName = QStringLiteral("SYSDBA");
        context.messages = &quiet;
        context.clock = [now] { return now; };
        event(db, "N");
        rule.closed = std::min(rule.closed, timed([&] { return inventory::CalculateResult(context); }));
        event(db, "S");
        rule.open = std::min(rule.open, timed([&] { return inventory::CalculateResult(context); }));
        event(db, "N");
        inventory::DocumentRequest request;
        request.automaticFolio = true;
        request.date = now.date();
        rule.document = std::min(rule.document,
                                 timed([&] { return inventory::GenerateErpDocument(context, request).created; }));
        lines = scalar(db, QStringLiteral("SELECT COUNT(*) FROM DOCTOS_ARVELO_DET"));
        pieces = scalar(db, QStringLiteral("SELECT COUNT(*) FROM DESGLOSE_EN_DISCRETOS_ARVELO"));
        db.dropDatabase();
    };
    auto runFloor = [&] {
        db::Attachment db = copy(QStringLiteral("floor.fdb"));
        event(db, "N");
        floor.closed = std::min(floor.closed, closedFloor(db, scope));
        event(db, "S");
        floor.open = std::min(floor.open, openFloor(db, scope, now));
        event(db, "N");
        floor.document = std::min(floor.document, documentFloor(db, scope, QStringLiteral("000000001")));
        db.dropDatabase();
    };
    for (int round = 0; round < 2; ++round) {
        if (round == 0) {
            runRule();
            runFloor();
        } else {
            runFloor();
            runRule();
        }
    }
    report("closed-door calculation", rule.closed, floor.closed, countRows);
    report("open-door calculation", rule.open, floor.open, countRows);
    report("ERP document", rule.document, floor.document, countRows);
    std::printf("document: %d rows, %d lot and serial breakdown rows\n", lines, pieces);
    return 0;
}
