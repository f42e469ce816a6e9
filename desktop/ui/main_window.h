#pragma once
// TfmPrincipal: the main window. It owns the company database connection once the login has
// connected it, checks the database at start-up, settles the working branch and warehouse,
// reopens the per-scope data sets whenever the scope changes, and carries the life of the
// scope's inventory: its start, the close boxes of counts 1 to 3, the supervisor password
// of the guarded actions, the elapsed time and the reset. Its first tab is the
// administration grid with the capture imports, its fourth the result and the ERP document.
#include "desktop/inventory/company_database.h"
#include "desktop/inventory/count_grid.h"
#include "desktop/inventory/inventory_life.h"
#include "desktop/inventory/login.h"
#include "desktop/inventory/report_printing.h"
#include "desktop/inventory/result_calculation.h"
#include "desktop/inventory/settings_store.h"
#include "desktop/inventory/warehouse_context.h"
#include "desktop/ui/preferences_dialog.h"

#include "db/rows_model.h"

#include <QColor>
#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <memory>

class QAbstractButton;
class QCheckBox;
class QLabel;

namespace db {
class Error;
}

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
class TfmIniciaInv;
class TfrmPassword;
class TfmSeguimiento;
class TfmFicha;
class TfmLotes;
class TfmNumerosSerie;
class TfmSeriesCuadre;
class TfmAsignaInexist;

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

    // The inventory's life.
    // The working scope's rules (its own transactions on the company database).
    inventory::InventoryLife life() const;
    inventory::Scope workingScope() const;
    // Reads the door mode into InventoryMode and adapts the window.
    void ApplyInventoryModeUI();
    void ShowElapsedTime();
    // The event writer of the program (the first occurrence stays; never throws).
    inventory::EventWrite RecordEvent(const QString &name, const QString &description);
    bool CheckTrackedCounts(int count);
    // The supervisor check of an action of the working scope: true when it may go on; false
    // after "La contraseña es inválida.".
    bool supervisorCheck(const QString &requestFlag);
    bool supervisorCheckFor(const inventory::Scope &scope, const QString &requestFlag) override;
    // The password-accepted flag the dialog leaves.
    bool passwordAccepted() const { return m_passwordAccepted; }

    // Handlers of the inventory's life.
    void BitBtn19Click();                    // "Inicio"
    void dbConteoCerradoClick(int count);    // the close boxes 1..3
    // "Inicializar tablas" (also offered after the ERP document); true when it reset.
    bool Inicializartabla1Click();
    void Timer1Timer();
    void Slolectura1Click();                 // "Sólo lectura"
    // The colour of the administration grid's cells of `column`: the open count's column is
    // painted clMoneyGreen (by the boxes' states); other columns give an invalid colour.
    QColor dbPrincipalCalcCellColors(const QString &column) const;
    // The result tab (after "Eliminar partidas").
    void ShowResultTab();
    // What the result and document rules take from this window (the working scope).
    inventory::ResultContext resultContext() const;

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

    inventory::WarehouseContext &context() override { return m_context; }
    void preferencesSaved(const inventory::PreferencesRow &row) override;
    inventory::CompanyDatabase &company() { return m_company; }
    Ui::TfmPrincipal &form() { return *m_ui; }
    QLabel *statusPanel(int index) const;
    QTimer &Timer1() { return m_timer1; }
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
    TfmIndicadores &indicators() { return *m_indicators; }
    // "Indicadores del inventario".
    void IndicadoresClick();
    CountGridModel &countModel();
    db::RowsModel &unknownKeysModel() { return m_unknownModel; }
    db::RowsModel &resultModel();
    db::RowsModel &linesModel();
    TfmPreferencias &preferences() { return *m_preferences; }
    TfmIniciaInv &startDialog() { return *m_startDialog; }
    TfrmPassword &passwordDialog() { return *m_password; }
    TfmSeguimiento &trackedList() { return *m_tracked; }
    TfmFicha &countRecord() { return *m_ficha; }
    TfmLotes &lotsForm() { return *m_lots; }
    TfmNumerosSerie &serialsForm() { return *m_serials; }
    TfmSeriesCuadre &serialReconciliation() { return *m_seriesCuadre; }
    TfmAsignaInexist &assignUnknown() { return *m_assign; }
    // "Modificar" of the unmatched keys and a double click on their grid: the assignment
    // dialog on the current row.
    void assignUnknownClicked();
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
    void wirePlaceholder(QAction *action);
    void wirePlaceholder(QAbstractButton *button);
    void reloadParams();
    void tabChanged(int index);
    void applyTerminalIndexes();
    void openPreferences();
    void reportError(const db::Error &error);
    bool askPassword(const inventory::InventoryLife &life);

    std::unique_ptr<Ui::TfmPrincipal> m_ui;
    inventory::CompanyDatabase &m_company;
    inventory::SettingsStore &m_settings;
    inventory::LoginResults &m_results;
    inventory::Login &m_login;
    inventory::WarehouseContext m_context;
    QLabel *m_panel0;
    QLabel *m_panel1;
    QTimer m_timer1;
    bool m_started = false;
    bool m_passwordAccepted = false;
    inventory::TitleSortFlag m_sortFlag;
    AdministrationTab *m_admin;
    ResultTab *m_result;
    DeviceExportActions *m_devices;
    db::RowsModel m_unknownModel;
    ComparisonTab *m_comparison;
    std::unique_ptr<TfmMovimientos> m_movements;
    std::unique_ptr<TformCambiarAlmacen> m_switch;
    std::unique_ptr<TfmIndicadores> m_indicators;
    std::unique_ptr<TfmPreferencias> m_preferences;
    std::unique_ptr<TfmIniciaInv> m_startDialog;
    std::unique_ptr<TfrmPassword> m_password;
    std::unique_ptr<TfmSeguimiento> m_tracked;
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
