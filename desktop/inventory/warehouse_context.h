#pragma once
// The working scope of the main window (warehouse and branch of the company database), the
// values taken from the settings at start-up, and the small services that the windows call:
// a parameter of the scope, whether a warehouse belongs to a branch, the head office, and the
// per-scope data sets that the context switch reopens.
#include "desktop/inventory/company_database.h"
#include "desktop/inventory/login.h"
#include "desktop/inventory/settings_store.h"

#include "db/row.h"
#include "text/flags.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace inventory {

// The Unitech terminal's port and speed as the preferences store them.
struct TerminalPortSettings {
    int port = 0;          // 1 to 15 for "COM1" to "COM15"; 0 until set
    int speedCode = 0;     // 55 "9600", 56 "19200", 57 "38400"; 0 until set
    int portIndex = -1;    // entry of the preferences' port box
    int speedIndex = -1;   // entry of the preferences' speed box
};

class WarehouseContext {
public:
    WarehouseContext(CompanyDatabase &company, SettingsStore &settings, const LoginResults &login);

    int WorkingWarehouseId = 0;
    int WorkingBranchId = 0;
    QString InventoryMode;          // "", "N" closed door, "S" open door
    QString branchUse;              // copy of the login's UsesBranches: "S" / "N"
    TerminalPortSettings terminal;

    bool usesBranches() const { return text::isYes(branchUse); }

    // Start-up: branch use and working branch from the login's results.
    void settleWorkingBranch();
    // Start-up: the stored warehouse, replaced (and stored) by the first warehouse of the
    // working branch with a parameters row when it does not belong to the branch. When the
    // membership cannot be read, the stored warehouse is kept and the setting left as it is.
    void settleWorkingWarehouse();
    // Stores WorkingWarehouseId as the setting ALMACEN_ID.
    bool storeWorkingWarehouse();

    // One column of the scope's QDARVELO_PARAMETROS row as text (empty without a row or for
    // null). The column must be one of the table's: anything else throws db::Error.
    QString ReadWarehouseParameter(const QString &column);
    // False also when the membership cannot be read.
    bool WarehouseBelongsToBranch(int warehouseId, int branchId);
    // True or false as the branch's catalogue says; nothing when it cannot be read.
    std::optional<bool> membership(int warehouseId, int branchId);
    int HeadOfficeBranchId();
    // SUCURSAL_ID of the branch whose name equals `name` ignoring case; 0 when none.
    int branchIdByName(const QString &name);
    void LoadTerminalPortSettings();

    QString warehouseName(int warehouseId);
    // The scope's parameters row (an invalid Row when there is none).
    db::Row parametersRow();
    // The door mode of the scope's "Inicializa" event ("" when there is none).
    QString ReadInventoryMode();
    // The costing methods offered by the comparison, by the ERP's METODO_COSTEO.
    QStringList costingMethods();
    std::vector<db::Row> priceLists();

    // Per-scope data sets.
    std::vector<db::Row> dsPrincipal();
    std::vector<db::Row> dsParams();
    std::vector<db::Row> dsLineasSelComp();
    std::vector<db::Row> dsInexistentes();
    std::vector<db::Row> dsResultado();
    std::vector<db::Row> dsAlmacenes2();

    CompanyDatabase &company() { return m_company; }
    SettingsStore &settings() { return m_settings; }
    const LoginResults &login() const { return m_login; }

private:
    db::Params scope() const;
    db::Transaction &work();

    CompanyDatabase &m_company;
    SettingsStore &m_settings;
    const LoginResults &m_login;
};

} // namespace inventory
