#pragma once
// TfmPrincipal: the main window. It owns the company database connection once the login has
// connected it, checks the database at start-up, settles the working branch and warehouse,
// and reopens the per-scope data sets whenever the scope changes. The life of the scope's
// inventory (its start, the close boxes, the supervisor password, the elapsed time, the
// reset) is InventoryLifeActions, which the window's menus and tabs are wired to. Its first
// tab is the administration grid with the capture imports, its fourth the result and the
// ERP document.
#include "desktop/inventory/company_database.h"
#include "desktop/inventory/count_grid.h"
#include "desktop/inventory/login.h"
#include "desktop/inventory/report_printing.h"
#include "desktop/inventory/result_calculation.h"
#include "desktop/inventory/settings_store.h"
#include "desktop/inventory/warehouse_context.h"
#include "desktop/ui/inventory_life_actions.h"
#include "desktop/ui/preferences_dialog.h"

#include "db/rows_model.h"

#include <QMainWindow>
#include <functional>
#include <memory>

class QAbstractButton;
class QCheckBox;
class QLabel;

namespace Ui {
class TfmPrincipal;
}

namespace desktopui {

class AdministrationTab;
class ReportActions;
class TfmInformacion;
class CountGridModel;
class ComparisonTab;
class DeviceExportActions;
class ResultTab;
class TfmMovimientos;
class TformCambiarAlmacen;
class TfmIndicadores;
class TfmFicha;
class TfmLotes;
class TfmNumerosSerie;
class TfmSeriesCuadre;
class TfmAsignaInexist;
class TfmLineas;

class TfmPrincipal : public QMainWindow, public PreferencesHost {
    Q_OBJECT
public:
    TfmPrincipal(inventory::CompanyDatabase &company, inventory::SettingsStore &settings,
                 inventory::LoginResults &results, inventory::Login &login,
                 QWidget *parent = nullptr);
    ~TfmPrincipal() override;

    // Shows the window and runs its start-up (once).
    void showAndStart();
    // The start-up; false when a check failed (the program is then told to end).
    bool startUp();

    void OpenWarehouseContext() override;
    QString ReadWarehouseParameter(const QString &column);
    bool WarehouseBelongsToBranch(int warehouseId, int branchId);
    int HeadOfficeBranchId();
    void LoadTerminalPortSettings();
    void RefreshCountGrid();
    void RefreshUnknownKeys();

    // The inventory's life of the working scope: its start, close boxes, supervisor check,
    // elapsed time and reset.
    InventoryLifeActions &inventoryLife() { return *m_life; }
    bool supervisorCheckFor(const inventory::Scope &scope, const QString &requestFlag) override;
    // The door mode on the window's own controls: its label, the elapsed time and the menus.
    void showInventoryMode(const QString &mode);
    // The result tab (after "Eliminar partidas").
    void ShowResultTab();

    // Prints and the report centre.
    void BitBtn7Click();                     // "Imprimir Visor" of the administration grid
    void BitBtn11Click();                    // ... of the unmatched keys
    void BitBtn6Click();                     // ... of the result
    void BitBtn10Click();                    // ... of the comparison
    void Artculosnoacero1Click();            // "Artículos no contados"
    void Generarhojasdetrabajo1Click();      // "Lista de artículos considerados en el inventario"
    void Procesotomadeinventario1Click();    // "Eventos toma de inventario"
    // "Modificar Reportes del Sistema": switches the report design mode.
    void MododeReporteador1Click();
    // The hidden "Reporteador": starts the report centre with this session's user.
    void Reporteador1Click();
    ReportActions &reports() { return *m_reports; }
    // The inputs of the last comparison with the theoretical stock (the comparison print
    // reruns them).
    void setLastComparison(const inventory::ComparisonInputs &inputs) { m_lastComparison = inputs; }
    TfmInformacion &aboutWindow() { return *m_about; }

    // Set by the login.
    void setConnectionStatus(const inventory::ConnectionStatus &status);
    void setBranchLabel(const QString &text) override;

    // Menu entries of this window.
    void preferencesClicked();
    void assignBranchClicked();
    // "Cambiar almacén".
    void openWarehouseSwitch();
    // "Cambiar líneas": the lines dialog for the working warehouse.
    void BitBtn18Click();

