#pragma once
// The start and end of Arvelo: the virtualisation run time and the terminal link handle come
// first; without a handle the program ends before any window. Then the windows are created
// and the login window is shown; the message loop runs until the program is told to end.
#include "desktop/inventory/company_database.h"
#include "desktop/inventory/last_login.h"
#include "desktop/inventory/login.h"
#include "desktop/inventory/settings_store.h"

#include <QEventLoop>
#include <QString>
#include <memory>

class QApplication;

namespace desktopui {

class TfmConexion;
class TfmConfigConexion;
class TfmEmpresas;
class TfmPrincipal;
class TfmSucursales;

// The company and branch choosers of the login as the program's dialogs.
class DialogLoginChoices : public inventory::LoginChoices {
public:
    DialogLoginChoices(TfmEmpresas &companies, TfmSucursales &branches)
        : m_companies(companies), m_branches(branches) {}
    QString chooseCompany(const QStringList &companies) override;
    std::optional<QString> chooseBranch(const QStringList &branches) override;

private:
    TfmEmpresas &m_companies;
    TfmSucursales &m_branches;
};

class ArveloProgram {
public:
    // `settingsFolder`: where Arvelo_Params.xml and ConfigQD.ini live.
    explicit ArveloProgram(QString settingsFolder);
    ~ArveloProgram();

    // Start steps up to showing the login window; false (and nothing created or shown) when
    // the terminal library gives no handle.
    bool start();
    // The message loop, until a window tells the program to end.
    void run();
    // After the message loop: releases the terminal handle and shuts the run time down.
    void finish();

    inventory::SettingsStore &settings() { return m_settings; }
    inventory::LoginResults &results() { return m_results; }
    inventory::CompanyDatabase &company() { return m_company; }
    TfmConfigConexion *loginWindow() { return m_login.get(); }
    TfmPrincipal *mainWindow() { return m_main.get(); }
    TfmEmpresas *companyChooser() { return m_empresas.get(); }
    TfmSucursales *branchChooser() { return m_sucursales.get(); }
    TfmConexion *connectionEditor() { return m_conexion.get(); }

private:
    inventory::SettingsStore m_settings;
    inventory::LastLoginFile m_lastLogin;
    inventory::CompanyDatabase m_company;
    inventory::LoginResults m_results;
    std::unique_ptr<TfmEmpresas> m_empresas;
    std::unique_ptr<TfmSucursales> m_sucursales;
    std::unique_ptr<DialogLoginChoices> m_choices;
    std::unique_ptr<inventory::Login> m_loginRules;
    std::unique_ptr<TfmPrincipal> m_main;
    std::unique_ptr<TfmConexion> m_conexion;
    std::unique_ptr<TfmConfigConexion> m_login;
    QEventLoop m_loop;
    bool m_finished = false;
};

// The whole run; the exit code is 0.
int runArvelo(QApplication &app, const QString &settingsFolder);

} // namespace desktopui
