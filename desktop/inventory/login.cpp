#include "desktop/inventory/login.h"

#include "db/error.h"
#include "db/row.h"
#include "platform/virtual_ui.h"
#include "messages/messages.h"
#include "text/flags.h"

namespace inventory {
namespace {

const QString kConfigFile = QStringLiteral("System/Config.fdb");
const QString kInTransit = QStringLiteral("Mercancía en tránsito");

ui::Messages &messages()
{
    return ui::Messages::current();
}

void showAll(const QStringList &texts)
{
    for (const QString &t : texts)
        messages().error(t);
}

QStringList column(const std::vector<db::Row> &rows)
{
    QStringList out;
    for (const db::Row &r : rows)
        out.append(r[0].toString().trimmed());
    return out;
}

// A company's short name names a file of the data folder: no folder parts, no drive.
bool isPlainFileName(const QString &name)
{
    if (name.trimmed().isEmpty() || name == u"." || name == u"..")
        return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20)
            return false;
    return true;
}

} // namespace

bool isSysdba(const QString &user)
{
    return user.toUpper() == u"SYSDBA";
}

QString ConnectionTarget::databasePath(const QString &file) const
{
    QString folder = dataFolder;
    if (!folder.isEmpty() && !folder.endsWith(u'/') && !folder.endsWith(u'\\'))
        folder += u'/';
    const QString path = folder + file;
    if (remote)
        return server + u':' + path;
    return db::connectionString(QStringLiteral("localhost"), path, localPort);
}

int readLocalServerPort(const SettingsStore &settings)
{
    const auto port = settingAsInt(settings.ReadSetting(keys::ProgramRead, LocalServerPortName));
    return port && *port > 0 && *port < 65536 ? *port : 0;
}

ConnectionTarget readConnectionTarget(const SettingsStore &settings, const QString &connectionName)
{
    const QString key = keys::ConnectionsRead + connectionName;
    ConnectionTarget t;
    t.remote = settings.ReadSetting(key, names::AccessKind).trimmed() == u"0";
    t.server = settings.ReadSetting(key, names::ServerName).trimmed();
    t.dataFolder = settings.ReadSetting(key, names::DataFolder);
    t.localPort = readLocalServerPort(settings);
    return t;
}

db::ConnectParams loginParams(const QString &database, const QString &user,
                              const QString &password, bool roleAlways)
{
    db::ConnectParams p;
    p.database = database;
    p.user = user;
    p.password = password;
    if (roleAlways || !isSysdba(user))
        p.role = ErpRole;
    return p;
}

Login::Login(SettingsStore &settings, CompanyDatabase &company, LoginResults &results,
             LoginChoices &choices)
    : m_settings(settings), m_company(company), m_results(results), m_choices(choices)
{
}

Login::~Login()
{
    disconnectConfig();
}

void Login::disconnectConfig()
{
    try {
        m_configTr.rollbackIfActive();
    } catch (const db::Error &) {
    }
    m_configTr = db::Transaction();
    if (m_config.isAttached()) {
        try {
            m_config.detach();
        } catch (const db::Error &) {
        }
    }
    m_config = db::Attachment();
}

void Login::disconnectAll()
{
    disconnectConfig();
    m_company.CloseCompanyDatabase();
}

void Login::generalFailure()
{
    m_connectionFailed = true;
    messages().error(QStringLiteral("El usuario ó la contraseña no son válidos, verifiquelos."));
}

bool Login::connectConfig(const QString &database, const QString &user, const QString &password)
{
    try {
        m_config = db::Attachment::attach(loginParams(database, user, password));
    } catch (const db::Error &e) {
        m_config = db::Attachment();
        m_connectionFailed = true;
        showAll(connectionFailureMessages(e, ConnectionFailureTable::FirstMatch));
        return false;
    }
    m_configTr = m_config.startTransaction();
    return true;
}

std::optional<QStringList> Login::companyList(bool consultAccess)
{
    const QString allSql = QStringLiteral("SELECT NOMBRE_CORTO FROM EMPRESAS ORDER BY NOMBRE_CORTO");
    const QString upperUser = m_results.user.toUpper();
    auto access = [&] {
        db::Row r = m_configTr.queryOne(
            QStringLiteral("SELECT ACCESO_EMPRESAS FROM USUARIOS WHERE NOMBRE = :NOMBRE"),
            {{QStringLiteral("NOMBRE"), upperUser}});
        return r.isValid() ? r[0].toString().trimmed() : QString();
    };

    QStringList list;
    if (m_results.isSysdba()) {
        list = column(m_configTr.query(allSql));
    } else if (consultAccess && access() == u"T") {
        list = column(m_configTr.query(allSql));
    } else {
        list = column(m_configTr.query(
            QStringLiteral("SELECT E.NOMBRE_CORTO FROM EMPRESAS E "
                           "JOIN EMPRESAS_USUARIOS EU ON EU.EMPRESA_ID = E.EMPRESA_ID "
                           "JOIN USUARIOS U ON U.USUARIO_ID = EU.USUARIO_ID "
                           "WHERE U.NOMBRE = :NOMBRE ORDER BY E.NOMBRE_CORTO"),
            {{QStringLiteral("NOMBRE"), upperUser}}));
    }
    if (list.isEmpty()) {
        if (access() != u"T") {
            messages().info(QStringLiteral("No existen empresas declaradas."));
            disconnectConfig();
            return std::nullopt;
        }
        list = column(m_configTr.query(allSql));
    }
    return list;
}

