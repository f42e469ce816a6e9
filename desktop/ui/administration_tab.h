#pragma once
// The tab "Administración del Inventario" of the main window: the count rows of the working
// scope in the grid dbPrincipal under the filters of "Filtros del Visor", with add, modify,
// delete, delete shown, refresh, in-place editing of the open count, sort by column title,
// the lots and serials of a row, the close-count boxes and the two capture buttons.
#include "desktop/inventory/count_grid.h"
#include "desktop/inventory/warehouse_context.h"

#include "desktop/ui/capture_import_actions.h"
#include "desktop/ui/count_grid_model.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QMenu;

namespace Ui {
class AdministrationTab;
}

namespace desktopui {

class AdministrationTab : public QWidget {
    Q_OBJECT
public:
    AdministrationTab(inventory::WarehouseContext &context, QWidget *parent = nullptr);
    ~AdministrationTab() override;

    // The supervisor check of "Editar" and of the two deletions (request flag EDITARCONTEOS),
    // the main window's InventoryLifeActions::supervisorCheck: true when the action may go on;
    // it shows its own refusal ("La contraseña es inválida."). Without one, those actions do
    // nothing.
    std::function<bool(const QString &requestFlag)> supervisorCheck;

    // The capture import entry points (menu items call its slots; its startInventory and
    // openTerminalDownload are the main window's).
    CaptureImportActions &imports() { return *m_imports; }
    inventory::CountGrid &rules() { return m_grid; }
    CountGridModel &model() { return m_model; }
    // The widgets, for tests: the owner goes through the methods of this class.
    Ui::AdministrationTab &form() { return *m_ui; }
    QCheckBox *closeBox(int count) const;
    const inventory::CountGridView &view() const { return m_view; }
    // One sort flag for every title click of the main window's grids; the tab's own one
    // until the main window hands its shared flag.
    void setTitleSortFlag(inventory::TitleSortFlag *flag) { m_sortFlag = flag ? flag : &m_ownSortFlag; }
    void setNumberFormat(const text::NumberFormat &format);

    inventory::CountGridFilters filters() const;
    // The grid filters after an import: the last line's location and responsible.
    void setLocationResponsibleFilters(const QString &location, const QString &responsible);
    // ARVELO_ID of the selected row (0 when none).
    int selectedRowId() const;
    // Selects the row of an id; false when the grid does not show it.
    bool selectRowId(int rowId);
    bool isEditing() const { return m_model.editableColumn().has_value(); }
    // The caption of "Imprimir Visor" (the report design mode changes it).
    void setPrintCaption(const QString &caption);

signals:
    // The first status panel's text after each refresh.
    void statusTextChanged(const QString &text);
    // "Cambiar líneas" of the main window: enabled when the scope's POR_LINEA is "S".
    void changeLinesEnabledChanged(bool enabled);
    // After each refresh of the grid.
    void refreshed();
    // What the tab asks of its owner, who opens the forms (unconnected, the entry does
    // nothing): the record form on "Agregar"
    // and on "Modificar" of a row id, the lots or the serials form of a grid row, a click on
    // a close-count box (count 1 to 3), and "Imprimir Visor". The owner's handling is done
    // when the signal returns (direct connections): the grid then reloads.
    void countRecordForNewRequested();
    void countRecordForEditRequested(int rowId);
    void lotsRequested(const db::Row &row);
    void serialsRequested(const db::Row &row);
    void closeBoxClicked(int count);
    void printRequested();

public slots:
    // Reopens the grid for the scope and the filters; shows this tab.
    void RefreshCountGrid();
    // The tab is shown (TabSheet1Show): refresh, close boxes, focus, line list, enabling.
    void TabSheet1Show();
    // Reloads the scope's parameters into the close-count boxes (their ticks).
    void reloadParameters();
    // Which close-count boxes may be clicked, by their ticks.
    void enableCloseBoxes();
    // The door mode's effect on the tab: "Editar" with its hint and the Unitech download
    // are not offered in an open-door inventory; the Pocket PC import always is.
    void applyInventoryMode(const QString &mode);
    // Reopens the line filter's list (LINEAS_ARTICULOS by name).
    void reloadLineFilter();

    void addClicked();                 // "Agregar"
    void modifyClicked();              // "Modificar"
    void DeleteSelectedCountRow();     // "Eliminar el registro seleccionado en el visor"
    void DeleteShownCountRows();       // "Eliminar todos los registros mostrados en el visor"
    void refreshClicked();             // "Actualizar"
    void lotsSerialsClicked();         // lots/serials "Modificar"
    void editClicked();                // pop-up "Editar"
    void readOnlyClicked();            // pop-up "Sólo lectura"
    void titleClicked(int section);    // a column title

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void wire();
    void applyView();
    void reloadAndReturnTo(int rowId);
    void showThisTab();
    void updateAbcColour();
    bool writeCount(int row, inventory::CountColumn column, const QString &text);
    // The owner's supervisor check of request flag `flag`: true when the action may go on.
    bool supervisorAllows(const QString &flag);

    std::unique_ptr<Ui::AdministrationTab> m_ui;
    inventory::WarehouseContext &m_context;
    inventory::CountGrid m_grid;
    CountGridModel m_model;
    inventory::CountGridView m_view;
    std::vector<db::Row> m_params;
    inventory::TitleSortFlag m_ownSortFlag;
    inventory::TitleSortFlag *m_sortFlag = &m_ownSortFlag;
    CaptureImportActions *m_imports;
    QMenu *m_popup;
    QAction *m_edit;
    QAction *m_readOnly;
    bool m_switchingToThisTab = false;
};

} // namespace desktopui
