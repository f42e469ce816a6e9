#include "erp/module_metadata.h"

#include "db/error.h"
#include "db/row.h"
#include "db/statement.h"
#include "db/transaction.h"
#include "text/cp1252.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace erp {
namespace {

const QString kModuleFolder = QStringLiteral(":/erp/module");

QString readResource(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("recurso no encontrado: " + path.toStdString());
    return QString::fromUtf8(f.readAll());
}

// One statement as the scripts table keeps it: no surrounding blanks, no terminator.
QString bareStatement(QString text)
{
    text = text.trimmed();
    while (text.endsWith(u';'))
        text = text.left(text.size() - 1).trimmed();
    return text;
}

bool tableExists(const db::Transaction &tx, const QString &table)
{
    const db::Row r = tx.queryOne(
        QStringLiteral("SELECT 1 AS X FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :N"),
        {{QStringLiteral("N"), table}});
    return r.isValid();
}

QString dropStatement(const DropRow &row)
{
    // Names come from the module's own drop list; anything but a plain identifier is refused.
    static const QRegularExpression identifier(QStringLiteral("^[A-Z][A-Z0-9_$]{0,30}$"));
    if (!identifier.match(row.name).hasMatch())
        return {};
    switch (row.type.unicode()) {
    case u'P':
        return QStringLiteral("DROP PROCEDURE ") + row.name;
    case u'T':
        return QStringLiteral("DROP TABLE ") + row.name;
    case u'G':
        return QStringLiteral("DROP TRIGGER ") + row.name;
    default:
        return {};
    }
}

} // namespace

InstallError::InstallError(int version, const QString &name, const QString &cause)
    : std::runtime_error(QStringLiteral("No se pudo aplicar la versión %1 (%2) del metadatos: %3")
                             .arg(version)
                             .arg(name, cause)
                             .toStdString()),
      m_version(version), m_name(name), m_cause(cause)
{
}

std::vector<ScriptRow> moduleScripts()
{
    static const QRegularExpression fileName(QStringLiteral("^(\\d+)_(.+)\\.sql$"));
    std::map<int, ScriptRow> byVersion;
    const QStringList files = QDir(kModuleFolder).entryList(QDir::Files, QDir::Name);
    for (const QString &file : files) {
        const auto m = fileName.match(file);
        if (!m.hasMatch())
            continue;
        ScriptRow row;
        row.version = m.captured(1).toInt();
        row.name = m.captured(2);
        row.statement = bareStatement(readResource(kModuleFolder + u'/' + file));
        if (!byVersion.emplace(row.version, row).second)
            throw std::runtime_error("versión repetida en los scripts del módulo: " +
                                     std::to_string(row.version));
    }
    if (byVersion.empty())
        throw std::runtime_error("no se encontraron los scripts del módulo");
    std::vector<ScriptRow> rows;
    rows.reserve(byVersion.size());
    for (auto &entry : byVersion)
        rows.push_back(std::move(entry.second));
    return rows;
}

std::vector<DropRow> moduleDropList()
{
    std::vector<DropRow> rows;
    const QStringList lines = readResource(kModuleFolder + QStringLiteral("/drop_list.txt")).split(u'\n');
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList parts = line.split(QRegularExpression(QStringLiteral("\\s+")));
        if (parts.size() != 3 || parts[1].size() != 1)
            throw std::runtime_error("línea inválida en la lista de borrado: " + line.toStdString());
        rows.push_back({parts[0].toInt(), parts[1][0], parts[2]});
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const DropRow &a, const DropRow &b) { return a.order < b.order; });
    return rows;
}

QString moduleMetadataScript()
{
    return readResource(kModuleFolder + QStringLiteral("/Metadatos.txt"));
}

int moduleCurrentVersion()
{
    return moduleScripts().back().version;
}

QString versionTableStatement()
{
    const QString t = QString::fromLatin1(kVersionTable);
    return QStringLiteral("CREATE TABLE ") + t +
           QStringLiteral(" ( VERSION_ID  INTEGER NOT NULL, \"VERSION\"   INTEGER NOT NULL, ") +
           QStringLiteral("CONSTRAINT PK_") + t + QStringLiteral(" PRIMARY KEY (VERSION_ID))");
}

