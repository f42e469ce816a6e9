#pragma once
// The company a benchmark runs on: demo articles in company.fdb on the embedded engine, in a
// folder under /tmp, made the same way for every benchmark so that their figures compare.
//
//   <bench> [articles] [folder]      (100,000 articles and <temp>/<folder name> by default)
//
// VI_BENCH_BUFFERS sets the attachment's page buffers and VI_BENCH_ASYNC turns forced writes
// off, for trying the engine's settings.
#include "db/db.h"
#include "erp/erp.h"
#include "inventory/scope.h"

#include <QString>

namespace bench {

db::ConnectParams embedded(const QString &path);

struct BenchCompany {
    QString folder;
    db::Attachment company;
    erp::DemoSummary summary;
    inventory::Scope scope;    // the first warehouse of the head office
    double seconds = 0;        // making it took
};

// Makes the company afresh (the articles and folder from the command line); `options` gives
// the rest of the demo data (without branches).
BenchCompany makeCompany(int argc, char **argv, const QString &folderName, erp::DemoOptions options = {});

} // namespace bench
