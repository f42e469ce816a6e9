#pragma once
// The lots (TfmLotes, "Modificar Lotes") and the serial numbers (TfmNumerosSerie, "Modificar
// Números de Serie") of the administration grid's selected row, for the count that is open.
// Rows are posted when the current row changes and on "Aceptar"; "Aceptar" commits only
// when the list matches the count, "Cancelar" or closing undoes every change.
#include "desktop/inventory/tracked_editing.h"
#include "desktop/inventory/warehouse_context.h"

#include "db/row.h"
#include "text/numbers.h"

#include "widgets/row_editing.h"

#include <QDialog>
#include <memory>
#include <vector>

namespace Ui {
class TrackedCountDialog;
}

namespace desktopui {

class TrackedCountDialog : public QDialog {
    Q_OBJECT
public:
    TrackedCountDialog(inventory::TrackedKind kind, inventory::WarehouseContext &context, QWidget *parent = nullptr);
    ~TrackedCountDialog() override;

    // Shows the rows of `countRow` (ARVELO_ID, ARTICULO_ID, CLAVE, NOMBRE) modally.
    int open(const db::Row &countRow);
    // Loads the rows without showing the dialog (open() calls it).
    bool load(const db::Row &countRow);

    void setNumberFormat(const text::NumberFormat &format) { m_numbers = format; }
    Ui::TrackedCountDialog &form() { return *m_ui; }
    inventory::TrackedCountEditor *editor() { return m_editor.get(); }

    // Handlers.
    void addRow();
    void deleteRow();          // with confirmation
    bool postPending();        // false after a refusal (the row stays current)
    void btGuardarClick();

protected:
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fill();
    void setRow(int row, const inventory::TrackedEntry &entry);
    inventory::TrackedEntry entryOf(int row, QString *refusal) const;
    void reportError(const std::exception &error);

    std::unique_ptr<Ui::TrackedCountDialog> m_ui;
    inventory::TrackedKind m_kind;
    inventory::WarehouseContext &m_context;
    std::unique_ptr<inventory::TrackedCountEditor> m_editor;
    widgets::EditedRows m_rows;   // the ids of the grid rows and the row with changes not posted
    bool m_filling = false;
    text::NumberFormat m_numbers = text::NumberFormat::system();
};

class TfmLotes : public TrackedCountDialog {
    Q_OBJECT
public:
    explicit TfmLotes(inventory::WarehouseContext &context, QWidget *parent = nullptr);
};

class TfmNumerosSerie : public TrackedCountDialog {
    Q_OBJECT
public:
    explicit TfmNumerosSerie(inventory::WarehouseContext &context, QWidget *parent = nullptr);
};

} // namespace desktopui
