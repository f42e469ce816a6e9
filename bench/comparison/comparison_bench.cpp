// "Mostrar" of the comparison tab (the grid, the tolerances and the rating of every row) for a
// warehouse of 100,000 articles with 100,000 count rows, beside its floor measured in the same
// run: QDARVELO_CONTEOS_VS_TEORICOS with the same inputs, every row fetched and dropped, as a
// plain query tool would. Each run has a fresh copy of the same company; the sides alternate
// which goes first; the median of the pairs is reported with the fastest and slowest run.
// Embedded engine, databases under /tmp.
//
//   bench_comparison [articles] [pairs] [folder]
#include "db/db.h"
#include "desktop/inventory/comparison.h"
#include "erp/erp.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>

namespace {

using text::Decimal;

// The fourteen named inputs of QDARVELO_CONTEOS_VS_TEORICOS; floorRun binds them by name from
// inventory::comparisonParameters, so each name here must match a key that helper produces.
const QString kInputs = QStringLiteral(
    ":V_CONTEO, :V_FECHA_CORTE, :V_EXIS_DIS_ED, :V_ARTICULOS, :V_ABC, :V_CON_DIF_SN, :V_SOLO_REG_SN, "
    ":V_LINEA_ID, :V_GRUPO_ID, :V_ALMACEN_ID, :V_ES_ULTIMO_COSTO, :V_PRECIO_EMPRESA_ID, :V_IMPTO_INCL, "
    ":V_SUCURSAL_ID");

// Both sides build their choices here, so the rule and the bare procedure get the same inputs:
// count 1, a cut-off at the run's fixed `now` and average costing, with the other fields at their
// defaults.
inventory::ComparisonChoices choices(const QDateTime &now)
{
    inventory::ComparisonChoices c;
    c.countText = QStringLiteral("Conteo 1");
    c.cutOff = now;
    c.costing = QStringLiteral("Costo promedio");
    return c;
}

// A side's wall time and the rows it produced; the row counts are printed so a reader can see that
// both sides covered the same rows.
struct Run {
    double seconds = 0;
    int rows = 0;
};

// The tab's "Mostrar" without its widgets.
Run ruleRun(const db::Attachment &company, const inventory::Scope &scope, const QDateTime &now)
{
    // Timing starts before the transaction opens, so the figure covers the start, the three steps
    // and the commit.
    QElapsedTimer t;
    t.start();
    db::Transaction tr = company.startTransaction();
    const inventory::ComparisonResult result = inventory::runComparison(tr, choices(now), scope);
    const inventory::Tolerances tolerances = inventory::readTolerances(tr, scope);
    // The row count comes from the rating, the last step, so it counts only rows that went through
    // the whole chain.
    const inventory::Rating rating = inventory::rateComparison(inventory::ratedRows(result.rows), tolerances);
    tr.commit();
    // nsecsElapsed is in nanoseconds; dividing by 1e9 gives seconds.
    return {t.nsecsElapsed() / 1e9, rating.rows};
}

// The procedure with the same inputs, each row fetched and dropped.
Run floorRun(const db::Attachment &company, const inventory::Scope &scope, const QDateTime &now)
{
    QElapsedTimer t;
    t.start();
    db::Transaction tr = company.startTransaction();
    db::Statement st = tr.prepare(QStringLiteral("SELECT * FROM QDARVELO_CONTEOS_VS_TEORICOS(") + kInputs +
                                  QStringLiteral(")"));
    st.setParams(inventory::comparisonParameters(choices(now), scope));
    st.open();
    int rows = 0;
    // Rows are only fetched and counted, never read, so the floor measures producing and moving
    // rows and nothing more.
    while (st.fetch())
        ++rows;
    st.close();
    tr.commit();
    return {t.nsecsElapsed() / 1e9, rows};
}

// The vector is taken by value, so sorting leaves the caller's order intact. With an odd size the
// middle element is returned; with an even size, the mean of the two middle ones, e.g. {3,1,2,4}
// sorts to 1,2,3,4 and gives (2+3)/2 = 2.5.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int articles = argc > 1 ? std::atoi(argv[1]) : 100000;
    // At least one pair is run, so the median, min_element and max_element always have a value.
    const int pairs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const QString folder =
        argc > 3 ? QString::fromLocal8Bit(argv[3]) : QDir::tempPath() + QStringLiteral("/vi-comparison-bench");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/company.fdb");
    // An old database at the path is removed before a new one is created there.
    QFile::remove(path);

    // One warehouse of `articles` articles with their stock movements; as many count rows,
    // one per storable article and the rest at further locations of the first ones.
    QElapsedTimer t;
    t.start();
    // A fixed `now` keeps the cut-off, the movements and the capture stamps the same from one run
    // to the next.
    const QDateTime now(QDate(2026, 12, 15), QTime(18, 0));
    db::Attachment company = erp::createCompanyDatabase(db::embeddedSysdba(path));
    erp::applyScriptRows(company, erp::moduleScripts());
    erp::DemoOptions options;
    options.articles = articles;
    options.branches = 0;
    options.warehousesPerBranch = 1;
    options.days = 4;
    options.now = now;
    options.pictures = 0;
    const erp::DemoSummary summary = erp::DemoGenerator(options).fill(company);
    const inventory::Scope scope{summary.warehouseIds.value(0), summary.branchIds.value(0)};
    std::printf("company of %d articles (%d stock lines) made in %.1f s\n", summary.articles, summary.stockLines,
                t.nsecsElapsed() / 1e9);