db::Attachment buildModuleMetadataDatabase(const db::ConnectParams &params)
{
    const std::vector<ScriptRow> scripts = moduleScripts();
    const std::vector<DropRow> dropList = moduleDropList();
    db::Attachment att = db::Attachment::create(params);
    try {
        db::Transaction ddl = att.startTransaction();
        ddl.executeRaw(QStringLiteral("ALTER DATABASE SET DEFAULT CHARACTER SET ISO8859_1"));
        ddl.commit();
        ddl = att.startTransaction();
        ddl.executeRaw(QStringLiteral(
            "CREATE TABLE QDARVELO_METADATOS ("
            " METADATO_ID INTEGER NOT NULL,"
            " \"VERSION\" INTEGER NOT NULL,"
            " NOMBRE VARCHAR(100),"
            " METADATOS BLOB SUB_TYPE TEXT NOT NULL,"
            " CONSTRAINT PK_QDARVELO_METADATOS PRIMARY KEY (METADATO_ID),"
            " CONSTRAINT UQ_QDARVELO_METADATOS_VERSION UNIQUE (\"VERSION\"))"));
        ddl.executeRaw(QStringLiteral(
            "CREATE TABLE QDARVELO_NOMBRES_MD ("
            " NOMBRE_MD_ID INTEGER NOT NULL,"
            " TIPO CHAR(1) NOT NULL,"
            " NOMBRE VARCHAR(31) NOT NULL,"
            " ORDEN INTEGER NOT NULL,"
            " CONSTRAINT PK_QDARVELO_NOMBRES_MD PRIMARY KEY (NOMBRE_MD_ID))"));
        ddl.commit();

        db::Transaction tx = att.startTransaction();
        db::Statement insScript = tx.prepare(QStringLiteral(
            "INSERT INTO QDARVELO_METADATOS (METADATO_ID, VERSION, NOMBRE, METADATOS) "
            "VALUES (:ID, :VERSION, :NOMBRE, :METADATOS)"));
        int id = 0;
        for (const ScriptRow &row : scripts) {
            insScript.set(QStringLiteral("ID"), ++id);
            insScript.set(QStringLiteral("VERSION"), row.version);
            insScript.set(QStringLiteral("NOMBRE"), row.name);
            insScript.set(QStringLiteral("METADATOS"), db::Blob{text::toCp1252(row.statement)});
            insScript.execute();
        }
        db::Statement insDrop = tx.prepare(QStringLiteral(
            "INSERT INTO QDARVELO_NOMBRES_MD (NOMBRE_MD_ID, TIPO, NOMBRE, ORDEN) "
            "VALUES (:ID, :TIPO, :NOMBRE, :ORDEN)"));
        id = 0;
        for (const DropRow &row : dropList) {
            insDrop.set(QStringLiteral("ID"), ++id);
            insDrop.set(QStringLiteral("TIPO"), QString(row.type));
            insDrop.set(QStringLiteral("NOMBRE"), row.name);
            insDrop.set(QStringLiteral("ORDEN"), row.order);
            insDrop.execute();
        }
        tx.commit();
    } catch (...) {
        try {
            att.dropDatabase();
        } catch (...) {
        }
        throw;
    }
    return att;
}

std::vector<ScriptRow> readScriptRows(const db::Attachment &metadata, int aboveVersion)
{
    db::Transaction tx = metadata.startTransaction();
    const std::vector<db::Row> found = tx.query(
        QStringLiteral("SELECT METADATOS, VERSION, NOMBRE FROM QDARVELO_METADATOS "
                       "WHERE VERSION > :VERSION ORDER BY VERSION"),
        {{QStringLiteral("VERSION"), aboveVersion}});
    std::vector<ScriptRow> rows;
    rows.reserve(found.size());
    for (const db::Row &r : found) {
        ScriptRow row;
        row.version = r["VERSION"].toInt();
        row.name = r["NOMBRE"].toString();
        row.statement = r["METADATOS"].isNull() ? QString() : r["METADATOS"].toString();
        rows.push_back(std::move(row));
    }
    tx.commit();
    return rows;
}

