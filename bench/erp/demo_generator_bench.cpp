// Time to fill a company with the demo generator (100,000 articles by default), beside the
// floor: the same number of rows inserted by one prepared statement in one transaction into a
// plain table of the same database. Databases are made by the embedded engine under /tmp.
//
//   erp_demo_bench [--benchmark_filter=...]
#include "db/db.h"
#include "erp/erp.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

double floorSeconds(const db::Attachment &company, std::int64_t rows)
{
    {
        db::Transaction ddl = company.startTransaction();
        ddl.executeRaw(QStringLiteral("CREATE TABLE PISO (ID INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(200), "
                                      "CLAVE VARCHAR(20), CANTIDAD NUMERIC(18,5), FECHA TIMESTAMP, REF INTEGER)"));
        ddl.commit();
    }
    const auto start = std::chrono::steady_clock::now();
    db::Transaction tx = company.startTransaction();
    db::Statement ins = tx.prepare(QStringLiteral("INSERT INTO PISO (ID, NOMBRE, CLAVE, CANTIDAD, FECHA, REF) "
                                                  "VALUES (:ID, :NOMBRE, :CLAVE, :CANTIDAD, :FECHA, :REF)"));
    const QDateTime now = QDateTime::currentDateTime();
    for (std::int64_t i = 0; i < rows; ++i) {
        ins.set(QStringLiteral("ID"), static_cast<long long>(i + 1));
        ins.set(QStringLiteral("NOMBRE"), QStringLiteral("Tornillo galvanizado 1/4\" Ferrotek %1").arg(i));
        ins.set(QStringLiteral("CLAVE"), QStringLiteral("TOR-%1").arg(i, 6, 10, QLatin1Char('0')));
        ins.set(QStringLiteral("CANTIDAD"), db::Decimal(i % 1000, 0));
        ins.set(QStringLiteral("FECHA"), now);
        ins.set(QStringLiteral("REF"), static_cast<long long>(i % 5000));
        ins.execute();
    }
    tx.commit();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DemoCompany(benchmark::State &state)
{
    erp::DemoSummary summary;
    double generator = 0;
    double floor = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vi-bench-XXXXXX"));
        db::Attachment company = erp::createCompanyDatabase(db::embeddedSysdba(dir.path() + QStringLiteral("/EMPRESA.fdb")));
        erp::installModule(company);
        erp::DemoOptions options;
        options.articles = int(state.range(0));
        options.branches = 2;
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        summary = erp::DemoGenerator(options).fill(company);
        generator = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        floor = floorSeconds(company, summary.rows);
        company.dropDatabase();
        state.ResumeTiming();
    }
    state.counters["articles"] = double(summary.articles);
    state.counters["rows"] = double(summary.rows);
    state.counters["generator_s"] = generator;
    state.counters["generator_rows_per_s"] = double(summary.rows) / generator;
    state.counters["floor_s"] = floor;
    state.counters["floor_rows_per_s"] = double(summary.rows) / floor;
}

BENCHMARK(BM_DemoCompany)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
