#pragma once
// The life of the working scope's inventory as the main window offers it: the start dialog,
// the close boxes of counts 1 to 3 with the lots and serials check that guards each close,
// the supervisor password of the guarded actions, the door mode and the elapsed time with
// its timer, the event writer, the list dialog of the ERP document's checks, the reset, and
// the choice of the working branch. The rules are inventory/inventory_life; this class runs
// them on the working scope, answers through Messages and its own dialogs, and tells the
// main window what to show by its signals.
#include "desktop/inventory/erp_document.h"
#include "desktop/inventory/inventory_life.h"
#include "desktop/inventory/login.h"
#include "desktop/inventory/result_calculation.h"
#include "desktop/inventory/warehouse_context.h"

#include <QColor>
#include <QObject>
#include <QTimer>
#include <memory>

class QWidget;

namespace desktopui {

class AdministrationTab;
class TfmIniciaInv;
class TfrmPassword;
class TfmSeguimiento;

class InventoryLifeActions : public QObject {
    Q_OBJECT
public:
    // `admin` holds the close boxes and the count grid; `dialogParent` owns the dialogs.
    InventoryLifeActions(inventory::WarehouseContext &context, inventory::Login &login, AdministrationTab &admin,
                         QWidget *dialogParent, QObject *parent = nullptr);
    ~InventoryLifeActions() override;

    // The working scope's rules (their own transactions on the company database).
    inventory::Scope workingScope() const;
    inventory::InventoryLife life() const;
    // What the result and document rules take from the working scope.
    inventory::ResultContext resultContext() const;

    // The window's start-up: the elapsed-time timer's first interval and no door mode yet.
    void startUp();
    // Reads the door mode into InventoryMode and applies it (timer, start dialog, the
    // administration tab; the main window's own controls by inventoryModeApplied).
    void ApplyInventoryModeUI();
    void ShowElapsedTime();
    void Timer1Timer();
    // The event writer of the program (the first occurrence stays; never throws).
    inventory::EventWrite RecordEvent(const QString &name, const QString &description);
    bool CheckTrackedCounts(int count);
    // The supervisor check of an action of the working scope: true when it may go on; false
    // after "La contraseña es inválida." (or after the message of a database error).
    bool supervisorCheck(const QString &requestFlag);
    bool supervisorCheckFor(const inventory::Scope &scope, const QString &requestFlag);
    // The password-accepted flag the dialog leaves.
    bool passwordAccepted() const { return m_passwordAccepted; }

    void BitBtn19Click();                    // "Inicio"
    void dbConteoCerradoClick(int count);    // the close boxes 1..3
    // "Inicializar tablas" (also offered after the ERP document); true when it reset.
    bool Inicializartabla1Click();
    void Slolectura1Click();                 // "Sólo lectura"
    // The colour of the administration grid's cells of `column`: the open count's column is
    // painted clMoneyGreen (by the boxes' states); other columns give an invalid colour.
    QColor dbPrincipalCalcCellColors(const QString &column) const;
    // The close boxes show the scope's stored flags, enabled in their order.
    void reloadParams();
    // The ERP document's check: TfmSeguimiento, modal, with its lines and rows to delete.
    void showDocumentCheck(const inventory::DocumentCheck &check);
    // "Asignar sucursal de la operación": the login's branch choice again; with branches the
    // working branch becomes the chosen one. The branch label's text ("" without branches).
    QString assignBranch();

    QTimer &Timer1() { return m_timer1; }
    TfmIniciaInv &startDialog() { return *m_startDialog; }
    TfrmPassword &passwordDialog() { return *m_password; }
    TfmSeguimiento &trackedList() { return *m_tracked; }

signals:
    // The door mode was read ("", "N" or "S"): the main window's label, elapsed time and menus.
    void inventoryModeApplied(const QString &mode);
    // The elapsed-time label's new text (emptied by the reset).
    void elapsedTextChanged(const QString &text);
    // The scope was reset (the unmatched keys reload).
    void scopeReset();
    // "Eliminar partidas" of the list dialog deleted its rows (the result tab is shown again).
    void trackedRowsDeleted();

private:
    bool askPassword(const inventory::InventoryLife &life);

    inventory::WarehouseContext &m_context;
    inventory::Login &m_login;
    AdministrationTab &m_admin;
    QTimer m_timer1;
    bool m_passwordAccepted = false;
    std::unique_ptr<TfmIniciaInv> m_startDialog;
    std::unique_ptr<TfrmPassword> m_password;
    std::unique_ptr<TfmSeguimiento> m_tracked;
};

} // namespace desktopui
