/*
 * Builds the company every benchmark runs on. `embedded` turns an embedded SYSDBA connection into
 * one with the page buffers and forced writes set from the environment, and `makeCompany` creates
 * a fresh database file, adds the module rows, fills in the demo data and records the scope and
 * how long all of it took.
 */
#include "bench_company.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdlib>

namespace bench {

db::ConnectParams embedded(const QString &path)
{
    db::ConnectParams p = db::embeddedSysdba(path);
    // qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number, and a count
    // of 0 adds no buffers tag to the DPB, so the engine's default stays.
    p.pageBuffers = qEnvironmentVariableIntValue("VI_BENCH_BUFFERS");
    if (qEnvironmentVariableIsSet("VI_BENCH_ASYNC"))
        p.forcedWrites = 0;
    return p;
}

BenchCompany makeCompany(int argc, char **argv, const QString &folderName, erp::DemoOptions options)
{
    BenchCompany b;
    options.articles = argc > 1 ? std::atoi(argv[1]) : 100000;
    options.branches = 0;
    b.folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath() + u'/' + folderName;
    QDir().mkpath(b.folder);
    const QString path = b.folder + QStringLiteral("/company.fdb");
    // Removed first because creating a Firebird database fails when the file already exists.
    QFile::remove(path);

    QElapsedTimer t;
    t.start();
    b.company = erp::createCompanyDatabase(embedded(path));
    erp::applyScriptRows(b.company, erp::moduleScripts());
    b.summary = erp::DemoGenerator(options).fill(b.company);
    // QList::value(0) gives a default id for an empty list, so a demo without branches still
    // yields a scope.
    b.scope = inventory::Scope{b.summary.warehouseIds.value(0), b.summary.branchIds.value(0)};
    b.seconds = t.nsecsElapsed() / 1e9;
    return b;
}

} // namespace bench
