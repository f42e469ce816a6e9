// Importing a capture file of 10,000 and of 100,000 lines into a company of 100,000 articles,
// beside the floor measured in the same run: the same lookups, inserts and updates issued as
// plain prepared statements in one transaction. Embedded engine, databases under /tmp.
//
//   bench_capture_import [articles] [folder]
#include "bench_company.h"
#include "desktop/inventory/capture_import.h"
#include "scripted_messages.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <cstdio>

namespace {

void clearCounts(const db::Attachment &company)
{
    db::Transaction tr = company.startTransaction();
    tr.execute(QStringLiteral("DELETE FROM QDARVELO_INVENTARIO"));
    tr.execute(QStringLiteral("DELETE FROM QDARVELO_INEXISTENTES"));
    tr.commit();
}

// The floor: what the rule does for one storable article's capture, statement by statement.
double floorRun(const db::Attachment &company, const inventory::Scope &scope, const QStringList &keys,
                const QStringList &locations)
{
    QElapsedTimer t;
    t.start();
    db::Transaction tr = company.startTransaction();
    auto article = tr.prepare(QStringLiteral("SELECT FIRST 1 ARTICULO_ID FROM CLAVES_ARTICULOS WHERE CLAVE_ARTICULO = :C"));
    auto name = tr.prepare(QStringLiteral("SELECT NOMBRE, ES_ALMACENABLE FROM ARTICULOS WHERE ARTICULO_ID = :ID"));
    auto pres = tr.prepare(QStringLiteral(
        "SELECT FIRST 1 P.PRESENTACION_ID, P.DP_CANTIDAD FROM QDARVELO_PRESENTACIONES P JOIN CLAVES_ARTICULOS C "
        "ON C.ROL_CLAVE_ART_ID = P.ROL_CLAVE_ART_ID WHERE C.CLAVE_ARTICULO = :C AND P.ALMACEN_ID = :A AND P.SUCURSAL_ID = :S"));
    auto loc = tr.prepare(QStringLiteral("SELECT FIRST 1 LOCALIZACION FROM NIVELES_ARTICULOS WHERE ARTICULO_ID = :ID AND ALMACEN_ID = :A"));
    auto find = tr.prepare(QStringLiteral(
        "SELECT MIN(ARVELO_ID + 0) FROM QDARVELO_INVENTARIO WHERE ARTICULO_ID = :ID AND COALESCE(LOCALIZACION, '') = :L "
        "AND ALMACEN_ID = :A AND SUCURSAL_ID = :S"));
    auto gen = tr.prepare(QStringLiteral("EXECUTE PROCEDURE GEN_DOCTO_ID"));
    auto ins = tr.prepare(QStringLiteral(
        "INSERT INTO QDARVELO_INVENTARIO (ARVELO_ID, ARTICULO_ID, CONTEO1, CLAVE, LOCALIZACION, RESPONSABLE, DESCR, "
        "ALMACEN_ID, SUCURSAL_ID, FECHA_CAPTURA, HORA_CAPTURA, FECHA_HORA_CAPTURA, LOCAL_VTG, CALCULADO) VALUES "
        "(:ID, :AR, :Q, :C, :L, :R, :D, :A, :S, :FD, :HD, :TS, :LV, 'N')"));
    auto upd = tr.prepare(QStringLiteral(
        "UPDATE QDARVELO_INVENTARIO SET CONTEO1 = COALESCE(CONTEO1, 0) + :Q, LOCAL_VTG = :LV, CALCULADO = 'N' "
        "WHERE ARVELO_ID = :ID AND ALMACEN_ID = :A AND SUCURSAL_ID = :S"));
    const QDateTime ts(QDate(2026, 12, 16), QTime(10, 0));
    for (int i = 0; i < keys.size(); ++i) {
        if (qEnvironmentVariableIsSet("VI_BENCH_TRACE") && i % 10000 == 0)
            std::printf("  floor %6d lines %.2f s\n", i, t.nsecsElapsed() / 1e9);
        article.set(0, keys[i]);
        article.open();
        int id = article.fetch() ? article.row()[0].toInt() : 0;
        article.close();
        name.set(0, id);
        name.open();
        QString nm = name.fetch() ? name.row()[0].toString() : QString();
        name.close();
        pres.set(0, keys[i]);
        pres.set(1, scope.warehouseId);
        pres.set(2, scope.branchId);
        pres.open();
        pres.fetch();
        pres.close();
        loc.set(0, id);
        loc.set(1, scope.warehouseId);
        loc.open();
        QString lv = loc.fetch() ? loc.row()[0].toString() : QString();
        loc.close();
        find.set(0, id);
        find.set(1, locations[i]);
        find.set(2, scope.warehouseId);
        find.set(3, scope.branchId);
        find.open();
        int row = find.fetch() ? find.row()[0].toInt(0) : 0;
        find.close();
        const db::Decimal q(100, 2);
        if (row == 0) {
            row = gen.execute()[0].toInt();
            ins.setParams({{"ID", row}, {"AR", id}, {"Q", q}, {"C", keys[i]}, {"L", locations[i]}, {"R", "R1"},
                           {"D", nm}, {"A", scope.warehouseId}, {"S", scope.branchId}, {"FD", ts.date()},
                           {"HD", ts.time()}, {"TS", ts}, {"LV", lv}});
            ins.execute();
        } else {
            upd.setParams({{"Q", q}, {"LV", lv}, {"ID", row}, {"A", scope.warehouseId}, {"S", scope.branchId}});
            upd.execute();
        }
    }
    tr.commit();
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bench::BenchCompany made = bench::makeCompany(argc, argv, QStringLiteral("vi-import-bench"));
    std::printf("company of %d articles made in %.1f s\n", made.summary.articles, made.seconds);
    const QString &folder = made.folder;
    const db::Attachment &company = made.company;
    const inventory::Scope scope = made.scope;
    QElapsedTimer t;
    t.start();

    QStringList storable;
    for (const db::Row &r : company.startTransaction().query(QStringLiteral(
             "SELECT C.CLAVE_ARTICULO FROM CLAVES_ARTICULOS C JOIN ARTICULOS A ON A.ARTICULO_ID = C.ARTICULO_ID "
             "WHERE A.ES_ALMACENABLE = 'S' AND C.ROL_CLAVE_ART_ID = 17")))
        storable << r[0].toString();

    inventory::RegistrationPolicy policy;
    policy.numbers = text::NumberFormat::invariant();
    ui::ScriptedMessages quiet;
    double perLine[2] = {0, 0};
    const int sizes[2] = {10000, 100000};
    for (int s = 0; s < 2; ++s) {
        const int n = sizes[s];
        QRandomGenerator rng(42);
        QStringList keys, locations;
        QByteArray file;
        for (int i = 0; i < n; ++i) {
            keys << storable[int(rng.bounded(quint32(storable.size())))];
            locations << QStringLiteral("L%1").arg(rng.bounded(20));
            file += inventory::captureLine(keys.back(), QStringLiteral("1"), QStringLiteral("1"), locations.back(),
                                           QStringLiteral("R1"), QStringLiteral("16/12/2026 10:00:00")).toLatin1() + "\r\n";
        }
        const QString capture = folder + QStringLiteral("/captura.txt");
        QFile f(capture);
        f.open(QIODevice::WriteOnly);
        f.write(file);
        f.close();

        clearCounts(company);
        const double floor = floorRun(company, scope, keys, locations);
        clearCounts(company);
        t.restart();
        inventory::CaptureImporter importer(company, scope, policy, quiet);
        auto result = importer.importCaptureText(capture);
        const double import = t.nsecsElapsed() / 1e9;
        if (!result.committed || result.registered != n) {
            std::fprintf(stderr, "import failed: %s\n", quiet.shown.empty() ? "" : qPrintable(quiet.shown.back().text));
            return 1;
        }
        perLine[s] = import / n;
        std::printf("%6d lines: import %.2f s (%.0f lines/s), floor %.2f s, ratio %.2fx\n", n, import, n / import,
                    floor, import / floor);
    }
    std::printf("per-line cost at 100,000 lines / at 10,000 lines: %.2fx\n", perLine[1] / perLine[0]);
    return 0;
}
