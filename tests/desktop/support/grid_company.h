#pragma once
// A company on the embedded engine seen from the desk: the inventory module, warehouses 10
// and 11, two lines, articles of every tracking kind, the parameters row of scope 10/1, and
// the main window's company connection and working scope (10/1) over it.
#include "desktop/inventory/company_database.h"
#include "desktop/inventory/login.h"
#include "desktop/inventory/settings_store.h"
#include "desktop/inventory/warehouse_context.h"

#include "db/attachment.h"
#include "db/transaction.h"
#include "text/decimal.h"

#include <QString>
#include <optional>

namespace admingrid {

// Articles of the company (key, line, ABC, tracking):
//   1001 "T100"  line "Ferretería", ABC "A", untracked
//   1002 "PIN"   line "Pinturas",   ABC "B", lots
//   1003 "TAL"   line "Ferretería", no LIBRES_ARTICULOS row, serials
//   1004 "CAJA"  no line,           ABC "C", untracked
struct CountRow {
    int articleId = 1001;
    QString key = QStringLiteral("T100");
    QString location;
    QString responsible;
    std::optional<QString> count1, count2, count3;   // NUMERIC texts ("2.50")
    QString erpLocation;
    int warehouseId = 10;
    int branchId = 1;
};

class Desk {
public:
    Desk();
    ~Desk();

    QString folder;      // scratch folder: the database and the settings file
    db::Attachment db;   // for the test's own writes and checks
    inventory::CompanyDatabase company;
    inventory::SettingsStore settings;
    inventory::LoginResults login;
    inventory::WarehouseContext context;

    void exec(const QString &sql, const db::Params &params = {}) const;
    db::Row one(const QString &sql, const db::Params &params = {}) const;
    int scalar(const QString &sql, const db::Params &params = {}) const;

    int addCount(const CountRow &row) const;
    // A lot (TIPO "L", with its quantity row) or serial (TIPO "S") of a count row.
    void addTracked(int countRowId, const QString &type, const QString &code) const;
    void setParameters(const QString &column, const QString &value) const;
    void setClosed(bool count1, bool count2, bool count3) const;
    // The "Inicializa" event of scope 10/1 with the door mode.
    void startInventory(const QString &doorMode = QStringLiteral("N")) const;
};

} // namespace admingrid
