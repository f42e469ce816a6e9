#pragma once
// TfmPreferencias: the preferences of an inventory scope. It edits the scope's parameters
// row, its lines and presentations, and the workstation's settings RUTA, PORT, SPEED and
// ALMACEN_ID. Choosing another branch or warehouse switches the main window's working scope
// at once, after that scope's supervisor password where its row asks for one.
#include "desktop/inventory/scope_preferences.h"
#include "desktop/inventory/login.h"
#include "desktop/inventory/settings_store.h"
#include "desktop/inventory/warehouse_context.h"

#include "db/error.h"
#include "db/rows_model.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;

namespace Ui {
class TfmPreferencias;
}

namespace desktopui {

class TForm21;

// What the preferences need of the main window.
class PreferencesHost {
public:
    virtual ~PreferencesHost() = default;
    virtual inventory::WarehouseContext &context() = 0;
    virtual void OpenWarehouseContext() = 0;
    // The supervisor check of `scope` for the request flag (its own row's flags and PASS);
    // false after "La contraseña es inválida.".
    virtual bool supervisorCheckFor(const inventory::Scope &scope, const QString &requestFlag) = 0;
    // "Guardar y Cerrar" saved the row: the main window takes its by-line and send-to-zero
    // settings and its chosen lines.
    virtual void preferencesSaved(const inventory::PreferencesRow &row) = 0;
    virtual void setBranchLabel(const QString &text) = 0;
};

class TfmPreferencias : public QDialog {
    Q_OBJECT
public:
    explicit TfmPreferencias(PreferencesHost &host, QWidget *parent = nullptr);
    ~TfmPreferencias() override;

    Ui::TfmPreferencias &form() { return *m_ui; }

    // Edit1: the Pocket PC synchronisation folder (the program's copy of RUTA).
    QString folder() const;
    void setFolder(const QString &folder);
    // The port and speed boxes (set by the main window from PORT and SPEED).
    void setPortIndex(int index);
    void setSpeedIndex(int index);

    // The scope the dialog edits: the chosen warehouse of the dialog's branch.
    inventory::Scope scope() const { return m_scope; }
    int dialogBranchId() const { return m_dialogBranch; }
    // The row as the controls show it.
    inventory::PreferencesRow rowFromControls() const;

    // How "..." chooses the folder (a folder dialog by default); gives "" when cancelled.
    void setFolderChooser(std::function<QString(const QString &start)> chooser) { m_folderChooser = std::move(chooser); }

    // The handlers, public for the tests that drive the dialog.
    void FormShow();
    void cbSucursalesCloseUp(int index);
    void wwDBLookupCombo1CloseUp(int index);
    void Button1Click();
    void Button2Click();
    void btnTokenAccesoClick();
    void UpdatePasswordControls();
    TForm21 &qrSample();

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    inventory::ScopePreferences rules() const;
    void fillWarehouses(const std::vector<inventory::WarehouseEntry> &warehouses, int selected);
    bool switchScope(const inventory::Scope &scope);
    void loadRow(const inventory::PreferencesRow &row);
    void reloadLines();
    void reloadPresentations();
    void updateLinesEnabled();
    void updateQrBox();
    void updateSecondsEdit();
    void addLine();
    void deleteLine();
    void addPresentation();
    void deletePresentation();
    void showError(const db::Error &error);

    PreferencesHost &m_host;
    std::unique_ptr<Ui::TfmPreferencias> m_ui;
    std::unique_ptr<TForm21> m_qr;
    std::vector<std::pair<QCheckBox *, QString>> m_flagBoxes;
    inventory::Scope m_scope;
    int m_dialogBranch = 0;
    int m_parameterId = 0;
    std::optional<int> m_lineId;
    QString m_lineName;
    db::RowsModel m_linesModel;
    db::RowsModel m_presentationsModel;
    std::function<QString(const QString &)> m_folderChooser;
};

} // namespace desktopui
