#pragma once
// TfmPrincipal: the main window. It owns the company database connection once the login has
// connected it, checks the database at start-up, settles the working branch and warehouse,
// and reopens the per-scope data sets whenever the scope changes.
#include "inventory/company_database.h"
#include "inventory/login.h"
#include "inventory/settings_store.h"
#include "inventory/warehouse_context.h"

#include "db/rows_model.h"

#include <QMainWindow>
#include <QTimer>
#include <memory>

class QAbstractButton;
class QLabel;

namespace db {
class Error;
}

namespace Ui {
class TfmPrincipal;
}

namespace desktopui {

class TfmPrincipal : public QMainWindow {
    Q_OBJECT
public:
    TfmPrincipal(inventory::CompanyDatabase &company, inventory::SettingsStore &settings,
                 inventory::LoginResults &results, inventory::Login &login,
                 QWidget *parent = nullptr);
    ~TfmPrincipal() override;

    // Shows the window and runs its start-up (once).
    void showAndStart();
    // The start-up; false when a check failed (the program is then told to end).
    bool startUp();

    void OpenWarehouseContext();
    QString ReadWarehouseParameter(const QString &column);
    bool WarehouseBelongsToBranch(int warehouseId, int branchId);
    int HeadOfficeBranchId();
    void LoadTerminalPortSettings();
    void ApplyInventoryModeUI();
    void RefreshCountGrid();
    void RefreshUnknownKeys();

    // Set by the login.
    void setConnectionStatus(const inventory::ConnectionStatus &status);
    void setBranchLabel(const QString &text);

    // Menu entries of this window.
    void preferencesClicked();
    void assignBranchClicked();

    inventory::WarehouseContext &context() { return m_context; }
    inventory::CompanyDatabase &company() { return m_company; }
    Ui::TfmPrincipal &form() { return *m_ui; }
    QLabel *statusPanel(int index) const;
    QTimer &Timer1() { return m_timer1; }
    // The Pocket PC folder read at start-up (the preferences' folder field).
    QString pocketPcFolder() const { return m_pocketPcFolder; }
    db::RowsModel &countModel() { return m_countModel; }
    db::RowsModel &unknownKeysModel() { return m_unknownModel; }
    db::RowsModel &resultModel() { return m_resultModel; }
    db::RowsModel &linesModel() { return m_linesModel; }

signals:
    // Closing the window, or a failed start-up check: the program ends.
    void endRequested();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void wireEntries();
    void wirePlaceholder(QAction *action);
    void wirePlaceholder(QAbstractButton *button);
    void applyParamsRow();
    void updateDiscreteButton();
    void openPreferences();
    void openWarehouseSwitch();
    void reportError(const db::Error &error);

    std::unique_ptr<Ui::TfmPrincipal> m_ui;
    inventory::CompanyDatabase &m_company;
    inventory::SettingsStore &m_settings;
    inventory::LoginResults &m_results;
    inventory::Login &m_login;
    inventory::WarehouseContext m_context;
    QLabel *m_panel0;
    QLabel *m_panel1;
    QTimer m_timer1;
    QString m_pocketPcFolder;
    bool m_started = false;
    std::vector<db::Row> m_params;
    db::RowsModel m_countModel;
    db::RowsModel m_unknownModel;
    db::RowsModel m_comparisonModel;
    db::RowsModel m_resultModel;
    db::RowsModel m_linesModel;
};

} // namespace desktopui
