// ARTICULOS_PROD.XML and the seeding of the count table for a company of 100,000 articles,
// each beside the floor measured in the same run: for the XML, reading the same rows with the
// same query and writing the same bytes; for the seeding, the same rows inserted by one
// prepared INSERT in one transaction. Embedded engine, databases under /tmp.
//
//   bench_device_exports [articles] [folder]
#include "bench_company.h"
#include "desktop/inventory/device_exports.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    erp::DemoOptions options;
    options.days = 2;
    const bench::BenchCompany made = bench::makeCompany(argc, argv, QStringLiteral("vi-device-bench"), options);
    std::printf("company of %d articles (%d keys) made in %.1f s\n", made.summary.articles, made.summary.keys,
                made.seconds);
    const QString &folder = made.folder;
    const db::Attachment &company = made.company;
    const inventory::Scope scope = made.scope;
    QElapsedTimer t;
    t.start();
    const QDateTime now = QDateTime::currentDateTime();
    const QString xmlPath = folder + QStringLiteral("/ARTICULOS_PROD.XML");

    // --- ARTICULOS_PROD.XML
    t.restart();
    QByteArray xml;
    {
        db::Transaction tr = company.startTransaction();
        xml = inventory::catalogueXml(tr, scope, false, now, text::NumberFormat::invariant());
        QString error;
        if (!inventory::writeDeviceFile(xmlPath, xml, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    const double xmlTime = t.nsecsElapsed() / 1e9;

    // Floor: the same rows (key, article, name, tracking, stock and the free columns of the
    // presentations), fetched and touched, and the same bytes written to a file.
    t.restart();
    {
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
            return 1;
    }
    const double xmlFloor = t.nsecsElapsed() / 1e9;
    std::printf("ARTICULOS_PROD.XML: %lld bytes in %.2f s, floor %.2f s, ratio %.2fx\n", qint64(xml.size()), xmlTime,
                xmlFloor, xmlTime / xmlFloor);

    // --- seeding: a first seeding gives the rows of the floor; then floor, seeding, floor,
    // each on an emptied table, so both see the same garbage of the deletes before them.
    {
        db::Transaction tr = company.startTransaction();
        inventory::seedCountRows(tr, scope, {false, false, now});
        tr.commit();
    }
    std::vector<std::pair<int, QString>> rows;
    for (const db::Row &r : company.startTransaction().query(QStringLiteral(
             "SELECT ARTICULO_ID, CLAVE FROM QDARVELO_INVENTARIO ORDER BY ARVELO_ID")))
        rows.emplace_back(r[0].toInt(), r[1].toString());
    auto floorRun = [&] {
        bench::clearCounts(company);
        QElapsedTimer ft;
        ft.start();
        db::Transaction tr = company.startTransaction();
        db::Statement ins = tr.prepare(QStringLiteral(
            "INSERT INTO QDARVELO_INVENTARIO (ARVELO_ID, ARTICULO_ID, CLAVE, CONTEO1, CONTEO2, CONTEO3, CALCULADO, "
            "ALMACEN_ID, SUCURSAL_ID, FECHA_CAPTURA, HORA_CAPTURA, FECHA_HORA_CAPTURA) "
            "VALUES (-1, :ARTICULO_ID, :CLAVE, 0, NULL, NULL, 'N', :ALMACEN_ID, :SUCURSAL_ID, :FECHA, :HORA, :FECHA_HORA)"));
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
        return ft.nsecsElapsed() / 1e9;
    };
    const double floor1 = floorRun();
    bench::clearCounts(company);
    t.restart();
    int added = 0;
    {
        db::Transaction tr = company.startTransaction();
        added = inventory::seedCountRows(tr, scope, {false, false, now});
        tr.commit();
    }
    const double seedTime = t.nsecsElapsed() / 1e9;
    const double floor2 = floorRun();
    const double seedFloor = (floor1 + floor2) / 2;
    std::printf("seeding: %d rows in %.2f s, floor %.2f s (%.2f and %.2f), ratio %.2fx\n", added, seedTime, seedFloor,
                floor1, floor2, seedTime / seedFloor);
    return 0;
}
