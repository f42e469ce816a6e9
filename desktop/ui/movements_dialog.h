#pragma once
// TfmMovimientos: the ERP movements of one article in a warehouse during an interval (the
// inventory), read in the dialog's own transaction, which "Aceptar" rolls back.
#include "db/attachment.h"
#include "db/rows_model.h"
#include "db/transaction.h"

#include <QDateTime>
#include <QDialog>
#include <memory>

namespace Ui {
class TfmMovimientos;
}

namespace desktopui {

class TfmMovimientos : public QDialog {
    Q_OBJECT
public:
    explicit TfmMovimientos(QWidget *parent = nullptr);
    ~TfmMovimientos() override;

    Ui::TfmMovimientos &form() { return *m_ui; }
    db::RowsModel &model() { return m_model; }

    // Filled by the caller before it opens the dialog.
    db::Attachment company;
    int articleId = 0;
    int warehouseId = 0;
    QDateTime start;
    QDateTime end;
    QString articleName;

    // FormShow: reads the movements (an error is shown and leaves the grid empty).
    void FormShow();
    void Button1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TfmMovimientos> m_ui;
    db::RowsModel m_model;
    db::Transaction m_tr;
};

} // namespace desktopui