    // The timer is restarted so the count rows are timed apart from building the company.
    t.restart();
    int countRows = 0;
    {
        db::Transaction tr = company.startTransaction();
        const std::vector<db::Row> stored = tr.query(QStringLiteral(
            "SELECT A.ARTICULO_ID, (SELECT FIRST 1 C.CLAVE_ARTICULO FROM CLAVES_ARTICULOS C "
            "WHERE C.ARTICULO_ID = A.ARTICULO_ID ORDER BY C.ARTICULO_ID, C.CLAVE_ARTICULO_ID) FROM ARTICULOS A "
            "WHERE A.ES_ALMACENABLE = 'S' AND A.ESTATUS = 'A' ORDER BY A.ARTICULO_ID"));
        db::Statement row = tr.prepare(QStringLiteral(
            "INSERT INTO QDARVELO_INVENTARIO (ARVELO_ID, ARTICULO_ID, CLAVE, CONTEO1, LOCALIZACION, RESPONSABLE, "
            "ALMACEN_ID, SUCURSAL_ID, FECHA_CAPTURA, HORA_CAPTURA, FECHA_HORA_CAPTURA, CALCULADO) VALUES (:ID, :A, :C, "
            ":Q, :L, 'R1', :ALMACEN_ID, :SUCURSAL_ID, :FD, :HD, :TS, 'N')"));
        row.setParams(inventory::scopeParams(scope));
        // A fixed seed gives every run the same quantities and capture times.
        QRandomGenerator rng(13);
        const int counted = int(stored.size());
        // `counted > 0` stops the loop when there are no storable active articles, which also
        // keeps the modulo below from dividing by zero.
        for (int i = 0; i < articles && counted > 0; ++i) {
            // Past the storable articles, the first ones again at a location of their own.
            const int extra = i - counted;
            // With 90,000 storable articles and 100,000 requested, i = 95,000 gives extra = 5,000:
            // article stored[5000] again, at location "A2" (2 + 5,000/90,000). Only past twice the
            // storable count does the location reach "A3".
            const db::Row &a = stored[size_t(i < counted ? i : extra % counted)];
            // Each capture time falls within the two days before `now`.
            const QDateTime at = now.addSecs(-qint64(rng.bounded(2 * 24 * 3600)));
            row.setParams({{QStringLiteral("ID"), i + 1}, {QStringLiteral("A"), a[0]}, {QStringLiteral("C"), a[1]},
                           {QStringLiteral("Q"), Decimal(qint64(rng.bounded(0, 40)) * 100, 2)},
                           {QStringLiteral("L"), QStringLiteral("A%1").arg(i < counted ? 1 : 2 + extra / counted)},
                           {QStringLiteral("FD"), at.date()},
                           {QStringLiteral("HD"), at.time()}, {QStringLiteral("TS"), at}});
            row.execute();
            ++countRows;
        }
        // The tolerances are set for this scope in the same transaction, so readTolerances in
        // ruleRun finds them on every copy.
        tr.execute(QStringLiteral("UPDATE QDARVELO_PARAMETROS SET TOLERANCIA_A = 5, TOLERANCIA_B = 10, "
                                  "TOLERANCIA_C = 20 WHERE ALMACEN_ID = :ALMACEN_ID AND SUCURSAL_ID = :SUCURSAL_ID"),
                   inventory::scopeParams(scope));
        tr.commit();
    }
    std::printf("%d count rows made in %.1f s\n", countRows, t.nsecsElapsed() / 1e9);
    // The master is detached before any copy is taken from its file.
    company.detach();

    // Each run starts from a byte copy of the master. The old target is removed first, because
    // QFile::copy does not overwrite an existing file.
    auto copy = [&](const QString &name) {
        const QString target = folder + u'/' + name;
        QFile::remove(target);
        QFile::copy(path, target);
        return db::Attachment::attach(db::embeddedSysdba(target));
    };
    std::vector<double> rule, floor, ratio;
    int ruleRows = 0, floorRows = 0;
    // `ours` selects the comparison side. The row counts are overwritten on every run, so the
    // printed counts are those of the last run.
    auto side = [&](bool ours) {
        db::Attachment db = copy(ours ? QStringLiteral("rule.fdb") : QStringLiteral("floor.fdb"));
        const Run r = ours ? ruleRun(db, scope, now) : floorRun(db, scope, now);
        (ours ? rule : floor).push_back(r.seconds);
        (ours ? ruleRows : floorRows) = r.rows;
        db.dropDatabase();
    };
    for (int pair = 0; pair < pairs; ++pair) {
        // Even pairs start with the comparison and odd pairs with the floor, so any advantage of
        // going first or second falls on both sides.
        const bool ruleFirst = pair % 2 == 0;
        side(ruleFirst);
        side(!ruleFirst);
        // The pair's ratio of comparison time to floor time; a value above 1 means the comparison
        // was slower than its floor.
        ratio.push_back(rule.back() / floor.back());
        std::printf("pair %d (%s first): comparison %.2f s, floor %.2f s, ratio %.2fx\n", pair + 1,
                    ruleFirst ? "comparison" : "floor", rule.back(), floor.back(), ratio.back());
    }
    std::printf("comparison of %d rows: median %.2f s (min %.2f, max %.2f)\n", ruleRows, median(rule),
                *std::min_element(rule.begin(), rule.end()), *std::max_element(rule.begin(), rule.end()));
    std::printf("floor of %d rows:      median %.2f s (min %.2f, max %.2f)\n", floorRows, median(floor),
                *std::min_element(floor.begin(), floor.end()), *std::max_element(floor.begin(), floor.end()));
    std::printf("ratio: median %.2fx (min %.2fx, max %.2fx)\n", median(ratio),
                *std::min_element(ratio.begin(), ratio.end()), *std::max_element(ratio.begin(), ratio.end()));
    QFile::remove(path);
    return 0;
}
