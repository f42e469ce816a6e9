#pragma once
// The report centre's main window: the *.fr3 templates of one reports folder, their
// description, and the actions on the selected one (modify, create, preview, delete).
#include "db/attachment.h"
#include "db/transaction.h"
#include "reports/report.h"
#include "start_parameters.h"

#include <QMainWindow>
#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace Ui {
class TfmReportes;
}

namespace reportcentre {

class TfmAcerca;

// What the start-up looks at beside the command line; tests give their own folder.
struct Environment {
    QString programFolder;                                   // where "Reportes" lies
    std::function<bool()> clientLibraryPresent;              // the Firebird client library
};
Environment defaultEnvironment();

class TfmReportes : public QMainWindow {
    Q_OBJECT
public:
    TfmReportes(StartParameters parameters, Environment environment, QWidget *parent = nullptr);
    ~TfmReportes() override;

    // The start-up checks and connections. A fatal step shows its error message and returns
    // false: the program then ends.
    bool FormShow();
    void RefreshReportList();
    void ListView1SelectItem(QListWidgetItem *item, bool selected);
    void Button1Click();          // "Modificar"
    void Button2Click();          // "Crear Nuevo"
    void ActualizarLista1Click();
    void VistaPrevia1Click();
    void BorrarReportes1Click();
    void Salir1Click();
    void Acercade1Click();

    QString reportsFolder() const { return m_folder; }
    QString selectedName() const { return m_selectedName; }
    reports::Report &report() { return m_report; }
    const db::Attachment &firebird() const { return m_firebird; }
    QListWidget *list() const;
    QPlainTextEdit *memo() const;
    QPushButton *modifyButton() const;
    QMenu *popupMenu() const { return m_popup; }
    QLabel *statusPanel(int index) const;
    TfmAcerca *aboutBox() const { return m_about; }

private:
    void FormDestroy();
    void loadSelected(bool quiet);
    void connectQueries();

    std::unique_ptr<Ui::TfmReportes> m_ui;
    StartParameters m_params;
    Environment m_env;
    QString m_folder;
    QString m_selectedName;
    reports::Report m_report;
    db::Attachment m_firebird;
    db::Transaction m_transaction;
    bool m_sqlServer = false;
    QMenu *m_popup = nullptr;
    QLabel *m_panels[2] = {nullptr, nullptr};
    TfmAcerca *m_about = nullptr;
};

} // namespace reportcentre
