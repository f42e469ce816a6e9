// Filling a company with the demo generator (10,000 and 100,000 articles), beside the floor:
// the same number of rows inserted by one prepared statement in one transaction into a plain
// table of an empty company. Each side starts from a fresh copy of the same empty company at
// the same path, in rounds whose order rotates (bench/support/paired_runs.h); rows per second.
// Databases are made by the embedded engine under /tmp.
//
//   erp_demo_bench [rounds]      (3)
#include "db/db.h"
#include "erp/erp.h"

#include <QDir>
#include <QTemporaryDir>

#include "paired_runs.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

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

} // namespace

int main(int argc, char **argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/vi-bench-XXXXXX"));
    const QString master = dir.path() + QStringLiteral("/empty.fdb");
    const QString work = dir.path() + QStringLiteral("/EMPRESA.fdb");
    {
        db::Attachment company = erp::createCompanyDatabase(db::embeddedSysdba(master));
        erp::installModule(company);
        company.detach();
    }
    for (const int articles : {10000, 100000}) {
        erp::DemoOptions options;
        options.articles = articles;
        options.branches = 2;
        erp::DemoSummary summary;
        auto fill = [&] {
            bench::freshCopy(master, work);
            db::Attachment company = db::Attachment::attach(db::embeddedSysdba(work));
            const auto start = std::chrono::steady_clock::now();
            summary = erp::DemoGenerator(options).fill(company);
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            company.detach();
            return s;
        };
        fill(); // the rows the floor writes
        const std::int64_t rows = summary.rows;
        std::printf("\n%d articles: %lld rows\n", summary.articles, static_cast<long long>(rows));
        bench::PairedRuns(rounds, {{"demo generator", [&](int) { return double(rows) / fill(); }},
                                   {"floor: one prepared INSERT",
                                    [&](int) {
                                        bench::freshCopy(master, work);
                                        db::Attachment company = db::Attachment::attach(db::embeddedSysdba(work));
                                        const double s = floorSeconds(company, rows);
                                        company.detach();
                                        return double(rows) / s;
                                    }}})
            .print("rows/s");
    }
    return 0;
}
