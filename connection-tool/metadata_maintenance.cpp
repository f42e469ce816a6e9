#include "metadata_maintenance.h"

#include "connection_rules.h"

#include "db/error.h"
#include "db/row.h"
#include "db/script.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "text/cp1252.h"
#include "messages/messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace conexion {
namespace {

ui::Messages &messages()
{
    return ui::Messages::current();
}

QString quotedName(const QString &name)
{
    QString inner = name;
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

// Scripts written on Windows are Windows-1252; anything that is valid UTF-8 is taken as such.
QString decodeScript(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return text::fromCp1252(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

db::ConnectParams sysdbaParams(const QString &database, const QString &password)
{
    db::ConnectParams params;
    params.database = database;
    params.user = QStringLiteral("SYSDBA");
    params.password = password;
    return params;
}

QString folderWithSeparator(const QString &folder)
{
    QString path = QDir(folder).absolutePath();
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

} // namespace

QString metadataDatabaseFileName(const QString &moduleName, const QString &firebirdChoice)
{
    if (!offersFirebirdVersionChoice(moduleName))
        return QStringLiteral("kwMetadatos.fdb");
    return firebirdChoice == QLatin1String("Firebird 5.0") ? QStringLiteral("kwMetadatos5.fdb")
                                                           : QStringLiteral("kwMetadatos3.fdb");
}

QString versionTableStatement(const QString &versionTable)
{
    return QStringLiteral("CREATE TABLE ") + versionTable
           + QStringLiteral(" ( VERSION_ID  INTEGER NOT NULL, \"VERSION\"   INTEGER NOT NULL, ")
           + QStringLiteral("CONSTRAINT PK_") + versionTable
           + QStringLiteral(" PRIMARY KEY (VERSION_ID))");
}

MetadataMaintenance::~MetadataMaintenance()
{
    disconnectAll();
}

void MetadataMaintenance::disconnectCompany()
{
    if (m_company.isAttached()) {
        try {
            m_company.detach();
        } catch (const db::Error &) {
        }
    }
    m_company = {};
}

void MetadataMaintenance::disconnectMetadata()
{
    if (m_metadata.isAttached()) {
        try {
            m_metadata.detach();
        } catch (const db::Error &) {
        }
    }
    m_metadata = {};
}

void MetadataMaintenance::disconnectAll()
{
    disconnectMetadata();
    disconnectCompany();
}

bool MetadataMaintenance::ConnectAsSysdba(const MaintenanceTarget &target, const QString &password)
{
    disconnectCompany();
    m_target = target;

    QString companyPath;
    try {
        companyPath = databasePath(target.server, target.port, target.dataFolder, target.companyFile);
        m_company = db::Attachment::attach(sysdbaParams(companyPath, password));
        m_company.startTransaction().rollback();
    } catch (const UserError &e) {
        messages().error(e.text());
        return false;
    } catch (const db::Error &e) {
        disconnectCompany();
        messages().error(
            companyConnectionMessage(e, target.companyFile, target.server, target.dataFolder));
        return false;
    }

    const QString fileName = metadataDatabaseFileName(target.module.moduleName, target.firebirdChoice);
    if (!QFileInfo::exists(QDir(target.programFolder).filePath(fileName))) {
        messages().info(QStringLiteral("No se encontró el Metadatos (kwMetadatos.fdb).\n"
                                       "La reinstalación del programa solucionará el problema."));
        disconnectCompany();
        return false;
    }
    if (isNetworkFolder(target.programFolder)) {
        messages().info(QStringLiteral("No ejecute esta función desde una ubicación de RED (UNC). "
                                       "Ejecutela localmente. "));
        disconnectCompany();
        return false;
    }

    disconnectMetadata();
    // The metadata database is on the company database's server, behind the same port.
    const QString metadataPath =
        databasePath(target.server, target.port, folderWithSeparator(target.programFolder), fileName);
    try {
        m_metadata = db::Attachment::attach(sysdbaParams(metadataPath, password));
        m_metadata.startTransaction().rollback();
    } catch (const db::Error &e) {
        disconnectMetadata();
        disconnectCompany();
        messages().error(metadataConnectionMessage(e, metadataPath));
        return false;
    }
    return true;
}

ActionResult MetadataMaintenance::RunMaintenance(MaintenanceAction action)
{
    if (!m_company.isAttached()) {
        messages().info(QStringLiteral("Error al conectarse. Verifíque su conexión."));
        return ActionResult::Refused;
    }
    qsizetype attachments = 0;
    try {
        attachments = m_company.attachedUsers().size();
    } catch (const db::Error &e) {
        messages().error(e.text());
        disconnectCompany();
        return ActionResult::Failed;
    }
    if (attachments != 1) {
        messages().info(QStringLiteral("Para actualizar la base de datos es necesario que ningun "
                                       "usuario este conectado. Usuarios extras conectados: ")
                        + QString::number(attachments - 1));
        disconnectCompany();
        return ActionResult::Refused;
    }
    switch (action) {
    case MaintenanceAction::Script: return RunScriptFile();
    case MaintenanceAction::Drop: return DropMetadata();
    case MaintenanceAction::Upgrade: return UpgradeVersions();
    case MaintenanceAction::Permissions: return ApplyPermissions();
    }
    return ActionResult::Refused;
}

bool MetadataMaintenance::checkTableName(const QString &name)
{
    if (isIdentifier(name))
        return true;
    messages().error(QStringLiteral("El archivo KwIni tiene un nombre de tabla que no es válido: \"")
                     + name + QStringLiteral("\"."));
    return false;
}

ActionResult MetadataMaintenance::RunScriptFile()
{
    QFile file(QDir(m_target.programFolder).filePath(QString::fromLatin1(metadataScriptFileName)));
    if (!file.exists()) {
        messages().info(QStringLiteral("No se encuentra el archivo Metadatos.txt\n"
                                       "No es posible ejecutar el comando."));
        return ActionResult::Refused;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        messages().error(QStringLiteral("No se puede leer el archivo Metadatos.txt: ")
                         + file.errorString());
        return ActionResult::Failed;
    }
    const QString script = decodeScript(file.readAll());
    try {
        // Each statement runs in the script's transaction; COMMIT lines and the end commit,
        // a failing statement rolls back what is not committed yet.
        db::runScript(m_company, script);
    } catch (const db::Error &e) {
        messages().error(QStringLiteral("No se pudo ejecutar el archivo Metadatos.txt.\r") + e.text());
        return ActionResult::Failed;
    }
    return ActionResult::Done;
}

ActionResult MetadataMaintenance::UpgradeVersions()
{
    if (!m_company.isAttached() || !m_metadata.isAttached())
        return ActionResult::Refused;
    const QString versionTable = m_target.module.versionTable;
    const QString scriptsTable = m_target.module.scriptsTable;
    if (!checkTableName(versionTable) || !checkTableName(scriptsTable)) {
        disconnectCompany();
        return ActionResult::Refused;
    }

    // The current version: 0 only when the version table does not exist yet.
    qint64 current = 0;
    {
        db::Transaction tx;
        try {
            tx = m_company.startTransaction();
            const bool exists =
                tx.queryOne(QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :NAME"),
                            {{QStringLiteral("NAME"), versionTable.toUpper()}})
                    .isValid();
            if (exists) {
                const db::Row row =
                    tx.queryOne(QStringLiteral("SELECT MAX(VERSION) VERSION FROM ") + versionTable);
                current = row.isValid() ? row[0].toInt64(0) : 0;
            } else {
                tx.executeRaw(versionTableStatement(versionTable));
            }
            tx.commit();
        } catch (const db::Error &e) {
            tx.rollbackIfActive();
            messages().error(QStringLiteral("No se pudo leer la versión del Metadatos en la tabla ")
                             + versionTable + QStringLiteral(".\r") + e.text());
            disconnectCompany();
            return ActionResult::Failed;
        }
    }

    std::vector<db::Row> rows;
    {
        db::Transaction tx;
        try {
            tx = m_metadata.startTransaction();
            rows = tx.query(QStringLiteral("SELECT METADATOS, VERSION FROM ") + scriptsTable
                                + QStringLiteral(" WHERE VERSION > :VERSION ORDER BY VERSION"),
                            {{QStringLiteral("VERSION"), current}});
            tx.commit();
        } catch (const db::Error &e) {
            tx.rollbackIfActive();
            messages().error(QStringLiteral("No se pudieron leer las versiones del Metadatos.\r")
                             + e.text());
            disconnectCompany();
            return ActionResult::Failed;
        }
    }

    qint64 lastApplied = 0;
    for (const db::Row &row : rows) {
        const qint64 version = row[1].toInt64(0);
        db::Transaction tx;
        try {
            tx = m_company.startTransaction();
            tx.executeRaw(row[0].toString());
            const db::Row id = tx.prepare(QStringLiteral("EXECUTE PROCEDURE GEN_CATALOGO_ID")).execute();
            tx.execute(QStringLiteral("INSERT INTO ") + versionTable
                           + QStringLiteral(" (VERSION_ID, VERSION)\nVALUES(:VERSION_ID, :VERSION)"),
                       {{QStringLiteral("VERSION_ID"), id[QStringLiteral("CATALOGO_ID")]},
                        {QStringLiteral("VERSION"), version}});
            tx.commit();
            lastApplied = version;
        } catch (const db::Error &e) {
            tx.rollbackIfActive();
            messages().error(QStringLiteral("No se pudo actualizar la base de datos. Asegurese que no "
                                            "se encuentre nadie conectado a la base de datos. Version: ")
                             + QString::number(version) + u'\r' + e.text());
            disconnectCompany();
            return ActionResult::Failed;
        }
    }

    if (lastApplied != 0)
        messages().info(QStringLiteral("La base de datos se actualizó correctamente.\nVersión : ")
                        + QString::number(lastApplied));
    else
        messages().info(QStringLiteral("La base de datos está actualizada."));
    disconnectCompany();
    return ActionResult::Done;
}

bool MetadataMaintenance::ExecuteStatement(const QString &statement, QString *failure)
{
    db::Transaction tx;
    try {
        tx = m_company.startTransaction();
        tx.executeRaw(statement);
        tx.commit();
        return true;
    } catch (const db::Error &e) {
        tx.rollbackIfActive();
        if (failure)
            *failure = e.text();
        return false;
    }
}

ActionResult MetadataMaintenance::DropMetadata()
{
    const QString dropListTable = m_target.module.dropListTable;
    if (!checkTableName(dropListTable))
        return ActionResult::Refused;

    std::vector<db::Row> rows;
    {
        db::Transaction tx;
        try {
            tx = m_metadata.startTransaction();
            rows = tx.query(QStringLiteral("SELECT TIPO,NOMBRE FROM ") + dropListTable
                            + QStringLiteral(" ORDER BY ORDEN"));
            tx.commit();
        } catch (const db::Error &e) {
            tx.rollbackIfActive();
            messages().error(QStringLiteral("No se pudo leer la lista de objetos a borrar.\r") + e.text());
            return ActionResult::Failed;
        }
    }

    struct Kind {
        const char *type;
        const char *drop;
        const char *exists;
    };
    static const Kind kinds[] = {
        {"P", "DROP PROCEDURE ",
         "SELECT 1 FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = :NAME "
         "AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$PACKAGE_NAME IS NULL"},
        {"T", "DROP TABLE ",
         "SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :NAME "
         "AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0"},
        {"G", "DROP TRIGGER ",
         "SELECT 1 FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = :NAME "
         "AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0"},
    };

    QStringList failures;
    for (const db::Row &row : rows) {
        const QString type = row[0].toString().trimmed();
        const QString name = row[1].toString().trimmed();
        const Kind *kind = nullptr;
        for (const Kind &k : kinds)
            if (type == QLatin1String(k.type))
                kind = &k;
        if (!kind)
            continue;
        const QString statement = QLatin1String(kind->drop) + name;
        if (!isIdentifier(name)) {
            failures << statement + QStringLiteral(": el nombre no es válido.");
            continue;
        }
        bool exists = false;
        {
            db::Transaction tx;
            try {
                tx = m_company.startTransaction();
                exists = tx.queryOne(QLatin1String(kind->exists), {{QStringLiteral("NAME"), name.toUpper()}})
                             .isValid();
                tx.commit();
            } catch (const db::Error &e) {
                tx.rollbackIfActive();
                failures << statement + QStringLiteral(": ") + e.text();
                continue;
            }
        }
        if (!exists)
            continue;
        QString failure;
        if (!ExecuteStatement(statement, &failure))
            failures << statement + QStringLiteral(": ") + failure;
    }

    if (!failures.isEmpty()) {
        messages().error(QStringLiteral("No se pudieron borrar algunos objetos del Metadatos:\r")
                         + failures.join(u'\r'));
        return ActionResult::Failed;
    }
    messages().info(QStringLiteral("Se ha borrado el Metadatos correctamente."));
    return ActionResult::Done;
}

ActionResult MetadataMaintenance::ApplyPermissions()
{
    const QString prefix = m_target.module.objectPrefix;
    if (!isIdentifier(prefix)) {
        messages().error(QStringLiteral("El prefijo de los objetos del módulo (\"") + prefix
                         + QStringLiteral("\") no es válido. No se aplicaron permisos."));
        return ActionResult::Refused;
    }
    db::Transaction tx;
    try {
        tx = m_company.startTransaction();
        const std::vector<db::Row> tables = tx.query(QStringLiteral(
            "SELECT rdb$relation_name AS N_TABLA "
            "FROM  rdb$relations "
            "where rdb$runtime is not null and rdb$security_class is not null "
            "and COALESCE(rdb$system_flag, 0) = 0 "
            "order by rdb$relation_name "));
        for (const db::Row &row : tables) {
            const QString name = row[0].toString().trimmed();
            if (name.startsWith(prefix, Qt::CaseSensitive))
                tx.executeRaw(QStringLiteral("GRANT ALL ON ") + quotedName(name)
                              + QStringLiteral(" TO ") + QLatin1String(ventragoRole));
        }
        const std::vector<db::Row> procedures = tx.query(QStringLiteral(
            "select rdb$procedure_name as n_procedure "
            "from rdb$procedures "
            "where COALESCE(rdb$system_flag, 0) = 0 and rdb$package_name is null"));
        for (const db::Row &row : procedures) {
            const QString name = row[0].toString().trimmed();
            if (name.startsWith(prefix, Qt::CaseSensitive))
                tx.executeRaw(QStringLiteral("GRANT EXECUTE ON PROCEDURE  ") + quotedName(name)
                              + QStringLiteral(" TO ") + QLatin1String(ventragoRole));
        }
        tx.commit();
    } catch (const db::Error &e) {
        tx.rollbackIfActive();
        messages().error(QStringLiteral("No se pudieron aplicar los permisos.\r") + e.text());
        return ActionResult::Failed;
    }
    messages().info(QStringLiteral("El proceso a finalizado correctamente. "));
    return ActionResult::Done;
}

} // namespace conexion