std::vector<DropRow> readDropList(const db::Attachment &metadata)
{
    db::Transaction tx = metadata.startTransaction();
    const std::vector<db::Row> found =
        tx.query(QStringLiteral("SELECT TIPO, NOMBRE, ORDEN FROM QDARVELO_NOMBRES_MD ORDER BY ORDEN"));
    std::vector<DropRow> rows;
    for (const db::Row &r : found) {
        const QString type = r["TIPO"].toString();
        rows.push_back({r["ORDEN"].toInt(), type.isEmpty() ? QChar() : type[0], r["NOMBRE"].toString()});
    }
    tx.commit();
    return rows;
}

int installedModuleVersion(const db::Attachment &company)
{
    db::Transaction tx = company.startTransaction();
    int version = 0;
    if (tableExists(tx, QString::fromLatin1(kVersionTable))) {
        const db::Row r = tx.queryOne(QStringLiteral("SELECT MAX(VERSION) AS VERSION FROM ") +
                                      QString::fromLatin1(kVersionTable));
        version = r.isValid() ? r["VERSION"].toInt(0) : 0;
    }
    tx.commit();
    return version;
}

InstallResult applyScriptRows(const db::Attachment &company, const std::vector<ScriptRow> &rows,
                              int upToVersion)
{
    InstallResult result;
    {
        db::Transaction tx = company.startTransaction();
        const bool exists = tableExists(tx, QString::fromLatin1(kVersionTable));
        if (!exists) {
            tx.executeRaw(versionTableStatement());
            tx.commit();
        } else {
            tx.commit();
        }
    }
    result.previousVersion = installedModuleVersion(company);

    std::vector<const ScriptRow *> pending;
    for (const ScriptRow &row : rows)
        if (row.version > result.previousVersion && row.version <= upToVersion)
            pending.push_back(&row);
    std::stable_sort(pending.begin(), pending.end(),
                     [](const ScriptRow *a, const ScriptRow *b) { return a->version < b->version; });

    const QString insertVersion = QStringLiteral("INSERT INTO ") + QString::fromLatin1(kVersionTable) +
                                  QStringLiteral(" (VERSION_ID, VERSION) VALUES(:VERSION_ID, :VERSION)");
    for (const ScriptRow *row : pending) {
        db::Transaction tx = company.startTransaction();
        try {
            tx.executeRaw(row->statement);
            const db::Row id = tx.prepare(QStringLiteral("EXECUTE PROCEDURE GEN_CATALOGO_ID")).execute();
            tx.execute(insertVersion, {{QStringLiteral("VERSION_ID"), id["CATALOGO_ID"]},
                                       {QStringLiteral("VERSION"), row->version}});
            tx.commit();
        } catch (const db::Error &e) {
            tx.rollbackIfActive();
            throw InstallError(row->version, row->name, e.text());
        }
        result.lastApplied = row->version;
        ++result.appliedCount;
    }
    return result;
}

InstallResult installModule(const db::Attachment &company, int upToVersion)
{
    return applyScriptRows(company, moduleScripts(), upToVersion);
}

InstallResult installModule(const db::Attachment &company, const db::Attachment &metadata,
                            int upToVersion)
{
    const int current = installedModuleVersion(company);
    return applyScriptRows(company, readScriptRows(metadata, current), upToVersion);
}

int dropModule(const db::Attachment &company, const std::vector<DropRow> &dropList)
{
    int dropped = 0;
    for (const DropRow &row : dropList) {
        const QString sql = dropStatement(row);
        if (sql.isEmpty())
            continue;
        db::Transaction tx = company.startTransaction();
        try {
            tx.executeRaw(sql);
            tx.commit();
            ++dropped;
        } catch (const db::Error &) {
            tx.rollbackIfActive();
        }
    }
    return dropped;
}

} // namespace erp
