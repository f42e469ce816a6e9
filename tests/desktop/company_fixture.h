#pragma once
// A company database on the embedded engine (no login is the subject), with helpers to add
// warehouses, branches, catalogues and parameters rows.
#include "desktop/inventory/company_database.h"

#include "db/attachment.h"

#include <QList>
#include <QString>

namespace desktoptest {

// moduleVersion: 0 leaves the inventory module out; otherwise it is installed up to it.
db::Attachment createEmbeddedCompany(const QString &path, int moduleVersion = INT_MAX);

void exec(const db::Attachment &company, const QString &sql, const db::Params &params = {});
int addWarehouse(const db::Attachment &company, const QString &name);
// The branch's ALMACENES catalogue holds the warehouses (created when missing).
void addToWarehouseCatalogue(const db::Attachment &company, int branchId, const QList<int> &warehouses);
void addParameters(const db::Attachment &company, int warehouseId, int branchId,
                   const QString &discretos = QStringLiteral("N"), const QString &porLinea = QStringLiteral("N"));
// Drops the procedures that depend on `object` (a table, or a table's column), so that the
// object itself can be dropped.
void dropDependentProcedures(const db::Attachment &company, const QString &object,
                             const QString &column = {});

} // namespace desktoptest
