#pragma once
// TfmConfigConexion: the login window, the program's first window. It logs in with the typed
// user, password and connection (or, in a virtualised run, by itself), then hides and shows
// the main window.
#include "desktop/inventory/last_login.h"
#include "desktop/inventory/login.h"

#include <QTimer>
#include <QWidget>
#include <memory>

namespace Ui {
class TfmConfigConexion;
}

namespace desktopui {

class TfmConexion;
class TfmPrincipal;

class TfmConfigConexion : public QWidget {
    Q_OBJECT
public:
    TfmConfigConexion(inventory::SettingsStore &settings, inventory::LastLoginFile &lastLogin,
                      inventory::Login &login, inventory::LoginResults &results,
                      TfmPrincipal &mainWindow, TfmConexion &connectionEditor,
                      QWidget *parent = nullptr);
    ~TfmConfigConexion() override;

    // Fills the connection box again from the settings store.
    void reloadConnections();
    // "Aceptar".
    void acceptLogin();
    // The login of a virtualised run (each time the window is shown).
    void virtualLogin();
    // Writes ConfigQD.ini with the user box and the selected connection's position.
    void SaveLastLogin();
    // The connection box's pop-up menu entries.
    void openConnection();
    void newConnection();

    Ui::TfmConfigConexion &form() { return *m_ui; }
    QTimer &tVirtual() { return m_tVirtual; }

signals:
    // "Cancelar" or closing the window: the program ends.
    void endRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadLastLogin();
    void enterMainWindow();

    std::unique_ptr<Ui::TfmConfigConexion> m_ui;
    inventory::SettingsStore &m_settings;
    inventory::LastLoginFile &m_lastLogin;
    inventory::Login &m_login;
    inventory::LoginResults &m_results;
    TfmPrincipal &m_main;
    TfmConexion &m_editor;
    QTimer m_tVirtual;
    bool m_loggedIn = false;
};

} // namespace desktopui
