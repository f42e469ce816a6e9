// ARTICULOS_PROD.XML and the seeding of the count table for a company of 100,000 articles,
// each beside the floor measured in the same run: for the XML, reading the same rows with the
// same query and writing the same bytes; for the seeding, the same rows inserted by one
// prepared INSERT in one transaction (its rows read beforehand), and the engine's limit: the
// seeding, its choice of articles and keys included, as one INSERT ... SELECT. Every
// side runs on a fresh copy of the company at the same path, in rounds whose order rotates
// (bench/support/paired_runs.h). Embedded engine, databases under /tmp.
//
//   bench_device_exports [articles] [folder] [rounds]
#include "bench_company.h"
#include "desktop/inventory/device_exports.h"
#include "paired_runs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <functional>

namespace {

double seconds(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    erp::DemoOptions options;
    options.days = 2;
    const bench::BenchCompany made = bench::makeCompany(argc, argv, QStringLiteral("vi-device-bench"), options);
    std::printf("company of %d articles (%d keys) made in %.1f s\n", made.summary.articles, made.summary.keys,
                made.seconds);
    const QString &folder = made.folder;
    const inventory::Scope scope = made.scope;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    const QString master = folder + QStringLiteral("/company.fdb");
    const QString work = folder + QStringLiteral("/work.fdb");
    db::Attachment(made.company).detach();
    const QDateTime now = QDateTime::currentDateTime();
    const QString xmlPath = folder + QStringLiteral("/ARTICULOS_PROD.XML");
    // Every side's run: a fresh copy at `work`, the side's work, its rate.
    auto onCopy = [&](double units, const std::function<double(const db::Attachment &)> &side) {
        bench::freshCopy(master, work);
        db::Attachment company = db::Attachment::attach(bench::embedded(work));
        const double s = side(company);
        company.detach();
        return units / s;
    };

    // --- ARTICULOS_PROD.XML, in bytes per second
    QByteArray xml;
    auto exportXml = [&](const db::Attachment &company) {
        QElapsedTimer t;
        t.start();
        db::Transaction tr = company.startTransaction();
        xml = inventory::catalogueXml(tr, scope, false, now, text::NumberFormat::invariant());
        QString error;
        if (!inventory::writeDeviceFile(xmlPath, xml, &error))
            std::fprintf(stderr, "%s\n", qPrintable(error));
        return seconds(t);
    };
    onCopy(1, exportXml);
    const double bytes = double(xml.size());
    // Floor: the same rows (key, article, name, tracking, stock and the free columns of the
    // presentations), fetched and touched, and the same bytes written to a file.
    auto xmlFloor = [&](const db::Attachment &company) {
        QElapsedTimer t;
        t.start();
        db::Transaction tr = company.startTransaction();
        db::Statement st = tr.prepare(QStringLiteral(
            "SELECT C.CLAVE_ARTICULO, C.ARTICULO_ID, A.NOMBRE, A.SEGUIMIENTO, "
            "(SELECT FIRST 1 E.EXISTENCIA FROM EXIVAL_ART(C.ARTICULO_ID, :ALMACEN_ID, :FECHA, 'N') E) AS EXISTENCIA, "
            "L.* FROM CLAVES_ARTICULOS C JOIN ARTICULOS A ON A.ARTICULO_ID = C.ARTICULO_ID "
            "LEFT JOIN LIBRES_ARTICULOS L ON L.ARTICULO_ID = C.ARTICULO_ID WHERE A.ES_ALMACENABLE = 'S' "
            "ORDER BY C.CLAVE_ARTICULO"));
        st.set(QStringLiteral("ALMACEN_ID"), scope.warehouseId);
        st.set(QStringLiteral("FECHA"), now.date());
        st.open();
        qint64 chars = 0;
        while (st.fetch())
            chars += st.row()[0].toString().size() + st.row()[2].toString().size();
        st.close();
        // Rows and of the presentations' keys, as the export reads them.
        for (const db::Row &r : tr.query(QStringLiteral("SELECT ARTICULO_ID, ROL_CLAVE_ART_ID, CLAVE_ARTICULO FROM "
                                                        "CLAVES_ARTICULOS WHERE ROL_CLAVE_ART_ID IN (19, 20)")))
            chars += r[2].toString().size();
        QFile f(folder + QStringLiteral("/floor.xml"));
        f.open(QIODevice::WriteOnly);
        f.write(xml);
        f.flush();
        f.close();
        if (chars < 0)
            std::fprintf(stderr, "no rows\n");
        return seconds(t);
    };
    std::printf("\nARTICULOS_PROD.XML: %lld bytes\n", qint64(xml.size()));
    bench::PairedRuns(rounds,
                      {{"export", [&](int) { return onCopy(bytes, exportXml); }},
                       {"floor: the rows read, the bytes written", [&](int) { return onCopy(bytes, xmlFloor); }}})
        .print("bytes/s");

    // --- seeding: the rows a seeding makes are the floor's to insert.
    int added = 0;
    auto seed = [&](const db::Attachment &company) {
        QElapsedTimer t;
        t.start();
        db::Transaction tr = company.startTransaction();
        added = inventory::seedCountRows(tr, scope, {false, false, now});
        tr.commit();
        return seconds(t);
    };
    std::vector<std::pair<int, QString>> rows;
    onCopy(1, [&](const db::Attachment &company) {
        seed(company);
        for (const db::Row &r : company.startTransaction().query(
                 QStringLiteral("SELECT ARTICULO_ID, CLAVE FROM QDARVELO_INVENTARIO ORDER BY ARVELO_ID")))
            rows.emplace_back(r[0].toInt(), r[1].toString());
        return 1.0;
    });
    const QString columns = QStringLiteral(
        "INSERT INTO QDARVELO_INVENTARIO (ARVELO_ID, ARTICULO_ID, CLAVE, CONTEO1, CONTEO2, CONTEO3, CALCULADO, "
        "ALMACEN_ID, SUCURSAL_ID, FECHA_CAPTURA, HORA_CAPTURA, FECHA_HORA_CAPTURA) ");
    auto seedFloor = [&](const db::Attachment &company) {
        QElapsedTimer t;
        t.start();
        db::Transaction tr = company.startTransaction();
        db::Statement ins =
            tr.prepare(columns + QStringLiteral("VALUES (-1, :ARTICULO_ID, :CLAVE, 0, NULL, NULL, 'N', :ALMACEN_ID, "
                                                ":SUCURSAL_ID, :FECHA, :HORA, :FECHA_HORA)"));
        ins.set(QStringLiteral("ALMACEN_ID"), scope.warehouseId);
        ins.set(QStringLiteral("SUCURSAL_ID"), scope.branchId);
        ins.set(QStringLiteral("FECHA"), now.date());
        ins.set(QStringLiteral("HORA"), now.time());
        ins.set(QStringLiteral("FECHA_HORA"), now);
        for (const auto &[id, key] : rows) {
            ins.set(QStringLiteral("ARTICULO_ID"), id);
            ins.set(QStringLiteral("CLAVE"), key);
            ins.execute();
        }
        tr.commit();
        return seconds(t);
    };
    // The limit: the seeding's choice of articles and keys and its rows in one statement.
    auto seedLimit = [&](const db::Attachment &company) {
        QElapsedTimer t;
        t.start();
        db::Transaction tr = company.startTransaction();
        db::Params p = inventory::scopeParams(scope);
        p.push_back({QStringLiteral("FECHA"), now.date()});
        p.push_back({QStringLiteral("HORA"), now.time()});
        p.push_back({QStringLiteral("FECHA_HORA"), now});
        tr.execute(columns + QStringLiteral(
                                 "SELECT -1, A.ARTICULO_ID, (SELECT FIRST 1 K.CLAVE_ARTICULO FROM "
                                 "GET_CLAVE_ART(A.ARTICULO_ID) K), 0, NULL, "
                                 "NULL, 'N', :ALMACEN_ID, :SUCURSAL_ID, :FECHA, :HORA, :FECHA_HORA FROM ARTICULOS A "
                                 "LEFT JOIN LINEAS_ARTICULOS LA ON LA.LINEA_ARTICULO_ID = A.LINEA_ARTICULO_ID "
                                 "WHERE COALESCE(A.ESTATUS, '') <> 'B' AND A.ES_ALMACENABLE = 'S' AND "
                                 "A.LINEA_ARTICULO_ID IS NOT NULL "
                                 "ORDER BY A.NOMBRE, A.ARTICULO_ID"),
                   p);
        tr.commit();
        return seconds(t);
    };
    std::printf("\nseeding: %d rows\n", added);
    bench::PairedRuns(
        rounds,
        {{"seeding", [&](int) { return onCopy(double(rows.size()), seed); }},
         {"floor: one prepared INSERT", [&](int) { return onCopy(double(rows.size()), seedFloor); }},
         {"limit: the seeding as one INSERT ... SELECT", [&](int) { return onCopy(double(rows.size()), seedLimit); }}})
        .print("rows/s");
    QFile::remove(work);
    return 0;
}
