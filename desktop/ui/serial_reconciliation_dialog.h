#pragma once
// TfmSeriesCuadre ("Modificar Números de Serie"): the serial numbers of the result grid's
// serial-tracked article, added, corrected and deleted until their number equals the
// article's summed result. A row is posted when the current row changes, when the grid loses
// the focus and on "Aceptar"; "Aceptar" commits only when the numbers agree, "Cancelar" or
// closing undoes every change. The rule is inventory::SerialReconciliation.
#include "desktop/inventory/serial_reconciliation.h"

#include "db/attachment.h"
#include "db/row.h"
#include "inventory/scope.h"
#include "text/numbers.h"

#include "widgets/row_editing.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

namespace Ui {
class TfmSeriesCuadre;
}

namespace desktopui {

class TfmSeriesCuadre : public QDialog {
    Q_OBJECT
public:
    explicit TfmSeriesCuadre(QWidget *parent = nullptr);
    ~TfmSeriesCuadre() override;

    // Set by the main window before it opens the dialog.
    db::Attachment company;
    inventory::Scope scope;
    // After "Aceptar" committed, with the result row's ARVELO_ID: the main window refreshes
    // its result tab and returns to that row.
    std::function<void(int resultRowId)> afterCommit;

    // Shows the serials of `resultRow` (ARTICULO_ID, CLAVE, NOMBRE, ARVELO_ID) modally.
    int open(const db::Row &resultRow);
    // Loads the rows without showing the dialog (open() calls it); false after an error.
    bool load(const db::Row &resultRow);

    void setNumberFormat(const text::NumberFormat &format) { m_numbers = format; }
    Ui::TfmSeriesCuadre &form() { return *m_ui; }
    inventory::SerialReconciliation *reconciliation() { return m_reconciliation.get(); }

    // Handlers.
    void addRow();
    void deleteRow();          // with confirmation
    bool postPending();        // false after a refusal (the row stays current)
    void btGuardarClick();     // "Aceptar"

protected:
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fill();
    void gridFocusLeft(QWidget *now);
    void reportError(const std::exception &error);

    std::unique_ptr<Ui::TfmSeriesCuadre> m_ui;
    std::unique_ptr<inventory::SerialReconciliation> m_reconciliation;
    widgets::EditedRows m_rows;   // the ids of the grid rows and the row with changes not posted
    bool m_filling = false;
    bool m_posting = false;
    text::NumberFormat m_numbers = text::NumberFormat::system();
};

} // namespace desktopui
