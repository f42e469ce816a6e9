#pragma once
// The company databases of the tests, on the embedded engine (no login is the subject): made
// from erp/ with the inventory module, and the helpers that add warehouses, branch
// catalogues and parameters rows to them. The scenario fixtures of the test folders build on
// these (and on erp_fixture.h when a whole ERP data folder is needed).

#include "db/attachment.h"
#include "db/transaction.h"

#include <QList>
#include <climits>
#include <QString>

namespace testenv {

// moduleVersion: 0 leaves the inventory module out; otherwise it is installed up to it.
db::Attachment createEmbeddedCompany(const QString &path, int moduleVersion = INT_MAX);
// Warehouses 10 "General" and 11 "Otro" (committed).
void addTestWarehouses(const db::Attachment &company);
// A company at `path` with the module installed from its script rows (as the connection tool
// installs it) and the test warehouses.
db::Attachment moduleCompany(const QString &path);
// A fresh moduleCompany() in the scratch folder with the test articles of article_fixture.h
// (1001 named "Tornillo ’3/8’").
db::Attachment inventoryCompany();

// One statement, one row of a query, and its first column as a number (0 without a row),
// each in a transaction of its own, committed.
void exec(const db::Attachment &company, const QString &sql, const db::Params &params = {});
db::Row queryOne(const db::Attachment &company, const QString &sql, const db::Params &params = {});
int scalar(const db::Attachment &company, const QString &sql, const db::Params &params = {});
int addWarehouse(const db::Attachment &company, const QString &name);
// The branch's ALMACENES catalogue holds the warehouses (created when missing).
void addToWarehouseCatalogue(const db::Attachment &company, int branchId, const QList<int> &warehouses);
void addParameters(const db::Attachment &company, int warehouseId, int branchId,
                   const QString &discretos = QStringLiteral("N"), const QString &porLinea = QStringLiteral("N"));
// Drops the procedures that depend on `object` (a table, or a table's column), so that the
// object itself can be dropped.
void dropDependentProcedures(const db::Attachment &company, const QString &object,
                             const QString &column = {});

} // namespace testenv
