#include "data_module.h"

#include "conexion_ini.h"
#include "method_failure.h"

#include "db/connect_params.h"
#include "db/error.h"
#include "db/row.h"
#include "db/statement.h"
#include "text/flags.h"

#include <QDir>
#include <QFileInfo>

#include <tuple>

namespace server {
namespace {

const QString kRole = QStringLiteral("USUARIO_VENTRAGO");
const QString kCharset = QStringLiteral("ISO8859_1");

// On this machine the data folder can be looked at: a name that differs from the file only
// in letter case (the apps and the ERP come from Windows) names that file.
QString matchLetterCase(const QString &folder, const QString &name, QDir::Filters filters)
{
    QDir dir(folder);
    if (dir.exists(name))
        return name;
    const QStringList entries = dir.entryList(filters | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    return name;
}

QString localFileName(const ConexionIniData &ini, const QString &name)
{
    if (ini.remote() || !ini.DATOS.startsWith(u'/'))
        return name;
    return matchLetterCase(ini.DATOS, name, QDir::Files);
}

QString configFileName(const ConexionIniData &ini)
{
    const QString folder = QStringLiteral("System");
    const QString file = QStringLiteral("CONFIG.FDB");
    if (ini.remote() || !ini.DATOS.startsWith(u'/'))
        return folder + u'/' + file;
    const QString realFolder = matchLetterCase(ini.DATOS, folder, QDir::Dirs);
    const QString realFile =
        matchLetterCase(QDir(ini.DATOS).filePath(realFolder), file, QDir::Files);
    return realFolder + u'/' + realFile;
}

QString configErrorText(const db::Error &e)
{
    switch (e.kind()) {
    case db::ErrorKind::LoginRefused:
        return QStringLiteral("El usuario o la contraseña no son válidos.");
    case db::ErrorKind::Network:
        return QStringLiteral("No se puede hacer contacto con el servidor BD.");
    case db::ErrorKind::MissingFile:
        return QStringLiteral("La carpeta de datos Ventrago no es válida BD.");
    case db::ErrorKind::ClientLibrary:
        return QStringLiteral("No es posible cargar la librería fbclient.dll. ") + u'\r' +
               QStringLiteral("Intente copiarla a la carpeta del programa e intente nuevamente. BD");
    default:
        return QStringLiteral("Ha ocurrido un error al intentarse conectar a la base de datos BD. ") +
               u'\r' + QStringLiteral("Error: ") + e.text();
    }
}

} // namespace

QString wrongDatabaseNameMessage()
{
    return QStringLiteral("El nombre de la base de datos es incorrecto.");
}

bool isBareDatabaseName(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1String("..")))
        return false;
    for (QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

TfrmDataModule::TfrmDataModule(QString programFolder, ConnectionPool *pool, bool freshLogin)
    : m_folder(std::move(programFolder)), m_pool(pool), m_freshLogin(freshLogin)
{
}

TfrmDataModule::~TfrmDataModule()
{
    bool clean = true;
    try {
        trTrans.rollbackIfActive();
    } catch (...) {
        clean = false;
    }
    try {
        trTrans = db::Transaction();
        if (m_pool && clean && IBDatabase1.isAttached())
            m_pool->give(m_company, {std::exchange(IBDatabase1, db::Attachment()), m_opened});
        else
            IBDatabase1.detach();
    } catch (...) {
    }
}

db::Attachment TfrmDataModule::attachCompany(const db::ConnectParams &params) const
{
    db::Attachment a = db::Attachment::attach(params);
    // A connection that goes back to the pool keeps the statements of its calls: the next
    // call with the same login runs them without preparing them again.
    if (m_pool)
        a.keepPreparedStatements(kKeptStatements);
    return a;
}

bool TfrmDataModule::connectCompany(const QString &BaseDatos, const Credentials &credentials,
                                    QString &Error)
{
    Error.clear();
    const QString name = BaseDatos.trimmed();
    if (!isBareDatabaseName(name)) {
        Error = wrongDatabaseNameMessage();
        return false;
    }
    const QString iniPath = conexionIniPath(m_folder);
    const std::optional<ConexionIniData> ini = cachedConexionIni(iniPath);
    if (!ini) {
        Error = conexionIniMissingMessage(iniPath);
        return false;
    }
    db::ConnectParams params;
    params.database = ini->connectionString(localFileName(*ini, name));
    std::tie(params.user, params.password) = credentials(*ini);
    params.role = kRole;
    params.charset = kCharset;
    m_company = params;
    try {
        trTrans = db::Transaction();
        IBDatabase1.detach();
        m_fromPool = false;
        if (m_pool && !m_freshLogin) {
            if (std::optional<ConnectionPool::Pooled> pooled = m_pool->take(params)) {
                IBDatabase1 = std::move(pooled->attachment);
                m_opened = pooled->opened;
                m_fromPool = true;
                return true;
            }
        }
        m_opened = ConnectionPool::Clock::now();
        IBDatabase1 = attachCompany(params);
        return true;
    } catch (const db::Error &e) {
        if (db::isMissingFile(e))
            throw MethodFailure(wrongDatabaseNameMessage());
        Error = e.text();
        return false;
    }
}

bool TfrmDataModule::Conexion(const QString &BaseDatos, const QString &Usuario,
                              const QString &Pass, QString &Error)
{
    return connectCompany(BaseDatos, [&](const ConexionIniData &) {
        return std::pair(Usuario.trimmed(), Pass.trimmed());
    }, Error);
}

bool TfrmDataModule::ConexionIni(const QString &BaseDatos, const QString &, const QString &,
                                 QString &Error)
{
    return connectCompany(BaseDatos, [](const ConexionIniData &ini) {
        return std::pair(ini.USUARIO.trimmed(), ini.PASSWD);
    }, Error);
}

bool TfrmDataModule::ConexionConfig(const QString &Usuario, const QString &Pass, int &USU_ID,
                                    QString &Error)
{
    Error.clear();
    USU_ID = 0;
    const QString iniPath = conexionIniPath(m_folder);
    const std::optional<ConexionIniData> ini = cachedConexionIni(iniPath);
    if (!ini) {
        Error = conexionIniMissingMessage(iniPath);
        return false;
    }
    db::ConnectParams params;
    params.database = ini->connectionString(configFileName(*ini));
    params.user = Usuario.trimmed();
    params.password = Pass.trimmed();
    params.role = kRole;
    params.charset = kCharset;
    try {
        db::Attachment IBDatabase2 = db::Attachment::attach(params);
        db::Transaction trTrans2 = IBDatabase2.startTransaction();
        const db::Row row = trTrans2.queryOne(
            QStringLiteral("SELECT USUARIO_ID, NOMBRE FROM USUARIOS WHERE NOMBRE = :NOM"),
            {{QStringLiteral("NOM"), Usuario.toUpper()}});
        if (row.isValid())
            USU_ID = row[QStringLiteral("USUARIO_ID")].toInt();
        trTrans2.rollback();
        IBDatabase2.detach();
    } catch (const db::Error &e) {
        if (db::isMissingFile(e))
            throw MethodFailure(wrongDatabaseNameMessage());
        Error = e.text();
        return false;
    }
    if (IBDatabase1.isAttached())
        return true;
    // The callers connect the company first (Conexion); here it is connected again with the
    // parameters it was given, or refused when it never was.
    if (m_company.database.isEmpty()) {
        Error = wrongDatabaseNameMessage();
        return false;
    }
    try {
        m_opened = ConnectionPool::Clock::now();
        IBDatabase1 = attachCompany(m_company);
        return true;
    } catch (const db::Error &e) {
        if (db::isMissingFile(e))
            throw MethodFailure(wrongDatabaseNameMessage());
        Error = configErrorText(e);
        return false;
    }
}

namespace {

// `dsTieneSucursales`: the company's branches besides the head office. Every company has the
// goods-in-transit branch (ID_INTERNO 'T'): it is no branch of the company's own and does not
// make the company use branches.
const QString kBranchCount = QStringLiteral(
    "SELECT COUNT(*) NREG FROM SUCURSALES "
    "WHERE TIPO_ELEMENTO = 'S' AND NOT ES_MATRIZ AND ACTIVA "
    "AND COALESCE(TRIM(ID_INTERNO), '') <> 'T'");
const QString kHeadBranch = QStringLiteral(
    "SELECT FIRST 1 SUCURSAL_ID FROM SUCURSALES WHERE ES_MATRIZ AND ACTIVA ORDER BY SUCURSAL_ID");
const QString kWarehouseBranch = QStringLiteral(
    "SELECT FIRST 1 C.SUCURSAL_ID "
    "FROM SUCURSALES_CATALOGOS A "
    "JOIN SUCURSALES_CATALOGOS_DET B ON B.SUCURSAL_CATALOGO_ID = A.SUCURSAL_CATALOGO_ID "
    "JOIN SUCURSALES C ON C.SUCURSAL_ID = A.SUCURSAL_ID "
    "JOIN ALMACENES D ON D.ALMACEN_ID = B.ELEMENTO_ID "
    "WHERE A.NOM_TABLA = 'ALMACENES' AND D.ALMACEN_ID = :ALMACEN_ID "
    "ORDER BY C.SUCURSAL_ID");

} // namespace

int TfrmDataModule::obtenersucursalIdPorAlmacen(int almacen_id, const QString &usa_sucursales)
{
    const db::Row row = !text::isYes(usa_sucursales)
                            ? trTrans.queryOne(kHeadBranch)
                            : trTrans.queryOne(kWarehouseBranch,
                                               {{QStringLiteral("ALMACEN_ID"), almacen_id}});
    return row.isValid() ? row[0].toInt() : 0;
}

QString TfrmDataModule::usaSucursales()
{
    const db::Row row = trTrans.queryOne(kBranchCount);
    return text::flag(row.isValid() && row[0].toInt() > 0);
}

int TfrmDataModule::sucursalDeAlmacen(int almacen_id)
{
    // Both steps in one statement of one row: the branch use, then the warehouse's branch.
    db::Statement st = trTrans.prepare(
        QStringLiteral("SELECT COALESCE(CASE WHEN (") + kBranchCount +
        QStringLiteral(") > 0 THEN (") + kWarehouseBranch + QStringLiteral(") ELSE (") +
        kHeadBranch + QStringLiteral(") END, 0) FROM RDB$DATABASE"));
    st.set(QStringLiteral("ALMACEN_ID"), almacen_id);
    return st.single()[0].toInt();
}

void TfrmDataModule::conectar(const QString &BaseDatos, const QString &Usuario, const QString &Pass)
{
    QString error;
    if (!Conexion(BaseDatos, Usuario, Pass, error) || !error.isEmpty())
        throw MethodFailure(QStringLiteral("Conectando a la base de datos: ") + error);
}

void TfrmDataModule::conectarIni(const QString &BaseDatos)
{
    QString error;
    if (!ConexionIni(BaseDatos, QString(), QString(), error) || !error.isEmpty())
        throw MethodFailure(QStringLiteral("Conectando a la base de datos: ") + error);
}

void TfrmDataModule::iniciarTransaccion()
{
    // A phone waits for a row that the desk or another call holds only so long: then its
    // call fails in the method's own form and the app sends it again.
    db::TransactionOptions options;
    options.lockTimeout = kLockTimeoutSeconds;
    trTrans.rollbackIfActive();
    try {
        trTrans = IBDatabase1.startTransaction(options);
    } catch (const db::Error &) {
        if (!m_fromPool)
            throw;
        // The server ended the kept connection (restarted, shut the database down): a new
        // login with the same parameters.
        m_fromPool = false;
        trTrans = db::Transaction();
        try {
            IBDatabase1.detach();
        } catch (...) {
        }
        try {
            m_opened = ConnectionPool::Clock::now();
            IBDatabase1 = attachCompany(m_company);
        } catch (const db::Error &e) {
            if (db::isMissingFile(e))
                throw MethodFailure(wrongDatabaseNameMessage());
            throw MethodFailure(QStringLiteral("Conectando a la base de datos: ") + e.text());
        }
        trTrans = IBDatabase1.startTransaction(options);
    }
}

} // namespace server
