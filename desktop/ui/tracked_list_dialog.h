#pragma once
// TfmSeguimiento: the list of articles with lots or serial numbers whose units do not agree,
// or that are not storable. It saves its lines as a log file in the program's folder and,
// when the ERP document filled its list of count rows, deletes those rows of the scope.
#include "inventory/scope.h"

#include "db/attachment.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

namespace Ui {
class TfmSeguimiento;
}

namespace desktopui {

class TfmSeguimiento : public QDialog {
    Q_OBJECT
public:
    explicit TfmSeguimiento(QWidget *parent = nullptr);
    ~TfmSeguimiento() override;

    Ui::TfmSeguimiento &form() { return *m_ui; }

    // The memo's lines (emptied first).
    void setLines(const QStringList &lines);
    QStringList lines() const;
    // The count rows that "Eliminar partidas" deletes, and the scope they belong to.
    void setRowsToDelete(const db::Attachment &company, const inventory::Scope &scope, const QList<int> &ids);
    void clearRowsToDelete();
    const QList<int> &rowsToDelete() const { return m_ids; }

    // Where "Guardar log" writes (the program's folder unless told otherwise) and its clock.
    void setLogFolder(const QString &folder) { m_logFolder = folder; }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // The log file written, or "" when it could not be written (after its message).
    QString saveLog();
    void deleteRows();

signals:
    // After "Eliminar partidas" deleted the rows of its list (the main window shows its
    // result tab again).
    void rowsDeleted();

private:
    std::unique_ptr<Ui::TfmSeguimiento> m_ui;
    db::Attachment m_company;
    inventory::Scope m_scope;
    QList<int> m_ids;
    QString m_logFolder;
    std::function<QDateTime()> m_clock;
};

} // namespace desktopui