    inventory::WarehouseContext &context() override { return m_context; }
    void preferencesSaved(const inventory::PreferencesRow &row) override;
    inventory::CompanyDatabase &company() { return m_company; }
    Ui::TfmPrincipal &form() { return *m_ui; }
    QLabel *statusPanel(int index) const;
    // The Pocket PC folder (the preferences' folder field).
    QString pocketPcFolder() const;
    AdministrationTab &administration() { return *m_admin; }
    // The device exports of "Herramientas".
    DeviceExportActions &deviceExports() { return *m_devices; }
    // "Descargar e importar archivo de Unitech.": the terminal download dialog, modal, whose
    // Data.txt goes through the capture import.
    void openTerminalDownload();
    ResultTab &results() { return *m_result; }
    ComparisonTab &comparison() { return *m_comparison; }
    TfmMovimientos &movements() { return *m_movements; }
    TformCambiarAlmacen &warehouseSwitch() { return *m_switch; }
    TfmLineas &linesDialog() { return *m_lines; }
    TfmIndicadores &indicators() { return *m_indicators; }
    // "Indicadores del inventario".
    void IndicadoresClick();
    CountGridModel &countModel();
    db::RowsModel &unknownKeysModel() { return m_unknownModel; }
    db::RowsModel &resultModel();
    db::RowsModel &linesModel();
    TfmPreferencias &preferences() { return *m_preferences; }
    TfmFicha &countRecord() { return *m_ficha; }
    TfmLotes &lotsForm() { return *m_lots; }
    TfmNumerosSerie &serialsForm() { return *m_serials; }
    TfmSeriesCuadre &serialReconciliation() { return *m_seriesCuadre; }
    TfmAsignaInexist &assignUnknown() { return *m_assign; }
    // "Modificar" of the unmatched keys and a double click on their grid: the assignment
    // dialog on the current row.
    void assignUnknownClicked();
    // "Eliminar" of the unmatched keys: the current row, after the question.
    void deleteUnknownClicked();
    // A click on a title of the unmatched keys' grid sorts it (the shared direction flag).
    void unknownTitleClicked(int section);
    QCheckBox *closeBox(int count) const;

signals:
    // Closing the window, or a failed start-up check: the program ends.
    void endRequested();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void wireEntries();
    void tabChanged(int index);
    void applyTerminalIndexes();
    void openPreferences();
    // RefreshUnknownKeys, its database error reported.
    void reloadUnknownKeys();

    std::unique_ptr<Ui::TfmPrincipal> m_ui;
    inventory::CompanyDatabase &m_company;
    inventory::SettingsStore &m_settings;
    inventory::LoginResults &m_results;
    inventory::WarehouseContext m_context;
    QLabel *m_panel0;
    QLabel *m_panel1;
    bool m_started = false;
    inventory::TitleSortFlag m_sortFlag;
    AdministrationTab *m_admin;
    std::unique_ptr<InventoryLifeActions> m_life;
    ResultTab *m_result;
    DeviceExportActions *m_devices;
    db::RowsModel m_unknownModel;
    ComparisonTab *m_comparison;
    std::unique_ptr<TfmMovimientos> m_movements;
    std::unique_ptr<TformCambiarAlmacen> m_switch;
    std::unique_ptr<TfmLineas> m_lines;
    std::unique_ptr<TfmIndicadores> m_indicators;
    std::unique_ptr<TfmPreferencias> m_preferences;
    std::unique_ptr<TfmFicha> m_ficha;
    std::unique_ptr<TfmLotes> m_lots;
    std::unique_ptr<TfmNumerosSerie> m_serials;
    std::unique_ptr<TfmSeriesCuadre> m_seriesCuadre;
    std::unique_ptr<TfmAsignaInexist> m_assign;
    std::unique_ptr<TfmInformacion> m_about;
    ReportActions *m_reports;
    inventory::ComparisonInputs m_lastComparison;
    void printRequest(const std::function<inventory::ReportRequest()> &request);
    void setPrintCaptions(const QString &caption);
};

} // namespace desktopui
