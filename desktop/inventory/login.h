#pragma once
// The login rules: the connection values of a stored connection, the configuration and
// company database connections, the company and branch choice, and the login results that
// the rest of the program reads for the whole run.
#include "desktop/inventory/company_database.h"
#include "desktop/inventory/connection_errors.h"
#include "desktop/inventory/settings_store.h"

#include "db/attachment.h"
#include "db/connect_params.h"
#include "db/transaction.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace inventory {

// "_NINGUNA_": a company or branch not chosen.
inline const QString NoChoice = QStringLiteral("_NINGUNA_");
inline const QString ErpRole = QStringLiteral("USUARIO_VENTRAGO");
// The parameter naming the port of the Firebird server on this machine ("local" connections
// and the virtualised login); empty for the client's default port.
inline const QString LocalServerPortName = QStringLiteral("PUERTO_LOCAL");

bool isSysdba(const QString &user);

struct LoginResults {
    QString user;              // text of the login's user box: the logged-in user
    int UserId = 0;            // USUARIO_ID; 0 for SYSDBA
    QString LoggedUserName;    // NOMBRE of the user's USUARIOS row, or "SYSDBA"
    QString CompanyShortName;  // NOMBRE_CORTO; also the company file name without ".fdb"
    QString BranchName;        // empty or "_NINGUNA_": no branch settled
    QString UsesBranches;      // "S" / "N"; empty until a branch choice ran
    bool isSysdba() const { return inventory::isSysdba(user); }
};

// Where a stored connection leads.
struct ConnectionTarget {
    bool remote = false;       // "Tipo de acceso" "0"
    QString server;            // "Nombre del servidor" (remote only; may carry "/port")
    QString dataFolder;        // "Directorio de datos", ending with a separator
    int localPort = 0;         // port of the server on this machine (local only)

    // Firebird connection string of a file of the data folder: "server:folder+file" for a
    // remote connection, "localhost[/port]:folder+file" for a local one (always through the
    // server's login check, never the embedded engine).
    QString databasePath(const QString &file) const;
};

ConnectionTarget readConnectionTarget(const SettingsStore &settings, const QString &connectionName);
int readLocalServerPort(const SettingsStore &settings);

// Connection parameter lines of the login: role USUARIO_VENTRAGO unless the user is SYSDBA
// (or always, when `roleAlways`), user as typed.
db::ConnectParams loginParams(const QString &database, const QString &user,
                              const QString &password, bool roleAlways = false);

// The status bar texts that a connected login leaves.
struct ConnectionStatus {
    QString connection;   // panel 0
    QString user;         // panel 1
    QString hint;         // the bar's hint: the company database path
};

// The company and branch choosers (windows in the program, scripted in tests).
class LoginChoices {
public:
    virtual ~LoginChoices() = default;
    // The chosen NOMBRE_CORTO; empty text when the list is empty; "_NINGUNA_" when cancelled.
    virtual QString chooseCompany(const QStringList &companies) = 0;
    // The chosen branch name, or std::nullopt when cancelled.
    virtual std::optional<QString> chooseBranch(const QStringList &branches) = 0;
};

enum class LoginOutcome {
    Accepted,           // the main window may be shown
    Stopped,            // stopped with or without a message; the login window stays
    ConnectionFailed,   // a connection failed; the focus goes back to the user box
};

class Login {
public:
    Login(SettingsStore &settings, CompanyDatabase &company, LoginResults &results,
          LoginChoices &choices);
    Login(const Login &) = delete;
    Login &operator=(const Login &) = delete;
    ~Login();

    // The manual login up to showing the main window: checks, Conectar, ChooseBranch, the
    // user's ERP id and name.
    LoginOutcome manualLogin(const QString &user, const QString &password,
                             const QString &connectionName);
    // The virtualised login with the run time's user, password and data folder.
    LoginOutcome virtualLogin(const QString &user, const QString &password,
                              const QString &dataFolder);

    // Connects the configuration database, runs the company choice and connects the company
    // database; true when the company database is connected.
    bool Conectar(const QString &user, const QString &password, const QString &connectionName);
    bool ConexionVirtual(const QString &user, const QString &password, const QString &dataFolder);
    // Settles UsesBranches and BranchName over the company database.
    void ChooseBranch();
    // UserId and LoggedUserName of the logged-in user; false (after its message) when the
    // user has no row in the configuration database.
    bool lookUpUser();

    bool configConnected() const { return m_config.isAttached(); }
    const db::Attachment &configDatabase() const { return m_config; }
    const ConnectionStatus &status() const { return m_status; }
    const LoginResults &results() const { return m_results; }

private:
    bool connectConfig(const QString &database, const QString &user, const QString &password);
    std::optional<QStringList> companyList(bool consultAccess);
    bool chooseCompany(const QStringList &companies);
    bool connectCompany(const QString &database, const QString &user, const QString &password,
                        bool roleAlways, ConnectionFailureTable table);
    void disconnectConfig();
    void disconnectAll();
    void generalFailure();
    QString companyFile() const;

    SettingsStore &m_settings;
    CompanyDatabase &m_company;
    LoginResults &m_results;
    LoginChoices &m_choices;
    db::Attachment m_config;
    db::Transaction m_configTr;
    ConnectionStatus m_status;
    bool m_connectionFailed = false;
};

} // namespace inventory
