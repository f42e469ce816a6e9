#pragma once
// TfmIndicadores: the counting app's sums of counts 1 to 3 against the general count table's
// for one scope, and their differences, computed each time the dialog is shown.
#include "desktop/inventory/inventory_indicators.h"

#include "db/attachment.h"
#include "db/transaction.h"

#include <QDialog>
#include <memory>

class QLineEdit;

namespace Ui {
class TfmIndicadores;
}

namespace desktopui {

class TfmIndicadores : public QDialog {
    Q_OBJECT
public:
    explicit TfmIndicadores(QWidget *parent = nullptr);
    ~TfmIndicadores() override;

    Ui::TfmIndicadores &form() { return *m_ui; }

    // Set by the main window before it opens the dialog.
    db::Attachment company;
    int warehouseId = 0;
    int branchId = 0;

    void FormShow();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fill(QLineEdit *const (&fields)[4], const inventory::CountSums &sums);

    std::unique_ptr<Ui::TfmIndicadores> m_ui;
    db::Transaction m_tr;
};

} // namespace desktopui