bool Login::chooseCompany(const QStringList &companies)
{
    m_results.CompanyShortName = m_choices.chooseCompany(companies);
    return !m_results.CompanyShortName.isEmpty() && m_results.CompanyShortName != NoChoice;
}

QString Login::companyFile() const
{
    return m_results.CompanyShortName + QStringLiteral(".fdb");
}

bool Login::connectCompany(const QString &database, const QString &user, const QString &password,
                           bool roleAlways, ConnectionFailureTable table)
{
    m_company.CloseCompanyDatabase();
    if (!isPlainFileName(m_results.CompanyShortName)) {
        m_connectionFailed = true;
        messages().error(QStringLiteral("El nombre corto de la empresa \"%1\" no es un nombre de "
                                        "archivo válido.").arg(m_results.CompanyShortName));
        return false;
    }
    try {
        m_company.connect(loginParams(database, user, password, roleAlways));
    } catch (const db::Error &e) {
        m_company.CloseCompanyDatabase();
        m_connectionFailed = true;
        showAll(connectionFailureMessages(e, table));
        return false;
    }
    if (!m_company.isConnected()) {
        m_status.connection = QStringLiteral("Error al conectarse a la base de Ventrago.");
        return false;
    }
    m_status.connection = QStringLiteral("Conectado a << %1 >>").arg(m_results.CompanyShortName);
    m_status.user = user.toUpper();
    m_status.hint = m_company.databaseName();
    return true;
}

bool Login::Conectar(const QString &user, const QString &password, const QString &connectionName)
{
    disconnectConfig();
    m_results.user = user;
    m_connectionFailed = false;
    try {
        ConnectionTarget config = readConnectionTarget(m_settings, connectionName);
        if (platform::virtualui::VirtualizadoActivo() != 0)
            config.remote = false;
        if (!connectConfig(config.databasePath(kConfigFile), user, password))
            return false;
        const auto companies = companyList(true);
        if (!companies || !chooseCompany(*companies))
            return false;
        // The company follows the stored kind and server, virtualised or not.
        const ConnectionTarget company = readConnectionTarget(m_settings, connectionName);
        return connectCompany(company.databasePath(companyFile()), user, password, false,
                              ConnectionFailureTable::EveryMatch);
    } catch (const db::Error &) {
        disconnectAll();
        generalFailure();
        return false;
    }
}

bool Login::ConexionVirtual(const QString &user, const QString &password, const QString &dataFolder)
{
    disconnectConfig();
    m_results.user = user;
    m_connectionFailed = false;
    try {
        ConnectionTarget target;
        target.dataFolder = dataFolder;
        target.localPort = readLocalServerPort(m_settings);
        if (!connectConfig(target.databasePath(kConfigFile), user, password))
            return false;
        const auto companies = companyList(false);
        if (!companies || !chooseCompany(*companies))
            return false;
        if (!connectCompany(target.databasePath(companyFile()), user, password, true,
                            ConnectionFailureTable::FirstMatch))
            return false;
        m_company.startTransactions();
        return true;
    } catch (const db::Error &) {
        disconnectAll();
        generalFailure();
        return false;
    }
}

