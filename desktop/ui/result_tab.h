#pragma once
// The tab "Resultado del Inventario Físico y Generar en Ventrago": "Calcular" with the result
// grid dbResultado, and the document panel that creates the ERP inventory document. The rules
// are inventory/result_calculation and inventory/erp_document; the main window gives the
// context, the supervisor check, the list dialog TfmSeguimiento, and offers the reset after a
// created document.
#include "desktop/inventory/count_grid.h"
#include "desktop/inventory/erp_document.h"
#include "desktop/inventory/result_calculation.h"

#include "db/rows_model.h"

#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>

namespace Ui {
class ResultTab;
}

namespace desktopui {

// The result grid: numbers right-aligned, "Resultado" cells sky blue, and the rows whose
// serials do not match their result (inventory::unreconciledResultRows, read with the rows)
// in the colour of the legend.
class ResultModel : public db::RowsModel {
    Q_OBJECT
public:
    explicit ResultModel(QObject *parent = nullptr);
    void setUnreconciled(QSet<int> rowIds) { m_unreconciled = std::move(rowIds); }
    const QSet<int> &unreconciled() const { return m_unreconciled; }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QSet<int> m_unreconciled;
};

class ResultTab : public QWidget {
    Q_OBJECT
public:
    explicit ResultTab(QWidget *parent = nullptr);
    ~ResultTab() override;

    Ui::ResultTab &form() { return *m_ui; }
    ResultModel &resultModel() { return m_result; }
    db::RowsModel &linesModel() { return m_lines; }

    // The rules' context; `usesBranches` chooses the warehouse list of the panel.
    void setContext(const inventory::ResultContext &context, bool usesBranches);
    // The supervisor check of "Crear documento en Ventrago" (request flag SGENINV): false
    // refuses. None set: no check.
    void setSupervisorCheck(std::function<bool()> check) { m_supervisor = std::move(check); }
    // The direction flag that a click on a title of the result grid uses and inverts (the
    // main window's grids share one); the tab's own when none is set.
    void setTitleSortFlag(inventory::TitleSortFlag *flag) { m_sortFlag = flag ? flag : &m_ownSortFlag; }
    // A click on a title of the result grid: its rows sorted on that column.
    void titleClicked(int section);
    // Shows TfmSeguimiento modally with the check's lines and rows to delete.
    void setListDialog(std::function<void(const inventory::DocumentCheck &)> show) { m_listDialog = std::move(show); }

    // Opening the tab (TabSheet2Show): the lots-and-serials setting, the door mode, the result
    // rows and the document panel.
    void TabSheet2Show();
    // Reopens the result rows for the scope and asks to be brought to the front.
    void ShowResultTab();
    // "Calcular" and "Crear documento en Ventrago".
    void BitBtn13Click();
    void Button31Click();
    // "Cuadrar resultado contra series": by the current row's SEGUIMIENTO, the message for an
    // untracked article or reconcileRequested with the row.
    void BitBtn20Click();
    // Makes the result row with `rowId` (ARVELO_ID) current, when it is there.
    void selectResultRow(int rowId);

    const QString &discretos() const { return m_discretos; }
    const QString &mode() const { return m_mode; }

signals:
    void showRequested();          // ShowResultTab: make this tab the active page
    void printRequested();         // "Imprimir Visor"
    void reconcileRequested(const db::Row &resultRow);   // a serial-tracked row to reconcile
    void documentCreated();        // the main window offers the reset

private:
    void applyMode();
    void showRows(std::vector<db::Row> rows);
    void prepareDocumentPanel();
    void reopenLines();
    // The result rows and their colours, read in one transaction; on an error both are cleared.
    void setResultRows(const db::Transaction &tr, std::vector<db::Row> rows);
    void clearResultRows();
    QString shown(const QString &column, const db::Value &value) const;

    std::unique_ptr<Ui::ResultTab> m_ui;
    inventory::ResultContext m_context;
    bool m_usesBranches = false;
    bool m_automaticFolio = false;
    QString m_discretos;
    QString m_mode;
    ResultModel m_result;
    db::RowsModel m_lines;
    inventory::TitleSortFlag m_ownSortFlag;
    inventory::TitleSortFlag *m_sortFlag = &m_ownSortFlag;
    std::function<bool()> m_supervisor;
    std::function<void(const inventory::DocumentCheck &)> m_listDialog;
};

} // namespace desktopui