void Login::ChooseBranch()
{
    m_results.UsesBranches = text::flag(false);
    db::Transaction &tr = m_company.workTransaction();
    const db::Params transit = {{QStringLiteral("TRANSITO"), kInTransit}};
    const db::Row count = tr.queryOne(
        QStringLiteral("SELECT COUNT(*) FROM SUCURSALES WHERE TIPO_ELEMENTO = 'S' "
                       "AND ES_MATRIZ IS NOT TRUE AND NOMBRE <> :TRANSITO"),
        transit);
    if (count[0].toInt() == 0) {
        const db::Row head = tr.queryOne(QStringLiteral(
            "SELECT NOMBRE FROM SUCURSALES WHERE TIPO_ELEMENTO = 'S' AND ES_MATRIZ"));
        m_results.BranchName = head.isValid() ? head[0].toString().trimmed() : QString();
        return;
    }

    m_results.UsesBranches = text::flag(true);
    QStringList branches;
    const db::Params user = {{QStringLiteral("USUARIO"), m_results.user.toUpper()}};
    if (m_results.isSysdba()) {
        branches = column(tr.query(QStringLiteral(
            "SELECT NOMBRE FROM SUCURSALES WHERE TIPO_ELEMENTO = 'S' AND ACTIVA ORDER BY NOMBRE")));
    } else {
        const db::Row kind = tr.queryOne(
            QStringLiteral("SELECT TIPO_SEL_ELEMS FROM USUARIOS_SUCURSALES "
                           "WHERE UPPER(USUARIO) = :USUARIO"),
            user);
        if (kind.isValid() && kind[0].toString().trimmed() == u"T") {
            branches = column(tr.query(
                QStringLiteral("SELECT NOMBRE FROM SUCURSALES WHERE ACTIVA ORDER BY NOMBRE")));
        } else {
            const QString assigned =
                QStringLiteral("FROM USUARIOS_SUCURSALES US "
                               "JOIN USUARIOS_SUCURSALES_DET D ON D.USUARIO_SUCURSAL_ID = US.USUARIO_SUCURSAL_ID "
                               "JOIN SUCURSALES S ON S.SUCURSAL_ID = D.SUCURSAL_ID "
                               "WHERE UPPER(US.USUARIO) = :USUARIO AND S.TIPO_ELEMENTO = 'S' ");
            branches = column(tr.query(
                QStringLiteral("SELECT S.NOMBRE ") + assigned + QStringLiteral("AND S.ACTIVA ORDER BY S.NOMBRE"),
                user));
            const int assignedCount =
                tr.queryOne(QStringLiteral("SELECT COUNT(*) ") + assigned, user)[0].toInt();
            if (assignedCount < 2) {
                m_results.BranchName = branches.isEmpty() ? QString() : branches.first();
                return;
            }
        }
    }
    if (auto chosen = m_choices.chooseBranch(branches))
        m_results.BranchName = *chosen;
}

bool Login::lookUpUser()
{
    if (m_results.isSysdba()) {
        m_results.UserId = 0;
        m_results.LoggedUserName = QStringLiteral("SYSDBA");
        return true;
    }
    if (!m_configTr.isActive())
        m_configTr = m_config.startTransaction();
    const db::Row r = m_configTr.queryOne(
        QStringLiteral("SELECT USUARIO_ID, NOMBRE FROM USUARIOS WHERE NOMBRE = :NOMBRE"),
        {{QStringLiteral("NOMBRE"), m_results.user.toUpper()}});
    if (!r.isValid() || r[0].toInt() == 0) {
        messages().info(QStringLiteral("El usuario %1 no existe en la base de datos Ventrago.")
                            .arg(m_results.user));
        return false;
    }
    m_results.UserId = r[0].toInt();
    m_results.LoggedUserName = r[1].toString().trimmed();
    return true;
}

LoginOutcome Login::manualLogin(const QString &user, const QString &password,
                                const QString &connectionName)
{
    if (user.isEmpty() || password.isEmpty()) {
        messages().info(QStringLiteral("Especifique un usuario y una contraseña."));
        return LoginOutcome::Stopped;
    }
    // Nothing of an earlier attempt carries over into this one.
    m_company.CloseCompanyDatabase();
    m_results = LoginResults{};
    m_results.user = user;
    m_status = ConnectionStatus{};

    if (!Conectar(user, password, connectionName))
        return m_connectionFailed ? LoginOutcome::ConnectionFailed : LoginOutcome::Stopped;
    if (!m_company.isConnected())
        return LoginOutcome::ConnectionFailed;
    try {
        ChooseBranch();
        if (m_results.BranchName.isEmpty() || m_results.BranchName == NoChoice)
            return LoginOutcome::Stopped;
        if (!lookUpUser())
            return LoginOutcome::Stopped;
    } catch (const db::Error &e) {
        disconnectAll();
        if (e.kind() == db::ErrorKind::NoPrivilege)
            messages().error(QStringLiteral("El usuario no cuenta con permisos."));
        else
            generalFailure();
        return LoginOutcome::ConnectionFailed;
    }
    return LoginOutcome::Accepted;
}

LoginOutcome Login::virtualLogin(const QString &user, const QString &password,
                                 const QString &dataFolder)
{
    m_company.CloseCompanyDatabase();
    m_results = LoginResults{};
    m_results.user = user;
    m_status = ConnectionStatus{};
    if (!ConexionVirtual(user, password, dataFolder))
        return m_connectionFailed ? LoginOutcome::ConnectionFailed : LoginOutcome::Stopped;
    try {
        if (!lookUpUser())
            return LoginOutcome::Stopped;
    } catch (const db::Error &) {
        disconnectAll();
        generalFailure();
        return LoginOutcome::ConnectionFailed;
    }
    return LoginOutcome::Accepted;
}

} // namespace inventory
